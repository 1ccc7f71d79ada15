/*
 * Counts what a store folder holds by running one StoreWalk at a time, and keeps the progress,
 * result or failure as a text, with changed() after each update. m_walk names the current walk:
 * count() compares it with its own after the wait to learn whether it was cancelled or replaced.
 */
#include "folder_size.h"

#include "entry_list_model.h"
#include "store_walk.h"

#include <QLocale>

FolderSizeCounter::FolderSizeCounter(QObject *parent)
    : QObject(parent)
{ }

FolderSizeCounter::~FolderSizeCounter()
{
    // The walk is a child: its own destructor ends count() with no value,
    // and count() finds this gone.
}

QString FolderSizeCounter::summary(int folders, int files, qint64 bytes)
{
    const QLocale turkish(QLocale::Turkish);
    return QStringLiteral("%1 klasör, %2 dosya, %3 bayt (%4)")
        .arg(turkish.toString(folders), turkish.toString(files), turkish.toString(bytes), sizeText(double(bytes)));
}

void FolderSizeCounter::start(const QString &path)
{
    cancel();
    count(path);
}

void FolderSizeCounter::cancel()
{
    if (StoreWalk *walk = m_walk) {
        // Cleared before the walk is told to stop, so a count() that resumes during that call
        // already sees it is no longer current and leaves the text alone.
        m_walk = nullptr;
        walk->cancel();
        walk->deleteLater();
    } else if (m_text.isEmpty()) {
        // Nothing runs and nothing is shown, so no change is signalled.
        return;
    }
    m_text.clear();
    m_done = false;
    Q_EMIT changed();
}

void FolderSizeCounter::showProgress()
{
    m_text = QStringLiteral("Hesaplanıyor… ") + summary(m_walk->foldersFound(), m_walk->filesFound(), m_walk->bytesFound());
    Q_EMIT changed();
}

QCoro::Task<> FolderSizeCounter::count(QString path)
{
    QPointer<FolderSizeCounter> self(this);
    auto *walk = new StoreWalk(this);
    m_walk = walk;
    m_done = false;
    m_text = QStringLiteral("Hesaplanıyor…");
    Q_EMIT changed();
    connect(walk, &StoreWalk::progressed, this, &FolderSizeCounter::showProgress);

    const std::optional<StoreTree> tree = co_await walk->run(path);
    if (!self || m_walk != walk)
        co_return; // cancelled or replaced: the walk is on its way out
    m_walk = nullptr;
    walk->deleteLater();
    m_done = true;
    // The walk can still be asked for its failure: deleteLater() waits for the event loop.
    m_text = tree ? summary(int(tree->folderCount()), int(tree->fileCount()), tree->bytes()) : walk->failure();
    Q_EMIT changed();
}
