// The receive logic end to end: the simulated instrument on a pseudo-terminal, the
// serial port on termios, the program's event-loop host, tables of a fixture folder.
#include "LinkTestSupport.h"

#include "kora/link/LinkPort.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaReceive.h"
#include "kora/link/ZivReceive.h"
#include "platform/MessageService.h"
#include "tools/instrument-sim/PtyInstrument.h"

#include <QProcess>
#include <QtTest>

namespace {

// One end-to-end rig per test. Members are built in declaration order: the fixture folder and
// simulator come first, and the port and driver are held by pointer because the device path is
// known only after the simulator starts. Because scoped is declared after messages, it is
// destroyed before the recording service it points at.
struct EndToEnd
{
    DataFixture fx;
    PtyInstrument sim{FixtureMemory()};
    QString device;
    EventLoopLinkHost host;
    std::unique_ptr<LinkPort> port;
    NullLinkProgress progress;
    std::unique_ptr<Ttda> tda;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};

    EndToEnd()
    {
        // The tests check what reached the recording service, so the host's messages are routed
        // through the message service here.
        ShowThroughMessageService(host);
        // A rig without a device cannot run any check, so a failed start ends the test program
        // through qFatal.
        const Result<QString> d = sim.start();
        if (!d)
            qFatal("%s", qPrintable(d.error()));
        device = *d;
        // The lambda maps port number 1 to the pseudo-terminal path and every other number to an
        // empty string. It reads device through this, so the path must be set before any port is
        // opened.
        port = std::make_unique<LinkPort>(nullptr, [this](quint32 n) { return n == 1 ? device : QString(); });
        tda = std::make_unique<Ttda>(*port, host, progress);
        // K1 and K2 are known before the receive, so their staged rows carry a Name1. K3 is not
        // added, and its rows in kFixtureMemoryStaged have an empty Name1.
        fx.addCustomer("K1", "Anna Alt");
        fx.addCustomer("K2", "Bert Bau");
    }
};

} // namespace

class TestLinkEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void tdaReceiveOfWholeMemory();
    void tdaReceiveSkipsRecordThatDoesNotConvert();
    void silentInstrumentLeavesNothingHalfWritten();
    void zivReceiveWithBadCheckCharacters();
    void simulatorProgram();
};

void TestLinkEndToEnd::tdaReceiveOfWholeMemory()
{
    EndToEnd e;
    TdaReceiver rx(*e.tda, e.host, e.fx.connection);
    rx.ProgramDir = e.fx.folder();
    rx.Kind = DeviceKind::New;
    rx.MaxBaud = true;
    // MaxBaud asks for the fastest rate, which the last checks confirm as 115200 during the
    // transfer.
    QVERIFY(rx.TdaReceive());
    QCOMPARE(e.messages.texts(), QStringList{});
    QCOMPARE(e.tda->LinkError, 0);

    QCOMPARE(e.fx.staged(kFixtureMemoryFields), kFixtureMemoryStaged);

    QFile f(e.fx.folder() + "empfang.dat");
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The file ends with '\n', so the split yields 1 + 4 + 11 + 1 lines plus one empty piece after
    // the final newline, 18 in all. Each written line keeps its '\r'.
    QCOMPARE(lines.size(), 1 + 4 + 11 + 1 + 1); // figures, customers, measurements, time line, end
    // The header's last three figures are 15 = 4 customers + 11 measurements.
    QCOMPARE(lines.first(), QByteArray("500;15;4;11\r"));
    QVERIFY(lines.at(lines.size() - 2).endsWith(" Empfangen\r"));

    // The transfer ran at 115200 and the line is back at 9600.
    QCOMPARE(e.sim.highestPcBaud(), 115200u);
    // The simulator records the highest rate on both ends; the next two checks show that both the
    // instrument and the driver fell back to 9600 afterwards.
    QCOMPARE(e.sim.withCore([](InstrumentCore &c) { return c.highestBaud(); }), 115200u);
    QCOMPARE(e.sim.withCore([](InstrumentCore &c) { return c.baud; }), 9600u);
    QCOMPARE(e.tda->LinkBaud, 9600u);
}

void TestLinkEndToEnd::tdaReceiveSkipsRecordThatDoesNotConvert()
{
    EndToEnd e;
    e.sim.withCore([](InstrumentCore &c) {
        // The fault replaces one field of the first measurement line with text that does not
        // convert, so 10 of the 11 measurements are staged.
        c.faults.fieldFaultCount = 1;  // the first measurement line
        c.faults.fieldFaultIndex = 3;  // its fuel number
        c.faults.fieldFaultText = "x1";
    });
    TdaReceiver rx(*e.tda, e.host, e.fx.connection);
    rx.ProgramDir = e.fx.folder();
    QVERIFY(rx.TdaReceive());
    QCOMPARE(rx.SkippedRecords, 1);
    QCOMPARE(e.messages.texts(), QStringList{"1 Messdatensätze mit ungültigen Werten wurden nicht übernommen."});
    QCOMPARE(e.fx.staged({"ID"}).size(), 10);
}

