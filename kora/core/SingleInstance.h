#pragma once
// One running copy per user session: a lock file in the runtime folder, named after
// the program file. A lock left by a copy that no longer runs is taken over.
#include <QLockFile>
#include <QString>

#include <memory>

class TSingleInstance
{
public:
    explicit TSingleInstance(const QString &programFileName);
    // True when no other copy holds the lock; the lock is then held until destruction.
    bool TryAcquire();
    QString LockFileName() const { return m_fileName; }

private:
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
};

// The message of a second start, by the user's locale ("de_DE", "sv_SE", ...).
QString AlreadyRunningText(const QString &localeName);
