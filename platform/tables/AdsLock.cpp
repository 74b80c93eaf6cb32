#include "platform/tables/AdsLock.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above SQLite's lock bytes (around 1 GiB) and never part of the file's data.
constexpr off_t kLockOffset = off_t(1) << 62;

// Closing any descriptor of a file drops the process's POSIX locks on it, which
// SQLite's connections to the same file rely on. Lock descriptors are therefore
// never closed: a released one is unlocked and kept for the next open of that file.
struct FdPool
{
    QMutex mutex;
    QHash<QPair<quint64, quint64>, QList<int>> free;
};

FdPool &pool()
{
    static FdPool p;
    return p;
}

bool setLock(int fd, short type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

bool AdsTableLock::acquire(const QString &path, bool exclusive, QString *error, bool *busy)
{
    release();
    if (busy)
        *busy = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        if (error)
            *error = QStringLiteral("Die Tabelle %1 existiert nicht").arg(path);
        return false;
    }
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    int fd = -1;
    {
        QMutexLocker lock(&pool().mutex);
        QList<int> &list = pool().free[key];
        if (!list.isEmpty())
            fd = list.takeLast();
    }
    if (fd < 0) {
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && !exclusive)
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    const bool writable = (flags & O_ACCMODE) == O_RDWR;
    const bool ok = (exclusive && !writable) ? false : setLock(fd, exclusive ? F_WRLCK : F_RDLCK);
    if (!ok) {
        const int err = errno;
        QMutexLocker lock(&pool().mutex);
        pool().free[key].append(fd);
        if (busy)
            *busy = err == EAGAIN || err == EACCES;
        if (error) {
            if (exclusive && !writable)
                *error = QStringLiteral("Die Tabelle %1 ist schreibgeschützt").arg(path);
            else if (err == EAGAIN || err == EACCES)
                *error = QStringLiteral("Die Tabelle %1 wird bereits benutzt").arg(path);
            else
                *error = QStringLiteral("Die Tabelle %1 kann nicht gesperrt werden: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(err)));
        }
        return false;
    }
    m_fd = fd;
    m_dev = key.first;
    m_ino = key.second;
    return true;
}

void AdsTableLock::release()
{
    if (m_fd < 0)
        return;
    setLock(m_fd, F_UNLCK);
    QMutexLocker lock(&pool().mutex);
    pool().free[qMakePair(m_dev, m_ino)].append(m_fd);
    m_fd = -1;
}