void TestLinkEndToEnd::silentInstrumentLeavesNothingHalfWritten()
{
    EndToEnd e;
    // The instrument stops answering partway through the transfer. The test expects LinkError 2,
    // which TdaErrorName reports as "timeout", with nothing staged and no empfang.dat: the receive
    // is all or nothing.
    e.sim.withCore([](InstrumentCore &c) { c.faults.silentAfter = 12; }); // in the middle of the entries
    TdaReceiver rx(*e.tda, e.host, e.fx.connection);
    rx.ProgramDir = e.fx.folder();
    QVERIFY(!rx.TdaReceive());
    QCOMPARE(e.tda->LinkError, 2);
    QCOMPARE(e.messages.texts().size(), 1);
    QVERIFY(e.messages.texts().first().endsWith(" Error: timeout"));
    QVERIFY(e.fx.staged({"ID"}).isEmpty());
    QVERIFY(!QFile::exists(e.fx.folder() + "empfang.dat"));
}

void TestLinkEndToEnd::zivReceiveWithBadCheckCharacters()
{
    EndToEnd e;
    TestProgress progress;
    ZivReceiver rx(*e.port, e.host, progress, e.fx.connection);
    rx.ProgramDir = e.fx.folder();
    // The first two lines go out with wrong check characters. The receive still stages everything,
    // reports nothing, and every memory line ends up acknowledged, so the bad lines were repeated.
    e.sim.withCore([](InstrumentCore &c) { c.faults.badCheckLines = 2; });
    e.sim.startZivSend();
    rx.ZivReceive();
    QCOMPARE(rx.LastState, 3);
    QCOMPARE(e.messages.texts(), QStringList{});
    QCOMPARE(e.fx.staged({"ID", "Typ", "Name1", "AnlagenNummer", "Zeit", "Brennstoffnr", "O2", "Lambda"}),
             (QStringList{"K1|2|Anna Alt|A-1|15.03.2023 14:30:00|1|3,5|1,2",
                          "K1|3|Anna Alt|A-1|15.03.2023 14:30:00||3,6|1,21"}));
    const int lines = int(e.sim.withCore([](InstrumentCore &c) { return c.zivLinesOfMemory().size(); }));
    QCOMPARE(e.sim.withCore([](InstrumentCore &c) { return c.zivLinesAcknowledged(); }), lines);
    // After a ZIV receive the serial port is left closed.
    QVERIFY(!e.port->serial().Active);
}

// Runs the simulator as its own process. It prints the chosen "PTY /dev/..." device on its first
// output line and provides the given link path, which the port reaches exactly as a mapped port
// entry would.
void TestLinkEndToEnd::simulatorProgram()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyKORA1");
    QProcess sim;
    sim.start(QStringLiteral(SIM_EXE), {"--memory", FixtureMemoryFile(), "--link", link, "--version", "1.50"});
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(10000));
    QVERIFY(sim.readLine().startsWith("PTY /dev/"));

    EventLoopLinkHost host;
    ShowThroughMessageService(host);
    LinkPort port(nullptr, [&](quint32) { return link; }); // as a [Ports] entry maps it
    NullLinkProgress progress;
    Ttda tda(port, host, progress);
    RecordingMessageService messages;
    ScopedMessageService scoped(&messages);
    // Firmware 1.50 makes the driver choose SERVICE001 as the service command.
    QCOMPARE(tda.EnterServiceAndGetVersion(), QString("1.50"));
    QCOMPARE(tda.ServiceCommand, QString("SERVICE001"));
    tda.Lines = QStringList{"N1;Neu Eins;P-1", "N2;Neu Zwei;P-2"};
    QVERIFY(tda.SendData());
    QVERIFY(tda.ReadData());
    // A read returns the instrument's whole memory, and its last two lines are the customers just
    // sent, each with a leading "1;".
    QCOMPARE(tda.Lines.mid(tda.Lines.size() - 2), (QStringList{"1;N1;Neu Eins;P-1", "1;N2;Neu Zwei;P-2"}));
    tda.EndSession();
    QVERIFY(messages.texts().isEmpty());

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    // A clean quit exits with code 0 and removes the link path.
    QVERIFY(!QFile::exists(link));
}

QTEST_GUILESS_MAIN(TestLinkEndToEnd)
#include "tst_linkend2end.moc"
