#pragma once

#include <QObject>

/// The caller's handle on one transfer in flight: the bytes moved so far
/// (counted as the socket sends or receives them) and a way to stop it.
/// The counters are plain fields, read by whoever shows them at its own
/// pace, so counting costs the transfer nothing.
class TransferControl final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// Bytes of the file moved so far.
    qint64 bytesDone() const { return m_done; }
    /// The file's length; -1 while it is not known (a download without a
    /// Content-Length).
    qint64 bytesTotal() const { return m_total; }
    void setBytes(qint64 done, qint64 total)
    {
        m_done = done;
        m_total = total;
    }

    bool isCancelled() const { return m_cancelled; }
    /// Stops the transfer at once: its connection is closed and a download
    /// leaves nothing behind. Only the first call counts.
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelRequested();
    }

Q_SIGNALS:
    void cancelRequested();

private:
    qint64 m_done = 0;
    qint64 m_total = -1;
    bool m_cancelled = false;
};
