/*
 * Gives a test a store server inside its own process, together with the means to talk to it and to
 * inspect the disk behind it. StoreFixture lays out the folders, opens the root, binds a port and
 * starts serving, in that order; log lines arrive through a callback and are shared under a mutex.
 * The request functions build form or multipart bodies by hand and return an HttpAnswer, whose
 * status of 0 means no usable answer. The rest makes test data and records folder contents for
 * comparison before and after a request.
 */
#include "store_fixture.h"

#include "store_server.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

StoreFixture::StoreFixture()
{
    if (!_base.isValid() || !QDir(_base.path()).mkpath(QStringLiteral("root"))
        || !QDir(_base.path()).mkpath(QStringLiteral("outside")))
        qFatal("StoreFixture: can't create the temporary folders");
    // The marker lies beside the root, so a snapshot of the base folder shows a change made
    // outside the root as well.
    QFile marker(outsidePath() + QStringLiteral("/marker.txt"));
    if (!marker.open(QIODevice::WriteOnly) || marker.write("outside the store") < 0)
        qFatal("StoreFixture: can't write the marker");
    marker.close();

    std::string error;
    auto root = store::StoreRoot::open(store::pathFromUtf8(rootPath().toStdString()), error);
    if (!root)
        qFatal("StoreFixture: %s", error.c_str());
    // The callback writes to _log through this, so the fixture must outlive the running server. It
    // takes the same lock as logLines(), because the two may run on different threads.
    _server
        = std::make_unique<store::StoreServer>(store::StoreCommands(std::move(*root)), [this](const std::string &line) {
              const QMutexLocker lock(&_logMutex);
              _log.append(QString::fromStdString(line));
          });
    const int port = _server->bind("127.0.0.1", 0);
    if (port <= 0)
        qFatal("StoreFixture: can't bind a loopback port");
    _port = quint16(port);
    _server->start();
}

StoreFixture::~StoreFixture()
{
    // Members are destroyed in reverse order, so _log and _logMutex go before _server. Stopping
    // here comes while both still exist for the log callback.
    _server->stop();
}

QUrl StoreFixture::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(_port));
}

QString StoreFixture::rootPath() const
{
    return _base.filePath(QStringLiteral("root"));
}

QString StoreFixture::outsidePath() const
{
    return _base.filePath(QStringLiteral("outside"));
}

void StoreFixture::writeFile(const QString &path, const QByteArray &content) const
{
    const QString full = rootPath() + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("StoreFixture: can't write %s", qPrintable(full));
}

QByteArray StoreFixture::readFile(const QString &path) const
{
    QFile file(rootPath() + QLatin1Char('/') + path);
    // A missing file and an empty one both come back as an empty array; exists() tells them apart.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool StoreFixture::exists(const QString &path) const
{
    return QFileInfo::exists(rootPath() + QLatin1Char('/') + path);
}

QStringList StoreFixture::tempFiles() const
{
    return uploadTempFiles(rootPath());
}

QStringList uploadTempFiles(const QString &root)
{
    QStringList found;
    // The names begin with a dot, so QDir::Hidden is needed to see them. The wildcard is a first
    // sieve, and store::isUploadTempName() decides which matches count.
    QDirIterator it(root, {QStringLiteral(".upload-*.part")}, QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (store::isUploadTempName(it.fileName().toStdString()))
            found.append(path);
    }
    return found;
}

QStringList StoreFixture::logLines() const
{
    const QMutexLocker lock(&_logMutex);
    return _log;
}

QJsonObject HttpAnswer::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QJsonArray HttpAnswer::entries(const char *kind) const
{
    // Each missing or mistyped step turns into an empty object or array, so an error answer gives
    // no entries instead of failing.
    return json().value(QLatin1String("data")).toObject().value(QLatin1String(kind)).toArray();
}

HttpAnswer sendRequest(
    const QUrl &url, const QByteArray &verb, const QByteArray &contentType, const QByteArray &body, int deadlineMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // The manager is the reply's parent. Declared after it, the unique_ptr deletes the reply
    // first, and the manager then has nothing left to delete twice.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
    // qWaitFor() keeps the event loop running, which the reply needs to make progress.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, deadlineMs))
        return {};
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->rawHeader("content-type");
    answer.body = reply->readAll();
    // Without the header contentLength keeps its -1, which differs from a declared length of 0.
    if (reply->hasRawHeader("content-length"))
        answer.contentLength = reply->rawHeader("content-length").toLongLong();
    return answer;
}

HttpAnswer sendRaw(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected())
        return {};
    socket.write(request);
    // Everything is sent before the first read, as the contract in the header demands.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten()) { }
    QByteArray received;
    // Ends when the server closes the connection or stays silent for 60 seconds. The read after
    // the loop takes what was still buffered at that point.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(60000))
        received += socket.readAll();
    received += socket.readAll();

    HttpAnswer answer;
    const qsizetype headEnd = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 ") || headEnd < 0)
        return answer;
    // "HTTP/1.1 " is 9 characters long, so the three after it are the status code.
    answer.status = received.mid(9, 3).toInt();
    answer.body = received.mid(headEnd + 4);
    for (const QByteArray &line : received.left(headEnd).split('\n')) {
        // Splitting at LF leaves a CR on each line, which trimmed() removes; 13 is the length of
        // "content-type:". The length header isn't read here, so contentLength stays -1.
        if (line.toLower().startsWith("content-type:"))
            answer.contentType = line.mid(13).trimmed();
    }
    return answer;
}

