// bench-soak-client: one of several concurrent store users. Runs a seeded mix
// of commands through ApiService in its own folder (plus reads of a shared
// one), checks every answer against what it expects the store to hold, and
// writes that expectation out for a final check of the tree.

#include "api_service.h"
#include "endpoint.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

struct StoredFile {
    qint64 size = 0;
    // Hex text, not raw bytes: manifest fields and fresh hashes are compared as they stand, so
    // both must be lower-case hex.
    QByteArray sha256;
};

// The client's own folder as it should be after the commands that succeeded; a failed command
// leaves it unchanged. The map keeps files sorted by name, so a random index leads to the same
// file for the same contents.
struct Expected {
    std::map<QString, StoredFile> files;
    QStringList folders;
};

QByteArray sha256Of(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Feeds the file through the hash instead of loading it whole first. A file that cannot be opened
// or read gives an empty result, which equals no digest made by sha256Of.
QByteArray sha256OfFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// "name size sha256" lines, as run.sh writes them for the shared folder.
std::map<QString, StoredFile> readManifest(const QString &path)
{
    std::map<QString, StoredFile> files;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The piece after the last newline has one field and is dropped, as is a line whose name
        // contains a space, since that splits into more than three.
        if (fields.size() == 3)
            files[QString::fromUtf8(fields[0])] = {fields[1].toLongLong(), fields[2]};
    }
    return files;
}

class SoakClient
{
public:
    // The seed depends only on the id: client 3 starts from 1003 in each run, so its rolls and
    // file contents repeat as long as the store's answers do.
    SoakClient(int id, QString workDir, std::map<QString, StoredFile> shared)
        : m_id(id)
        , m_folder(QStringLiteral("soak/c%1").arg(id))
        , m_workDir(std::move(workDir))
        , m_shared(std::move(shared))
        , m_random(quint32(1000 + id))
    { }

    // Commands run one after another, since each answer is checked against the state left by the
    // one before. Creating the folder counts as the first, so commands = 10 means one creation and
    // nine steps; 0 still creates it.
    QCoro::Task<> run(int commands)
    {
        expect(co_await ApiService::createFolder(QStringLiteral("soak"), QStringLiteral("c%1").arg(m_id)), "create");
        for (int i = 1; i < commands; ++i)
            co_await step();
    }

    int commands() const { return m_commands; }
    int errors() const { return m_errors; }
    const Expected &expected() const { return m_expected; }
    QString folder() const { return m_folder; }

private:
    QCoro::Task<> step()
    {
        // A branch whose guard fails lets the roll fall to the next that fits: with nothing
        // stored, 30 becomes a shared download and 60 an upload. The guards also keep downloadOwn
        // and pick from drawing out of an empty set.
        const int roll = int(m_random.bounded(100));
        if (roll < 15)
            co_await listOwn();
        else if (roll < 22)
            co_await listShared();
        else if (roll < 36 && !m_expected.files.empty())
            co_await downloadOwn();
        else if (roll < 45)
            co_await downloadShared();
        else if (roll < 53)
            co_await createFolder();
        else if (roll < 65 && (!m_expected.files.empty() || !m_expected.folders.isEmpty()))
            co_await rename();
        else if (roll < 75 && (!m_expected.files.empty() || !m_expected.folders.isEmpty()))
            co_await remove();
        else
            co_await upload();
    }

    // One counter serves all prefixes, so a number is not reused within a client, and the id keeps
    // clients apart: client 3 might get f3-1, then d3-2.
    QString fresh(const char *prefix)
    {
        return QStringLiteral("%1%2-%3").arg(QLatin1String(prefix)).arg(m_id).arg(++m_names);
    }

    void expect(bool ok, const char *what)
    {
        ++m_commands;
        if (!ok) {
            ++m_errors;
            std::fprintf(stderr, "client %d: %s failed at command %d\n", m_id, what, m_commands);
        }
    }

