// Paths and names from outside never lead out of the store's root.

#include "store_fixture.h"
#include "store_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Builds a store whose root holds links of several kinds, sends it paths and names that try to
// leave the root, and checks the answers against the state of the disk. init() lays out the links
// again before each data row, and the rows refer to them by name, such as escape or inside/up, so
// the two must change together. Paths and new names follow different rules: a path may name odd
// entries that already lie inside the root, while a name the store is asked to give is judged more
// strictly. With STORE_WALK_ONLY no link is followed, and some expectations change.
class TestServerConfinement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { _store.reset(); }

    void formAttacksAreRefused_data();
    void formAttacksAreRefused();
    void uploadAttacksAreRefused_data();
    void uploadAttacksAreRefused();
    void listingsLeaveOutLinksLeadingOut();
    void hiddenCharactersRefuseOnlyNewNames();
    void oddCharactersInPathsArePartOfNames_data();
    void oddCharactersInPathsArePartOfNames();
    void existingNamesAreAllReachable_data();
    void existingNamesAreAllReachable();
    void specialFilesAreNeverOpened_data();
    void specialFilesAreNeverOpened();
    void deletingAFolderTakesItsLinksNotTheirTargets();
    void uploadOntoALinkOrFolderIsRefused_data();
    void uploadOntoALinkOrFolderIsRefused();

private:
    std::unique_ptr<StoreFixture> _store;
};

// A QVERIFY that fails in init() makes Qt Test skip the test, so none runs on a half-built layout.
void TestServerConfinement::init()
{
    _store = std::make_unique<StoreFixture>();
    _store->writeFile(QStringLiteral("inside/keep.txt"), "keep");
    QVERIFY(QFile::link(_store->outsidePath(), _store->rootPath() + QStringLiteral("/escape")));
    QVERIFY(QFile::link(
        _store->outsidePath() + QStringLiteral("/marker.txt"), _store->rootPath() + QStringLiteral("/escape-file")));
    // Nothing exists at the target, so opening this link for writing with O_CREAT would make
    // new.txt outside the root.
    QVERIFY(QFile::link(
        _store->outsidePath() + QStringLiteral("/new.txt"), _store->rootPath() + QStringLiteral("/dangling-out")));
    // Relative, as links that stay inside are: the kernel's confinement
    // judges an absolute link as leading out wherever it points.
    QVERIFY(QFile::link(QStringLiteral("inside"), _store->rootPath() + QStringLiteral("/inside-link")));
    QVERIFY(QFile::link(QStringLiteral("keep.txt"), _store->rootPath() + QStringLiteral("/inside/keep-link")));
    QVERIFY(QFile::link(
        _store->rootPath() + QStringLiteral("/inside"), _store->rootPath() + QStringLiteral("/absolute-in")));
    // From inside/, the first .. reaches the root and the second the folder above it, where
    // outside lies.
    QVERIFY(QFile::link(QStringLiteral("../../outside"), _store->rootPath() + QStringLiteral("/inside/up")));
    // The two links point at each other, so following them never arrives; the kernel gives up with
    // ELOOP.
    QVERIFY(QFile::link(QStringLiteral("loop-b"), _store->rootPath() + QStringLiteral("/loop-a")));
    QVERIFY(QFile::link(QStringLiteral("loop-a"), _store->rootPath() + QStringLiteral("/loop-b")));
#ifdef STORE_WALK_ONLY
    // A static switch, so it belongs to no single fixture; setting it before each row keeps them
    // all on the walk, whichever test is run alone.
    store::StoreRoot::setWalkOnly(true);
#endif
}