HttpAnswer postForm(const QUrl &url, const QByteArray &body, int deadlineMs)
{
    return sendRequest(url, "POST", "application/x-www-form-urlencoded", body, deadlineMs);
}

QByteArray hostField(quint16 port)
{
    return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
}

QByteArray formBody(const QList<QPair<QString, QString>> &fields)
{
    // As browsers write it: a space is "+", so a "+" of its own is %2B.
    auto encode = [](const QString &text) { return text.toUtf8().toPercentEncoding().replace("%20", "+"); };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        // Names and values are encoded apart from the separators: path with "a b&c" becomes
        // path=a+b%26c.
        body += encode(name) + '=' + encode(value);
    }
    return body;
}

QByteArray uploadBody(
    const QByteArray &boundary, const QString &path, const QByteArray &fileName, const QByteArray &content)
{
    auto field = [&](const QByteArray &name, const QString &value) {
        QByteArray part = "--" + boundary + "\r\ncontent-disposition: form-data; name=\"" + name + "\"";
        const QByteArray utf8 = value.toUtf8();
        // A character outside ASCII takes more bytes in UTF-8 than units in UTF-16, so differing
        // sizes reveal one: "Müzik" has 5 units but 6 bytes and gets the extra headers.
        if (utf8.isEmpty() || utf8.size() != value.size())
            part += "\r\ncontent-type: text/plain; charset=utf-8\r\ncontent-transfer-encoding: binary";
        return part + "\r\n\r\n" + utf8 + "\r\n";
    };
    // The CR LF before the last boundary belongs to the delimiter, so the file content reaches the
    // server without it.
    return field("action", QStringLiteral("upload")) + field("path", path) + "--" + boundary
        + "\r\ncontent-type: application/octet-stream\r\ncontent-disposition: form-data; name=\"file\"; filename=\""
        + fileName + "\"\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
}

HttpAnswer postUpload(const QUrl &url, const QString &path, const QByteArray &fileName, const QByteArray &content)
{
    return sendRequest(url, "POST", "multipart/form-data; boundary=" + testBoundary,
        uploadBody(testBoundary, path, fileName, content));
}

QByteArray awkwardBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    // The first 20 characters of the boundary are followed by CR LF instead of the rest, so this
    // looks like a delimiter at first but isn't one.
    const QByteArray awkward = "\r\n--" + testBoundary.left(20) + "\r\n\r\n";
    // The pieces land at 7, 4106, 8205 and so on. As 4099 is 3 more than 4096, each sits 3 bytes
    // further into its 4 KiB block than the last. Each overwrites as many bytes as it has, so the
    // size holds; arrays of 35 bytes or fewer get none.
    for (qsizetype at = 7; at + awkward.size() < size; at += 4099)
        bytes.replace(at, awkward.size(), awkward);
    return bytes;
}

QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(
        dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray value;
        // Links are tested first, because isDir() follows them and would record a link to a folder
        // as a plain folder.
        if (info.isSymLink()) {
            value = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            value = "folder";
        } else {
            QFile file(path);
            value = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
        // Keys are relative to dir and the map is sorted, so the order in which the disk lists
        // entries doesn't affect a comparison.
        entries.insert(QDir(dir).relativeFilePath(path), value);
    }
    return entries;
}

void makeTree(const QString &dir, int folders, int filesEach)
{
    for (int folder = 0; folder < folders; ++folder) {
        // The number is padded to four digits: folder 7 becomes folder-0007, holding file-0,
        // file-1 and so on.
        const QString path = dir + QStringLiteral("/folder-%1").arg(folder, 4, 10, QLatin1Char('0'));
        if (!QDir().mkpath(path))
            qFatal("makeTree: can't create %s", qPrintable(path));
        const QByteArray prefix = QFile::encodeName(path) + "/file-";
        for (int file = 0; file < filesEach; ++file) {
            const int fd
                = ::open((prefix + QByteArray::number(file)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0)
                qFatal("makeTree: can't create a file in %s", qPrintable(path));
            ::close(fd);
        }
    }
}

int entryCount(const QString &dir)
{
    // Counts direct children only: after makeTree(dir, 50, 100) in a new folder this is 50, not
    // 5050.
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
}