    QCoro::Task<> listOwn()
    {
        const auto answer = co_await ApiService::listFiles(m_folder);
        bool same = answer && answer->succeeded;
        if (same) {
            QStringList folders;
            for (qsizetype row = 0; row < answer->folders.size(); ++row)
                folders << answer->folders.name(row);
            std::map<QString, qint64> files;
            for (qsizetype row = 0; row < answer->files.size(); ++row) {
                const double size = answer->files.fileSize(row);
                // A NaN cannot be converted to an integer; -1 takes its place and matches no
                // stored size, because those are byte counts.
                files[answer->files.name(row)] = std::isnan(size) ? -1 : qint64(size);
            }
            // A copy is sorted because listing order is not compared, while pick indexes the
            // original, whose order must stay.
            QStringList expectedFolders = m_expected.folders;
            expectedFolders.sort();
            folders.sort();
            same = folders == expectedFolders && files.size() == m_expected.files.size();
            // Equal counts plus every expected name found means the sets are equal. The count call
            // comes before files[name], which would otherwise insert a missing name with size 0.
            for (const auto &[name, stored] : m_expected.files)
                same = same && files.count(name) && files[name] == stored.size;
        }
        expect(same, "list");
    }

    QCoro::Task<> listShared()
    {
        const auto answer = co_await ApiService::listFiles(QStringLiteral("soak/shared"));
        expect(answer && answer->files.size() == qsizetype(m_shared.size()), "list shared");
    }

    QCoro::Task<> checkDownload(QString storePath, StoredFile stored, const char *what)
    {
        // One save path per client, reused by each download; that works because a client has a
        // single command in flight, and the id separates clients that share a work folder.
        const QString savePath = m_workDir + QStringLiteral("/download-c%1").arg(m_id);
        const bool ok = co_await ApiService::downloadFile(storePath, savePath);
        expect(ok && QFileInfo(savePath).size() == stored.size && sha256OfFile(savePath) == stored.sha256, what);
    }

    QCoro::Task<> downloadOwn()
    {
        auto it = m_expected.files.begin();
        std::advance(it, m_random.bounded(int(m_expected.files.size())));
        co_await checkDownload(m_folder + QLatin1Char('/') + it->first, it->second, "download");
    }

    QCoro::Task<> downloadShared()
    {
        auto it = m_shared.begin();
        std::advance(it, m_random.bounded(int(m_shared.size())));
        co_await checkDownload(QStringLiteral("soak/shared/") + it->first, it->second, "download shared");
    }

    QCoro::Task<> createFolder()
    {
        const QString name = fresh("d");
        const bool ok = co_await ApiService::createFolder(m_folder, name);
        if (ok)
            m_expected.folders << name;
        expect(ok, "create_folder");
    }

    // Picks a file or a folder of this client's own.
    QString pick(bool &isFolder)
    {
        const int count = int(m_expected.files.size()) + int(m_expected.folders.size());
        const int index = int(m_random.bounded(count));
        // Files take the low indexes and folders the rest: with 3 files and 2 folders, index 4 is
        // folder 4 - 3 = 1. Callers must ensure the count is not 0.
        isFolder = index >= int(m_expected.files.size());
        if (isFolder)
            return m_expected.folders[index - int(m_expected.files.size())];
        auto it = m_expected.files.begin();
        std::advance(it, index);
        return it->first;
    }

    QCoro::Task<> rename()
    {
        bool isFolder = false;
        const QString name = pick(isFolder);
        const QString newName = fresh(isFolder ? "rd" : "rf");
        const bool ok = co_await ApiService::renameItem(m_folder + QLatin1Char('/') + name, newName);
        if (ok && isFolder) {
            m_expected.folders.removeOne(name);
            m_expected.folders << newName;
        } else if (ok) {
            // The record is copied before the old key is erased; newName comes from fresh, so the
            // two keys differ and the erase leaves the new entry alone.
            m_expected.files[newName] = m_expected.files[name];
            m_expected.files.erase(name);
        }
        expect(ok, "rename");
    }

