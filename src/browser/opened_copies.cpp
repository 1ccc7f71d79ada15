// Stored files opened with the system's program and saved back on a yes.

#include "opened_copies.h"

#include "api_service.h"
#include "console.h"
#include "copy_folder_disk.h"
#include "download_target.h"
#include "prompt_request.h"
#include "read_file.h"
#include "save_target.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// Downloads store files into numbered folders of one locked run folder, hands them to the system
// and offers changed ones for upload. A watcher event restarts the copy's settle timer, whose
// timeout runs check(); that compares hashes, asks the person and calls upload(). The coroutines
// share the entries of m_copies through raw pointers, which hold until the destructor clears the
// list. Since the object can go while one is suspended, they test a QPointer after waiting, before
// they touch a member again. The held lock tells a later run's sweep that this folder is still in
// use.
const QString lockName = QStringLiteral(".lock");

class DesktopOpener final : public SystemOpener
{
public:
    bool open(const QUrl &file) override { return QDesktopServices::openUrl(file); }
};

/// A copy's bytes as they are now, and the file they were read from.
struct Snapshot {
    // The file that was hashed stays with its hash: upload() passes it on instead of opening the
    // name again, which a rename may have given to another file.
    std::shared_ptr<LocalReadFile> file;
    QByteArray hash;
};

// Reads the copy through its held folder, off the user-interface thread.
QCoro::Task<std::optional<Snapshot>> snapshot(LocalFolder folder, QString name)
{
    // Folder and name are captured by value, because the worker may still be reading when the
    // object that asked is gone.
    QFuture<std::optional<Snapshot>> reading = QtConcurrent::run([folder, name]() -> std::optional<Snapshot> {
        ReadFailure failure = ReadFailure::None;
        QString error;
        std::shared_ptr<LocalReadFile> file = LocalReadFile::open(folder, name, {}, &failure, &error);
        if (!file)
            return std::nullopt; // mid-rename, or gone: the next event looks again
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray piece(64 * 1024, Qt::Uninitialized);
        for (qint64 at = 0;;) {
            // Zero is the end of the file. A negative count drops the whole snapshot, so the hash
            // of a half-read file is never compared. Only the bytes really read are hashed, as the
            // last piece is usually shorter than the buffer.
            const qint64 read = file->readAt(at, piece.data(), piece.size(), &error);
            if (read < 0)
                return std::nullopt;
            if (read == 0)
                break;
            hash.addData(QByteArrayView(piece.constData(), read));
            at += read;
        }
        return Snapshot {file, hash.result()};
    });
    co_return co_await reading;
}

QString storeFolderOf(const QString &storePath)
{
    // "docs/a.txt" gives "docs"; a path without a slash gives an empty string.
    const qsizetype cut = storePath.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : storePath.left(cut);
}

QString storeNameOf(const QString &storePath)
{
    // Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
    return storePath.mid(storePath.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Held by unique_ptr, so its address stays the same when m_copies grows; the timer's lambda and
// suspended coroutines rely on that.
struct OpenedCopies::Copy {
    QString storePath;
    QString name;
    LocalFolder folder; // the copy's own folder, held
    QString filePath;
    // Decides `changed`, and moves only after a finished upload.
    QByteArray storeHash; // what the store holds, as far as this run knows
    qint64 storeSize = -1;
    // Decides whether to ask. After a no it equals the new bytes while storeHash keeps the old, so
    // the copy still counts as changed but the same bytes bring no second question.
    QByteArray askedHash; // the bytes last asked about (or known to the store)
    bool changed = false; // holds bytes the store doesn't have
    bool checking = false;
    bool again = false; // changed again while being checked
    QTimer settle;
};

OpenedCopies::OpenedCopies(QString base, TransferQueue *transfers, Screen screen, QObject *parent)
    : QObject(parent)
    , m_base(std::move(base))
    , m_transfers(transfers)
    , m_screen(std::move(screen))
    , m_opener(std::make_unique<DesktopOpener>())
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &OpenedCopies::changed);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &OpenedCopies::changed);
    sweepLeftovers();
}

