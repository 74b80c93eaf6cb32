// The terms of use: acceptance by typing OK, the program's end otherwise, the print.
#include "kora/Disclaim.h"
#include "kora/MainServices.h"
#include "kora/core/QVRClient.h"
#include "kora/core/Settings.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include "JobCapture.h"
#include "ProgramDir.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// A main window that counts how often it is closed.
class MainStandIn : public QWidget
{
public:
    // Incremented once per close event that reaches this window; the acceptance test expects 1
    // when declining the terms ends the program and 0 when they are accepted.
    int closed = 0;

protected:
    // Counts first and then lets QWidget handle the event, so every close request the dialog sends
    // to its parent is recorded.
    void closeEvent(QCloseEvent *event) override
    {
        ++closed;
        QWidget::closeEvent(event);
    }
};

} // namespace

class TestDisclaim : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    // Handed by reference to every dialog built here; init replaces it with a fresh object so no
    // language or flag carries over between rows.
    TKoraSettings m_settings;

    // Reads the Disclaim key of the Main section from Kora.INI in the test program folder; init
    // deletes that file, so the key reads empty unless the dialog wrote it during the current row.
    QString storedDisclaim() const
    {
        return IniFile(m_dir.filePath(QStringLiteral("Kora.INI"))).readString(QStringLiteral("Main"), QStringLiteral("Disclaim"));
    }