    // Folders made here stay empty, since uploads go straight into the client's folder, so
    // deleting one takes a single entry out of the expectation.
    QCoro::Task<> remove()
    {
        bool isFolder = false;
        const QString name = pick(isFolder);
        const bool ok = co_await ApiService::deleteItem(m_folder + QLatin1Char('/') + name);
        if (ok && isFolder)
            m_expected.folders.removeOne(name);
        else if (ok)
            m_expected.files.erase(name);
        expect(ok, "delete");
    }

    QCoro::Task<> upload()
    {
        // Now and then over a file already there, which must replace it.
        QString name = fresh("f") + QStringLiteral(".bin");
        // About one upload in five reuses the first name in sorted order. The fresh name is drawn
        // regardless, so its number is skipped then.
        if (!m_expected.files.empty() && m_random.bounded(5) == 0)
            name = m_expected.files.begin()->first;
        // From 0 to 262143 bytes, so an empty file can occur. The bytes may start uninitialised
        // because the loop fills every one.
        QByteArray content(qsizetype(m_random.bounded(256 * 1024)), Qt::Uninitialized);
        for (char &byte : content)
            byte = char(m_random.bounded(256));
        const QString localPath = m_workDir + QStringLiteral("/upload-c%1").arg(m_id);
        QFile local(localPath);
        if (!local.open(QIODevice::WriteOnly) || local.write(content) != content.size()) {
            expect(false, "upload (local file)");
            co_return;
        }
        // Flushes buffered bytes to the file before uploadFile is handed its path.
        local.close();
        // Named, not a braced temporary: GCC 12 destroys an aggregate built in
        // a co_await expression twice.
        const PickedFile picked{localPath, name};
        const bool ok = co_await ApiService::uploadFile(m_folder, picked);
        if (ok)
            m_expected.files[name] = {content.size(), sha256Of(content)};
        expect(ok, "upload");
    }

    int m_id;
    QString m_folder;
    QString m_workDir;
    std::map<QString, StoredFile> m_shared;
    QRandomGenerator m_random;
    Expected m_expected;
    int m_commands = 0;
    int m_errors = 0;
    int m_names = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 6) {
        std::fputs("usage: bench-soak-client URL CLIENT_ID COMMANDS WORK_DIR SHARED_MANIFEST\n", stderr);
        return 2;
    }
    EndpointTesting::overrideEndpointUrl(QUrl(args[1]));
    const std::map<QString, StoredFile> shared = readManifest(args[5]);
    // An unreadable manifest also comes back empty. Stopping here keeps downloadShared from
    // drawing out of nothing.
    if (shared.empty())
        return 2;
    SoakClient client(args[2].toInt(), args[4], shared);

    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(client.run(args[3].toInt()));
    const double seconds = double(clock.nsecsElapsed()) / 1e9;

    // What the store should now hold in this client's folder, for run.sh.
    QFile manifest(args[4] + QStringLiteral("/expected-c%1.txt").arg(args[2]));
    if (!manifest.open(QIODevice::WriteOnly))
        return 1;
    // Written even when commands failed, so the expectation is still there to compare. A folder
    // line looks like D soak/c3/d3-2; file lines start with F and add size and digest.
    for (const QString &folder : client.expected().folders)
        manifest.write("D " + (client.folder() + QLatin1Char('/') + folder).toUtf8() + "\n");
    for (const auto &[name, stored] : client.expected().files) {
        manifest.write("F " + (client.folder() + QLatin1Char('/') + name).toUtf8() + ' '
            + QByteArray::number(stored.size) + ' ' + stored.sha256 + '\n');
    }
    std::printf("commands=%d errors=%d seconds=%.3f\n", client.commands(), client.errors(), seconds);
    return client.errors() == 0 ? 0 : 1;
}
