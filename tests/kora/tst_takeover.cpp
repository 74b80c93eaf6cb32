// Filing received measurements: the take-over of both protocols with scripted
// answers to the overwrite question, one transaction per record, the assignment.
#include "KundenFixture.h"

#include "kora/core/CustomerState.h"
#include "kora/TakeOver.h"
#include "platform/MessageService.h"
#include "platform/tables/AdsWait.h"

#include <QProcess>
#include <QtTest>

#include <functional>

namespace {

// A TDA record of kind 2. The tests expect its time field to be read as 15.03.2023 14:30 and its
// first stored value to be 21.5.
const QString kLine2 = QStringLiteral("2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0");
// A TDA record of kind 3 with the same time; its first stored value is expected to be 55.
const QString kLine3 = QStringLiteral("3;2303151430;1;55;8;20;0;-0.1;1.6;9;3");
// ZIV values use decimal commas. The tests expect the first stored value to be 20 for kind 2 and
// 60 for kind 3.
const QStringList kZivValues{"Traum=20", "Tgas=150", "Tkessel=60", "O2=8,1", "CO=12", "Lambda=1,6"};

// Answers each overwrite question from the answers string in turn and records every question as
// "stored / staged". A question beyond the end of the string is answered No.
class ScriptedQuestion : public TOverwriteQuestion
{
public:
    QString answers; // Y, A, N, C in turn
    QStringList asked;
    std::function<void()> whileAsked; // another program's work while the question stands
    OverwriteAnswer Ask(const QString &stored, const QString &staged) override
    {
        asked << stored + QStringLiteral(" / ") + staged;
        if (whileAsked)
            whileAsked();
        // n is the zero-based number of this question. With answers "A", a second question gets n
        // = 1, which is past the end of the string, so the answer is No.
        const qsizetype n = asked.size() - 1;
        switch (n < answers.size() ? answers.at(n).unicode() : u'N') {
        case 'Y': return OverwriteAnswer::Yes;
        case 'A': return OverwriteAnswer::All;
        case 'C': return OverwriteAnswer::Cancel;
        default: return OverwriteAnswer::No;
        }
    }
};

// "T|customer|line" or "Z|customer|kind|dd.MM.yyyy hh:mm|fuel".
void stage(KundenFixture &fx, const QString &spec)
{
    const QStringList p = spec.split('|');
    // "T" stages a TDA line; any other tag stages a ZIV record from its kind, its time, its fuel
    // number and the fixed kValues.
    if (p.at(0) == "T")
        fx.stageTda(p.at(1), p.at(2));
    else
        fx.stageZiv(p.at(1), p.at(2).toInt(), p.at(3), p.at(4).toInt(), kZivValues);
}

// Each header with the value of its first value row.
QStringList headersWithFirstValue(KundenFixture &fx)
{
    // Walks the MessInfo rows in ID order and splits the leading ID off each row to look up value
    // number 1 in Messdaten; "-" means the header has no values. The ID itself is dropped from the
    // output, so expectations do not depend on how headers are numbered.
    QStringList out;
    TAdsTable values;
    fx.open(values, "Messdaten", "ID;MWNr");
    for (const QString &h : fx.rows("MessInfo", "ID", {"ID", "KundenNr", "TypNr", "Zeit", "Brennstoff", "Typ"})) {
        const qsizetype bar = h.indexOf('|');
        const int id = h.left(bar).toInt();
        const QString first = values.FindKey({id, 1}) ? values.FieldByName("Wert")->AsString() : QStringLiteral("-");
        out << h.mid(bar + 1) + '|' + first;
    }
    return out;
}

// Builds a fresh data folder for each test: fuel 1 with a default and an Italian name, and
// customers K1 and K2. The customer window is marked as existing so that a take-over has a window
// to report to. messages is declared before scoped because scoped is built from its address.
struct Run
{
    KundenFixture fx;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};
    ScriptedQuestion question;
    TCustomerState state;

    Run()
    {
        fx.fuel(1, "Heizöl EL", "Gasolio");
        fx.customer("K1", "Anna Alt");
        fx.customer("K2", "Bert Bau");
        state.SetCustomerFormExists(true);
    }
    // Builds a new take-over on this run's connection, question and state each time it is called.
    TMeasurementTakeOver takeOver() { return TMeasurementTakeOver(fx.connection, question, state); }
};