OpenedCopies::~OpenedCopies()
{
    m_closing = true;
    // Nothing watched or held is left open: Windows removes no folder that is.
    if (const QStringList watched = m_watcher.files() + m_watcher.directories(); !watched.isEmpty())
        m_watcher.removePaths(watched);
    m_copies.clear();
    if (m_run.isOpen()) {
        // The name and the parent folder are kept apart from this handle, so the tree can still be
        // removed once the handle is dropped.
        m_run = {};
        // Unlocked first: Windows deletes no file still open.
        CopyFolderDisk::releaseLock(m_lock);
        CopyFolderDisk::removeTree(m_baseFolder, m_runName);
    }
}

QString OpenedCopies::folderPrefix()
{
    return QStringLiteral("file-manager-open-");
}

bool OpenedCopies::runsCode(const QString &name)
{
    static const QStringList types = {
        // Windows runs these, or hands them to something that runs them.
        QStringLiteral("exe"), QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"),
        QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("vbs"), QStringLiteral("vbe"),
        QStringLiteral("js"), QStringLiteral("jse"), QStringLiteral("wsf"), QStringLiteral("wsh"),
        QStringLiteral("hta"), QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("mst"),
        QStringLiteral("lnk"), QStringLiteral("scr"), QStringLiteral("pif"), QStringLiteral("cpl"),
        QStringLiteral("reg"), QStringLiteral("jar"), QStringLiteral("appref-ms"), QStringLiteral("url"),
        QStringLiteral("scf"), QStringLiteral("inf"), QStringLiteral("msc"), QStringLiteral("application"),
        QStringLiteral("gadget"), QStringLiteral("vb"), QStringLiteral("ws"), QStringLiteral("settingcontent-ms"),
        // Desktops elsewhere.
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("run"), QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("command"),
    };
    // Windows ignores trailing dots and spaces: "a.exe." runs as "a.exe".
    QString plain = name;
    while (plain.endsWith(QLatin1Char('.')) || plain.endsWith(QLatin1Char(' ')))
        plain.chop(1);
    // Only the last extension counts, in any case: "a.EXE. " is trimmed to "a.EXE" and matches,
    // "a.exe.txt" doesn't. A name without a dot, or one trimmed to nothing, gives false.
    const qsizetype dot = plain.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && types.contains(plain.mid(dot + 1), Qt::CaseInsensitive);
}

void OpenedCopies::sweepLeftovers()
{
    m_baseFolder = LocalFolder::open(m_base);
    // Not final: makeRunFolder() tries the base folder again when a file is first opened.
    if (!m_baseFolder.isOpen())
        return;
    // Must match the names makeRunFolder() builds: prefix, process id, a hyphen and exactly 16
    // lowercase hex digits. Change one and the other must follow, or leftovers stay behind.
    static const QRegularExpression ours(
        QLatin1Char('^') + QRegularExpression::escape(folderPrefix()) + QStringLiteral("[0-9]+-[0-9a-f]{16}$"));
    QStringList dead;
    QString error;
    m_baseFolder.list([&](const LocalEntry &entry) {
        if (entry.kind != EntryKind::Folder || !ours.match(entry.name).hasMatch())
            return true; // a link with our name, or anyone else's entry, stays
        const LocalFolder folder = m_baseFolder.sub(entry.name, /*create=*/false, entry.id);
        // Only our own folder whose run is gone: its lock is free.
        if (CopyFolderDisk::isOwnFolder(folder) && CopyFolderDisk::isLockFree(folder, lockName))
            dead.append(entry.name);
        return true;
    }, &error);
    // Removed only after the listing has ended, so the folder isn't altered while it is being
    // read.
    for (const QString &name : std::as_const(dead)) {
        if (!CopyFolderDisk::removeTree(m_baseFolder, name))
            writeConsoleLine(QStringLiteral("Geçici klasör silinemedi: ") + m_base + QLatin1Char('/') + name);
    }
}

