#include "platform/tables/AdsLock.h"

#include "platform/Logging.h"
#include "platform/SoftAssert.h"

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

using FileKey = QPair<quint64, quint64>;

struct FileDescriptors
{
    int users = 0;      // locks held in this process
    QList<int> free;    // released descriptors, unlocked, kept for reuse
};

struct FdPool
{
    QMutex mutex;
    QHash<FileKey, FileDescriptors> files;
    int open = 0;
};

FdPool &pool()
{
    static FdPool p;
    return p;
}

// errno of the failed call, or 0.
int setLock(int fd, short type)
{
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockOffset;
    fl.l_len = 1;
    fl.l_pid = 0;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Gives a descriptor back; the last user of a file closes all of them.
void giveBack(const FileKey &key, int fd, bool counted)
{
    QList<int> toClose;
    {
        QMutexLocker lock(&pool().mutex);
        FileDescriptors &f = pool().files[key];
        f.free.append(fd);
        if (counted)
            --f.users;
        HS_ASSERT(f.users >= 0, f.users = 0);
        if (f.users == 0) {
            toClose = f.free;
            pool().files.remove(key);
            pool().open -= int(toClose.size());
        }
    }
    for (int d : std::as_const(toClose))
        ::close(d);
}

} // namespace

bool AdsTableLock::acquire(const QString &path, bool exclusive, QString *error, Failure *failure)
{
    release();
    auto fail = [&](Failure kind, const QString &text) {
        if (failure)
            *failure = kind;
        if (error)
            *error = text;
        return false;
    };
    if (failure)
        *failure = Failure::None;
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return fail(Failure::Missing, QStringLiteral("Die Tabelle %1 existiert nicht").arg(path));
        return fail(Failure::Other,
                    QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, systemText(err)));
    }
    const FileKey key(quint64(st.st_dev), quint64(st.st_ino));
    int fd = -1;
    {
        QMutexLocker lock(&pool().mutex);
        FileDescriptors &f = pool().files[key];
        if (!f.free.isEmpty())
            fd = f.free.takeLast();
        ++f.users; // counted now, so no other thread closes the file's descriptors
    }
    if (fd < 0) {
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        if (fd < 0 && !exclusive && (err == EACCES || err == EROFS || err == EPERM)) {
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            err = fd < 0 ? errno : 0;
        }
        if (fd < 0) {
            {
                QMutexLocker lock(&pool().mutex);
                FileDescriptors &f = pool().files[key];
                if (--f.users == 0 && f.free.isEmpty())
                    pool().files.remove(key);
            }
            if (exclusive && (err == EACCES || err == EROFS || err == EPERM))
                return fail(Failure::ReadOnly, QStringLiteral("Die Tabelle %1 ist schreibgeschützt").arg(path));
            return fail(Failure::Other,
                        QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, systemText(err)));
        }
        QMutexLocker lock(&pool().mutex);
        ++pool().open;
    }
    const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (exclusive && !writable) {
        giveBack(key, fd, true);
        return fail(Failure::ReadOnly, QStringLiteral("Die Tabelle %1 ist schreibgeschützt").arg(path));
    }
    const int err = setLock(fd, exclusive ? F_WRLCK : F_RDLCK);
    if (err != 0) {
        giveBack(key, fd, true);
        if (err == EAGAIN || err == EACCES)
            return fail(Failure::InUse, QStringLiteral("Die Tabelle %1 wird bereits benutzt").arg(path));
        return fail(Failure::Other,
                    QStringLiteral("Die Tabelle %1 kann nicht gesperrt werden: %2").arg(path, systemText(err)));
    }
    m_fd = fd;
    m_dev = key.first;
    m_ino = key.second;
    return true;
}

void AdsTableLock::release() noexcept
{
    if (m_fd < 0)
        return;
    if (const int err = setLock(m_fd, F_UNLCK))
        qCWarning(lcTables, "Sperre nicht gelöst: %s", std::strerror(err));
    giveBack(FileKey(m_dev, m_ino), m_fd, true);
    m_fd = -1;
}

int AdsTableLock::openDescriptors()
{
    QMutexLocker lock(&pool().mutex);
    return pool().open;
}