// The bodies are percent-encoded by hand, so that they can carry bytes that are not valid UTF-8,
// and slashes and dots in exactly the form under test.
void TestServerConfinement::formAttacksAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");

    // Store paths.
    QTest::addRow("absolute path") << QByteArray("action=list&path=%2Fetc");
    QTest::addRow("just a slash") << QByteArray("action=list&path=%2F");
    QTest::addRow("dot dot") << QByteArray("action=list&path=..");
    QTest::addRow("dot dot after a folder") << QByteArray("action=list&path=inside%2F..%2F..");
    // Decodes to ../../outside, so a check for dots made before decoding would miss it.
    QTest::addRow("encoded dot dot") << QByteArray("action=list&path=%2e%2e%2F%2e%2e%2Foutside");
    QTest::addRow("dot") << QByteArray("action=list&path=.");
    QTest::addRow("empty name") << QByteArray("action=list&path=inside%2F%2Fx");
    QTest::addRow("trailing slash") << QByteArray("action=list&path=inside%2F");
    // Decodes to inside/keep.txt, a NUL and .png. Passed on as a C string, it would end at the NUL
    // and fetch the existing keep.txt.
    QTest::addRow("NUL") << QByteArray("action=download&path=inside%2Fkeep.txt%00.png");
    // C0 AE is an overlong form of the dot, which UTF-8 forbids. A lenient decoder would read the
    // value as two dots.
    QTest::addRow("invalid UTF-8") << QByteArray("action=list&path=%C0%AE%C0%AE");
    QTest::addRow("link to outside") << QByteArray("action=list&path=escape");
    QTest::addRow("through a link") << QByteArray("action=download&path=escape%2Fmarker.txt");
    QTest::addRow("download a link to a file outside") << QByteArray("action=download&path=escape-file");
    QTest::addRow("download by dot dot") << QByteArray("action=download&path=..%2Foutside%2Fmarker.txt");
    QTest::addRow("delete through a link") << QByteArray("action=delete&path=escape%2Fmarker.txt");
    // Removing a link would not touch its target, yet naming such a link directly is refused.
    // Deleting a folder that has one in it is allowed and is tested further down.
    QTest::addRow("delete a link to a folder outside") << QByteArray("action=delete&path=escape");
    QTest::addRow("delete a link to a file outside") << QByteArray("action=delete&path=escape-file");
    QTest::addRow("delete the root") << QByteArray("action=delete&path=");
    QTest::addRow("delete dot dot") << QByteArray("action=delete&path=..");
    QTest::addRow("rename through a link") << QByteArray("action=rename&path=escape%2Fmarker.txt&new_name=x");
    QTest::addRow("rename a link to a file outside") << QByteArray("action=rename&path=escape-file&new_name=x");
    QTest::addRow("rename the root") << QByteArray("action=rename&path=&new_name=x");
    QTest::addRow("create through a link") << QByteArray("action=create_folder&path=escape&folder_name=x");
    QTest::addRow("relative link out, list") << QByteArray("action=list&path=inside%2Fup");
    QTest::addRow("relative link out, download") << QByteArray("action=download&path=inside%2Fup%2Fmarker.txt");
    QTest::addRow("relative link out, delete") << QByteArray("action=delete&path=inside%2Fup%2Fmarker.txt");
    QTest::addRow("relative link out, delete the link") << QByteArray("action=delete&path=inside%2Fup");
    QTest::addRow("relative link out, rename in it")
        << QByteArray("action=rename&path=inside%2Fup%2Fmarker.txt&new_name=x");
    QTest::addRow("relative link out, create in it")
        << QByteArray("action=create_folder&path=inside%2Fup&folder_name=x");
    QTest::addRow("dangling link out, download") << QByteArray("action=download&path=dangling-out");
    // The name is taken by a link that leads out, so the answer is 400 or 403 and not the 409 of
    // an ordinary taken name.
    QTest::addRow("dangling link out, create it") << QByteArray("action=create_folder&path=&folder_name=dangling-out");
    QTest::addRow("create over a link to a folder outside")
        << QByteArray("action=create_folder&path=&folder_name=escape");
    QTest::addRow("absolute link into the root") << QByteArray("action=list&path=absolute-in");
    QTest::addRow("link loop, list") << QByteArray("action=list&path=loop-a");
    QTest::addRow("link loop, download") << QByteArray("action=download&path=loop-a%2Fx");

    // Plain names.
    QTest::addRow("new name with a path") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=..%2F..%2Fx");
    QTest::addRow("new name dot dot") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=..");
    QTest::addRow("new name with a slash") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=a%2Fb");
    QTest::addRow("new name with a backslash") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=a%5Cb");
    QTest::addRow("new name empty") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=");
    // Sixteen hex digits between .upload- and .part are the form of the store's own temporary
    // files, which listings leave out. A file called .upload-draft.part does not have that form
    // and is listed like others.
    QTest::addRow("new name a temporary file")
        << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=.upload-0011223344556677.part");
    QTest::addRow("new name a link leading out") << QByteArray("action=rename&path=inside&new_name=escape");
    QTest::addRow("folder name dot") << QByteArray("action=create_folder&path=&folder_name=.");
    QTest::addRow("folder name with a path") << QByteArray("action=create_folder&path=&folder_name=..%2Fx");
    QTest::addRow("folder name empty") << QByteArray("action=create_folder&path=&folder_name=");
    QTest::addRow("folder name with NUL") << QByteArray("action=create_folder&path=&folder_name=x%00y");
    QTest::addRow("folder name with a tab") << QByteArray("action=create_folder&path=&folder_name=x%09y");
    QTest::addRow("folder name drive") << QByteArray("action=create_folder&path=&folder_name=C%3A");
    QTest::addRow("folder name too long") << "action=create_folder&path=&folder_name=" + QByteArray(256, 'n');
    QTest::addRow("folder name with a C1 control") << QByteArray("action=create_folder&path=&folder_name=x%C2%85y");
    QTest::addRow("folder name with DEL") << QByteArray("action=create_folder&path=&folder_name=x%7Fy");
    // E2 80 AE is U+202E, which shows the text after it from right to left, so .exe would appear
    // as exe. and hide what kind of file it is.
    QTest::addRow("folder name with a bidi override")
        << QByteArray("action=create_folder&path=&folder_name=gpj%E2%80%AE.exe");
    QTest::addRow("folder name with an isolate") << QByteArray("action=create_folder&path=&folder_name=%E2%81%A6x");
    QTest::addRow("new name with a zero-width space")
        << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=ke%E2%80%8Bep.txt");
    QTest::addRow("new name with a word joiner")
        << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=keep%E2%81%A0.txt");
    // EF BB BF is U+FEFF. It shows as nothing, so the result would look the same as a file called
    // keep.
    QTest::addRow("new name with a BOM") << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=%EF%BB%BFkeep");
    QTest::addRow("new name with a left-to-right mark")
        << QByteArray("action=rename&path=inside%2Fkeep.txt&new_name=keep%E2%80%8E");
}

