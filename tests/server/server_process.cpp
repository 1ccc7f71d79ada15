/*
 * Runs the store server binary as a child process and learns its state from what it writes to
 * standard error. The constructor prepares the root folder, starts the process and, unless the
 * setup says otherwise, waits for the start line; the port is read from that line and stays 0
 * until then, which is what started() tests. Standard error is drained through errorOutput() into
 * one growing buffer, so separate waits can search the same text. The memory figures come from
 * /proc and need Linux.
 */
#include "server_process.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/resource.h>

ServerProcess::ServerProcess(const QStringList &extraArguments, quint16 port)
    : ServerProcess([&] {
        Setup setup;
        setup.arguments = extraArguments;
        setup.port = port;
        return setup;
    }())
{ }

ServerProcess::ServerProcess(const Setup &setup)
{
    QDir(_base.path()).mkpath(QStringLiteral("root"));
    if (setup.prepareRoot)
        setup.prepareRoot(rootPath());
    _process.setProgram(QStringLiteral(STORE_SERVER_BINARY));
    _process.setArguments(
        QStringList{QStringLiteral("--root"), rootPath(), QStringLiteral("--port"), QString::number(setup.port)}
        + setup.arguments);
    if (setup.descriptorLimit > 0) {
        const rlim_t limit = rlim_t(setup.descriptorLimit);
        // Runs in the child between fork and exec, so the lower limit binds the server and leaves
        // the test process as it was.
        _process.setChildProcessModifier([limit] {
            const rlimit both{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &both);
        });
    }
    _process.start();
    if (!_process.waitForStarted())
        return;
    if (setup.waitUntilServing)
        waitUntilServing();
}

bool ServerProcess::waitForOutput(const QByteArray &text, int timeoutMs)
{
    // The wait also ends when the process exits, so the text is looked for once more to tell the
    // two outcomes apart.
    return QTest::qWaitFor(
               [&] { return errorOutput().contains(text) || _process.state() == QProcess::NotRunning; }, timeoutMs)
        && errorOutput().contains(text);
}

static int capFromStartLine(const QString &output, int group)
{
    // Group 1 is the connection cap and group 2 the upload cap: "up to 64 connections at once, 16
    // of them uploads" gives 64 and 16. Without a match the capture is empty and toInt() gives 0.
    static const QRegularExpression line(QStringLiteral(R"(up to (\d+) connections at once, (\d+) of them uploads)"));
    return line.match(output).captured(group).toInt();
}

int ServerProcess::connectionCap()
{
    return capFromStartLine(QString::fromUtf8(errorOutput()), 1);
}

int ServerProcess::uploadCap()
{
    return capFromStartLine(QString::fromUtf8(errorOutput()), 2);
}

void ServerProcess::waitUntilServing()
{
    // The start line names the address: "store-server: serving DIR at http://127.0.0.1:PORT/...".
    const QRegularExpression served(QStringLiteral(R"(serving .* at http://127\.0\.0\.1:(\d+)/)"));
    // started() tells the caller whether the line came.
    (void)QTest::qWaitFor(
        [&] {
            // The pattern needs the "/" after the digits, so a line that has arrived in part can't
            // yield a shortened port.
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
        // The field name includes its colon: "VmRSS:    5120 kB" is cut to "5120 kB", and the
        // first word gives 5120.
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}
