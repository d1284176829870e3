#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;

// The backup copy of a recording's PCM, written chunk by chunk while the recording runs. A file
// that cannot be opened or written is logged, never thrown: the recording goes on without it.
class PcmBackupFile {
public:
    PcmBackupFile();
    ~PcmBackupFile();

    bool isOpen() const { return m_file != nullptr; }
    // Closes the open file, then creates `path` (and its folder) afresh.
    void open(const QString& path);
    void write(const QByteArray& chunk);
    void close();

private:
    std::unique_ptr<QFile> m_file;
};
