// The receive windows, the driver's log window and the link's wiring into the main
// window, over the scripted instrument and a manual clock; what the link does when
// the port closed and the instrument dozed off while a box waited.
#include "ProgramDir.h"
#include "link/LinkTestSupport.h"

#include "kora/EmpfPro2.h"
#include "kora/Empfang.h"
#include "kora/core/FormGlobal.h"
#include "kora/core/Global.h"
#include "kora/ReceiveActions.h"
#include "kora/KoraLink.h"
#include "kora/Kunden.h"
#include "kora/KoraApp.h"
#include "kora/MInfo.h"
#include "kora/Main.h"
#include "kora/SendList.h"
#include "kora/SendPro2.h"
#include "kora/TdaForm.h"
#include "platform/gui/data/DBGrid.h"
#include "kora/link/Tda.h"
#include "kora/link/ZivReceive.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Records the boxes; the three-button question gets `threeWay`.
class Answers : public RecordingMessageService
{
public:
    // The answer `askYesNoCancel` returns. It defaults to No, which in `oldRecordsQuestion` keeps
    // the old staged records and still receives, so tests that never set it get 1 old + 11 new =
    // 12 rows.
    int threeWay = ModalResult::No;
    // Holds the caption of the most recent three-way question, overwritten on each call;
    // `oldRecordsQuestion` expects "Question".
    QString caption;
    // Runs while the question waits for the user.
    std::function<void()> whileAsked;
    // Runs while an information box waits for the user.
    std::function<void(const QString &)> whileShown;
    // Appends a Confirmation entry to the inherited `entries`, so `texts()` lists questions and
    // information boxes in the order they came. It then runs `whileAsked` before returning, so a
    // test can move the manual clock while the question is open.
    int askYesNoCancel(const QString &c, const QString &text) override
    {
        caption = c;
        entries.append({Kind::Confirmation, text});
        if (whileAsked)
            whileAsked();
        return threeWay;
    }
    // The base class records the box first, so `whileShown` runs with the box already counted, and
    // its result is passed through unchanged.
    int showInfo(const QString &text) override
    {
        const int r = RecordingMessageService::showInfo(text);
        if (whileShown)
            whileShown(text);
        return r;
    }
};

// The program's link over the scripted instrument, with the delivered tables.
struct Rig
{
    // Holds the database fixture whose directory and connection the forms and `KoraApp` are
    // pointed at. The constructor adds customers K1 and K2 to it.
    DataFixture fx;
    // Non-owning pointer taken before the host is moved into the link. It stays usable after the
    // link is moved on into a `KoraApp`, as long as that app lives.
    ManualHost *host = nullptr;
    // Non-owning pointer to the scripted line that ends up inside the `LinkPort`. Tests read
    // `opened`, `written` and `peer` through it.
    ScriptedLink *line = nullptr;
    // Declared before `link`, so it is built before and destroyed after the link that is handed it
    // by reference.
    TFormMInfo progress;
    // The settings of the link and of a program made with it.
    TKoraSettings settings;
    // Tests that build a `KoraApp` move this out, leaving it null. From then on only `host`,
    // `line` and `progress` are reached through the `Rig`.
    std::unique_ptr<TKoraLink> link;
    // What the receive windows are handed.
    TReceiveActions actions;
    // Declared before `scoped`, so `messages` outlives the scope that installs it as the message
    // service.
    Answers messages;
    ScopedMessageService scoped{&messages};

