// Kora's settings saves killed (SIGKILL) at each write, sync and rename of the save,
// and run on a full disk: the settings file then holds the settings before or after
// the action, never some keys of each, and the next save leaves no temporary copy
// behind. The user's own files beside the settings stay through all of it.
#include "kora/core/Settings.h"
#include "platform/Paths.h"
#include "platform/tables/TmpfsMount.h"
#include "support/Files.h"
#include "support/KillAtCall.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QByteArray kBefore = "[Kora]\r\nlanguage=GERMAN\r\n\r\n"
                           "[Main]\r\nolddevice=1\r\nnewdevice=0\r\nautomatic=0\r\nchecksum=1\r\nmaxBaud=0\r\n"
                           "comport=3\r\nBaudrate=0\r\nLanguagefile=de.lng\r\nLanguage=GERMAN\r\nDisclaim=1\r\n\r\n"
                           "[Ports]\r\nCOM5=/dev/ttyUSB0\r\n";



// Copies a user keeps beside the settings, named as a save's copies once were.
const QStringList kUserFiles = {QStringLiteral("Kora.INI.backup"), QStringLiteral("Kora.INI.sicher"),
                                QStringLiteral("Kora.INI.Sicher")};

// A program folder with the settings before the action, two language files and the
// user's own copies.
void prepare(const QString &dir)
{
    QVERIFY(writeAll(dir + QStringLiteral("/Kora.INI"), kBefore));
    QVERIFY(writeAll(dir + QStringLiteral("/de.lng"), "German\r\n"));
    QVERIFY(writeAll(dir + QStringLiteral("/en.lng"), "English\r\n"));
    for (const QString &name : kUserFiles)
        QVERIFY(writeAll(dir + QLatin1Char('/') + name, "meins"));
}

// What a save leaves beside the file: its temporary copies and its lock.
QStringList leftovers(const QString &dir)
{
    QStringList found = QDir(dir).entryList({QStringLiteral("Kora.INI.*")}, QDir::Files | QDir::Hidden);
    for (const QString &name : kUserFiles)
        found.removeOne(name);
    return found;
}

// The user's own copies, untouched.
bool userFilesKept(const QString &dir)
{
    for (const QString &name : kUserFiles)
        if (readAll(dir + QLatin1Char('/') + name) != "meins")
            return false;
    return true;
}

} // namespace

class TestSettingsSaveCrash : public QObject
{
    Q_OBJECT

    // One uninterrupted run of the child: the action's save as the program does it.
    static bool runChild(const QString &dir, const QString &action)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral(SETTINGSSAVE_CHILD_EXE), {dir, action});
        return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

private slots:
    void killedAtEachStepOfTheSave_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("configuration dialog") << "konfig";
        QTest::newRow("main window") << "main";
        QTest::newRow("language choice") << "language";
    }
    void killedAtEachStepOfTheSave()
    {
        if (!KillAtCall::traceable())
            QSKIP("strace cannot trace here (scripts/setup.sh installs it)");
        QFETCH(QString, action);
        QTemporaryDir clean;
        prepare(clean.path());
        QVERIFY(runChild(clean.path(), action));
        const QByteArray after = readAll(clean.filePath("Kora.INI"));
        QVERIFY(after != kBefore);
        QCOMPARE(leftovers(clean.path()), QStringList());
        QVERIFY(userFilesKept(clean.path()));

        int kills = 0;
        bool copyLeft = false;
        for (const QString call : {"write", "fdatasync", "linkat", "rename", "fsync"}) {
            for (int n = 1;; ++n) {
                QTemporaryDir dir;
                prepare(dir.path());
                bool failed = false;
                const bool killed =
                    KillAtCall::run(QStringLiteral(SETTINGSSAVE_CHILD_EXE), {dir.path(), action}, call, n, &failed);
                QVERIFY(!failed);
                const QByteArray found = readAll(dir.filePath("Kora.INI"));
                const QString moment = QStringLiteral("%1 %2: ").arg(call).arg(n);
                QVERIFY2(found == kBefore || found == after, qPrintable(moment + QString::fromLatin1(found)));
                copyLeft = copyLeft || leftovers(dir.path()).size() > int(QFile::exists(dir.filePath("Kora.INI.lock")));
                // The next save takes over what the killed one left, and removes it.
                QVERIFY(runChild(dir.path(), action));
                QCOMPARE(readAll(dir.filePath("Kora.INI")), after);
                QVERIFY2(leftovers(dir.path()).isEmpty(), qPrintable(moment + leftovers(dir.path()).join(' ')));
                QVERIFY2(userFilesKept(dir.path()), qPrintable(moment));
                if (!killed)
                    break;
                ++kills;
                QVERIFY2(n < 100, qPrintable(moment + "the save never ends"));
            }
        }
        QVERIFY(kills > 5);
        // A kill before the rename leaves the whole new copy beside the file.
        QVERIFY(copyLeft);
    }

    void fullDiskKeepsTheSettings_data()
    {
        QTest::addColumn<bool>("roomForTheLock");
        QTest::newRow("no room") << false;
        QTest::newRow("room for the lock, not the copy") << true;
    }
    void fullDiskKeepsTheSettings()
    {
        QFETCH(bool, roomForTheLock);
        QTemporaryDir dir;
        prepare(dir.path());
        TmpfsMount mount;
        if (!mount.mount(dir.path(), 256))
            QSKIP("cannot mount a tmpfs here");
        const QString spare = dir.filePath("spare.bin");
        QVERIFY(writeAll(spare, "x")); // one page
        QVERIFY(mount.fill());
        if (roomForTheLock)
            QVERIFY(QFile::remove(spare));
        Paths::setProgramDir(dir.path());
        TKoraSettings s;
        SelectDeviceKind(s, 1);
        s.ComPort = 5;
        const Result<> r = SaveIniKonfig(s);
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QStringLiteral("Kora.INI")), qPrintable(r.error()));
        QCOMPARE(readAll(dir.filePath("Kora.INI")), kBefore);
        QCOMPARE(leftovers(dir.path()), QStringList());
        QVERIFY(userFilesKept(dir.path()));
    }
};

QTEST_GUILESS_MAIN(TestSettingsSaveCrash)
#include "tst_settingssavecrash.moc"
