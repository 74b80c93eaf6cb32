#pragma once
// In-use marks of table files across processes: an open-file-description lock on
// one byte far above the ranges SQLite locks, shared for a normal open, exclusive
// for an exclusive open. Each handle has its own open file description, so two
// handles of one process see each other as well.
#include <QString>

class AdsTableLock
{
public:
    AdsTableLock() = default;
    ~AdsTableLock() { release(); }
    AdsTableLock(const AdsTableLock &) = delete;
    AdsTableLock &operator=(const AdsTableLock &) = delete;

    // False when another handle holds a conflicting lock (or the file is missing);
    // `error` then says why.
    bool acquire(const QString &path, bool exclusive, QString *error, bool *busy = nullptr);
    void release();
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    quint64 m_dev = 0;
    quint64 m_ino = 0;
};