// Messages recorded; the first information box stands while `whileShown` runs.
struct HoldAtFirstBox : RecordingMessageService
{
    std::function<void()> whileShown;
    int showInfo(const QString &text) override
    {
        // std::exchange clears whileShown before it runs, so only the first information box runs
        // it and later boxes just record their text.
        if (const auto run = std::exchange(whileShown, nullptr))
            run();
        return RecordingMessageService::showInfo(text);
    }
};

// Another program's take-over (change_child), paused before its first commit with
// the data folder's change lock held; it goes on once this process waits for a lock.
struct PausedTakeOver : AdsWaitObserver
{
    QProcess process;
    bool start(const QString &folder)
    {
        // The child gets the folder, "-1" and "takeover". start then reads the child's output
        // until "paused" appears; if no output comes for 60 seconds or the child ends first, start
        // returns false.
        process.start(QStringLiteral(CHANGE_CHILD_EXE), {folder, QStringLiteral("-1"), QStringLiteral("takeover")});
        while (process.waitForReadyRead(60000))
            if (process.readAll().contains("paused"))
                return true;
        return false;
    }
    // Called when this process begins waiting for a lock. The first call sends a newline to the
    // paused child so it can go on, commit and release the lock; later waits send nothing.
    void waitBegins(const QString &) override
    {
        if (!released) {
            process.write("\n");
            process.waitForBytesWritten(30000);
        }
        released = true;
    }
    void waitEnds(bool) override {}
    bool released = false;
};

} // namespace

// Tests TMeasurementTakeOver's TakeOverAll and AssignCurrent on the staging table MessInfoTMP, the
// headers in MessInfo and the values in Messdaten.
class TestTakeOver : public QObject
{
    Q_OBJECT

private slots:
    void takeOverAll_data();
    void takeOverAll();
    void failingRecordIsRolledBackAndTheRunGoesOn();
    void twoTakeOversAtOnceFileARecordOnce();
    void measurementDeletedWhileAsked_data();
    void measurementDeletedWhileAsked();
    void fuelNameInTheLanguageSet();
    void assignFilesTheSelectedRow();
    void assignRefuses_data();
    void assignRefuses();
    void assignToACustomerWithThatMeasurement_data();
    void assignToACustomerWithThatMeasurement();
};

