// The technician's day with the program (its test build, driven by a script),
// offscreen: customers made in the customer window, put on the send list and sent to
// the simulated instrument on a pseudo-terminal, measurements recorded there under
// them, received, taken over and shown in the customer window; the stored rows read
// back with sqlite3.
#include "KoraFixture.h"

#include "platform/Cp1252.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QProcess>
#include <QtTest>

namespace {

// Both paths are fixed at build time; initTestCase skips the whole test when either file is
// absent.
const QString kKora = QStringLiteral(KORA_TEST_EXE);
const QString kSim = QStringLiteral(SIM_EXE);

// The program runs this script from the path in KORA_TEST_SCRIPT. %1 is filled with the test
// folder, so the three dumps land where the test reads them. The test waits on standard output for
// "sent" before it records measurements. wait-input holds the script until the test writes "go" to
// the program's standard input, and "done" shows the script ran to its end.
const char *kScript = R"(# Two new customers through "Neu".
trigger FormMain/MnKundenstamm
open FormKunden/ToolButton2
set FormInput1/Edit1 K0815
finish FormInput1/BtOk
set FormKunden/DBEditName1 Anna Müller
set FormKunden/DBEditAnlagennummer A-1
open FormKunden/ToolButton2
set FormInput1/Edit1 K0816
finish FormInput1/BtOk
set FormKunden/DBEditName1 Bert Bär
set FormKunden/DBEditAnlagennummer B-2
# The send list: all customers on it, sent to the instrument.
trigger FormMain/SpeedItem2
trigger FormKunden/BtAlle
trigger FormSendenPro2/SBtSenden
echo sent
wait-input
# Back from the visits: receive, take over, look at the first customer's measurement.
trigger FormMain/SpeedItem3
trigger FormEmpfangPro2/BTEmpfang
trigger FormEmpfangPro2/SBtClear
set FormKunden/PageControl 0
select FormKunden/dbGridStamm 0
set FormKunden/PageControl 2
dump FormKunden/dbGridStamm %1/customers.txt
dump FormKunden/RXDBGrid2 %1/headers.txt
dump FormKunden/RXDBGrid1 %1/values.txt
echo done
trigger FormMain/BtExit
)";

// Returns the file's non-empty lines, decoded as code page 1252 for the simulator's memory file
// and as UTF-8 otherwise. An unreadable file yields the single line <missing>, so a comparison
// fails on that word instead of on an empty list.
QStringList lines(const QString &file, bool cp1252 = false)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<missing>")};
    const QByteArray bytes = f.readAll();
    return (cp1252 ? Cp1252::decode(bytes) : QString::fromUtf8(bytes)).split('\n', Qt::SkipEmptyParts);
}

// Runs the sqlite3 shell read-only on one table file and returns its output lines, with fields
// joined by |. A timeout after 30 s or a non-zero exit yields one line carrying the shell's error
// text, which then shows in the failing comparison.
QStringList sqlite(const QString &table, const QString &query)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), table, query});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {QStringLiteral("<sqlite3 failed: ") + QString::fromUtf8(p.readAllStandardError()) + '>'};
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestKundenEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kKora) || !QFileInfo::exists(kSim))
            QSKIP("Kora or the simulator is not built");
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed");
    }

    void customersSentMeasurementsFiled();
};