    Rig()
    {
        // The link is made with device kind 1 and port 1. `unpluggedInstrument` expects the port
        // to appear as "COM1" in its error text.
        SelectDeviceKind(settings, 1);
        settings.ComPort = 1;
        // Points the global language object at these settings. The destructor clears it again only
        // if it still points here.
        Language().Settings = &settings;
        // Raw pointers are taken before `std::move`, because after the move the `unique_ptr`s are
        // empty.
        auto h = std::make_unique<ManualHost>();
        host = h.get();
        auto l = std::make_unique<ScriptedLink>(*host);
        line = l.get();
        // The scripted instrument answers from `FixtureMemory`, which the receive tests expect to
        // yield 11 records.
        line->peer.memory = FixtureMemory();
        // The link owns the port (scripted line plus `testDevice`) and the host. From here on it
        // drives both.
        link = std::make_unique<TKoraLink>(progress, settings, std::make_unique<LinkPort>(std::move(l), testDevice), std::move(h));
        // The first received row is expected to show "Anna Alt" in grid column 1, which is this
        // customer's name.
        fx.addCustomer("K1", "Anna Alt");
        fx.addCustomer("K2", "Bert Bau");
    }
    ~Rig()
    {
        // Clears the pointer only if it is still this `Rig`'s, so another `Rig` that has since
        // taken it keeps its settings.
        if (Language().Settings == &settings)
            Language().Settings = nullptr;
    }
    // Runs once when `when` holds during a wait of the link.
    void once(std::function<bool()> when, std::function<void()> what)
    {
        // The host calls `onPump` on each step of a link wait. `when` is tested on every call
        // until it first holds.
        host->onPump = [this, when, what] {
            if (when()) {
                // The copy is needed because clearing `onPump` destroys this lambda together with
                // its captured `what`. Calling the captured copy after that would use destroyed
                // state.
                const std::function<void()> act = what; // the lambda goes with onPump
                // Cleared before `act` runs, so if `act` itself pumps (a nested wait), the hook
                // cannot fire a second time.
                host->onPump = nullptr;
                act();
            }
        };
    }
    // Leaves one record with ID "ALT" in `MessInfoTMP`. A receive window then finds old data and
    // asks the three-way question before receiving.
    void stageOld()
    {
        TAdsTable t;
        fx.open(t, "MessInfoTMP");
        t.Append();
        t.FieldByName("ID")->SetAsString("ALT");
        t.Post();
    }
};

// `tda` picks the Pro2 window. Either way the form deletes itself on close, so tests watch it
// through `QPointer` or own it until it closes.
TFormEmpfang *newForm(Rig &rig, bool tda)
{
    TFormEmpfang *form = tda ? new TFormEmpfangPro2(*rig.link, &rig.fx.connection, rig.actions)
                             : new TFormEmpfang(*rig.link, &rig.fx.connection, rig.actions);
    // With this attribute, a close that goes through deletes the form by deferred delete. That is
    // why tests flush `DeferredDelete` before checking for null.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

} // namespace

class TestReceiveForms : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;

private slots:
    void initTestCase() { m_dir.setUp(); }
    void init()
    {
        // Global program state is reset before each test function, so no test depends on the order
        // they run in.
        TestProgramDir::resetState();
    }

    void tdaReceiveStagesAndShowsTheRecords();
    void languageFileTexts();
    void oldRecordsQuestion_data();
    void oldRecordsQuestion();
    void stoppingARun_data();
    void stoppingARun();
    void takeOverAndAssignment_data();
    void takeOverAndAssignment();
    void logWindowShowsTheTraffic();
    void idleCloseWaitsForAWindowsTransfer();
    void idleCloseGoesOnWhileAQuestionWaits();
    void serviceModeAfterTheIdleClose_data();
    void serviceModeAfterTheIdleClose();
    void mainWindowWiring();
    void unpluggedInstrument();
    void composedWindows();
    void windowsThatCloseThemselvesTakeTheirFrame_data();
    void windowsThatCloseThemselvesTakeTheirFrame();
};