void TestTakeOver::takeOverAll_data()
{
    QTest::addColumn<char>("protocol");
    // lastDateBefore is written into K1's LastDate before the run, and lastDate is what that field
    // must hold afterwards.
    QTest::addColumn<QString>("lastDateBefore");
    QTest::addColumn<QStringList>("stored"); // customer|kind|time|first value
    QTest::addColumn<QStringList>("staged");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("lastDate");

    // Times are staged and stored without seconds, but the headers are read back with seconds, so
    // both forms are needed.
    const QString t = QStringLiteral("15.03.2023 14:30");
    const QString ts = QStringLiteral("15.03.2023 14:30:00");
    const QString tdaNew = "T|K1|" + kLine2;
    const QString tda3 = "T|K1|" + kLine3;
    const QString zivNew = "Z|K1|2|" + t + "|1";
    const QString ziv3 = "Z|K1|3|" + t + "|1";
    const QStringList stored2{"K1|2|" + t + "|alt"};
    const QStringList stored23{"K1|2|" + t + "|alt", "K1|3|" + t + "|alt"};
    const QStringList none;

    QTest::newRow("TDA new") << 'T' << "" << none << QStringList{tdaNew} << "" << 0
                             << QStringList{"K1|2|" + ts + "|Heizöl EL|Bimsch-Messung|21.5"} << none << none << "15.03.2023";
    // TDA and ZIV answer Nein differently: TDA keeps the record staged, while ZIV drops it (row
    // "ZIV hit, Nein drops it").
    QTest::newRow("TDA hit, Nein keeps it staged") << 'T' << "" << stored2 << QStringList{tdaNew} << "N" << 1
                                                   << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|alt"} << QStringList{"K1|2"} << none << "";
    // TDA Ja replaces the fuel and the values but keeps the stored header's type name "Typ 2"; ZIV
    // Ja rewrites only the values and leaves LastDate empty.
    QTest::newRow("TDA hit, Ja replaces") << 'T' << "" << stored2 << QStringList{tdaNew} << "Y" << 1
                                          << QStringList{"K1|2|" + ts + "|Heizöl EL|Typ 2|21.5"} << none << none << "15.03.2023";
    QTest::newRow("TDA Alle ersetzen asks once") << 'T' << "" << stored23 << QStringList{tdaNew, tda3} << "A" << 1
                                                 << QStringList{"K1|2|" + ts + "|Heizöl EL|Typ 2|21.5", "K1|3|" + ts + "|Alt-Stoff|Typ 3|55"}
                                                 << none << none << "15.03.2023";
    QTest::newRow("TDA Abbrechen ends the run") << 'T' << "" << stored2 << QStringList{tdaNew, tda3} << "C" << 1
                                                << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|alt"} << QStringList{"K1|2", "K1|3"} << none << "";
    QTest::newRow("TDA unknown customer") << 'T' << "" << none << QStringList{"T|K9|" + kLine2} << "" << 0 << none
                                          << QStringList{"K9|2"} << QStringList{"Kunde nicht vorhanden!"} << "";
    QTest::newRow("TDA passes ZIV records over") << 'T' << "" << none << QStringList{zivNew} << "" << 0 << none
                                                 << QStringList{"K1|2"} << none << "";
    // The staged measurement is older than the customer's LastDate, so the date stays 20.03.2023
    // rather than moving back.
    QTest::newRow("TDA older measurement") << 'T' << "20.03.2023" << none << QStringList{tdaNew} << "" << 0
                                           << QStringList{"K1|2|" + ts + "|Heizöl EL|Bimsch-Messung|21.5"} << none << none
                                           << "20.03.2023";
    QTest::newRow("TDA kind 3 has no fuel name") << 'T' << "" << none << QStringList{tda3} << "" << 0
                                                 << QStringList{"K1|3|" + ts + "||CO-Messung|55"} << none << none << "15.03.2023";

    QTest::newRow("ZIV new") << 'Z' << "" << none << QStringList{zivNew} << "" << 0
                             << QStringList{"K1|2|" + ts + "|Heizöl EL|Bimsch-Messung|20"} << none << none << "15.03.2023";
    QTest::newRow("ZIV hit, Nein drops it") << 'Z' << "" << stored2 << QStringList{zivNew} << "N" << 1
                                            << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|alt"} << none << none << "";
    QTest::newRow("ZIV hit, Ja rewrites the values only") << 'Z' << "" << stored2 << QStringList{zivNew} << "Y" << 1
                                                          << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|20"} << none << none << "";
    QTest::newRow("ZIV Alle ersetzen asks once") << 'Z' << "" << stored23 << QStringList{zivNew, ziv3} << "A" << 1
                                                 << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|20", "K1|3|" + ts + "|Alt-Stoff|Typ 3|60"}
                                                 << none << none << "";
    QTest::newRow("ZIV Abbrechen ends the run") << 'Z' << "" << stored2 << QStringList{zivNew, ziv3} << "C" << 1
                                                << QStringList{"K1|2|" + ts + "|Alt-Stoff|Typ 2|alt"} << QStringList{"K1|2", "K1|3"} << none << "";
    QTest::newRow("ZIV unknown customer") << 'Z' << "" << none << QStringList{"Z|K9|2|" + t + "|1"} << "" << 0 << none
                                          << QStringList{"K9|2"} << QStringList{"Kunde Nicht vorhanden, bitte anlegen!"} << "";
    QTest::newRow("ZIV passes TDA records over") << 'Z' << "" << none << QStringList{tdaNew} << "" << 0 << none
                                                 << QStringList{"K1|2"} << none << "";
    QTest::newRow("ZIV kind 3 has no fuel name") << 'Z' << "" << none << QStringList{ziv3} << "" << 0
                                                 << QStringList{"K1|3|" + ts + "||CO-Messung|60"} << none << none << "15.03.2023";
}

