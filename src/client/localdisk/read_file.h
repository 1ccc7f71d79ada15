#pragma once

#include "local_folder.h"

#include <QCoroTask>
#include <QFuture>

#include <memory>

/// A regular local file open for reading: the very entry that was opened,
/// whatever happens to its name afterwards.
class LocalReadFile
{
public:
    /// The regular file `name` in `folder`: never through a link, never a
    /// FIFO, device or socket, and, when `expected` is known, only that
    /// entry. Blocks only as long as the file system does: call it off the
    /// user-interface thread.
    static std::shared_ptr<LocalReadFile> open(
        const LocalFolder &folder, const QString &name, EntryId expected, ReadFailure *failure, QString *error);
    ~LocalReadFile();
    LocalReadFile(const LocalReadFile &) = delete;
    LocalReadFile &operator=(const LocalReadFile &) = delete;

    /// Its length when it was opened.
    qint64 size() const { return m_size; }
    EntryId id() const { return m_id; }
    /// Up to `size` bytes at `offset`: the count, 0 at its end, -1 on failure.
    qint64 readAt(qint64 offset, char *data, qint64 size, QString *error) const;

private:
    LocalReadFile() = default;
    NativeDisk::Handle m_handle = NativeDisk::invalidHandle;
    qint64 m_size = 0;
    EntryId m_id;
};

class HeldFolders;

/// A file opened for an upload, or why it could not be.
struct OpenedFile {
    std::shared_ptr<LocalReadFile> file;
    ReadFailure failure = ReadFailure::None;
    QString error; ///< the system's words, for the console
    /// The person's words: readFailureText(failure).
    QString reason() const { return readFailureText(failure); }
};

namespace LocalReads {
/// The file the person picked at `path`: its folder reached by the path,
/// the file itself opened there as above. Runs on a worker thread.
QCoro::Task<OpenedFile> openPicked(QString path);
/// The planned file `relative` of `folders`, only if it is still `id`.
/// Runs on a worker thread.
QCoro::Task<OpenedFile> openPlanned(std::shared_ptr<HeldFolders> folders, QString relative, EntryId id);
/// Several planned files (relative path, id) opened one after another on a
/// worker thread, started now and awaited when they are needed (a file
/// never taken is closed with the future's last copy).
QFuture<QList<OpenedFile>> startOpening(
    std::shared_ptr<HeldFolders> folders, QList<std::pair<QString, EntryId>> planned);
} // namespace LocalReads