// Does its work once and returns true at once afterwards. m_run is set only when the lock is held,
// so an open m_run also means a locked one.
bool OpenedCopies::makeRunFolder()
{
    if (m_run.isOpen())
        return true;
    if (!m_baseFolder.isOpen())
        m_baseFolder = LocalFolder::open(m_base);
    // When the base folder can't be opened, this is the error written below; otherwise the later
    // steps fill it in.
    QString error = m_baseFolder.errorString();
    if (m_baseFolder.isOpen()) {
        // number() drops leading zeros, so the random part is padded: 1f becomes fourteen zeros
        // and "1f". The sweep's pattern needs all 16 digits.
        const QString name = folderPrefix() + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-')
            + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
        LocalFolder run = CopyFolderDisk::makePrivateFolder(m_baseFolder, name, &error);
        if (run.isOpen()) {
            m_lock = CopyFolderDisk::holdLock(run, lockName, &error);
            if (m_lock != NativeDisk::invalidHandle) {
                m_run = run;
                m_runName = name;
                return true;
            }
            CopyFolderDisk::removeTree(m_baseFolder, name);
        }
    }
    writeConsoleLine(QStringLiteral("Geçici klasör oluşturulamadı: ") + error);
    return false;
}

// Null when the path has no copy yet. The pointer is borrowed; m_copies keeps ownership.
OpenedCopies::Copy *OpenedCopies::find(const QString &storePath) const
{
    for (const std::unique_ptr<Copy> &copy : m_copies) {
        if (copy->storePath == storePath)
            return copy.get();
    }
    return nullptr;
}

bool OpenedCopies::hasChanges() const
{
    for (const std::unique_ptr<Copy> &copy : m_copies) {
        if (copy->changed)
            return true;
    }
    return false;
}

void OpenedCopies::setChanged(Copy *copy, bool changed)
{
    // The signal is about all copies together: a second copy becoming changed emits nothing, and
    // neither does clearing one while another is still changed.
    const bool before = hasChanges();
    copy->changed = changed;
    if (hasChanges() != before)
        Q_EMIT hasChangesChanged();
}

// The path is taken by value because the coroutine outlives the caller's argument. A Copy is
// recorded only after the download and the first hash succeed, so a failure before that lets the
// next call start over in a new folder.
QCoro::Task<> OpenedCopies::open(QString storePath)
{
    QPointer<OpenedCopies> self(this);
    const QString name = storeNameOf(storePath);
    if (Copy *copy = find(storePath)) {
        // Opened before in this run: the same copy again, edits and all.
        if (!m_opener->open(QUrl::fromLocalFile(copy->filePath)))
            m_screen.message(QStringLiteral("Dosya açılamadı."));
        co_return;
    }
    if (runsCode(name)) {
        auto *request = new PromptRequest;
        request->title = QStringLiteral("Dosya açılsın mı?");
        request->message = QStringLiteral("'%1' bir program olarak çalışabilir ve bilgisayarınıza zarar verebilir. "
                                          "Yine de açılsın mı?")
                               .arg(name);
        request->acceptLabel = QStringLiteral("Aç");
        request->destructive = true;
        const std::optional<QString> yes = co_await m_screen.ask(request);
        if (!self || !yes)
            co_return;
    }
    // The name comes from the store: a plain file name here, or nothing is written.
    if (!makeRunFolder() || !downloadTargetPath(m_run.path(), name) || lastNameComponent(name) != name) {
        // With no run folder makeRunFolder() has already written the reason; with one, it was the
        // name that was refused.
        if (m_run.isOpen())
            writeConsoleLine(QStringLiteral("İndirme hatası: dosya adı bu sistemde kullanılamaz: ") + name);
        m_screen.message(QStringLiteral("Dosya açılamadı."));
        co_return;
    }
    QString error;
    // Each copy gets its own folder, "1", "2" and on, so "a/x.txt" and "b/x.txt" can both keep the
    // name "x.txt".
    const LocalFolder folder = CopyFolderDisk::makePrivateFolder(m_run, QString::number(++m_made), &error);
    if (!folder.isOpen()) {
        writeConsoleLine(QStringLiteral("Geçici klasör oluşturulamadı: ") + error);
        m_screen.message(QStringLiteral("Dosya açılamadı."));
        co_return;
    }
    const TransferOutcome outcome = co_await m_transfers->download(storePath, SaveFolder(folder).target(name),
        ReplaceRule::nothing(), []() -> QCoro::Task<std::optional<ReplaceRule>> { co_return std::nullopt; });
    if (!self)
        co_return;
    if (outcome != TransferOutcome::Done) {
        m_screen.message(outcome == TransferOutcome::Cancelled ? QStringLiteral("İndirme iptal edildi.")
                                                                : QStringLiteral("İndirme başarısız."));
        co_return;
    }
    // Nobody runs it by a mode bit, and Windows knows where it came from.
    CopyFolderDisk::makePrivateFile(folder, name);
    // A failed mark is only written to the console; the file is still opened.
    if (!CopyFolderDisk::markFromNetwork(folder, name))
        writeConsoleLine(QStringLiteral("İndirilen dosya işaretlenemedi: ") + name);
    // Hashed before the system's program gets the file, so the starting hash is of the downloaded
    // bytes and not of an early edit.
    const std::optional<Snapshot> now = co_await snapshot(folder, name);
    if (!self)
        co_return;
    if (!now) {
        m_screen.message(QStringLiteral("Dosya açılamadı."));
        co_return;
    }
    auto copy = std::make_unique<Copy>();
    copy->storePath = storePath;
    copy->name = name;
    copy->folder = folder;
    copy->filePath = folder.path() + QLatin1Char('/') + name;
    copy->storeHash = now->hash;
    copy->askedHash = now->hash;
    copy->storeSize = now->file->size();
    copy->settle.setSingleShot(true);
    copy->settle.setInterval(settleMs);
    // Taken before the move below empties `copy`; the object itself doesn't move.
    Copy *watched = copy.get();
    // The timer is a member of the copy it checks, so the connection ends with it and the lambda
    // can't fire for a copy already destroyed.
    connect(&copy->settle, &QTimer::timeout, this, [this, watched] { check(watched); });
    m_copies.push_back(std::move(copy));
    // Watched before it is opened, so that a quick first save is seen too.
    watch(watched);
    if (!m_opener->open(QUrl::fromLocalFile(watched->filePath)))
        m_screen.message(QStringLiteral("Dosya açılamadı."));
}