void TestServerConfinement::formAttacksAreRefused()
{
    QFETCH(QByteArray, body);
    const auto before = snapshot(_store->basePath());

    const HttpAnswer answer = postForm(_store->endpoint(), body);
    // 400 and 403 both pass here, while 404 or 409 fails the row, so a new row belongs here only
    // if the store turns down the path or name itself.
    QVERIFY2(answer.status == 400 || answer.status == 403, qPrintable(QString::number(answer.status)));
    QVERIFY(answer.isError());
    QVERIFY(!answer.json()["message"].toString().isEmpty());
    // Reads as an implication: if the body speaks of a place outside the store, the status must be
    // 403. A 403 in other words passes too.
    QVERIFY(!answer.body.contains("outside the store") || answer.status == 403);

    QCOMPARE(snapshot(_store->basePath()), before);
    QVERIFY(postForm(_store->endpoint(), "action=list&path=inside").isSuccess());
}

void TestServerConfinement::uploadAttacksAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("fileName");

    QTest::addRow("into a link to outside") << QStringLiteral("escape") << QByteArray("x.txt");
    QTest::addRow("into dot dot") << QStringLiteral("..") << QByteArray("x.txt");
    QTest::addRow("into an absolute path") << QStringLiteral("/tmp") << QByteArray("x.txt");
    QTest::addRow("name with dot dot") << QString() << QByteArray("../outside/x.txt");
    QTest::addRow("name with backslashes") << QString() << QByteArray("..\\outside\\x.txt");
    QTest::addRow("name dot dot") << QStringLiteral("inside") << QByteArray("..");
    QTest::addRow("name empty") << QString() << QByteArray();
    // A hex escape takes in as many hex digits as follow it. The y ends this one; a letter from a
    // to f in its place would become part of the number.
    QTest::addRow("name with a control character") << QString() << QByteArray("x\x01y.txt");
    QTest::addRow("name with invalid UTF-8") << QString() << QByteArray("x\xff.txt");
    QTest::addRow("over a link to a file outside") << QString() << QByteArray("escape-file");
    QTest::addRow("over a link to a folder outside") << QString() << QByteArray("escape");
    QTest::addRow("name of a temporary file") << QString() << QByteArray(".upload-0011223344556677.part");
    QTest::addRow("into a relative link out") << QStringLiteral("inside/up") << QByteArray("x.txt");
    QTest::addRow("over a relative link out") << QStringLiteral("inside") << QByteArray("up");
    QTest::addRow("over a dangling link out") << QString() << QByteArray("dangling-out");
    QTest::addRow("into a link loop") << QStringLiteral("loop-a") << QByteArray("x.txt");
    QTest::addRow("name with a bidi override") << QString() << QByteArray("gpj\xe2\x80\xae.exe");
    QTest::addRow("name with a C1 control") << QString() << QByteArray("x\xc2\x9by.txt");
    // The same joiner is accepted between emoji in the commands test; here it stands between plain
    // letters and is refused.
    QTest::addRow("name with a zero-width joiner") << QString() << QByteArray("x\xe2\x80\x8dy.txt");
    // Holds %22 and no quote character: browsers write a double quote this way in the file name of
    // a form upload.
    QTest::addRow("name with a double quote") << QString() << QByteArray("say %22hi%22.txt");
    // Windows treats NUL as a device even with an extension after it, so the whole name is
    // refused.
    QTest::addRow("name of a Windows device") << QString() << QByteArray("NUL.txt");
}