void TestKundenEndToEnd::customersSentMeasurementsFiled()
{
    KoraFolder folder;
    QVERIFY(folder.setUp());
    // The pseudo-terminal's link path: the INI maps COM1 to it, and the simulator is started with
    // it as --link.
    const QString device = folder.path(QStringLiteral("ttyINSTR"));
    {
        QFile ini(folder.programDir() + QStringLiteral("/Kora.INI"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The INI is written with CR LF line ends. Comport=1 selects the [Ports] entry COM1, which
        // names the simulator's link.
        ini.write(QStringLiteral("[Kora]\r\nlanguage=\r\n\r\n[Main]\r\nolddevice=0\r\nnewdevice=1\r\nautomatic=0\r\n"
                                 "Comport=1\r\nmaxBaud=1\r\nDisclaim=1\r\n\r\n[Ports]\r\nCOM1=%1\r\n")
                      .arg(device)
                      .toUtf8());
        // One fuel, number 1, is stored before the program starts. Both measurement lines sent
        // below carry 1 in their third field, and the header dump expects Heizöl EL for the first
        // measurement.
        TAdsConnection c;
        c.SetConnectPath(folder.programDir() + QStringLiteral("/Daten"));
        c.Connect();
        TAdsTable fuels;
        fuels.SetConnection(&c);
        fuels.SetTableName(QStringLiteral("Brennstoff"));
        fuels.Open();
        fuels.Append();
        fuels.FieldByName(QStringLiteral("BrennstoffNr"))->SetAsInteger(1);
        fuels.FieldByName(QStringLiteral("German"))->SetAsString(QStringLiteral("Heizöl EL"));
        fuels.Post();
    }
    const QString script = folder.path(QStringLiteral("day.script"));
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QString::fromUtf8(kScript).arg(folder.path()).toUtf8());
    }
    const QString memory = folder.path(QStringLiteral("memory.txt"));
    {
        QFile f(memory);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The instrument starts with one old customer, ALT. After the send, the check below finds
        // only the two new customers among the lines starting with "1;", so the send replaced the
        // instrument's customer list.
        f.write("VERSION 2.10\nCAPACITY 500\nCUSTOMERS 100\n1;ALT;Alter Kunde;X\n");
    }

    QProcess sim;
    sim.start(kSim, {QStringLiteral("--memory"), memory, QStringLiteral("--link"), device});
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(30000));
    // The simulator's first output line must start with PTY; the program is started only after
    // this line has been read.
    QVERIFY(sim.readLine().startsWith("PTY "));

    QProcess kora;
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("KORA_MESSAGES"), QStringLiteral("yes"));
    env.insert(QStringLiteral("KORA_TEST_SCRIPT"), script);
    kora.setProcessEnvironment(env);
    kora.start(kKora, {});
    QVERIFY(kora.waitForStarted());
    QByteArray out;
    // readAllStandardOutput drains what it returns, so the output is collected in out across the
    // retries. The script's echo of "sent" shows the send finished. On timeout after 120 s, the
    // program's error output becomes the failure message.
    QTRY_VERIFY2_WITH_TIMEOUT((out += kora.readAllStandardOutput()).contains("sent"), kora.readAllStandardError().constData(),
                              120000);

    // What the instrument holds now, and the visits: one measurement per customer.
    const QString saved = folder.path(QStringLiteral("sent.txt"));
    sim.write(QStringLiteral("save %1\n").arg(saved).toUtf8());
    // Each measure line names a customer number and then fields joined by ;. The first field comes
    // back as TypNr (2 and 3 in MessInfo), and the date field 2303151430 comes back as 15.03.2023
    // 14:30:00. K0815's line holds 17 values after three leading fields and K0816's holds 8, as
    // the counts in Messdaten show.
    sim.write("measure K0815 2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0\n");
    sim.write("measure K0816 3;2303161000;1;55;8;20;0;-0.1;1.6;9;3\n");
    QVERIFY(sim.waitForBytesWritten(30000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(saved), 30000);
    // The saved file can exist before the simulator has written all of it; the short wait lets it
    // finish.
    QTest::qWait(200);
    QStringList customers;
    for (const QString &l : lines(saved, true)) // the instrument's memory file
        if (l.startsWith("1;"))
            customers << l;
    QCOMPARE(customers, QStringList({"1;K0815;Anna Müller;A-1", "1;K0816;Bert Bär;B-2"}));

    // Releases wait-input; the script then receives, takes over and writes the dumps.
    kora.write("go\n");
    QVERIFY(kora.waitForFinished(120000));
    // The "done" echo and later output arrive after the loop above stopped reading, so they are
    // appended here.
    out += kora.readAllStandardOutput();
    const QString err = QString::fromUtf8(kora.readAllStandardError());
    QVERIFY2(kora.exitStatus() == QProcess::NormalExit && kora.exitCode() == 0, qPrintable(err));
    QVERIFY2(out.contains("done"), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("hs.messages")), qPrintable(err));
    // The simulator is stopped only after the program has exited, so the link stays open through
    // the receive.
    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(30000));

    // The customer window showed the customers, the first one's measurement and values.
    QCOMPARE(lines(folder.path(QStringLiteral("customers.txt"))),
             QStringList({"K0815|Anna Müller|||||A-1|15.03.2023", "K0816|Bert Bär|||||B-2|16.03.2023"}));
    QCOMPARE(lines(folder.path(QStringLiteral("headers.txt"))), QStringList{"15.03.2023 14:30:00|Bimsch-Messung|Heizöl EL"});
    const QStringList values = lines(folder.path(QStringLiteral("values.txt")));
    // 17 rows, one per value of K0815's measurement. Index 14 is value 15, a 0 in the measure
    // line, which the grid shows as Nein.
    QCOMPARE(values.size(), 17);
    QCOMPARE(values.first(), QStringLiteral("Traum|21.5|°C"));
    QCOMPARE(values.at(14), QStringLiteral("Oelderivate|Nein|"));

    const QString data = folder.programDir() + QStringLiteral("/Daten/");
    // IDs 1 and 2 follow the order of the measure lines, and the times match those lines' date
    // fields.
    QCOMPARE(sqlite(data + "MessInfo.adt", "SELECT KundenNr, ID, TypNr, Zeit FROM records ORDER BY ID"),
             QStringList({"K0815|1|2|2023-03-15 14:30:00", "K0816|2|3|2023-03-16 10:00:00"}));
    QCOMPARE(sqlite(data + "Messdaten.adt", "SELECT ID, COUNT(*), MIN(MWNr), MAX(MWNr) FROM records GROUP BY ID ORDER BY ID"),
             QStringList({"1|17|1|17", "2|8|1|8"}));
    // Value 3 of measurement 2 is the third value after the leading fields of K0816's line, which
    // is 20.
    QCOMPARE(sqlite(data + "Messdaten.adt", "SELECT KurzBez, Wert FROM records WHERE ID = 2 AND MWNr = 3"),
             QStringList{"CO|20"});
    // The intermediate table is empty once the take-over is done.
    QCOMPARE(sqlite(data + "MessInfoTMP.adt", "SELECT COUNT(*) FROM records"), QStringList{"0"});
}

// The test process itself needs no widget application; the windows run in the separate offscreen
// program.
QTEST_GUILESS_MAIN(TestKundenEndToEnd)
#include "tst_kundene2e.moc"
