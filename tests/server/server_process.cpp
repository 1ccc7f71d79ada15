#include "server_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

ServerProcess::ServerProcess(const QStringList &extraArguments, quint16 port)
{
    QDir(_base.path()).mkpath(QStringLiteral("root"));
    _process.setProgram(QStringLiteral(STORE_SERVER_BINARY));
    _process.setArguments(
        QStringList{QStringLiteral("--root"), rootPath(), QStringLiteral("--port"), QString::number(port)}
        + extraArguments);
    _process.start();
    if (!_process.waitForStarted())
        return;
    // The start line names the address: "store-server: serving DIR at http://127.0.0.1:PORT/...".
    const QRegularExpression served(QStringLiteral(R"(serving .* at http://127\.0\.0\.1:(\d+)/)"));
    // started() tells the caller whether the line came.
    (void)QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch match = served.match(QString::fromUtf8(errorOutput()));
            if (match.hasMatch())
                _port = quint16(match.captured(1).toUInt());
            return _port != 0 || _process.state() == QProcess::NotRunning;
        },
        10000);
}

ServerProcess::~ServerProcess()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished();
    }
}

QUrl ServerProcess::endpoint() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/kestrova/api.php").arg(_port));
}

QString ServerProcess::rootPath() const
{
    return _base.filePath(QStringLiteral("root"));
}

QByteArray ServerProcess::errorOutput()
{
    _stderr += _process.readAllStandardError();
    return _stderr;
}

qint64 ServerProcess::_status(const char *field) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}