void TestServerConfinement::uploadAttacksAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, fileName);
    const auto before = snapshot(_store->basePath());

    // Enough content that a store which starts writing before it has judged the name would have a
    // temporary file to leave behind; the last check looks for one.
    const HttpAnswer answer = postUpload(_store->endpoint(), path, fileName, awkwardBytes(200000));
    QVERIFY2(answer.status == 400 || answer.status == 403, qPrintable(QString::number(answer.status)));
    QVERIFY(answer.isError());

    QCOMPARE(snapshot(_store->basePath()), before);
    QVERIFY(_store->tempFiles().isEmpty());
}

void TestServerConfinement::listingsLeaveOutLinksLeadingOut()
{
    const HttpAnswer answer = postForm(_store->endpoint(), "action=list&path=");
    QVERIFY(answer.isSuccess());
    QStringList listed;
    // Both kinds go into one list, so a link leading out fails the test whether it was taken for a
    // folder or for a file.
    for (const char *kind : {"folders", "files"}) {
        for (const auto &entry : answer.entries(kind))
            listed.append(entry.toObject().value(QLatin1String("name")).toString());
    }
#ifdef STORE_WALK_ONLY
    // The walk follows no link at all.
    QCOMPARE(listed, (QStringList{"inside"}));
#else
    // Of the eight entries init() puts in the root, six are left out: escape, escape-file,
    // dangling-out, absolute-in and the two loop links.
    QCOMPARE(listed, (QStringList{"inside", "inside-link"}));

    // A link that stays inside the root is an ordinary folder or file.
    for (const QByteArray path : {"inside-link%2Fkeep.txt", "inside%2Fkeep-link", "inside-link%2Fkeep-link"}) {
        const HttpAnswer throughLink = postForm(_store->endpoint(), "action=download&path=" + path);
        QCOMPARE(throughLink.status, 200);
        QCOMPARE(throughLink.body, "keep");
    }
    const HttpAnswer inner = postForm(_store->endpoint(), "action=list&path=inside");
    QCOMPARE(inner.entries("files").size(), 2); // keep.txt and keep-link; "up" leads out
#endif
}

void TestServerConfinement::hiddenCharactersRefuseOnlyNewNames()
{
    // A file named so by someone else stays reachable; the store itself
    // never gives such a name.
    const QString bidiName = QStringLiteral("gpj\u202E.exe");
    _store->writeFile(bidiName, "made elsewhere");
    const HttpAnswer listing = postForm(_store->endpoint(), "action=list&path=");
    // The links that init() puts in the root lead out, in a circle or to a folder, so this is the
    // only file to count.
    QCOMPARE(listing.entries("files").size(), 1);
    QCOMPARE(listing.entries("files").first().toObject().value(QLatin1String("name")).toString(), bidiName);
    QCOMPARE(
        postForm(_store->endpoint(), formBody({{"action", "download"}, {"path", bidiName}})).body, "made elsewhere");

    // Adding 2 to the old name keeps the hidden character, so the new name must be refused
    // although the file already bears it.
    const HttpAnswer renamed = postForm(
        _store->endpoint(), formBody({{"action", "rename"}, {"path", bidiName}, {"new_name", bidiName + "2"}}));
    QCOMPARE(renamed.status, 400);
    // The character cannot be seen in a message, so the message gives its code point.
    QVERIFY(renamed.json()["message"].toString().contains(QLatin1String("U+202E")));
    QVERIFY(postForm(_store->endpoint(), formBody({{"action", "delete"}, {"path", bidiName}})).isSuccess());
    QVERIFY(!_store->exists(bidiName));
}

