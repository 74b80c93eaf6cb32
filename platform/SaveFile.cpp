#include "platform/SaveFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr qsizetype kBufferBytes = 64 * 1024;
}

TSaveFile::TSaveFile(const QString &path) : m_file(path) {}

bool TSaveFile::open()
{
    // Unbuffered: our own buffer goes out through writeOut, which sees every short write.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool TSaveFile::write(const QByteArray &bytes)
{
    if (m_failed)
        return false;
    if (m_buffer.size() + bytes.size() <= kBufferBytes) {
        m_buffer += bytes;
        return true;
    }
    if (!writeOut(m_buffer.constData(), m_buffer.size()))
        return false;
    m_buffer.resize(0);
    if (bytes.size() >= kBufferBytes)
        return writeOut(bytes.constData(), bytes.size());
    m_buffer += bytes;
    return true;
}

bool TSaveFile::commit()
{
    if (m_failed || !writeOut(m_buffer.constData(), m_buffer.size())) {
        cancel();
        return false;
    }
    m_buffer.clear();
    if (!m_file.commit())
        return fail();
    return true;
}

void TSaveFile::cancel()
{
    // The copy goes when the QSaveFile does.
    m_failed = true;
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool TSaveFile::writeOut(const char *data, qsizetype size)
{
    // A short write sets no error; writing the rest fails with the reason.
    for (qsizetype done = 0; done < size;) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0)
            return fail();
        done += n;
    }
    return true;
}

bool TSaveFile::fail()
{
    m_failed = true;
    // The file layer marks a write that found the disk full as a resource error.
    m_error = m_file.error() == QFileDevice::ResourceError
                  ? DiskFullText(QFileInfo(m_file.fileName()).absolutePath())
                  : m_file.errorString();
    if (m_file.isOpen())
        m_file.cancelWriting();
    return false;
}

Result<> SaveWholeFile(const QString &path, const QByteArray &bytes)
{
    TSaveFile file(path);
    if (!file.open() || !file.write(bytes) || !file.commit())
        return ResultError(file.errorString());
    return ResultOk;
}

Result<> SyncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ResultError(qt_error_string(errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return ResultError(qt_error_string(error));
    return ResultOk;
}