// May be called again and again: a path already watched isn't added twice. QFileSystemWatcher
// drops a file that was removed or renamed, which is why check() calls this each time.
void OpenedCopies::watch(Copy *copy)
{
    // The folder sees a new file renamed over the old; the file, writes in place.
    if (!m_watcher.directories().contains(copy->folder.path()))
        m_watcher.addPath(copy->folder.path());
    if (!m_watcher.files().contains(copy->filePath))
        m_watcher.addPath(copy->filePath);
}

void OpenedCopies::changed(const QString &path)
{
    // start() on a running timer begins its interval again, so the check waits for quiet: events
    // at 0, 100 and 300 ms lead to one check at about 700 ms. A file event and a folder event for
    // the same save share that timer.
    for (const std::unique_ptr<Copy> &copy : m_copies) {
        if (path == copy->filePath || path == copy->folder.path())
            copy->settle.start();
    }
}

QCoro::Task<> OpenedCopies::check(Copy *copy)
{
    QPointer<OpenedCopies> self(this);
    watch(copy); // a file renamed over the old one is watched anew
    // One check at a time for each copy, since the question below can stay open long. A later call
    // only leaves a note, and the running loop goes round again for it.
    if (copy->checking) {
        copy->again = true;
        co_return;
    }
    copy->checking = true;
    do {
        copy->again = false;
        const std::optional<Snapshot> now = co_await snapshot(copy->folder, copy->name);
        if (!self)
            co_return;
        // Nothing is judged from a copy that can't be read: `changed` and askedHash keep their
        // values.
        if (!now)
            break;
        // Set before anything is asked, so a declined or failed upload leaves the copy counted as
        // changed.
        setChanged(copy, now->hash != copy->storeHash);
        // In a do-while loop `continue` goes to the condition, so another round runs only if
        // `again` was set meanwhile.
        if (now->hash == copy->askedHash)
            continue; // saved without a change, or asked about already
        // Recorded before the question, so neither a no nor a failed upload brings it up again for
        // the same bytes.
        copy->askedHash = now->hash;

        // Said in the question when the store's file is not the one opened any more.
        const std::optional<Listing> listing = co_await ApiService::listFiles(storeFolderOf(copy->storePath));
        if (!self)
            co_return;
        // Judged by size alone: 120 bytes when opened against 150 listed now sets it. A failed
        // listing, a name not listed or an unknown size leaves it false, and the question is asked
        // without the extra sentence.
        bool storeChanged = false;
        if (listing) {
            for (qsizetype row = 0; row < listing->files.size(); ++row) {
                const double size = listing->files.fileSize(row);
                if (listing->files.name(row) == copy->name && !std::isnan(size))
                    storeChanged = qint64(size) != copy->storeSize;
            }
        }
        auto *request = new PromptRequest;
        request->title = QStringLiteral("Dosya değişti");
        request->message = QStringLiteral("'%1' değişti. Depoya yüklensin mi?").arg(copy->name);
        if (storeChanged)
            request->message += QStringLiteral(" Depodaki dosya da açıldıktan sonra değişti.");
        request->acceptLabel = QStringLiteral("Yükle");
        request->rejectLabel = QStringLiteral("Yükleme");
        const std::optional<QString> yes = co_await m_screen.ask(request);
        if (!self)
            co_return;
        if (yes) {
            m_screen.message(QStringLiteral("Yükleniyor... Lütfen bekleyin."));
            // upload() takes its own snapshot, so edits made while the question was open go up
            // too.
            const TransferOutcome outcome = co_await upload(copy);
            if (!self)
                co_return;
            m_screen.uploaded(outcome);
        }
    } while (copy->again);
    copy->checking = false;
    // Emitted once after the last round, not for each round, and also when the copy couldn't be
    // read.
    Q_EMIT checked(copy->storePath);
}

