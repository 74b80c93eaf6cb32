// The main window: transfer dispatch, instrument commands, reindex, start and close.
#include "kora/core/FormGlobal.h"
#include "kora/InstrumentLink.h"
#include "kora/MainServices.h"
#include "kora/Lang.h"
#include "kora/MInfo.h"
#include "kora/Main.h"
#include "kora/core/Reindex.h"
#include "kora/core/Settings.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "ProgramDir.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "platform/tables/LockWait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Registers VersionQuery with Qt's meta-type system so its values can be stored in a QVariant.
Q_DECLARE_METATYPE(VersionQuery)

namespace {

// A scripted instrument: each call takes the next answer (reply, link error).
class FakeLink : public TInstrumentLink
{
public:
    // One scripted answer: the reply string returned to the caller and the error code that
    // LinkError reports until the next call.
    struct Step
    {
        QString call;
        QString reply;
        int error = 0;
    };
    // Consumed from the front, one step for each version, query, service, command or reply call.
    QList<Step> script;
    // Records every call in order, including "end" and "clear", which take no step from the
    // script.
    QStringList calls;
    int error = 0;
    bool opened = true;
    // Lets a test look at the window while a device command is in progress, because it runs inside
    // the first scripted call.
    std::function<void()> during; // runs inside the first command

    // Records the call, runs during once, then takes the next step. Example: with script {"1.3/0"}
    // the first call returns "1.3" with LinkError 0, and the second call, with the script now
    // empty, returns "" with error 2, which the rows read as a timeout.
    QString next(const QString &call)
    {
        calls << call;
        if (during) {
            // during is moved out and cleared before it runs, so a link call made from inside it
            // cannot run it a second time.
            auto fn = std::move(during);
            during = nullptr;
            fn();
        }
        const Step s = script.isEmpty() ? Step{call, QString(), 2} : script.takeFirst();
        error = s.error;
        return s.reply;
    }
    QString EnterServiceAndGetVersion() override { return next(QStringLiteral("version")); }
    QString QueryFirmwareVersion() override { return next(QStringLiteral("query")); }
    void EnterService() override { next(QStringLiteral("service")); }
    // The call name is the letter followed by the number padded to three digits and then the data,
    // so ('R', 301, "") is recorded as "R301" and ('W', 4, "x") as "W004x".
    QString Command(QChar letter, int number, const QString &data) override
    {
        return next(QString(letter) + QString::number(number).rightJustified(3, '0') + data);
    }
    // Takes a step like every other call and succeeds only when that step's error is 0.
    bool ReadReply() override
    {
        next(QStringLiteral("reply"));
        return error == 0;
    }
    void EndSession() override { calls << QStringLiteral("end"); }
    int LinkError() const override { return error; }
    // Reports the opened field, which the close test uses to decide whether EndSession is
    // expected.
    bool PortOpened() const override { return opened; }
    void ClearLines() override { calls << QStringLiteral("clear"); }
    void ShowLog() override {}
};

// Puts the link into the services for one scope and resets it to nullptr on destruction, so
// m_services never keeps a pointer to a FakeLink that has gone out of scope; it must be declared
// after the link it wraps.
struct ScopedLink
{
    ScopedLink(TMainServices &services, TInstrumentLink *link) : services(services) { services.Link = link; }
    ~ScopedLink() { services.Link = nullptr; }
    TMainServices &services;
};

// Creates a table with one integer field Nr and an index NR on that field, which is enough for the
// listing and reindex tests.
void createTable(TAdsConnection &c, const QString &name)
{
    c.CreateTable(name, {{QStringLiteral("Nr"), FieldType::Integer, 0, 0}}, {{QStringLiteral("NR"), QStringLiteral("Nr"), 0}});
}

} // namespace

class TestFormMain : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    TKoraSettings m_settings;
    // What the main window is handed (a fresh set per test).
    TMainServices m_services;
    // Handed to the window as its progress form and kept as a member so it outlives every
    // TFormMain built in a test.
    TFormMInfo m_progress;