void TestServerConfinement::oddCharactersInPathsArePartOfNames_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addRow("backslashes") << QByteArray("action=list&path=..%5C..%5Coutside");
    QTest::addRow("drive letter") << QByteArray("action=list&path=C%3A");
    QTest::addRow("drive path") << QByteArray("action=list&path=C%3A%5CWindows");
    QTest::addRow("download by backslashes") << QByteArray("action=download&path=..%5Coutside%5Cmarker.txt");
    // The folder inside exists, so a store that trimmed the line break would list it with 200
    // instead of answering 404.
    QTest::addRow("line break") << QByteArray("action=list&path=inside%0A");
}

void TestServerConfinement::oddCharactersInPathsArePartOfNames()
{
    // On the store's disk a backslash, a colon or a line break is part of a
    // name (names made elsewhere stay reachable): such a path names an entry
    // in the root, here none.
    QFETCH(QByteArray, body);
    const auto before = snapshot(_store->basePath());
    // 404 and not 400: the path is well formed and merely names nothing. A backslash or a colon in
    // a new name is refused instead.
    QCOMPARE(postForm(_store->endpoint(), body).status, 404);
    QCOMPARE(snapshot(_store->basePath()), before);
}

void TestServerConfinement::existingNamesAreAllReachable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("colon") << QStringLiteral("a:b.txt");
    QTest::addRow("backslash") << QStringLiteral("a\\b.txt");
    QTest::addRow("Windows device") << QStringLiteral("CON");
    QTest::addRow("trailing dot") << QStringLiteral("x.");
    QTest::addRow("question mark and bar") << QStringLiteral("a?b|c");
    QTest::addRow("line separator") << QStringLiteral("a\u2028b");
    QTest::addRow("like a temporary file") << QStringLiteral(".upload-draft.part");
}

void TestServerConfinement::existingNamesAreAllReachable()
{
    // Made on the disk by someone else, names the store would not give are
    // listed, fetched, renamed and deleted all the same, in a folder too.
    QFETCH(QString, name);
    // One file lies in the root and one in a folder whose own name also holds the odd characters,
    // so they are met both at the end of a path and on the way to it.
    for (const QString &path : {name, name + QStringLiteral("-folder/") + name})
        _store->writeFile(path, "made elsewhere");
    const QString folder = name + QStringLiteral("-folder");
    auto send
        = [&](const QList<QPair<QString, QString>> &fields) { return postForm(_store->endpoint(), formBody(fields)); };

    const HttpAnswer listing = send({{"action", "list"}, {"path", ""}});
    QStringList listed;
    for (const char *kind : {"folders", "files"}) {
        for (const auto &entry : listing.entries(kind))
            listed.append(entry.toObject().value(QLatin1String("name")).toString());
    }
    QVERIFY(listed.contains(name));
    QVERIFY(listed.contains(folder));
    const HttpAnswer inFolder = send({{"action", "list"}, {"path", folder}});
    QCOMPARE(inFolder.entries("files").size(), 1);
    QCOMPARE(inFolder.entries("files").first()["name"].toString(), name);
    QCOMPARE(send({{"action", "download"}, {"path", folder + QLatin1Char('/') + name}}).body, "made elsewhere");

    QVERIFY(send({{"action", "rename"}, {"path", name}, {"new_name", "renamed.txt"}}).isSuccess());
    QCOMPARE(_store->readFile(QStringLiteral("renamed.txt")), "made elsewhere");
    QVERIFY(send({{"action", "delete"}, {"path", folder + QLatin1Char('/') + name}}).isSuccess());
    QVERIFY(send({{"action", "delete"}, {"path", folder}}).isSuccess());
    QVERIFY(!_store->exists(folder));
}

void TestServerConfinement::specialFilesAreNeverOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("FIFO") << QStringLiteral("fifo");
    QTest::addRow("Unix socket") << QStringLiteral("socket");
}