void TestTakeOver::takeOverAll()
{
    QFETCH(char, protocol);
    QFETCH(QString, lastDateBefore);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, staged);
    QFETCH(QString, answers);
    QFETCH(int, asked);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, messages);
    QFETCH(QString, lastDate);

    Run run;
    if (!lastDateBefore.isEmpty()) {
        TAdsTable k;
        run.fx.open(k, "Kunden", "ID");
        QVERIFY(k.FindKey({"K1"}));
        k.Edit();
        k.FieldByName("LastDate")->SetAsString(lastDateBefore);
        k.Post();
    }
    int id = 100;
    for (const QString &s : stored) {
        const QStringList p = s.split('|');
        // Stored headers get the IDs 101, 102 and so on. Their fuel and type names come out as
        // "Alt-Stoff" and "Typ N" in the expected rows.
        run.fx.header(p.at(0), ++id, p.at(1).toInt(), p.at(2), {p.at(3)});
    }
    for (const QString &s : staged)
        stage(run.fx, s);
    run.question.answers = answers;
    // Every row expects exactly one MeasurementsFiled signal per run, even the rows where nothing
    // is filed.
    QSignalSpy filed(&run.state, &TCustomerState::MeasurementsFiled);

    run.takeOver().TakeOverAll(protocol == 'T' ? TransferProtocol::Tda : TransferProtocol::Ziv);

    QCOMPARE(run.question.asked.size(), asked);
    if (asked > 0)
        QCOMPARE(run.question.asked.first(), QStringLiteral("15.03.2023 14:30 / 15.03.2023 14:30"));
    QCOMPARE(headersWithFirstValue(run.fx), headers);
    // Each staged record that is left shows as customer|kind.
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ"}), remaining);
    QCOMPARE(run.messages.texts(), messages);
    QCOMPARE(run.fx.lastDate("K1"), lastDate);
    QCOMPARE(filed.size(), 1);
}

void TestTakeOver::failingRecordIsRolledBackAndTheRunGoesOn()
{
    Run run;
    // A burner-control record whose error code is no number: its values cannot be
    // made after its header was written.
    run.fx.stageTda("K1", "5;2303151500;123;10;50;80;230;5;10;0;x;0;0;0;0;0;0");
    run.fx.stageTda("K2", kLine2);
    // The K1 record fails after its header was written; the K2 record after it is still filed.
    const TTakeOverResult r = run.takeOver().TakeOverAll(TransferProtocol::Tda);
    QCOMPARE(r.Failed, 1);
    QCOMPARE(r.Filed, 1);
    // The good record got the first number: nothing of the failed one was kept.
    QCOMPARE(run.fx.rows("MessInfo", "ID", {"KundenNr", "ID", "TypNr"}), QStringList{"K2|1|2"});
    const QStringList valueIds = run.fx.rows("Messdaten", "ID;MWNr", {"ID"});
    QVERIFY(!valueIds.isEmpty());
    // Every value row left belongs to header 1; none of the failed record's values remain.
    QCOMPARE(QSet<QString>(valueIds.begin(), valueIds.end()), QSet<QString>{"1"});
    // The failed record stays staged, and K1's LastDate stays empty.
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ"}), QStringList{"K1|5"});
    QCOMPARE(run.fx.lastDate("K1"), QString());
    QCOMPARE(run.messages.entries.size(), 1);
    QCOMPARE(run.messages.entries.first().kind, MessageService::Kind::Error);
    QVERIFY(run.messages.entries.first().text.contains("K1"));
}

// Two programs take over the same staged records. This one decides to file K1's
// record while the other has filed it but not yet committed; it then waits for the
// data folder's lock until the other has finished. Under the locks the record is
// no longer staged: it is filed once.
void TestTakeOver::twoTakeOversAtOnceFileARecordOnce()
{
    Run run;
    run.fx.stageTda("A0", kLine3); // no such customer: its box is where the other starts
    run.fx.stageTda("K1", kLine2);
    PausedTakeOver other;
    HoldAtFirstBox messages;
    ScopedMessageService scoped(&messages);
    bool started = false;
    // The box for the unknown customer A0 comes before K1 is handled, so the other process starts
    // there and pauses while holding the change lock.
    messages.whileShown = [&] { started = other.start(run.fx.dir.path()); };
    // While this observer is set, this process's first lock wait releases the child.
    AdsWait::setObserver(&other);
    const TTakeOverResult r = run.takeOver().TakeOverAll(TransferProtocol::Tda);
    // The observer is reset before other goes out of scope, because a later wait would otherwise
    // call a destroyed object.
    AdsWait::setObserver(nullptr);
    QVERIFY(started);
    QVERIFY(other.released);
    QVERIFY(other.process.waitForFinished(60000));
    QCOMPARE(other.process.exitCode(), 0);

    // This run filed nothing and nothing failed: the other process filed K1, and exactly one
    // header for it exists.
    QCOMPARE(r.Filed, 0);
    QCOMPARE(r.Failed, 0);
    QCOMPARE(headersWithFirstValue(run.fx), QStringList{"K1|2|15.03.2023 14:30:00|Heizöl EL|Bimsch-Messung|21.5"});
    // Only A0's record is still staged.
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}), QStringList{"A0"});
}