void TestReceiveForms::tdaReceiveStagesAndShowsTheRecords()
{
    Rig rig;
    // Held as a `QPointer` so a deletion during the run would show up as null rather than as a
    // dangling pointer.
    QPointer<TFormEmpfang> form = newForm(rig, true);
    QCOMPARE(form->objectName(), QStringLiteral("FormEmpfangPro2"));
    QCOMPARE(form->windowTitle(), QStringLiteral("Empfang NT"));
    int changes = 0;
    // One run should flip busy on and then off, giving exactly 2 changes.
    connect(rig.link.get(), &TKoraLink::busyChanged, this, [&] { ++changes; });
    bool sawBusy = false;
    // Samples the state at the first wait step where the progress window shows: the link is busy,
    // the receive button is disabled and progress is modal.
    rig.once([&] { return rig.progress.isVisible(); },
             [&] { sawBusy = rig.link->Busy() && !form->BTEmpfang->isEnabled() && rig.progress.isModal(); });
    form->BTEmpfangClick();

    QVERIFY(sawBusy);
    QCOMPARE(changes, 2);
    QVERIFY(!rig.link->Busy());
    QVERIFY(form->BTEmpfang->isEnabled());
    QVERIFY(!rig.progress.isVisible());
    QCOMPARE(rig.messages.texts(), QStringList{});
    // All 11 fixture records land in staging with these fields.
    QCOMPARE(rig.fx.staged({"ID", "Name1", "Typbez"}).size(), 11);
    // The grid was read once the run had ended.
    QCOMPARE(form->RxDBGrid1->model()->rowCount(), 11);
    QCOMPARE(form->RxDBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Anna Alt"));
    // The receive run also leaves `empfang.dat` in the program directory.
    QVERIFY(QFile::exists(ProgramDir() + "empfang.dat"));
    // Deleted by hand, since the form only deletes itself on close.
    delete form;
}

void TestReceiveForms::languageFileTexts()
{
    Rig rig;
    // Without `Loaded`, the sections below would not be consulted and the built-in German texts
    // would stay.
    Language().Loaded = true;
    // The TDA window has its own section; the ZIV window's texts are its base's.
    Language().File.Sections = {
        {"FormEmpfangPro2", {"FormEmpfangPro2.Caption=Receive NT", "BTEmpfang.Caption=from device", "RxDBGrid1.Title[3]=Type"}},
        {"FormEmpfang", {"SBtCancel.Hint=Stops the transfer"}},
    };
    std::unique_ptr<TFormEmpfang> tda(newForm(rig, true));
    QCOMPARE(tda->windowTitle(), QStringLiteral("Receive NT"));
    QCOMPARE(tda->BTEmpfang->text(), QStringLiteral("from device"));
    QCOMPARE(tda->RxDBGrid1->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Type"));
    // The hint is only in the `FormEmpfang` section, yet the TDA window keeps its German default.
    // It reads its own section only.
    QCOMPARE(tda->SBtCancel->toolTip(), QStringLiteral("Unterbricht den Datentransfer bei Störungen "));
    std::unique_ptr<TFormEmpfang> ziv(newForm(rig, false));
    // The ZIV window reads the `FormEmpfang` section, so it picks up the hint.
    QCOMPARE(ziv->SBtCancel->toolTip(), QStringLiteral("Stops the transfer"));
    // The caption override sits in the Pro2 section only, so the ZIV button keeps its default.
    QCOMPARE(ziv->BTEmpfang->text(), QStringLiteral("vom Gerät"));
}

void TestReceiveForms::oldRecordsQuestion_data()
{
    // Each row gives the three-way answer and the staged count that should result.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("staged");
    QTest::addColumn<bool>("asked"); // the instrument was asked at all
    // Yes: the 1 old row is deleted, then 11 are received, giving 11. No: 1 + 11 = 12. Cancel:
    // only the old row stays and nothing is written to the line.
    QTest::newRow("Ja empties, then receives") << ModalResult::Yes << 11 << true;
    QTest::newRow("Nein receives and keeps the old") << ModalResult::No << 12 << true;
    QTest::newRow("Abbrechen does nothing") << ModalResult::Cancel << 1 << false;
}

void TestReceiveForms::oldRecordsQuestion()
{
    QFETCH(int, answer);
    QFETCH(int, staged);
    QFETCH(bool, asked);
    Rig rig;
    rig.stageOld();
    rig.messages.threeWay = answer;
    std::unique_ptr<TFormEmpfang> form(newForm(rig, true));
    form->BTEmpfangClick();
    // The caption is the same for every answer, so it is checked outside the data rows.
    QCOMPARE(rig.messages.caption, QStringLiteral("Question"));
    QCOMPARE(rig.messages.texts(), QStringList{"Es sind noch alte Daten im Empfang! Löschen?"});
    QCOMPARE(rig.fx.staged({"ID"}).size(), staged);
    QCOMPARE(form->RxDBGrid1->model()->rowCount(), staged);
    // Any bytes written to the line mean the instrument was contacted. Cancel must leave `written`
    // empty.
    QCOMPARE(!rig.line->written.isEmpty(), asked);
}

void TestReceiveForms::stoppingARun_data()
{
    QTest::addColumn<bool>("tda");
    // `message` is the expected ending of the single box. It is empty when the run should end
    // without any box.
    QTest::addColumn<bool>("byClosing"); // else the progress window's "Abbruch"
    QTest::addColumn<QString>("message");
    QTest::newRow("TDA: closing the window") << true << true << " Error: canceled";
    QTest::newRow("TDA: the progress window's cancel") << true << false << " Error: canceled";
    QTest::newRow("ZIV: closing the window") << false << true << QString();
}

void TestReceiveForms::stoppingARun()
{
    QFETCH(bool, tda);
    QFETCH(bool, byClosing);
    QFETCH(QString, message);
    Rig rig;
    QPointer<TFormEmpfang> form = newForm(rig, tda);
    // TDA: at the second customer entry; ZIV: while it waits for the instrument.
    auto when = [&] { return tda ? rig.progress.isVisible() && rig.progress.Progress->value() >= 1 : rig.host->clock > 5000; };
    rig.once(when, [&] {
        if (byClosing)
            QVERIFY(!form->close());
        else
            rig.progress.BtAbbruch->click();
    });
    form->BTEmpfangClick();

    QVERIFY(!form->Running());
    // The run ended on the stop request well before the wait would have timed out.
    QVERIFY(rig.host->clock < 60000); // it did not run into the time-out
    // A stopped run stages nothing, not even the records read before the stop.
    QVERIFY(rig.fx.staged({"ID"}).isEmpty());
    if (message.isEmpty()) {
        QCOMPARE(rig.messages.texts(), QStringList{});
        // The ZIV run reports its stop through `LastState` rather than through a box.
        QCOMPARE(form->Ziv()->LastState, 6);
    } else {
        QCOMPARE(rig.messages.texts().size(), 1);
        QVERIFY2(rig.messages.texts().first().endsWith(message), qPrintable(rig.messages.texts().first()));
        // The TDA link keeps error code 5 after a cancelled run.
        QCOMPARE(rig.link->Tda().LinkError, 5);
    }
    QVERIFY(!rig.link->Busy());
    // A closed window goes once its run has ended; a cancelled one stays.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(form.isNull(), byClosing);
    // When the form is already gone this deletes a null pointer, which does nothing.
    delete form;

    // The next transfer is not cancelled by the old request.
    TFormEmpfang *again = newForm(rig, true);
    // Answers Yes should the old-records question appear, so the next run goes ahead.
    rig.messages.threeWay = ModalResult::Yes;
    again->BTEmpfangClick();
    // Error 0 after a full run shows the earlier stop request did not carry over.
    QCOMPARE(rig.link->Tda().LinkError, 0);
    delete again;
}

void TestReceiveForms::takeOverAndAssignment_data()
{
    QTest::addColumn<bool>("tda");
    QTest::newRow("TDA window") << true;
    QTest::newRow("ZIV window") << false;
}

void TestReceiveForms::takeOverAndAssignment()
{
    QFETCH(bool, tda);
    Rig rig;
    rig.stageOld();
    {
        // Without the take-over the buttons do nothing.
        std::unique_ptr<TFormEmpfang> bare(newForm(rig, tda));
        // Both buttons depend on the matching `TReceiveActions` callbacks. With none set, only
        // receiving is possible.
        QVERIFY(!bare->SBtClear->isEnabled());
        QVERIFY(!bare->BtKundenzuordnung->isEnabled());
        QVERIFY(bare->BTEmpfang->isEnabled());
    }

    QList<TReceivedRecords> calls;
    // Records the call and deletes the first staged row, so the grid shows the take-over took
    // effect.
    rig.actions.TakeOverAfterReceive = [&](const TReceivedRecords &r) {
        calls << r;
        r.Staging->First();
        r.Staging->Delete(); // taken over
    };
    rig.actions.AssignReceived = [&](const TReceivedRecords &r) { calls << r; };
    QPointer<TFormEmpfang> form = newForm(rig, tda);
    QVERIFY(form->SBtClear->isEnabled());
    // The grid shows the single "ALT" row left by `stageOld`.
    QCOMPARE(form->RxDBGrid1->model()->rowCount(), 1);

    // The assignment button hands the callback the window kind, the window itself and its own
    // staging table.
    form->BtKundenzuordnungClick();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).Tda, tda);
    QCOMPARE(calls.at(0).Form, form.data());
    QCOMPARE(calls.at(0).Staging, &form->StagingTable());

    // Clearing calls the take-over, which deletes the one staged row, so the grid ends empty.
    form->SBtClearClick();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(form->RxDBGrid1->model()->rowCount(), 0);
    // The TDA window closes after the take-over, the ZIV window stays.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only the TDA window closes itself after the take-over, so only it becomes null after the
    // deferred delete.
    QCOMPARE(form.isNull(), tda);
    delete form;
}

