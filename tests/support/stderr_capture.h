/*
 * Swaps a descriptor for a temporary file with dup2, so writes that bypass the stdio stream are
 * caught as well. The first text() call ends the capture and puts the old target back; otherwise
 * the destructor does.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace testsupport {

// Collects what a process stream receives while it lives: standard error (development lines) or
// standard output (lines printed in every build).
class StreamCapture {
public:
    StreamCapture(FILE* stream, int fd)
        : m_stream(stream)
        , m_fd(fd)
    {
        m_file.open();
        // Text buffered earlier still goes to the old target, not into the file.
        std::fflush(m_stream);
        m_saved = dup(m_fd);
        dup2(m_file.handle(), m_fd);
    }
    ~StreamCapture() { restore(); }

    QString text()
    {
        restore();
        QFile file(m_file.fileName());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    void restore()
    {
        // Already restored: makes a second text() and the destructor harmless.
        if (m_saved < 0)
            return;
        // Flushed while the descriptor still points at the file, or the last lines would miss it.
        std::fflush(m_stream);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }
    FILE* m_stream;
    int m_fd;
    QTemporaryFile m_file;
    int m_saved = -1;
};

class StderrCapture : public StreamCapture {
public:
    StderrCapture()
        : StreamCapture(stderr, STDERR_FILENO)
    {
    }
};

class StdoutCapture : public StreamCapture {
public:
    StdoutCapture()
        : StreamCapture(stdout, STDOUT_FILENO)
    {
    }
};

} // namespace testsupport