// Shared by check(), after a yes, and uploadAll(), which doesn't ask. A copy that can't be read
// counts as Failed, and nothing is sent.
QCoro::Task<TransferOutcome> OpenedCopies::upload(Copy *copy)
{
    QPointer<OpenedCopies> self(this);
    // The very bytes uploaded are the ones the store then knows.
    const std::optional<Snapshot> now = co_await snapshot(copy->folder, copy->name);
    if (!self || !now)
        co_return TransferOutcome::Failed;
    const TransferOutcome outcome = co_await m_transfers->upload(
        storeFolderOf(copy->storePath), PickedFile(copy->filePath, copy->name, now->file));
    if (!self)
        co_return outcome;
    // Any other outcome leaves the hashes and `changed` alone, so the copy still counts as holding
    // unsaved bytes.
    if (outcome == TransferOutcome::Done) {
        copy->storeHash = now->hash;
        copy->storeSize = now->file->size();
        // Needed for uploadAll(), where no check asked first: a settle timer firing later then
        // finds these bytes already known.
        copy->askedHash = now->hash;
        // Changed again meanwhile: the next check says so.
        const std::optional<Snapshot> after = co_await snapshot(copy->folder, copy->name);
        if (!self)
            co_return outcome;
        setChanged(copy, after && after->hash != copy->storeHash);
    }
    co_return outcome;
}

QCoro::Task<> OpenedCopies::uploadAll()
{
    QPointer<OpenedCopies> self(this);
    // Picked out first, because finished uploads clear `changed` and m_copies may grow while this
    // coroutine is suspended.
    std::vector<Copy *> changed;
    for (const std::unique_ptr<Copy> &copy : m_copies) {
        if (copy->changed)
            changed.push_back(copy.get());
    }
    std::vector<QCoro::Task<TransferOutcome>> uploads;
    // A QCoro task starts running when it is called, so every upload is under way before the first
    // is awaited below.
    for (Copy *copy : changed)
        uploads.push_back(upload(copy));
    for (QCoro::Task<TransferOutcome> &running : uploads)
        co_await std::move(running);
    // With nothing changed there is nothing to wait for, and the signal comes before
    // uploadChanges() returns; listeners must be connected by then. It tells only that the uploads
    // ended, not that they succeeded: hasChanges() shows what is left.
    if (self)
        Q_EMIT uploadsDone();
}