void TestReceiveForms::logWindowShowsTheTraffic()
{
    Rig rig;
    // Creates the log window on first use and shows it.
    rig.link->ShowLog();
    TFormTda *log = rig.link->LogWindow();
    QVERIFY(log && log->isVisible());
    QCOMPARE(log->windowTitle(), QStringLiteral("TDA"));
    // Entering service mode logs "SERVICE002" and "R002 - 2.10". Each later command logs its code
    // with the answer.
    QCOMPARE(rig.link->EnterServiceAndGetVersion(), QStringLiteral("2.10"));
    QCOMPARE(rig.link->Command('R', 301, QString()), QStringLiteral("500;15;4;11"));
    // A silent instrument makes the command return empty with link error 2, and the log shows
    // "Timeout" in place of an answer.
    rig.line->peer.faults.silent = true;
    QCOMPARE(rig.link->Command('R', 301, QString()), QString());
    QCOMPARE(rig.link->LinkError(), 2);
    QCOMPARE(log->Memo->toPlainText(), QStringLiteral("SERVICE002\nR002 - 2.10\nR301 - 500;15;4;11\nR301 - Timeout"));

    // Lines are kept only while the window is shown.
    log->hide();
    // This command runs while the log is hidden. The text checked after `ShowLog` shows it was not
    // logged.
    rig.link->Command('R', 2, QString());
    rig.link->ShowLog();
    QCOMPARE(log->Memo->toPlainText(), QStringLiteral("SERVICE002\nR002 - 2.10\nR301 - 500;15;4;11\nR301 - Timeout"));
}