void TestTakeOver::measurementDeletedWhileAsked_data()
{
    QTest::addColumn<char>("protocol");
    QTest::addColumn<QString>("answer");
    QTest::newRow("TDA Ja") << 'T' << "Y";
    // "Nein" would drop the record, the only copy left.
    QTest::newRow("ZIV Nein") << 'Z' << "N";
}

// The measurement asked about is deleted by another program while the question
// stands: the record is then filed as a new measurement.
void TestTakeOver::measurementDeletedWhileAsked()
{
    QFETCH(char, protocol);
    QFETCH(QString, answer);
    Run run;
    run.fx.header("K1", 101, 2, "15.03.2023 14:30", {"alt"});
    stage(run.fx, protocol == 'T' ? "T|K1|" + kLine2 : QStringLiteral("Z|K1|2|15.03.2023 14:30|1"));
    run.question.answers = answer;
    // While the question stands, the stored header 101 is deleted through a second table handle.
    run.question.whileAsked = [&run] {
        TAdsTable other;
        run.fx.open(other, "MessInfo", "ID");
        if (other.FindKey({101}))
            other.Delete();
    };
    const TTakeOverResult r =
        run.takeOver().TakeOverAll(protocol == 'T' ? TransferProtocol::Tda : TransferProtocol::Ziv);
    QCOMPARE(run.question.asked.size(), 1);
    QCOMPARE(r.Filed, 1);
    // The record is filed as a new measurement with the type name "Bimsch-Messung", and the
    // staging table is empty afterwards.
    QCOMPARE(run.fx.rows("MessInfo", "ID", {"KundenNr", "TypNr", "Typ"}), QStringList{"K1|2|Bimsch-Messung"});
    QVERIFY(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}).isEmpty());
}

void TestTakeOver::fuelNameInTheLanguageSet()
{
    Run run;
    run.fx.stageTda("K1", kLine2);
    TMeasurementTakeOver t = run.takeOver();
    // ITALIAN picks the second name given for fuel 1 in Run, "Gasolio".
    t.LanguageName = "ITALIAN";
    t.TakeOverAll(TransferProtocol::Tda);
    QCOMPARE(run.fx.rows("MessInfo", "ID", {"Brennstoff"}), QStringList{"Gasolio"});
}

void TestTakeOver::assignFilesTheSelectedRow()
{
    Run run;
    // Two records of one (unknown) customer number; the second is the one selected.
    run.fx.stageTda("K7", kLine2);
    run.fx.stageTda("K7", kLine3);
    run.state.SetSelectedCustomer("K2");
    QSignalSpy cleared(&run.state, &TCustomerState::ClearSelectionRequested);
    TAdsTable staging;
    run.fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
    // Last moves to the kind 3 record, the later one in the ID;Zeit;Typ order.
    staging.Last();
    QCOMPARE(staging.FieldByName("Typ")->AsInteger(), 3);

    // The record is filed under the selected customer K2, not under its own number K7.
    QVERIFY(run.takeOver().AssignCurrent(TransferProtocol::Tda, staging));
    QCOMPARE(headersWithFirstValue(run.fx), QStringList{"K2|3|15.03.2023 14:30:00||CO-Messung|55"});
    // K7's kind 2 record stays staged, K2's LastDate becomes the measurement's date, and one
    // clear-selection request is sent.
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ"}), QStringList{"K7|2"});
    QCOMPARE(run.fx.lastDate("K2"), QStringLiteral("15.03.2023"));
    QCOMPARE(cleared.size(), 1);
    QCOMPARE(run.messages.texts(), QStringList{});
}

void TestTakeOver::assignRefuses_data()
{
    QTest::addColumn<bool>("formExists");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<char>("protocol");
    QTest::addColumn<QString>("message");
    // A missing customer window and an empty selection give the same message; a selected customer
    // that no longer exists gives another.
    QTest::newRow("no customer window") << false << "K1" << 'T' << "Kein Kunde markiert!";
    QTest::newRow("no customer selected") << true << "" << 'T' << "Kein Kunde markiert!";
    QTest::newRow("customer deleted meanwhile") << true << "K9" << 'T' << "Kunde nicht vorhanden!";
    QTest::newRow("TDA window, ZIV record") << true << "K1" << 'Z' << "Falsches Empfangsliste (ZIV Daten)";
    QTest::newRow("ZIV window, TDA record") << true << "K1" << 'X' << "Falsches Empfangsliste (TDA Daten)";
}

