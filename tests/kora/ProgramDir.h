#pragma once
// A temporary program folder for the unit tests, and a fresh start of Kora's
// language manager.
#include "kora/Lang.h"
#include "kora/core/Settings.h"
#include "platform/Paths.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

struct TestProgramDir
{
    QTemporaryDir dir;

    // In initTestCase. Window layouts go to a private configuration folder.
    void setUp()
    {
        QVERIFY(dir.isValid());
        Paths::setProgramDir(dir.path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    }
    // In init.
    static void resetState()
    {
        Language().Reset();
    }
    QString filePath(const QString &name) const { return dir.filePath(name); }
};

inline void writeBytes(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