void TestReceiveForms::idleCloseWaitsForAWindowsTransfer()
{
    Rig rig;
    // The first command opens the port.
    rig.link->Command('R', 2, QString());
    QVERIFY(rig.line->opened);
    {
        // A box between two driver calls of a transfer keeps the port.
        TKoraLink::Run run(*rig.link);
        rig.host->advance(10000);
        QVERIFY(rig.line->opened);
    }
    // Once the `Run` is destroyed, the same 10 s of idle closes it.
    rig.host->advance(10000);
    QVERIFY(!rig.line->opened);
}

void TestReceiveForms::idleCloseGoesOnWhileAQuestionWaits()
{
    Rig rig;
    rig.stageOld();
    // Service mode is entered first, so its last exchange starts the idle count.
    QCOMPARE(rig.link->EnterServiceAndGetVersion(), QStringLiteral("2.10")); // "IMPORT"
    QPointer<TFormEmpfang> form = newForm(rig, true);
    // Together with the advances in `whileAsked`, this puts the clock at 2500 ms (still open) and
    // then 3600 ms (closed) since that exchange.
    rig.host->advance(500);

    bool openDuringQuestion = true;
    rig.messages.whileAsked = [&] {
        rig.host->advance(2000);
        QVERIFY(rig.line->opened);
        rig.host->advance(1100); // 3 s after the last byte from the instrument
        openDuringQuestion = rig.line->opened;
        // Pushes the idle time past the instrument's 5 s doze-off, so the receive has to reopen
        // and wake it.
        rig.host->advance(5000); // the instrument dozes off
    };
    // The default answer No keeps the old row and then receives.
    form->BTEmpfangClick(); // the old records stay ("Nein")
    QVERIFY(!openDuringQuestion);
    QCOMPARE(rig.messages.texts(), QStringList{"Es sind noch alte Daten im Empfang! Löschen?"});
    QCOMPARE(rig.link->LinkError(), 0);
    // The port is opened twice: once for service mode, and again for the receive after the idle
    // close.
    QCOMPARE(rig.line->openCount, 2);
    QCOMPARE(rig.line->peer.wakeUps(), 1); // by the wake-up of the new opening
    // 1 old row + 11 received = 12.
    QCOMPARE(rig.fx.staged({"ID"}).size(), 12);
    delete form;
}

void TestReceiveForms::serviceModeAfterTheIdleClose_data()
{
    QTest::addColumn<QString>("command");     // send (the TDA send window) or erase (main window)
    QTest::addColumn<int>("boxMs");           // how long the first information box waits
    QTest::addColumn<bool>("unplugged");      // the instrument answers nothing after that box
    QTest::addColumn<QStringList>("after");   // the lines the instrument took after that box
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");  // the customers in the instrument at the end
    // `full` is the box the send run raises. With capacity 2 and the K1–K4 send list, only K1 and
    // K2 end up stored.
    const QString full = QStringLiteral("Memory overflow data record 2");
    const QStringList sent{"1;K1;Name K1;", "1;K2;Name K2;"};
    // The service-mode lines the link repeats after it has woken the instrument.
    const QStringList service{"SERVICE002", "R002", "SERVICE002"};
    const QString counts = QStringLiteral("1 Kundennamen sind noch im Gerät abgelegt.\n0 Messdatensätze sind noch im Gerät!");
    const QString question = QStringLiteral("Sollen wirklich alle Kundendaten im Gerät gelöscht werden?");
    const QString done = QStringLiteral("Fertig                  ");
    // With a 1 s box the instrument is still awake, so the lines go straight on. A 10 s box passes
    // the 5 s doze-off, so service mode is entered again first.
    QTest::newRow("send, box 1 s") << "send" << 1000 << false << QStringList{"W306", "R910"} << QStringList{full} << sent;
    QTest::newRow("send, box 10 s") << "send" << 10000 << false << service + QStringList{"W306", "R910"}
                                    << QStringList{full} << sent;
    QTest::newRow("erase, box 1 s") << "erase" << 1000 << false << QStringList{"W304"}
                                    << QStringList{counts, question, done} << QStringList{};
    QTest::newRow("erase, box 10 s") << "erase" << 10000 << false << service + QStringList{"W304"}
                                     << QStringList{counts, question, done} << QStringList{};
    // When the instrument is silent after the box, nothing reaches it, the erase ends in a timeout
    // and K0 stays stored.
    QTest::newRow("erase not taken") << "erase" << 10000 << true << QStringList{}
                                     << QStringList{counts, question, "TDA Error = timeout"} << QStringList{"1;K0;Alt;"};
}

