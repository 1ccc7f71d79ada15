#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

/// store-server as a child process on loopback, serving "root" in a fresh
/// temporary folder: for what only a process of its own shows (its memory,
/// its signals, its listening port).
class ServerProcess
{
public:
    struct Setup {
        QStringList arguments;
        quint16 port = 0; ///< 0 picks a free one
        /// Fills the root before the server starts.
        std::function<void(const QString &root)> prepareRoot;
        /// The server's limit of open descriptors (soft and hard); 0 keeps the test's.
        int descriptorLimit = 0;
        /// False: don't wait for the start line (waitUntilServing() does).
        bool waitUntilServing = true;
    };

    /// started() tells whether it serves.
    explicit ServerProcess(const QStringList &extraArguments = {}, quint16 port = 0);
    explicit ServerProcess(const Setup &setup);
    ~ServerProcess();

    /// Waits for the start line and reads the port from it; started() says
    /// whether it came.
    void waitUntilServing();
    /// Waits until standard error holds `text`; false when the server ended first.
    bool waitForOutput(const QByteArray &text, int timeoutMs = 30000);
    /// The caps the start-up line names (connections, uploads); 0 when absent.
    int connectionCap();
    int uploadCap();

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
