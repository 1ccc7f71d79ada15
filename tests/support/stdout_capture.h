#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace stdout_capture_detail {
// The CRT's descriptor calls; a #define of close() would also rewrite
// QIODevice::close() in every header that follows.
#ifdef _WIN32
inline int dupFd(int fd) { return _dup(fd); }
inline int dup2Fd(int from, int to) { return _dup2(from, to); }
inline int closeFd(int fd) { return _close(fd); }
inline int stdoutFd() { return _fileno(stdout); }
#else
inline int dupFd(int fd) { return ::dup(fd); }
inline int dup2Fd(int from, int to) { return ::dup2(from, to); }
inline int closeFd(int fd) { return ::close(fd); }
inline int stdoutFd() { return ::fileno(stdout); }
#endif
} // namespace stdout_capture_detail

/// Sends the process's standard output into a temporary file until lines()
/// is called, so a test can read back the console lines the client wrote.
/// Call lines() before asserting: the test log goes to standard output too.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        using namespace stdout_capture_detail;
        m_saved = dupFd(stdoutFd());
        dup2Fd(m_file.handle(), stdoutFd());
    }
    ~StdoutCapture() { restore(); }

    /// Stops capturing and returns what was written, split into lines (UTF-8).
    QStringList lines()
    {
        restore();
        QFile reader(m_file.fileName());
        reader.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(reader.readAll());
        QStringList result = text.split(QLatin1Char('\n'));
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        using namespace stdout_capture_detail;
        std::fflush(stdout);
        dup2Fd(m_saved, stdoutFd());
        closeFd(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};