// The instrument dozes off 5 s after the last byte from the PC and leaves its service
// mode; a box held long lets the port close meanwhile.
void TestReceiveForms::serviceModeAfterTheIdleClose()
{
    QFETCH(QString, command);
    QFETCH(int, boxMs);
    QFETCH(bool, unplugged);
    QFETCH(QStringList, after);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    Rig rig;
    InstrumentCore &peer = rig.line->peer;
    // The box lengths of 1 s and 10 s are chosen to fall on either side of this 5000 ms.
    QCOMPARE(peer.sleepAfterMs, 5000);
    peer.memory.entries = {{"1;K0;Alt;", {}}};
    peer.memory.customerCapacity = 2;
    // The app takes over the link. From here on `rig.link` is null and the rig is used only
    // through `host`, `line` and `messages`.
    KoraApp app(std::move(rig.link));
    app.Global().AdsConnection1->SetAliasName(QString());
    app.Global().AdsConnection1->SetConnectPath(rig.fx.dir.path());
    TAdsTable list;
    rig.fx.open(list, "Sendeliste");
    // Four customers are put in the send list. With `customerCapacity` at 2, only two of them are
    // expected in the instrument.
    for (const char *id : {"K1", "K2", "K3", "K4"}) {
        list.Append();
        list.FieldByName("ID")->SetAsString(id);
        list.FieldByName("Name1")->SetAsString(QStringLiteral("Name %1").arg(id));
        list.Post();
    }
    list.Close();

    qsizetype taken = -1;
    // Acts only at the first information box. It holds the box for `boxMs`, notes how many
    // commands the instrument had taken by then, and makes it silent for the unplugged row.
    rig.messages.whileShown = [&](const QString &) {
        if (taken >= 0)
            return;
        rig.host->advance(boxMs);
        taken = peer.commands().size();
        peer.faults.silent = unplugged;
    };
    // Confirms the erase question.
    rig.messages.answerYes = true;
    if (command == QLatin1String("send")) {
        app.MainServices().ShowDisclaimer = nullptr;
        app.Main().show(); // the window's grid is made when it shows
        app.OpenTransferForm(TransferAction::OpenTdaSend);
        QVERIFY(app.SendForms().TdaOpen());
        app.SendForms().Current()->SBtSenden->trigger();
    } else {
        app.Main().DatenspeicherimGertLeeren1Click();
    }
    QVERIFY(taken >= 0);
    // Only the commands after the first box are compared, so the earlier traffic does not matter.
    QCOMPARE(peer.commands().mid(taken), after);
    QCOMPARE(rig.messages.texts(), messages);
    // A wake-up happens only when the box outlasted the 5 s doze-off and the instrument still
    // answers.
    QCOMPARE(peer.wakeUps(), boxMs > 5000 && !unplugged ? 1 : 0);
    QStringList customers;
    for (const InstrumentEntry &e : std::as_const(peer.memory.entries))
        customers << e.customer;
    QCOMPARE(customers, stored);
}

