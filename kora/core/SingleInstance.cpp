/*
 * Keeps one copy of the program running by taking a QLockFile in the runtime folder, or in the
 * temp folder when there is none. Also gives the localized text shown when another copy holds the
 * lock.
 */
#include "kora/core/SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

TSingleInstance::TSingleInstance(const QString &programFileName)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // For example, program "kora" gives "<dir>/kora.lock".
    m_fileName = dir + QLatin1Char('/') + programFileName + QStringLiteral(".lock");
}

bool TSingleInstance::TryAcquire()
{
    // Each call makes a new QLockFile. The previous one is destroyed, which releases any lock it
    // held.
    m_lock = std::make_unique<QLockFile>(m_fileName);
    // Held for the whole run: never stale by age, only when its process is gone.
    m_lock->setStaleLockTime(0);
    // A timeout of 0 makes tryLock return at once instead of waiting for the other copy.
    return m_lock->tryLock(0);
}

QString AlreadyRunningText(const QString &localeName)
{
    // Only the part before the first dot counts, so "de_DE.UTF-8" matches "de_DE". Any unlisted
    // locale gets the generic English text.
    const QString name = localeName.section(QLatin1Char('.'), 0, 0);
    if (name == QLatin1String("de_DE"))
        return QStringLiteral("Programm läuft schon auf diesem Arbeitsplatz!");
    if (name == QLatin1String("en_US") || name == QLatin1String("sv_SE"))
        return QStringLiteral("Program is already running!");
    if (name == QLatin1String("it_IT"))
        return QStringLiteral("Programma già che funziona!");
    return QStringLiteral("Program already running!");
}
