#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace store {
class StoreServer;
}

/// A store server running in this process on a free loopback port. It
/// serves "root" inside a fresh temporary folder; beside it lies "outside"
/// with marker.txt, which nothing the server does may reach.
class StoreFixture
{
public:
    StoreFixture();
    ~StoreFixture();

    QUrl endpoint() const;
    quint16 port() const { return _port; }
    QString rootPath() const;
    QString outsidePath() const;
    QString basePath() const { return _base.path(); }
    store::StoreServer &server() const { return *_server; }

    /// Files under the root, by "/"-separated path.
    void writeFile(const QString &path, const QByteArray &content) const;
    QByteArray readFile(const QString &path) const;
    bool exists(const QString &path) const;

    /// The store's temporary upload files anywhere under the root.
    QStringList tempFiles() const;

    /// The log lines written so far.
    QStringList logLines() const;

private:
    QTemporaryDir _base;
    std::unique_ptr<store::StoreServer> _server;
    quint16 _port = 0;
    mutable QMutex _logMutex;
    QStringList _log;
};

/// The store's temporary upload files anywhere under `root`.
QStringList uploadTempFiles(const QString &root);

/// A finished HTTP exchange; status 0 when no answer arrived.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    qint64 contentLength = -1;

    /// The body as a JSON object (empty when it isn't one).
    QJsonObject json() const;
    /// The "folders" or "files" array of a listing answer.
    QJsonArray entries(const char *kind) const;
    bool isError() const { return json().value(QLatin1String("status")) == QLatin1String("error"); }
    bool isSuccess() const { return json().value(QLatin1String("status")) == QLatin1String("success"); }
};

/// One request with a network manager of its own; waits for the whole answer
/// up to `deadlineMs` (status 0 when it did not come in time).
HttpAnswer sendRequest(const QUrl &url, const QByteArray &verb, const QByteArray &contentType, const QByteArray &body,
    int deadlineMs = 120000);
HttpAnswer postForm(const QUrl &url, const QByteArray &body, int deadlineMs = 120000);

/// `request` written whole on a plain socket to `port`, and what came back
/// until the server closed the connection. For requests the server stops
/// reading half way: a client that is still sending may be reset before it
/// reads the answer, one that has sent everything reads it.
HttpAnswer sendRaw(quint16 port, const QByteArray &request);

/// The Host field the program sends to a store on `port`.
QByteArray hostField(quint16 port);

/// An application/x-www-form-urlencoded body, encoded here rather than with
/// the client's encoder.
QByteArray formBody(const QList<QPair<QString, QString>> &fields);

/// A multipart upload body laid out as the client lays it out: "action",
/// "path" (extra header lines when the value is empty or not ASCII), then
/// the file part. `fileName` goes on the wire as given.
QByteArray uploadBody(
    const QByteArray &boundary, const QString &path, const QByteArray &fileName, const QByteArray &content);

HttpAnswer postUpload(const QUrl &url, const QString &path, const QByteArray &fileName, const QByteArray &content);

inline const QByteArray testBoundary = "store-test-boundary-Qx7+_.9kLmN0pQrStUvWxYz";

/// Random bytes, with CR LF and the start of a boundary line sprinkled in.
QByteArray awkwardBytes(qsizetype size);

/// A folder `dir` holding `folders` sub-folders of `filesEach` empty files:
/// work for a delete or a sweep that takes a while.
void makeTree(const QString &dir, int folders, int filesEach);

/// How many entries `dir` holds now (0 once it is gone).
int entryCount(const QString &dir);

/// Every file, folder and link under `dir` (hidden ones included, links not
/// followed) with the content of each file: two snapshots differ when
/// anything was touched.
QMap<QString, QByteArray> snapshot(const QString &dir);
