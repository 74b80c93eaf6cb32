// Settings in Kora.INI, date codes, help documents and the second-start message.
#include "kora/core/Global.h"
#include "kora/link/Tda.h"
#include "kora/core/Settings.h"
#include "kora/core/SingleInstance.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "ProgramDir.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks how the settings are read from and written to Kora.INI, the date codes, the help file
// names, the second-start text and the single-instance lock.
class TestKoraSettings : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    TKoraSettings m_settings;

    void writeIni(const QByteArray &text) { writeBytes(m_dir.filePath("Kora.INI"), text); }

private slots:
    void initTestCase() { m_dir.setUp(); }

    void init()
    {
        TestProgramDir::resetState();
        m_settings = TKoraSettings();
        Language().Settings = &m_settings;
        // Removing the INI gives each row a start without a file unless the row writes one.
        QFile::remove(m_dir.filePath("Kora.INI"));
    }

    // Without a file the kind is automatic on port 1. Old and automatic together leave only old.
    // Section and key names match in any case, and any nonzero value counts as set, as NEWDEVICE=5
    // shows. All three at zero leave no kind set at all, with no fallback to automatic.
    void deviceKindInForceAfterStart_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("old");
        QTest::addColumn<bool>("tda");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("port");
        QTest::newRow("no file") << QByteArray() << false << false << true << 1;
        QTest::newRow("no flags") << QByteArray("[Main]\r\nComport=7\r\n") << false << false << true << 7;
        QTest::newRow("old and automatic") << QByteArray("[Main]\r\nolddevice=1\r\nautomatic=1\r\nComport=3\r\n")
                                           << true << false << false << 3;
        QTest::newRow("new and automatic") << QByteArray("[main]\r\nNEWDEVICE=5\r\nautomatic=1\r\n") << false << true << false << 1;
        QTest::newRow("all zero") << QByteArray("[Main]\r\nolddevice=0\r\nnewdevice=0\r\nautomatic=0\r\n")
                                  << false << false << false << 1;
    }
    void deviceKindInForceAfterStart()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, old);
        QFETCH(bool, tda);
        QFETCH(bool, automatic);
        QFETCH(int, port);
        if (!ini.isEmpty())
            writeIni(ini);
        // As at start: twice with the defaults True, then the main window's read.
        ReadIniSettings(m_settings);
        // olddevice stays at its default True unless the INI sets it to zero explicitly.
        QVERIFY(m_settings.olddevice || ini.contains("olddevice=0"));
        // Only this read settles the device kind and the port checked below.
        ReadMainIni(m_settings);
        QCOMPARE(m_settings.olddevice, old);
        QCOMPARE(m_settings.newdevice, tda);
        QCOMPARE(m_settings.automatic, automatic);
        QCOMPARE(m_settings.ComPort, port);
    }

    void configurationAndLanguageWriteTheOneSettingsFile()
    {
        // The comment line must survive every save, and Languagefile must be replaced, not
        // duplicated.
        writeIni("[Main]\r\n; comment stays\r\nComport=4\r\nLanguagefile=x.lng\r\n");
        ReadMainIni(m_settings);
        // Kind 1 turns out as newdevice=1 with olddevice and automatic at 0.
        SelectDeviceKind(m_settings, 1);
        m_settings.maxBaud = true;
        m_settings.LanguageName = QStringLiteral("ENGLISH");
        QVERIFY(SaveIniKonfig(m_settings));
        QVERIFY(SaveLanguageIni(m_settings, QStringLiteral("ENG_KORA.LNG")));
        QVERIFY(SaveDisclaimAccepted());
        const IniFile ini(m_dir.filePath("Kora.INI"));
        QCOMPARE(ini.readString("Main", "olddevice"), QStringLiteral("0"));
        QCOMPARE(ini.readString("Main", "newdevice"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Main", "automatic"), QStringLiteral("0"));
        QCOMPARE(ini.readString("Main", "checksum"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Main", "maxBaud"), QStringLiteral("1"));
        QCOMPARE(ini.readString("Main", "comport"), QStringLiteral("4"));
        // The language name is stored twice: as language in [Kora] and as Language in [Main].
        QCOMPARE(ini.readString("Kora", "language"), QStringLiteral("ENGLISH"));
        QCOMPARE(ini.readString("Main", "Languagefile"), QStringLiteral("ENG_KORA.LNG"));
        QCOMPARE(ini.readString("Main", "Language"), QStringLiteral("ENGLISH"));
        QCOMPARE(ini.readSection("Main").count(QStringLiteral("Comport")), 1); // one key, any case
        // Disclaim is read from where it is written.
        ReadIniSettings(m_settings);
        QVERIFY(m_settings.Disclaim);
        QFile f(m_dir.filePath("Kora.INI"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("; comment stays\r\n"));
    }

    void failedWriteIsReported()
    {
        QDir().mkpath(m_dir.filePath("Kora.INI")); // a folder where the file should be
        const Result<> r = SaveMainIni(m_settings);
        // The folder is removed before the checks, because a failing QVERIFY returns at once and
        // would leave it in the way of later tests.
        QDir(m_dir.filePath("Kora.INI")).removeRecursively();
        QVERIFY(!r);
        QVERIFY(!r.error().isEmpty());
    }

    // Dates inside the table give three characters, a later date gives digits only, and an invalid
    // date gives an empty string; the row names give day.month.year.
    void dateCode_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("code");
        QTest::newRow("1.1.2001") << QDate(2001, 1, 1) << "m11";
        QTest::newRow("15.3.2004") << QDate(2004, 3, 15) << "p3f";
        QTest::newRow("31.12.2010") << QDate(2010, 12, 31) << "vcw";
        QTest::newRow("19.10.2005, no j") << QDate(2005, 10, 19) << "qak";
        QTest::newRow("after the table") << QDate(2025, 6, 9) << "2569";
        QTest::newRow("invalid") << QDate() << "";
    }
    void dateCode()
    {
        QFETCH(QDate, date);
        QFETCH(QString, code);
        QCOMPARE(DateCode(date), code);
    }

    void versionTextAndTimes()
    {
        QVERIFY(FileVersionText().startsWith(ProgramVersion() + QStringLiteral(" -")));
        // After the version and " -" the text holds exactly as many characters as today's date
        // code.
        QCOMPARE(FileVersionText().size(), ProgramVersion().size() + 2 + DateCode(QDate::currentDate()).size());
        // Four digits HHMM become a time with zero seconds; error number 6 has no name.
        QCOMPARE(HHMMToTime(QStringLiteral("0905")), QStringLiteral("09:05:00"));
        QCOMPARE(TdaErrorName(2), QStringLiteral("timeout"));
        QCOMPARE(TdaErrorName(6), QString());
    }

    // English adds _GB to the name, and an empty language is treated as German; the path lies in
    // the Hilfe folder of the program folder.
    void helpDocument_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        QTest::newRow("German") << "GERMAN" << "Hilfe/Main.pdf";
        QTest::newRow("unset counts as German") << "" << "Hilfe/Main.pdf";
        QTest::newRow("English") << "ENGLISH" << "Hilfe/Main_GB.pdf";
    }
    void helpDocument()
    {
        QFETCH(QString, language);
        QFETCH(QString, file);
        QCOMPARE(HelpFileName(QStringLiteral("Main"), language), m_dir.filePath(file));
    }

    // The text is chosen by the whole locale, not by its language alone: de_AT gets the same
    // English wording as C, not the German of de_DE, while en_US and sv_SE share another English
    // wording.
    void secondStartMessage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("de_DE") << "de_DE.UTF-8" << "Programm läuft schon auf diesem Arbeitsplatz!";
        QTest::newRow("en_US") << "en_US" << "Program is already running!";
        QTest::newRow("sv_SE") << "sv_SE" << "Program is already running!";
        QTest::newRow("it_IT") << "it_IT" << "Programma già che funziona!";
        QTest::newRow("de_AT") << "de_AT" << "Program already running!";
        QTest::newRow("C") << "C" << "Program already running!";
    }
    void secondStartMessage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(AlreadyRunningText(locale), text);
    }

    void oneCopyHoldsTheLock()
    {
        // The instances below use the test folder, with access for its owner only, as their
        // runtime directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.dir.path()));
        QFile::setPermissions(m_dir.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TSingleInstance first(QStringLiteral("KoraTest"));
        QVERIFY(first.TryAcquire());
        TSingleInstance second(QStringLiteral("KoraTest"));
        // While the first instance still holds the name, a second one with that name fails, and a
        // different name is unaffected.
        QVERIFY(!second.TryAcquire());
        TSingleInstance other(QStringLiteral("KoraOther"));
        QVERIFY(other.TryAcquire());
    }
};

// No widgets are built here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestKoraSettings)
#include "tst_korasettings.moc"
