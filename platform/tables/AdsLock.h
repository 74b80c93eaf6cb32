#pragma once
// In-use marks of table files across processes: an open-file-description lock on
// one byte far above the ranges SQLite locks, shared for a normal open, exclusive
// for an exclusive open. Each handle has its own open file description, so two
// handles of one process see each other as well.
//
// Closing any descriptor of a file drops the process's POSIX locks on it, which
// SQLite's connections to that file rely on. Every SQLite connection of the layer
// to a table file is made while a lock of this class is held and closed before it
// is released, so a file's lock descriptors are closed together once its last lock
// in the process is released; until then a released descriptor is kept for reuse.
//
// A mark held by another program is waited for, in short steps, up to the wait
// the engine's own locks get (Sql::lockWaitMs); a conflict with a mark of this
// process fails at once, since waiting on oneself would only wait out the time.
#include <QString>

class AdsTableLock
{
public:
    enum class Failure { None, Missing, InUse, ReadOnly, Other };

    AdsTableLock() = default;
    ~AdsTableLock() { release(); }
    AdsTableLock(const AdsTableLock &) = delete;
    AdsTableLock &operator=(const AdsTableLock &) = delete;

    // False when another handle holds a conflicting lock (past `waitMs`, -1: the
    // engine's wait), the file is missing or cannot be opened for the lock asked
    // for; `error` then says why. An exclusive lock is for changing the table: a
    // table that cannot be written fails as ReadOnly.
    bool acquire(const QString &path, bool exclusive, QString *error, Failure *failure = nullptr,
                 int waitMs = -1);
    void release() noexcept;
    bool held() const { return m_fd >= 0; }

    // Why a table file cannot be written, with its folder ("Das Verzeichnis ... ist
    // schreibgeschützt"), or empty when it can. Such a file is opened read-only.
    static QString readOnlyReason(const QString &path);

    // Lock descriptors this process keeps open (tests: none stay after the last close).
    static int openDescriptors();

private:
    int m_fd = -1;
    bool m_exclusive = false;
    quint64 m_dev = 0;
    quint64 m_ino = 0;
};
