/*
 * setUp builds a program folder below a QTemporaryDir, which removes it when the fixture is
 * destroyed. environment then points a started program at these folders, and snapshot lists their
 * files so that a test can compare them before and after a run.
 */
#pragma once
// A program folder for Kora in a temporary folder: the delivered settings, alias
// list and tables, with private runtime and configuration folders.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

struct KoraFolder
{
    QTemporaryDir dir;

    QString path(const QString &name = QString()) const { return dir.filePath(name); }
    QString programDir() const { return dir.path() + QStringLiteral("/prog"); }
    QString runtimeDir() const { return dir.path() + QStringLiteral("/run"); }
    QString configDir() const { return dir.path() + QStringLiteral("/config"); }

    // Copies the delivered files of a program folder (without the programs).
    bool setUp(const QString &dist = QStringLiteral(DIST_DIR))
    {
        // Fails if the temporary folder could not be created or any of the three folders cannot be
        // made.
        if (!dir.isValid() || !QDir().mkpath(programDir()) || !QDir().mkpath(configDir()) || !QDir().mkpath(runtimeDir()))
            return false;
        // The runtime folder is made accessible to its owner only, as the XDG rules require of a
        // runtime folder.
        QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Only these two INI files are copied from the top of the distribution.
        for (const char *name : {"Ads.INI", "Kora.INI"})
            if (!QFile::copy(dist + QLatin1Char('/') + QLatin1String(name), programDir() + QLatin1Char('/') + QLatin1String(name)))
                return false;
        QDirIterator it(dist + QStringLiteral("/Daten"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString target = programDir() + QStringLiteral("/Daten/") + QDir(dist + QStringLiteral("/Daten")).relativeFilePath(file);
            // The target's folder is made first because QFile::copy creates no folders.
            // QFile::copy also refuses an existing target, so a second setUp on the same folder
            // fails.
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(file, target))
                return false;
        }
        return true;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points a started program at the copied program folder and the private runtime and
        // configuration folders. It also selects Qt's offscreen platform, which needs no display.
        env.insert(QStringLiteral("HEATSERVICE_PROGRAM_DIR"), programDir());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KORA_MESSAGES"), QStringLiteral("no"));
        return env;
    }

    // Every file below the program and configuration folders with its size and time.
    QStringList snapshot() const
    {
        QStringList out;
        for (const QString &root : {programDir(), configDir()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo f(it.next());
                // Each entry holds path, size and modification time in milliseconds, so a
                // rewritten file shows up even at the same size as long as its time changed.
                out << f.filePath() + QLatin1Char(' ') + QString::number(f.size()) + QLatin1Char(' ')
                           + QString::number(f.lastModified().toMSecsSinceEpoch());
            }
        }
        // Sorted, so the order does not depend on the iterator and two snapshots can be compared
        // as lists.
        out.sort();
        return out;
    }
};