void TestReceiveForms::mainWindowWiring()
{
    Rig rig;
    KoraApp app(std::move(rig.link));
    TKoraLink &link = app.Link();
    TFormMain &main = app.Main();
    TFormGlobal &global = app.Global();
    SelectDeviceKind(app.Settings(), 2); // automatic: the instrument's version decides
    global.AdsConnection1->SetAliasName(QString());
    global.AdsConnection1->SetConnectPath(rig.fx.dir.path());
    // The app registers its link with the main services.
    QCOMPARE(app.MainServices().Link, &link);
    // The link reads the main window's message tables.
    main.Tables.One->Strings[10] = QStringLiteral("Warte!");
    QCOMPARE(link.Texts().text(MsgTable::Holder1, 10), QStringLiteral("Warte!"));

    // No send window yet: "SENDELISTE" waits for it.
    app.MainServices().OpenSendForm = nullptr;
    main.UpdateCommands();
    QVERIFY(main.SpeedItem3->isEnabled());
    QVERIFY(!main.SpeedItem2->isEnabled());
    QList<TransferAction> sends;
    app.MainServices().OpenSendForm = [&](TransferAction a) { sends << a; };
    main.UpdateCommands();
    QVERIFY(main.SpeedItem2->isEnabled());
    // With a TDA device the send command asks for the TDA send window.
    main.SpeedItem2Click();
    QCOMPARE(sends, QList<TransferAction>{TransferAction::OpenTdaSend});

    // "IMPORT" with a TDA instrument opens the TDA receive window, once.
    QVERIFY(!app.MainServices().ReceiveFormOpen());
    // A second click does not open a second window: only one subwindow exists afterwards.
    main.SpeedItem3Click0();
    main.SpeedItem3Click0();
    QCOMPARE(main.MdiArea->subWindowList().size(), 1);
    // Returns the already open receive window, of the Pro2 type for a TDA instrument.
    QPointer<TFormEmpfang> form = app.OpenReceiveForm();
    QVERIFY(qobject_cast<TFormEmpfangPro2 *>(form));
    QVERIFY(app.MainServices().ReceiveFormOpen());

    // While the window receives, the main window's link commands wait.
    bool waited = false;
    // Checked at the first wait step while the progress window shows: receive, info and send are
    // all disabled.
    rig.once([&] { return rig.progress.isVisible(); },
             [&] { waited = !main.SpeedItem3->isEnabled() && !main.InfoGert2->isEnabled() && !main.SpeedItem2->isEnabled(); });
    form->BTEmpfangClick();
    QVERIFY(waited);
    QVERIFY(main.SpeedItem3->isEnabled());
    QVERIFY(main.InfoGert2->isEnabled());

    // "Info Gerät" through the driver.
    rig.messages.entries.clear();
    // The info box is built from the answer "500;15;4;11" that the log test shows for R301. Each
    // number is put after its own label, in that order.
    main.InfoGert2Click();
    QCOMPARE(rig.messages.texts(),
             QStringList{"Zahl der mögliche Messdatensätze = 500\nZahl der verwendeten Datensätze = 15\n"
                         "Kundennamen sind noch im Gerät abgelegt. = 4\nMessdatensätze sind noch im Gerät! = 11"});

    // Closing the window clears the main services' open state, and `OpenReceiveForm` then returns
    // null.
    form->close();
    QVERIFY(!app.MainServices().ReceiveFormOpen());
    QVERIFY(!app.OpenReceiveForm());
}

void TestReceiveForms::unpluggedInstrument()
{
    Rig rig;
    KoraApp app(std::move(rig.link));
    TKoraLink &link = app.Link();
    TFormMain &main = app.Main();
    // Device 1 is reported missing, so opening the port fails.
    rig.line->missingDevices << testDevice(1);
    main.SpeedItem3Click0();
    const QString port = QStringLiteral("Error when opening the interface COM1");
    // The failed open is reported three times, followed by a single timeout box.
    QCOMPARE(rig.messages.texts(), QStringList({port, port, port, "TDA Error = timeout"}));
    // A port never opened is not tried again at the exit.
    QVERIFY(!link.PortOpened());
    rig.line->missingDevices.clear();
    // Once the device is back, a plain command opens the port.
    link.Command('R', 2, QString());
    QVERIFY(link.PortOpened());
}

// The program's own wiring: the customer window made once in the workspace, the
// send window made there, and the receive windows closed before the ZIV one.
void TestReceiveForms::composedWindows()
{
    Rig rig;
    KoraApp app(std::move(rig.link));
    TFormMain &main = app.Main();
    app.Global().AdsConnection1->SetAliasName(QString());
    app.Global().AdsConnection1->SetConnectPath(rig.fx.dir.path());
    QMdiArea &area = *main.MdiArea;

    QVERIFY(main.MnKundenstamm->isEnabled());
    // A second click reuses the customer window rather than adding another subwindow.
    main.MnKundenstammClick();
    main.MnKundenstammClick();
    QCOMPARE(area.subWindowList().size(), 1);
    QVERIFY(qobject_cast<TFormKunden *>(area.subWindowList().first()->widget()));

    // Opens the ZIV receive window, which `OpenReceiveForm` then returns.
    app.OpenTransferForm(TransferAction::OpenZivReceive);
    QVERIFY(app.OpenReceiveForm());
    QVERIFY(app.MainServices().ReceiveFormOpen());
    // Opening the ZIV send window closes the receive windows. The deferred delete removes them
    // before the check.
    app.OpenTransferForm(TransferAction::OpenZivSend);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!app.OpenReceiveForm());
    QVERIFY(app.SendForms().IsOpen());
    QVERIFY(!app.SendForms().TdaOpen());
    QVERIFY(app.MainServices().SendFormOpen());
    // The send window sits inside a subwindow frame of the workspace.
    auto *frame = qobject_cast<QMdiSubWindow *>(app.SendForms().Current()->parentWidget());
    QVERIFY(frame && area.subWindowList().contains(frame));
    // What remains is the customer window and the send window.
    QCOMPARE(area.subWindowList().size(), 2);
}

