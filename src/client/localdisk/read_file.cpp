/*
 * Opens local files for reading and ties each to the entry behind its handle, so a later rename
 * can't switch its content. The functions in LocalReads move this work to a worker thread through
 * QtConcurrent. There the folder is reached first, then the file inside it is opened and checked.
 * A failure comes back as a value: a null file with its kind and message.
 */
#include "read_file.h"

#include "held_folders.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

// Failed leaves the switch for the general sentence at the end, which also covers a value outside
// the enumerators.
QString readFailureText(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::None:
        return {};
    case ReadFailure::Gone:
        return QStringLiteral("Dosya planlandıktan sonra silindi ya da taşındı.");
    case ReadFailure::Changed:
        return QStringLiteral("Dosya planlandıktan sonra değişti.");
    case ReadFailure::Denied:
        return QStringLiteral("Dosyayı okuma izni yok.");
    case ReadFailure::Failed:
        break;
    }
    return QStringLiteral("Dosya okunamadı.");
}

std::shared_ptr<LocalReadFile> LocalReadFile::open(
    const LocalFolder &folder, const QString &name, EntryId expected, ReadFailure *failure, QString *error)
{
    // A closed folder that gives no reason is reported as Failed, so a null file never comes with
    // None here.
    if (!folder.isOpen()) {
        *failure = folder.failure() == ReadFailure::None ? ReadFailure::Failed : folder.failure();
        *error = folder.errorString();
        return nullptr;
    }
    if (!LocalFolder::isOneComponent(name)) {
        *failure = ReadFailure::Changed;
        *error = QStringLiteral("not a file name: ") + name;
        return nullptr;
    }
    const NativeDisk::Handle handle = NativeDisk::openForReading(folder.handle(), name, failure, error);
    if (handle == NativeDisk::invalidHandle)
        return nullptr;
    // Owned before the checks below, so each early return closes the handle through the
    // destructor.
    std::shared_ptr<LocalReadFile> file(new LocalReadFile);
    file->m_handle = handle;
    // Asked of the handle, not the name: the entry judged is the one that will be read.
    const std::optional<LocalEntry> self = NativeDisk::entryOf(handle);
    if (!self || self->kind != EntryKind::File) {
        *failure = ReadFailure::Changed;
        *error = QStringLiteral("not a regular file: ") + name;
        return nullptr;
    }
    if (expected.isKnown() && !expected.sameAs(self->id)) {
        *failure = ReadFailure::Changed;
        *error = QStringLiteral("another file is at its name now: ") + name;
        return nullptr;
    }
    file->m_size = self->size;
    file->m_id = self->id;
    *failure = ReadFailure::None;
    return file;
}

LocalReadFile::~LocalReadFile()
{
    NativeDisk::close(m_handle);
}

qint64 LocalReadFile::readAt(qint64 offset, char *data, qint64 size, QString *error) const
{
    return NativeDisk::readAt(m_handle, offset, data, size, error);
}

namespace {
OpenedFile opened(const LocalFolder &folder, const QString &name, EntryId id)
{
    OpenedFile result;
    result.file = LocalReadFile::open(folder, name, id, &result.failure, &result.error);
    return result;
}
} // namespace

namespace LocalReads {

QCoro::Task<OpenedFile> openPicked(QString path)
{
    QFuture<OpenedFile> opening = QtConcurrent::run([path] {
        const QFileInfo where(path);
        // The temporary folder lives until opened() returns, long enough for the file to be opened
        // inside it.
        return opened(LocalFolder::open(where.path()), where.fileName(), {});
    });
    OpenedFile result = co_await opening;
    co_return result;
}

QFuture<QList<OpenedFile>> startOpening(
    std::shared_ptr<HeldFolders> folders, QList<std::pair<QString, EntryId>> planned)
{
    // The task owns its list and a share of the folders, so the caller may let go of both at once.
    return QtConcurrent::run([folders = std::move(folders), planned = std::move(planned)] {
        QList<OpenedFile> files;
        files.reserve(planned.size());
        for (const auto &[relative, id] : planned) {
            // "a/b/c.txt" has its last slash at 3, so the name starts at 4: "c.txt". Without a
            // slash, -1 + 1 keeps the whole text.
            const QString name = relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1);
            files.append(opened(folders->holderOf(relative), name, id));
        }
        return files;
    });
}

QCoro::Task<OpenedFile> openPlanned(std::shared_ptr<HeldFolders> folders, QString relative, EntryId id)
{
    QFuture<QList<OpenedFile>> opening = startOpening(std::move(folders), {{std::move(relative), id}});
    const QList<OpenedFile> result = co_await opening;
    co_return result.value(0);
}

} // namespace LocalReads
