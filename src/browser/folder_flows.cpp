// The screen's folder jobs: a local folder uploaded with its tree, and a
// selection or a store folder downloaded with its tree.

#include "file_manager_screen_state.h"

QCoro::Task<> FileManagerScreenState::_uploadFolder()
{
    co_return; // TODO: pick a folder, plan, run
}

QCoro::Task<> FileManagerScreenState::_downloadEntries(QList<StoreEntry> entries)
{
    if (entries.size() == 1 && !entries.first().isFolder)
        co_await _downloadFile(entries.first().path, entries.first().name);
    // TODO: folders and several entries: plan, ask once, run as one job
}