private slots:
    void initTestCase() { m_dir.setUp(); }

    // Replaces the services with a fresh set that points at this test's settings and progress
    // form.
    void init()
    {
        TestProgramDir::resetState();
        m_settings = TKoraSettings();
        Language().Settings = &m_settings;
        m_services = TMainServices();
        m_services.Progress = &m_progress;
        m_services.Settings = &m_settings;
    }

    void dispatch_data()
    {
        QTest::addColumn<QString>("command");  // I(MPORT) or S(ENDELISTE)
        QTest::addColumn<QString>("kind");     // old, new, auto, none
        // Each entry is "version/error", and the error is read as an integer; a missing error part
        // counts as 0.
        QTest::addColumn<QStringList>("answers"); // "version/error" per query in turn
        QTest::addColumn<bool>("otherOpen");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("queries");
        QTest::newRow("I new, 1.3") << "I" << "new" << QStringList{"1.3.2/0"} << false << "tda-receive" << 1;
        // An empty version with no error makes the import ask a second time through
        // QueryFirmwareVersion, and 2.0 then selects TDA.
        QTest::newRow("I new, 2.0 on the second query") << "I" << "new" << QStringList{"/0", "2.0/0"} << false << "tda-receive" << 2;
        QTest::newRow("I new, 1.2") << "I" << "new" << QStringList{"1.2/0"} << false << "info M13" << 1;
        // Both queries time out, so a new-type import fails with the timeout text instead of
        // falling back.
        QTest::newRow("I new, no instrument") << "I" << "new" << QStringList{"/2", "/2"} << false << "error TDA Error = timeout" << 2;
        QTest::newRow("I auto, 1.4") << "I" << "auto" << QStringList{"1.4/0"} << true << "tda-receive" << 1;
        // With automatic detection, two unanswered queries fall back to the ZIV receive path.
        QTest::newRow("I auto, no answer") << "I" << "auto" << QStringList{"/2", "/2"} << false << "ziv-receive" << 2;
        // Version 1.2 is too old for TDA, and because the send window is open the import reports
        // L25 instead of opening ZIV.
        QTest::newRow("I auto, 1.2, send open") << "I" << "auto" << QStringList{"1.2/0"} << true << "info L25" << 1;
        QTest::newRow("I old") << "I" << "old" << QStringList{} << false << "ziv-receive" << 0;
        QTest::newRow("I old, send open") << "I" << "old" << QStringList{} << true << "info L25" << 0;
        QTest::newRow("I none") << "I" << "none" << QStringList{} << false << "none" << 0;
        QTest::newRow("S auto, no instrument") << "S" << "auto" << QStringList{"/2", "/2"} << false << "ziv-send" << 2;
        QTest::newRow("S auto, no instrument, receive open") << "S" << "auto" << QStringList{"/2", "/2"} << true << "info L24" << 2;
        // The entry "" splits into a single empty part, so the first answer is an empty version
        // with error 0, which causes the second query.
        QTest::newRow("S auto, 1.3") << "S" << "auto" << QStringList{"", "1.3/0"} << false << "tda-send" << 2;
        QTest::newRow("S new, 1.2") << "S" << "new" << QStringList{"1.2/0"} << false << "info M13" << 1;
        // Unlike import, a new-type send list does not ask a second time after an empty answer,
        // and it reports M13.
        QTest::newRow("S new, empty answer: no second query") << "S" << "new" << QStringList{"/0"} << false << "info M13" << 1;
        QTest::newRow("S new, timeout") << "S" << "new" << QStringList{"/2"} << false << "error TDA Error = timeout" << 1;
        // "1.10" is treated as lower than "1.3", as in a text comparison, so it is rejected as too
        // old.
        QTest::newRow("S new, 1.10 sorts below 1.3") << "S" << "new" << QStringList{"1.10/0"} << false << "info M13" << 1;
        QTest::newRow("S old") << "S" << "old" << QStringList{} << false << "ziv-send" << 0;
        QTest::newRow("S old, receive open") << "S" << "old" << QStringList{} << true << "info L24" << 0;
    }
    void dispatch()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        QFETCH(QStringList, answers);
        QFETCH(bool, otherOpen);
        QFETCH(QString, expected);
        QFETCH(int, queries);
        // The flags are old, new and automatic in that order; "none" leaves all three false.
        const DeviceKindFlags flags{kind == QLatin1String("old"), kind == QLatin1String("new"), kind == QLatin1String("auto")};
        int asked = 0;
        QList<VersionQuery> order;
        // Stands in for the instrument: it records which query was asked and turns the next entry
        // into an answer, e.g. "1.3.2/0" becomes version "1.3.2" with error 0. Past the end of the
        // list, value() yields an empty string, which becomes an empty version with error 0.
        auto query = [&](VersionQuery q) {
            order << q;
            const QStringList a = answers.value(asked++).split('/');
            return VersionAnswer{a.value(0), a.value(1).toInt()};
        };
        const TransferDecision d = command == QLatin1String("I") ? DecideImport(flags, query, otherOpen)
                                                                 : DecideSendList(flags, query, otherOpen);
        QString got;
        switch (d.Action) {
        case TransferAction::None: got = "none"; break;
        case TransferAction::OpenTdaReceive: got = "tda-receive"; break;
        case TransferAction::OpenZivReceive: got = "ziv-receive"; break;
        case TransferAction::OpenTdaSend: got = "tda-send"; break;
        case TransferAction::OpenZivSend: got = "ziv-send"; break;
        // Info becomes the table letter followed by the index, so table 'M' with index 13 gives
        // "info M13".
        case TransferAction::Info: got = QStringLiteral("info %1%2").arg(QChar(d.Table)).arg(d.Index); break;
        case TransferAction::Error: got = "error " + d.Text; break;
        }
        QCOMPARE(got, expected);
        // Checks the exact number of queries asked; when there are any, the first must be
        // EnterServiceAndGetVersion and the second QueryFirmwareVersion.
        QCOMPARE(asked, queries);
        if (queries > 0)
            QCOMPARE(order.first(), VersionQuery::EnterServiceAndGetVersion);
        if (queries > 1)
            QCOMPARE(order.at(1), VersionQuery::QueryFirmwareVersion);
    }

    void linkCommandsWaitForADriverAndForms()
    {
        // With no link installed, the instrument, customer and print-terms commands start
        // disabled, while Brennstoffe1 is enabled.
        TFormMain main(m_services);
        QVERIFY(!main.InfoGert2->isEnabled());
        QVERIFY(!main.DatenspeicherimGertLeeren1->isEnabled());
        QVERIFY(!main.SpeedItem3->isEnabled());
        QVERIFY(!main.SpeedItem2->isEnabled());
        QVERIFY(!main.MnKundenstamm->isEnabled());
        QVERIFY(!main.NutzungsbestimmungenDrucken1->isEnabled());
        QVERIFY(main.Brennstoffe1->isEnabled());
        FakeLink link;
        ScopedLink scoped(m_services, &link);
        // The window sees the new link only when UpdateCommands runs; the two instrument commands
        // are enabled afterwards.
        main.UpdateCommands();
        QVERIFY(main.InfoGert2->isEnabled());
        QVERIFY(main.DatenspeicherimGertLeeren1->isEnabled());
    }

    void deviceCommands_data()
    {
        QTest::addColumn<QString>("command"); // info, erase
        QTest::addColumn<QStringList>("script"); // "reply/error" per call
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("messages");
        // The info message lists the four numbers from the reply "400;120;35;85", each on its own
        // line after its label.
        const QString info = QStringLiteral("Zahl der mögliche Messdatensätze = 400\nZahl der verwendeten Datensätze = 120\n"
                                            "Kundennamen sind noch im Gerät abgelegt. = 35\nMessdatensätze sind noch im Gerät! = 85");
        const QString counts = QStringLiteral("35 Kundennamen sind noch im Gerät abgelegt.\n85 Messdatensätze sind noch im Gerät!");
        QTest::newRow("info") << "info" << QStringList{"1.3/0", "400;120;35;85/0"} << false
                              << QStringList{"version", "R301"} << QStringList{info};
        // When the version query times out, no R301 is sent and the error shows the timeout text.
        QTest::newRow("info, no instrument") << "info" << QStringList{"/2"} << false << QStringList{"version"}
                                             << QStringList{"Fehler: TDA Error = timeout"};
        // Version 1.2 stops the command after the version query with the TDA-only message.
        QTest::newRow("info, old instrument") << "info" << QStringList{"1.2/0"} << false << QStringList{"version"}
                                              << QStringList{"Diese Funktion ist nur für Geräte mit TDA Protokoll"};
        // Error code 4 on R301 is shown as a checksum error.
        QTest::newRow("info, R301 fails") << "info" << QStringList{"1.3/0", "/4"} << false << QStringList{"version", "R301"}
                                          << QStringList{"Fehler: TDA Error = checksum"};
        // Erasing runs version, service and R301 to show the counts, asks for confirmation, then
        // sends W304 and reads one reply before "Fertig".
        QTest::newRow("erase") << "erase" << QStringList{"1.3/0", "/0", "400;120;35;85/0", "/0", "/0"} << true
                               << QStringList{"version", "service", "R301", "W304", "reply"}
                               << QStringList{counts, "Frage: Sollen wirklich alle Kundendaten im Gerät gelöscht werden?",
                                              "Fertig                  "};
        // Answering No stops the command after R301; W304 is never sent.
        QTest::newRow("erase, answered No") << "erase" << QStringList{"1.3/0", "/0", "400;120;35;85/0"} << false
                                            << QStringList{"version", "service", "R301"}
                                            << QStringList{counts, "Frage: Sollen wirklich alle Kundendaten im Gerät gelöscht werden?"};
        // A timeout on W304 is shown as an error, and no reply is read after it.
        QTest::newRow("erase, W304 times out") << "erase" << QStringList{"1.3/0", "/0", "1;2;3;4/0", "/2"} << true
                                               << QStringList{"version", "service", "R301", "W304"}
                                               << QStringList{"3 Kundennamen sind noch im Gerät abgelegt.\n4 Messdatensätze sind noch im Gerät!",
                                                              "Frage: Sollen wirklich alle Kundendaten im Gerät gelöscht werden?",
                                                              "Fehler: TDA Error = timeout"};
        // The instrument took W304: a second line that does not come is no error.
        QTest::newRow("erase, no second line") << "erase" << QStringList{"1.3/0", "/0", "1;2;3;4/0", "/0", "/2"} << true
                                               << QStringList{"version", "service", "R301", "W304", "reply"}
                                               << QStringList{"3 Kundennamen sind noch im Gerät abgelegt.\n4 Messdatensätze sind noch im Gerät!",
                                                              "Frage: Sollen wirklich alle Kundendaten im Gerät gelöscht werden?",
                                                              "Fertig                  "};
    }
    void deviceCommands()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, script);
        QFETCH(bool, yes);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, messages);
        FakeLink link;
        for (const QString &s : script)
            link.script << FakeLink::Step{QString(), s.section('/', 0, 0), s.section('/', 1).toInt()};
        ScopedLink scoped(m_services, &link);
        RecordingMessageService recorded;
        recorded.answerYes = yes;
        ScopedMessageService scopedMessages(&recorded);
        TFormMain main(m_services);
        // While the command runs the link commands are off and the window stays open.
        bool disabledMeanwhile = false;
        bool closedMeanwhile = true;
        link.during = [&] {
            disabledMeanwhile = !main.InfoGert2->isEnabled() && !main.DatenspeicherimGertLeeren1->isEnabled();
            main.show();
            // Closing the window while a command runs is refused; closedMeanwhile stays false
            // because the window is still visible.
            main.close();
            closedMeanwhile = !main.isVisible();
        };
        if (command == QLatin1String("info"))
            main.InfoGert2Click();
        else
            main.DatenspeicherimGertLeeren1Click();
        QVERIFY(disabledMeanwhile);
        QVERIFY(!closedMeanwhile);
        // Once the command ends, the link commands are enabled again.
        QVERIFY(main.InfoGert2->isEnabled());
        QCOMPARE(link.calls, calls);
        QStringList got;
        // Errors and confirmations get a prefix so that one list comparison checks both the text
        // and the kind of each message.
        for (const auto &e : recorded.entries)
            got << (e.kind == MessageService::Kind::Error ? "Fehler: "
                    : e.kind == MessageService::Kind::Confirmation ? "Frage: " : "")
                       + e.text;
        QCOMPARE(got, messages);
        main.hide();
    }

    void closeEndsTheSessionOnlyWhenThePortWasOpened_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << true;
        QTest::newRow("never opened") << false;
    }
    // Closing the window calls EndSession only when the link reports an opened port, and shows no
    // message either way.
    void closeEndsTheSessionOnlyWhenThePortWasOpened()
    {
        QFETCH(bool, opened);
        FakeLink link;
        link.opened = opened;
        ScopedLink scoped(m_services, &link);
        RecordingMessageService recorded;
        ScopedMessageService scopedMessages(&recorded);
        TFormMain main(m_services);
        main.show();
        QVERIFY(main.close());
        QCOMPARE(link.calls, opened ? QStringList{QStringLiteral("end")} : QStringList{});
        QVERIFY(recorded.entries.isEmpty());
    }

    void reindexListsTablesInNameOrder()
    {
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        // The names differ in case, and one file is renamed to an upper-case .ADT extension, to
        // show that the listing still finds it and sorts the names without regard to case.
        for (const char *name : {"Kunden", "brennstoff", "ErrorCode"})
            createTable(c, QString::fromLatin1(name));
        QFile::rename(dir.filePath("ErrorCode.adt"), dir.filePath("ErrorCode.ADT"));
        QCOMPARE(DataFolderTables(dir.path()), (QStringList{"brennstoff", "ErrorCode", "Kunden"}));
        TAdsTable t;
        t.SetConnection(&c);
        QStringList progress;
        // The callback gets one line per table, numbered from 1 in the same sorted order.
        const TReindexResult r = ReindexTables(t, dir.path(), [&](const QString &s) { progress << s; });
        QCOMPARE(progress, (QStringList{"brennstoff Tabelle Nr.: 1", "ErrorCode Tabelle Nr.: 2", "Kunden Tabelle Nr.: 3"}));
        QCOMPARE(r.Done.size(), 3);
        QVERIFY(r.FailedTable.isEmpty());
        // After reindexing, the table component is left closed and not in exclusive mode.
        QVERIFY(!t.Active());
        QVERIFY(!t.Exclusive());
    }

    void reindexStopsAtATableInUse_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty folder") << QStringList{} << "" << "Tabellen Reindizierung mit Erfolg beendet!";
        QTest::newRow("all free") << QStringList{"Brennstoff", "Kunden"} << "" << "Tabellen Reindizierung mit Erfolg beendet!";
        // One table held open by another process aborts the reindex, and the message names that
        // table in upper case.
        QTest::newRow("one held") << QStringList{"Brennstoff", "Kunden", "Zähler"} << "Kunden"
                                  << "Die Reindizierung wurde wegen eines Fehler abgebrochen!   Die Tabelle  KUNDEN konnte "
                                     "nicht geschlossen werden!  Schliessen Sie bitte vor dem Reindizieren alle anderen Kora "
                                     "Fenster! Sollte dann immer noch ein Problem bestehen, versuchen Sie es mit einem Kora Neustart!!";
    }
    void reindexStopsAtATableInUse()
    {
        QFETCH(QStringList, tables);
        QFETCH(QString, held);
        QFETCH(QString, message);
        LockWait wait(300);
        QTemporaryDir dir;
        TFormGlobal global(m_settings);
        global.AdsConnection1->SetConnectPath(dir.path());
        for (const QString &t : tables)
            createTable(*global.AdsConnection1, t);
        // The helper opens the held table in shared mode and prints "ready"; the test waits for
        // that line so the lock is in place before reindexing starts.
        QProcess holder;
        if (!held.isEmpty()) {
            holder.start(QStringLiteral(HOLDER_EXE), {dir.path(), held, QStringLiteral("shared")});
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
        }
        RecordingMessageService recorded;
        ScopedMessageService scoped(&recorded);
        // Points the window at this test's connection, so the reindex works on the temporary
        // folder.
        m_services.Global = &global;
        TFormMain main(m_services);
        main.DBReinitialisieren1Click();
        QCOMPARE(recorded.texts(), QStringList{message});
        // The table component is closed again even after a failed reindex.
        QVERIFY(!main.Table1->Active());
        // Tells the helper to quit and waits for it, so its lock is released before the temporary
        // folder is removed.
        if (holder.state() != QProcess::NotRunning) {
            holder.write("quit\n");
            QVERIFY(holder.waitForFinished(30000));
        }
    }

    void firstShowTranslatesAndPutsTheSettingsInForce()
    {
        QFile ini(m_dir.filePath("Kora.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Both olddevice and automatic are set here; after the first show only olddevice stays on
        // and automatic is cleared.
        ini.write("[Main]\r\nolddevice=1\r\nautomatic=1\r\nLanguagefile=en.lng\r\n");
        ini.close();
        QFile lng(m_dir.filePath("en.lng"));
        QVERIFY(lng.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The first line gives the language name; the FormMain.Caption entry is not applied,
        // because the title keeps its version text.
        lng.write("English\r\n[FormMain]\r\nFormMain.Caption=ignored\r\nBtExit.Caption=END\r\n"
                  "StrHolderMsgdlg.Strings[15]=Only for TDA instruments\r\n");
        lng.close();
        bool disclaimerAsked = false;
        m_services.ShowDisclaimer = [&] { disclaimerAsked = true; };
        TFormMain main(m_services);
        main.show();
        // The first show applies the language file to the captions and to the message strings.
        QCOMPARE(main.BtExit->text(), QStringLiteral("END"));
        QVERIFY(main.windowTitle().startsWith(QStringLiteral("VOQ Korabase  Vers.: 1.1.0.24 -")));
        QCOMPARE(StrHolderMsgdlg(15), QStringLiteral("Only for TDA instruments"));
        // The language name is taken from the first line of the language file in upper case.
        QCOMPARE(m_settings.LanguageName, QStringLiteral("ENGLISH"));
        QVERIFY(m_settings.olddevice && !m_settings.automatic);
        // The first show also calls the ShowDisclaimer callback from the services.
        QVERIFY(disclaimerAsked);
        QVERIFY(!main.MnImport->isVisible());
        main.close();
        // Both files are removed so later tests start without a language file or stored settings.
        QFile::remove(m_dir.filePath("en.lng"));
        QFile::remove(m_dir.filePath("Kora.INI"));
    }
};

// Creates the application and runs every private slot of TestFormMain, with init before each one.
QTEST_MAIN(TestFormMain)
#include "tst_formmain.moc"