void TestTakeOver::assignRefuses()
{
    QFETCH(bool, formExists);
    QFETCH(QString, selected);
    QFETCH(char, protocol);
    QFETCH(QString, message);
    Run run;
    run.state.SetCustomerFormExists(formExists);
    run.state.SetSelectedCustomer(selected);
    // 'Z': a ZIV record in the TDA window; 'X': a TDA record in the ZIV window.
    if (protocol == 'Z')
        stage(run.fx, "Z|K1|2|15.03.2023 14:30|1");
    else
        run.fx.stageTda("K1", kLine2);
    TAdsTable staging;
    run.fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
    // 'X' opens the ZIV window on a TDA record; 'Z' and 'T' use the TDA window.
    QVERIFY(!run.takeOver().AssignCurrent(protocol == 'X' ? TransferProtocol::Ziv : TransferProtocol::Tda, staging));
    QCOMPARE(run.messages.texts(), QStringList{message});
    // A refusal files no header and keeps the single staged record.
    QCOMPARE(run.fx.rows("MessInfo", "ID", {"ID"}), QStringList{});
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID"}).size(), 1);
}

void TestTakeOver::assignToACustomerWithThatMeasurement_data()
{
    QTest::addColumn<char>("protocol");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("filed");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QString>("lastDate");

    const QString ts = QStringLiteral("15.03.2023 14:30:00");
    const QStringList stored{"K2|2|" + ts + "|Alt-Stoff|Typ 2|alt"};
    const QStringList none;
    const QStringList kept{"K7|2"};
    // Alle ersetzen gives the same result as Ja here, because only one question is asked.
    QTest::newRow("TDA Ja") << 'T' << "Y" << true << QStringList{"K2|2|" + ts + "|Heizöl EL|Typ 2|21.5"} << none
                            << "15.03.2023";
    QTest::newRow("TDA Alle ersetzen") << 'T' << "A" << true << QStringList{"K2|2|" + ts + "|Heizöl EL|Typ 2|21.5"}
                                       << none << "15.03.2023";
    // For TDA, Nein and Abbrechen both keep K7's record staged; for ZIV, Nein drops it while
    // Abbrechen keeps it.
    QTest::newRow("TDA Nein keeps it staged") << 'T' << "N" << false << stored << kept << "";
    QTest::newRow("TDA Abbrechen") << 'T' << "C" << false << stored << kept << "";
    QTest::newRow("ZIV Ja rewrites the values only") << 'Z' << "Y" << true << QStringList{"K2|2|" + ts + "|Alt-Stoff|Typ 2|20"}
                                                     << none << "";
    QTest::newRow("ZIV Nein drops it") << 'Z' << "N" << false << stored << none << "";
    QTest::newRow("ZIV Abbrechen") << 'Z' << "C" << false << stored << kept << "";
}

// A measurement received again after it was assigned: assigning it to the same
// customer asks as the take-over does and answers as that protocol's take-over.
void TestTakeOver::assignToACustomerWithThatMeasurement()
{
    QFETCH(char, protocol);
    QFETCH(QString, answer);
    QFETCH(bool, filed);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, remaining);
    QFETCH(QString, lastDate);

    Run run;
    // K2 already holds a kind 2 measurement at the same time, while the staged copy carries
    // customer number K7.
    run.fx.header("K2", 101, 2, "15.03.2023 14:30", {"alt"});
    stage(run.fx, protocol == 'T' ? "T|K7|" + kLine2 : QStringLiteral("Z|K7|2|15.03.2023 14:30|1"));
    run.state.SetSelectedCustomer("K2");
    run.question.answers = answer;
    TAdsTable staging;
    run.fx.open(staging, "MessInfoTMP", "ID;Zeit;Typ");
    // First selects the only staged record.
    staging.First();

    QCOMPARE(run.takeOver().AssignCurrent(protocol == 'T' ? TransferProtocol::Tda : TransferProtocol::Ziv, staging),
             filed);
    // Exactly one question is asked, and it compares the stored time with the staged time.
    QCOMPARE(run.question.asked, QStringList{"15.03.2023 14:30 / 15.03.2023 14:30"});
    QCOMPARE(headersWithFirstValue(run.fx), headers);
    QCOMPARE(run.fx.rows("MessInfoTMP", "ID;Zeit;Typ", {"ID", "Typ"}), remaining);
    QCOMPARE(run.fx.lastDate("K2"), lastDate);
    QCOMPARE(run.messages.texts(), QStringList{});
}

// QTEST_GUILESS_MAIN is enough here because these tests open no widgets.
QTEST_GUILESS_MAIN(TestTakeOver)
#include "tst_takeover.moc"
