#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

/// store-server as a child process on loopback, serving "root" in a fresh
/// temporary folder: for what only a process of its own shows (its memory,
/// its signals, its listening port).
class ServerProcess
{
public:
    /// `port` 0 picks a free one. started() tells whether it serves.
    explicit ServerProcess(const QStringList &extraArguments = {}, quint16 port = 0);
    ~ServerProcess();

    bool started() const { return _port != 0; }
    quint16 port() const { return _port; }
    QUrl endpoint() const;
    QString rootPath() const;
    QProcess &process() { return _process; }

    /// Resident memory of the server now (VmRSS) and at its peak (VmHWM), in KiB.
    qint64 rssKiB() const { return _status("VmRSS:"); }
    qint64 peakRssKiB() const { return _status("VmHWM:"); }

    /// Everything it wrote to standard error so far.
    QByteArray errorOutput();

private:
    qint64 _status(const char *field) const;

    QTemporaryDir _base;
    QProcess _process;
    QByteArray _stderr;
    quint16 _port = 0;
};