private slots:
    // Runs once before all rows: builds the program folder and points the runtime directory at its
    // own "run" subfolder.
    void initTestCase()
    {
        m_dir.setUp();
        usePrivateRuntimeDir(m_dir.filePath(QStringLiteral("run")));
    }
    // Runs before every row so each one starts with default settings wired into Language() and
    // with no stored acceptance in Kora.INI.
    void init()
    {
        TestProgramDir::resetState();
        m_settings = TKoraSettings();
        Language().Settings = &m_settings;
        QFile::remove(m_dir.filePath(QStringLiteral("Kora.INI")));
    }

    // What the user types, whether the button is pressed or the window closed
    // otherwise, and how that ends.
    void acceptance_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("how"); // "button", "enter" or "close"
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("programEnds");
        // Lower-case "ok" still turns the caption to "OK" and counts as acceptance, so the check
        // ignores case.
        QTest::newRow("ok in lower case") << QStringList{QStringLiteral("o"), QStringLiteral("ok")} << QStringLiteral("button")
                                          << QStringLiteral("OK") << false;
        // Text typed after "OK" leaves the caption at "OK", and pressing the button still accepts.
        QTest::newRow("OK, then more text") << QStringList{QStringLiteral("OK"), QStringLiteral("OK!")} << QStringLiteral("button")
                                            << QStringLiteral("OK") << false;
        // The caption keeps showing "OK" after the text is cleared, yet the click ends the
        // program, so acceptance is decided from the current text at the moment of the click and
        // not from the caption.
        QTest::newRow("OK typed and deleted") << QStringList{QStringLiteral("OK"), QString()} << QStringLiteral("button")
                                              << QStringLiteral("OK") << true;
        // Any other text leaves the caption at "Abbrechen", and pressing it ends the program.
        QTest::newRow("something else") << QStringList{QStringLiteral("nein")} << QStringLiteral("button") << QStringLiteral("Abbrechen") << true;
        QTest::newRow("OK and Enter") << QStringList{QStringLiteral("OK")} << QStringLiteral("enter") << QStringLiteral("OK") << false;
        // Closing the window without the button or Enter ends the program even though OK was
        // typed.
        QTest::newRow("close box after OK typed") << QStringList{QStringLiteral("OK")} << QStringLiteral("close") << QStringLiteral("OK") << true;
    }
    // Checks the starting title and the "Abbrechen" caption, then replays the typed stages, then
    // ends the dialog in the chosen way and checks what followed.
    void acceptance()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, how);
        QFETCH(QString, caption);
        QFETCH(bool, programEnds);
        MainStandIn main;
        main.show();
        TFormDisclaim dialog(m_settings, &main);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Nutzungsbestimmungen VOQ"));
        QCOMPARE(dialog.BtDisclaimOK->text(), QStringLiteral("Abbrechen"));
        // Each setText is one typing stage, so the caption check below sees the state left by the
        // last stage.
        for (const QString &t : typed)
            dialog.Edit1->setText(t);
        QCOMPARE(dialog.BtDisclaimOK->text(), caption);
        if (how == QLatin1String("button"))
            dialog.BtDisclaimOK->click();
        else if (how == QLatin1String("enter"))
            QTest::keyClick(dialog.Edit1, Qt::Key_Return);
        else
            dialog.close();
        // However the dialog ends, it is no longer visible afterwards.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(main.closed, programEnds ? 1 : 0);
        // Acceptance stores "1"; when the program ends, nothing is written and the key stays
        // empty.
        QCOMPARE(storedDisclaim(), programEnds ? QString() : QStringLiteral("1"));
    }

    // The dialog shows the text the German terms print prints.
    void showsTheTermsFile()
    {
        MainStandIn main;
        {
            // Without a terms file the list holds a single line naming "report/Disclaim.txt"; the
            // inner scope destroys this dialog before the file is created.
            TFormDisclaim dialog(m_settings, &main);
            QCOMPARE(dialog.ListBox1->count(), 1);
            QVERIFY(dialog.ListBox1->item(0)->text().contains(QStringLiteral("report/Disclaim.txt")));
        }
        QDir().mkpath(m_dir.filePath(QStringLiteral("report")));
        // The file uses CRLF line ends and a single byte for the ü; the dialog finds it under the
        // upper-case name and decodes that byte as ü.
        writeBytes(m_dir.filePath(QStringLiteral("report/DISCLAIM.TXT")), "Nutzungsbestimmungen f\xFCr Korabase\r\n\r\n1. Erster Punkt.\r\n");
        TFormDisclaim dialog(m_settings, &main);
        // Three lines are expected, because the empty line between the title and the first point
        // is kept as an item of its own.
        QCOMPARE(dialog.ListBox1->count(), 3);
        QCOMPARE(dialog.ListBox1->item(0)->text(), QStringLiteral("Nutzungsbestimmungen für Korabase"));
        QCOMPARE(dialog.ListBox1->item(2)->text(), QStringLiteral("1. Erster Punkt."));
        // Removed again so other tests still meet the case where no terms file exists.
        QFile::remove(m_dir.filePath(QStringLiteral("report/DISCLAIM.TXT")));
    }

    // The main window's hooks: the modal dialog at start, and its close with the main window.
    void hooksShowAndCloseTheDialog()
    {
        MainStandIn main;
        main.show();
        TMainServices services;
        services.Settings = &m_settings;
        // InstallDisclaimer must fill in all three callbacks of the services; the checks below
        // depend on them.
        InstallDisclaimer(&main, services);
        QVERIFY(services.ShowDisclaimer && services.CloseDisclaimer && services.PrintDisclaimer);
        // While the dialog runs modally, the main window ends (e.g. the session closes).
        QTimer::singleShot(0, &main, [&main, &services] {
            auto *dialog = main.findChild<TFormDisclaim *>();
            QVERIFY(dialog && dialog->isVisible());
            services.CloseDisclaimer();
        });
        services.ShowDisclaimer();
        // Closing the dialog through CloseDisclaimer does not close the main window.
        QCOMPARE(main.closed, 0);
        QTimer::singleShot(0, &main, [&main] {
            auto *dialog = main.findChild<TFormDisclaim *>();
            dialog->Edit1->setText(QStringLiteral("ok"));
            dialog->BtDisclaimOK->click();
        });
        // The second ShowDisclaimer is answered with lower-case "ok" and the button, which accepts
        // the terms.
        services.ShowDisclaimer();
        // After two ShowDisclaimer calls only one dialog is left under the main window.
        QCOMPARE(main.findChildren<TFormDisclaim *>().size(), 1);
        QCOMPARE(storedDisclaim(), QStringLiteral("1"));
    }

    void printsTheTermsInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("file");
        // German and an empty language name both print Disclaim.QVR; only English switches to the
        // _GB file.
        QTest::newRow("German") << QStringLiteral("GERMAN") << QStringLiteral("Disclaim.QVR");
        QTest::newRow("no language set") << QString() << QStringLiteral("Disclaim.QVR");
        QTest::newRow("English") << QStringLiteral("ENGLISH") << QStringLiteral("Disclaim_GB.QVR");
    }
    void printsTheTermsInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, file);
        m_settings.LanguageName = language;
        // The capture must be listening before the print button is pressed, or the job would be
        // missed.
        JobCapture jobs;
        QVERIFY(jobs.listen());
        MainStandIn main;
        TFormDisclaim dialog(m_settings, &main);
        dialog.BtDrucken->click();
        // The print job arrives asynchronously, so the test polls for up to 20 seconds until
        // exactly one job is captured.
        QTRY_COMPARE_WITH_TIMEOUT(jobs.jobs.size(), 1, 20000);
        // The job is a single Execute line with the absolute report path built from
        // Paths::programDir().
        QCOMPARE(jobs.lines(0), QStringList{QStringLiteral("Execute ") + Paths::programDir() + QStringLiteral("report/") + file});
    }
};

// Creates the application and runs every private slot of TestDisclaim, with init before each one.
QTEST_MAIN(TestDisclaim)
#include "tst_disclaim.moc"