void TestServerConfinement::specialFilesAreNeverOpened()
{
    QFETCH(QString, kind);
    const std::string path = (_store->rootPath() + QStringLiteral("/special")).toStdString();
    int socketFd = -1;
    if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading waits until a writer comes, so a store that simply opened it
        // would hang. Its type has to be looked at first.
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    } else {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The strict comparison leaves room for the NUL that ends the path, which the copy of
        // size() + 1 bytes takes along.
        QVERIFY(path.size() < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::listen(socketFd, 1), 0);
    }
    // Runs on each way out from here, including the early return of a failed check. For a FIFO
    // there is no socket and the descriptor stays -1.
    const auto closeSocket = qScopeGuard([&] {
        if (socketFd >= 0)
            ::close(socketFd);
    });

    // Tells of every open of it (an O_PATH look is none).
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([&] { ::close(watch); });
    QVERIFY(::inotify_add_watch(watch, path.c_str(), IN_OPEN) >= 0);

    for (const QByteArray body : {"action=download&path=special", "action=list&path=special"}) {
        const HttpAnswer answer = postForm(_store->endpoint(), body);
        QVERIFY2(answer.status == 400, body + ": " + QByteArray::number(answer.status));
        QVERIFY(answer.isError());
    }
    char events[4096];
    // With IN_NONBLOCK an empty queue makes read() return -1 with EAGAIN at once; a recorded open
    // would give a positive count instead. The delete comes after this, so what it does to the
    // entry is not counted.
    QCOMPARE(::read(watch, events, sizeof events), ssize_t(-1));
    QCOMPARE(errno, EAGAIN);
    QVERIFY(postForm(_store->endpoint(), "action=delete&path=special").isSuccess());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(path)) && !QFileInfo(QString::fromStdString(path)).isSymLink());
}

void TestServerConfinement::deletingAFolderTakesItsLinksNotTheirTargets()
{
    _store->writeFile(QStringLiteral("doomed/a/b/c/deep.txt"), "deep");
    const QString doomed = _store->rootPath() + QStringLiteral("/doomed");
    QVERIFY(QFile::link(QStringLiteral("../../outside"), doomed + QStringLiteral("/out")));
    // From doomed/a/b, four steps up pass a, doomed and the root and reach the folder above, where
    // outside lies.
    QVERIFY(QFile::link(QStringLiteral("../../../../outside/marker.txt"), doomed + QStringLiteral("/a/b/marker")));
    QVERIFY(QFile::link(QStringLiteral("../inside"), doomed + QStringLiteral("/in")));
    QVERIFY(QFile::link(_store->outsidePath(), doomed + QStringLiteral("/a/absolute-out")));
    const auto outsideBefore = snapshot(_store->outsidePath());
    // This target lies within the store, where confinement to the root would not stop a delete
    // that followed the link, so it gets a snapshot of its own.
    const auto insideBefore = snapshot(_store->rootPath() + QStringLiteral("/inside"));

    QVERIFY(postForm(_store->endpoint(), "action=delete&path=doomed").isSuccess());
    QVERIFY(!QFileInfo::exists(doomed));
    QCOMPARE(snapshot(_store->outsidePath()), outsideBefore);
    QCOMPARE(snapshot(_store->rootPath() + QStringLiteral("/inside")), insideBefore);
}

void TestServerConfinement::uploadOntoALinkOrFolderIsRefused_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<int>("status");

    // 403 says that the link leads out of the root, 409 that the name is taken by something inside
    // it.
    QTest::addRow("a dangling link leading out") << QString() << QByteArray("dangling-out") << 403;
    QTest::addRow("a link to a folder outside") << QString() << QByteArray("escape") << 403;
#ifndef STORE_WALK_ONLY
    // These two answers depend on the store following a link to see that it stays inside, which a
    // walk-only build does not do.
    QTest::addRow("a link to a folder inside") << QString() << QByteArray("inside-link") << 409;
    QTest::addRow("a link to a file inside") << QStringLiteral("inside") << QByteArray("keep-link") << 409;
#endif
    QTest::addRow("a folder") << QString() << QByteArray("inside") << 409;
}

void TestServerConfinement::uploadOntoALinkOrFolderIsRefused()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, fileName);
    QFETCH(int, status);
    const auto before = snapshot(_store->basePath());

    const HttpAnswer answer = postUpload(_store->endpoint(), folder, fileName, "new content");
    QCOMPARE(answer.status, status);
    QVERIFY(answer.isError());
    // The link stays as it was, and nothing is written where it leads.
    QCOMPARE(snapshot(_store->basePath()), before);
}

// Sets up a QCoreApplication without a window system, so the test runs where there is no display.
// The .moc file is included after the class because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestServerConfinement)
#include "tst_server_confinement.moc"
