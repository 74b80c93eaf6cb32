/*
 * Marks table files as in use across processes with an open-file-description lock on one byte at
 * kLockOffset. acquire stats the file to key it by device and inode, takes a pooled descriptor or
 * opens a new one, then sets the lock, retrying through AdsWait while another program holds a
 * conflicting mark. One process-wide pool, guarded by one mutex, counts users and marks per file
 * and keeps released descriptors unlocked for reuse. It closes a file's descriptors together only
 * when the file's last user gives one back. release unlocks, lowers the mark count and gives the
 * descriptor back.
 */
#include "platform/tables/AdsLock.h"

#include "platform/Logging.h"
#include "platform/SoftAssert.h"
#include "platform/tables/AdsWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Per-file bookkeeping, keyed by device and inode so two paths to one file share an entry;
// giveBack removes the entry once users reaches zero.
struct FileDescriptors
{
    int users = 0;      // locks held or being taken in this process
    int shared = 0;     // marks held in this process, by kind
    int exclusive = 0;
    QList<int> free;    // released descriptors, unlocked, kept for reuse
};

struct FdPool
{
    QMutex mutex;
    QHash<FileKey, FileDescriptors> files;
    // Descriptors open across all files, kept in step by acquire and giveBack and reported by
    // openDescriptors.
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
    // F_OFD_SETLK never blocks: a conflict returns EAGAIN or EACCES at once. OFD locks require
    // l_pid to be 0. F_UNLCK on the same byte releases it.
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

bool isReadOnlyError(int err)
{
    // Errors that mean writing is refused, as opposed to the file being absent or unreachable.
    return err == EACCES || err == EROFS || err == EPERM;
}

// Gives a descriptor back; the last user of a file closes all of them.
void giveBack(const FileKey &key, int fd, bool counted)
{
    QList<int> toClose;
    {
        QMutexLocker lock(&pool().mutex);
        // Every caller passes counted as true, so each call ends one user.
        FileDescriptors &f = pool().files[key];
        f.free.append(fd);
        if (counted)
            --f.users;
        HS_ASSERT(f.users >= 0, f.users = 0);
        // The last user closes every kept descriptor, so no descriptor of the file is closed while
        // another lock in this process still stands. The closing happens outside the mutex.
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

QString AdsTableLock::readOnlyReason(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // The folder first: the engine's log files go there, and a read-only medium
    // is a matter of the whole folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 && isReadOnlyError(errno))
        return QStringLiteral("Das Verzeichnis %1 ist schreibgeschützt").arg(QDir::toNativeSeparators(folder));
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0 && isReadOnlyError(errno))
        return QStringLiteral("Die Tabelle %1 im Verzeichnis %2 ist schreibgeschützt")
            .arg(file.fileName(), QDir::toNativeSeparators(folder));
    return QString();
}

bool AdsTableLock::acquire(const QString &path, bool exclusive, QString *error, Failure *failure, int waitMs)
{
    // Any lock this object already holds is dropped first, so a failed acquire leaves it holding
    // none.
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
    // The device and inode from stat key the pool; ENOENT or ENOTDIR is reported as Missing,
    // anything else as Other.
    if (::stat(native.constData(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return fail(Failure::Missing, QStringLiteral("Die Tabelle %1 existiert nicht").arg(path));
        return fail(Failure::Other,
                    QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, systemText(err)));
    }
    // For an exclusive lock the read-only check comes before opening, so the message can name the
    // folder or the file.
    if (exclusive) {
        const QString reason = readOnlyReason(path);
        if (!reason.isEmpty())
            return fail(Failure::ReadOnly, reason);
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
        // Opened read-write when possible, so the descriptor can later serve an exclusive lock
        // when reused. Only a shared lock falls back to read-only after a read-only error.
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        if (fd < 0 && !exclusive && isReadOnlyError(err)) {
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            err = fd < 0 ? errno : 0;
        }
        if (fd < 0) {
            {
                QMutexLocker lock(&pool().mutex);
                FileDescriptors &f = pool().files[key];
                // The failed open undoes its user count; the entry is dropped only if it has no
                // kept descriptors either.
                if (--f.users == 0 && f.free.isEmpty())
                    pool().files.remove(key);
            }
            if (exclusive && isReadOnlyError(err)) {
                const QString reason = readOnlyReason(path);
                return fail(Failure::ReadOnly, reason.isEmpty() ? QStringLiteral("Die Tabelle %1 ist schreibgeschützt").arg(path)
                                                                : reason);
            }
            return fail(Failure::Other,
                        QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, systemText(err)));
        }
        QMutexLocker lock(&pool().mutex);
        ++pool().open;
    }
    // A reused descriptor may have been opened read-only for a shared lock, so the access mode is
    // checked rather than assumed.
    const bool writable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    if (exclusive && !writable) {
        giveBack(key, fd, true);
        return fail(Failure::ReadOnly, QStringLiteral("Die Tabelle %1 ist schreibgeschützt").arg(path));
    }
    AdsWait wait(waitMs);
    for (;;) {
        int err = 0;
        bool own = false;
        {
            // Lock and count together, so another thread of this process never
            // mistakes a mark of ours for one of another program, or the reverse.
            QMutexLocker lock(&pool().mutex);
            FileDescriptors &f = pool().files[key];
            err = setLock(fd, exclusive ? F_WRLCK : F_RDLCK);
            if (err == 0)
                ++(exclusive ? f.exclusive : f.shared);
            else
                own = exclusive ? f.shared + f.exclusive > 0 : f.exclusive > 0;
        }
        if (err == 0) {
            wait.done();
            break;
        }
        // Only a lock conflict is waited for; any other error fails at once.
        if (err != EAGAIN && err != EACCES) {
            giveBack(key, fd, true);
            return fail(Failure::Other,
                        QStringLiteral("Die Tabelle %1 kann nicht gesperrt werden: %2").arg(path, systemText(err)));
        }
        // The lambda gives the wait the name of what is being waited for; when wait.again gives
        // false, the wait is over and the lock fails as InUse.
        if (own || !wait.again([&path] { return QStringLiteral("die Tabelle ") + QFileInfo(path).fileName(); })) {
            giveBack(key, fd, true);
            return fail(Failure::InUse, QStringLiteral("Die Tabelle %1 wird bereits benutzt").arg(path));
        }
    }
    // The key is kept so that release finds the pool entry without calling stat again.
    m_fd = fd;
    m_exclusive = exclusive;
    m_dev = key.first;
    m_ino = key.second;
    return true;
}

void AdsTableLock::release() noexcept
{
    if (m_fd < 0)
        return;
    const FileKey key(m_dev, m_ino);
    {
        QMutexLocker lock(&pool().mutex);
        FileDescriptors &f = pool().files[key];
        // The count is lowered and the byte unlocked under one mutex hold, mirroring acquire, so
        // other threads never see the count and the lock disagree.
        int &count = m_exclusive ? f.exclusive : f.shared;
        --count;
        HS_ASSERT(count >= 0, count = 0);
        // An unlock failure is only logged, because release must not throw.
        if (const int err = setLock(m_fd, F_UNLCK))
            qCWarning(lcTables, "Sperre nicht gelöst: %s", std::strerror(err));
    }
    giveBack(key, m_fd, true);
    m_fd = -1;
}

int AdsTableLock::openDescriptors()
{
    QMutexLocker lock(&pool().mutex);
    return pool().open;
}