void TestReceiveForms::windowsThatCloseThemselvesTakeTheirFrame_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::newRow("Empfang NT: alle Daten Übernehmen") << "tda" << "takeover";
    QTest::newRow("Empfang NT: Ende") << "tda" << "exit";
    QTest::newRow("ZIV receive: Ende") << "ziv" << "exit";
    QTest::newRow("Sendeliste: Ende") << "send" << "exit";
    QTest::newRow("Senden NT: Ende") << "tdasend" << "exit";
    QTest::newRow("closed while receiving") << "tda" << "closeDuringRun";
    QTest::newRow("receive windows closed for the ZIV send window") << "both" << "closeReceiveForms";
}

void TestReceiveForms::windowsThatCloseThemselvesTakeTheirFrame()
{
    QFETCH(QString, window);
    QFETCH(QString, action);
    Rig rig;
    KoraApp app(std::move(rig.link));
    TKoraLink &link = app.Link();
    TFormMain &main = app.Main();
    TFormGlobal &global = app.Global();
    global.AdsConnection1->SetAliasName(QString());
    global.AdsConnection1->SetConnectPath(rig.fx.dir.path());
    // A no-op take-over enables the clear button, which the "takeover" row clicks.
    app.ReceiveActions().TakeOverAfterReceive = [](const TReceivedRecords &) {};
    QMdiArea &area = *main.MdiArea;

    QPointer<QWidget> form;
    // "both" opens the TDA and then the ZIV receive window, giving two frames, and keeps no
    // pointer to either.
    if (window == "both") {
        app.MainServices().OpenTransferForm(TransferAction::OpenTdaReceive);
        app.MainServices().OpenTransferForm(TransferAction::OpenZivReceive);
    } else if (window == "tda" || window == "ziv") {
        app.MainServices().OpenTransferForm(window == "tda" ? TransferAction::OpenTdaReceive : TransferAction::OpenZivReceive);
        form = app.OpenReceiveForm();
    } else {
        // The send window is given the link's own port, host, progress window and TDA driver, plus
        // the app's settings.
        const TSendLinkParts parts{&link.Port(), &link.Host(), &link.Progress(), &link.Tda(), nullptr, &app.Settings()};
        TFormSenden *send = window == "tdasend" ? new TFormSendenPro2(&rig.fx.connection, app.CustomerState(), parts)
                                                : new TFormSenden(&rig.fx.connection, app.CustomerState(), parts);
        send->setAttribute(Qt::WA_DeleteOnClose);
        // The frame also deletes itself on close, so the window and its frame go together.
        area.addSubWindow(send)->setAttribute(Qt::WA_DeleteOnClose);
        send->show();
        form = send;
    }
    QCOMPARE(area.subWindowList().size(), window == "both" ? 2 : 1);

    if (action == "takeover") {
        qobject_cast<TFormEmpfang *>(form.data())->SBtClearClick();
    } else if (action == "exit") {
        if (auto *receive = qobject_cast<TFormEmpfang *>(form.data()))
            receive->SBTExit->click();
        else
            qobject_cast<TFormSenden *>(form.data())->SbtExit->trigger();
    } else if (action == "closeDuringRun") {
        // The frame's close waits for the run; the window closes once it has ended.
        auto *receive = qobject_cast<TFormEmpfang *>(form.data());
        // Closes the frame once the progress window shows, during the run.
        rig.once([&] { return rig.progress.isVisible(); }, [&] { area.subWindowList().first()->close(); });
        receive->BTEmpfangClick();
        // The window still exists when the run returns. The following event pass lets the deferred
        // close go through.
        QVERIFY(form);
        QCoreApplication::processEvents();
    } else {
        app.CloseReceiveForms();
    }
    // Runs the deferred deletes, after which every row expects the window gone, the workspace
    // empty and no receive window open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    QCOMPARE(area.subWindowList(), QList<QMdiSubWindow *>{});
    QVERIFY(!app.OpenReceiveForm());
}

QTEST_MAIN(TestReceiveForms)
#include "tst_receiveforms.moc"
