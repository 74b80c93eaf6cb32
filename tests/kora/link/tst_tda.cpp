// The TDA driver against the scripted instrument with a manual clock.
#include "LinkTestSupport.h"

#include "kora/link/LinkPort.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/Tda.h"
#include "platform/MessageService.h"

#include <QtTest>

namespace {

// The memory holds two customers ("1;" lines), one measurement of each of two kinds ("2;" and "3;"
// lines), and one more customer. A full read gives header "500;4;2;2" and five lines.
const char *kMemory =
    "CUSTOMERS 3\n"
    "1;K1;Anna Alt;A-1\n"
    "2;2303151430;1;20;180;60;3,5;12;0;-0,12;1,2;11,5;0;5,1;0;0;0;0;0;0\n"
    "3;2303151435;1;60;3,6;14;0;-0,12;1,2;11,4;0\n"
    "1;K2;Bert Bau;B-2\n";

struct Rig : ScriptedPort
{
    TestProgress progress;
    std::unique_ptr<Ttda> tda;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};

    explicit Rig(const QByteArray &memory = kMemory)
    {
        // The peer's memory must be set before the driver is built on the port.
        link->peer.memory = InstrumentMemory::parse(memory);
        tda = std::make_unique<Ttda>(*port, host, progress);
    }
};

} // namespace

class TestTda : public QObject
{
    Q_OBJECT

private slots:
    void operations_data();
    void operations();
    void sumsAfterReset();
    void idleClose();
    void idleHeldDuringTransferAndForOtherUser();
    void nestedCallRefused();
    void valuesCannotEndTheLine();
    void errorNames();
    void messagesGoToTheHost();
};

void TestTda::operations_data()
{
    QTest::addColumn<QString>("op");          // cmd:<letter><number>, read, send, service, query
    QTest::addColumn<QStringList>("setup");   // peer commands of the simulator, plus the rig's own
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("sent");    // every line the PC sent
    QTest::addColumn<QStringList>("messages");

    // Entering service mode sends SERVICE002, asks for the version with R002, and then sends the
    // service command chosen by that version. For the "service" op, the table expects one more
    // R002 after it.
    const QStringList service{"SERVICE002", "R002", "SERVICE002"};
    const QStringList readTail{"R000", "W910", "R301", "R3020", "R303", "R303", "R303", "R3021", "R303", "W307", "R910"};
    const QStringList sendHead{"R000", "W910", "W304"};

    // LinkError codes follow TdaErrorName: 1 rs232, 2 timeout, 3 command, 4 checksum, 5 canceled.
    // An unknown letter is refused with code 3 before anything is written.
    QTest::newRow("unknown command letter")
        << "cmd:X1" << QStringList{} << false << 3 << QStringList{} << QStringList{};
    // The letter is upper-cased and the number is padded to three digits, so 'r', 2 is sent as
    // "R002".
    QTest::newRow("lower-case letter, three digits") << "cmd:r2" << QStringList{} << true << 0
                                                     << QStringList{"R002"} << QStringList{};
    QTest::newRow("reply time-out") << "cmd:R2" << QStringList{"silent on"} << false << 2
                                    << QStringList{"R002"} << QStringList{};
    // The bytes arrive 300 ms apart. A reply still incomplete after 1 s counts as a timeout even
    // though it is arriving.
    QTest::newRow("reply still arriving after 1 s") << "cmd:R2" << QStringList{"byte-gap 300"} << false << 2
                                                    << QStringList{"R002"} << QStringList{};
    QTest::newRow("read all entries") << "read" << QStringList{} << true << 0 << service + readTail
                                      << QStringList{};
    QTest::newRow("read without entries")
        << "read" << QStringList{"empty"} << true << 0
        << service + QStringList{"R000", "W910", "R301", "W307", "R910"} << QStringList{};
    // The read runs to the end and only then fails with code 4.
    QTest::newRow("sums differ") << "read" << QStringList{"checksum-skew 1"} << false << 4 << service + readTail
                                 << QStringList{};
    QTest::newRow("cancel while reading")
        << "read" << QStringList{"cancel-at R303"} << false << 5
        << service + QStringList{"R000", "W910", "R301", "R3020", "R303"} << QStringList{};
    // A cancel during sending still sends W306 and R910, so the transfer is closed at the
    // instrument. A cancel during reading stops right after the line that triggered it.
    QTest::newRow("cancel while sending")
        << "send" << QStringList{"cancel-at W305K2"} << false << 5
        << service + sendHead + QStringList{"W305K1;Anna;A-1", "W305K2;Bert;B-2", "W306", "R910"} << QStringList{};
    // The peer takes four customers and reports an overflow. This row expects success, an
    // information message, and K5 never sent.
    QTest::newRow("memory full at the fourth customer")
        << "send" << QStringList{"empty"} << true << 0
        << service + sendHead
               + QStringList{"W305K1;Anna;A-1", "W305K2;Bert;B-2", "W305K3;Cleo;C-3", "W305K4;Dora;D-4", "W306", "R910"}
        << QStringList{"Memory overflow data record 3"};
    // The high-speed mode is wrapped around the read: W90505 before it and W90502 after it.
    QTest::newRow("high speed read")
        << "read" << QStringList{"highspeed"} << true << 0
        << service + QStringList{"W90505"} + readTail + QStringList{"W90502"} << QStringList{};
    // A port outside 1..99 and a missing device fail before anything is sent, with code 2 and a
    // message.
    QTest::newRow("port 0") << "cmd:R2" << QStringList{"port 0"} << false << 2 << QStringList{}
                            << QStringList{"Comport must be 1..99"};
    QTest::newRow("port 100") << "cmd:R2" << QStringList{"port 100"} << false << 2 << QStringList{}
                              << QStringList{"Comport must be 1..99"};
    QTest::newRow("missing device") << "cmd:R2" << QStringList{"missing"} << false << 2 << QStringList{}
                                    << QStringList{"Error when opening the interface COM1"};
    // The device opens but cannot be configured. R002 is still recorded as written.
    QTest::newRow("device that cannot be set up")
        << "cmd:R2" << QStringList{"nosetup"} << false << 2 << QStringList{"R002"}
        << QStringList{"Error when initializing the interface COM1"};
    QTest::newRow("firmware 2.x: SERVICE002")
        << "service" << QStringList{} << true << 0 << QStringList{"SERVICE002", "R002", "SERVICE002", "R002"}
        << QStringList{};
    QTest::newRow("firmware 1.x: SERVICE001")
        << "service" << QStringList{"version 1.50"} << true << 0
        << QStringList{"SERVICE002", "R002", "SERVICE001", "R002"} << QStringList{};
    // A version query alone sends only SERVICE002 and R002, and sets no service command.
    QTest::newRow("version query without service mode")
        << "query" << QStringList{"version 1.50"} << true << 0 << QStringList{"SERVICE002", "R002"} << QStringList{};
}

void TestTda::operations()
{
    QFETCH(QString, op);
    QFETCH(QStringList, setup);
    QFETCH(bool, ok);
    QFETCH(int, error);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, messages);

    Rig rig;
    Ttda &tda = *rig.tda;
    QString cancelAt;
    for (const QString &s : setup) {
        const QStringList w = s.split(QLatin1Char(' '));
        InstrumentFaults &f = rig.link->peer.faults;
        // The setup words switch simulator faults, link behaviour or driver settings. An unknown
        // word fails the row.
        if (w[0] == "silent") f.silent = true;
        else if (w[0] == "byte-gap") rig.link->byteMs = w[1].toInt();
        else if (w[0] == "checksum-skew") f.checksumSkew = w[1].toInt();
        else if (w[0] == "empty") rig.link->peer.memory.entries.clear();
        else if (w[0] == "cancel-at") cancelAt = w[1];
        else if (w[0] == "highspeed") tda.HighSpeed = true;
        else if (w[0] == "port") tda.ComPort = w[1].toUInt();
        else if (w[0] == "missing") rig.link->missingDevices << testDevice(1);
        else if (w[0] == "nosetup") rig.link->configureFails = true;
        else if (w[0] == "version") rig.link->peer.memory.version = w[1];
        else QFAIL(qPrintable("unknown setup " + s));
    }
    if (!cancelAt.isEmpty()) {
        // The rig's progress is marked cancelled when a written line starts with the given prefix.
        // Returning false leaves the write going through normally.
        rig.link->onWrite = [&](const QByteArray &b) {
            if (b.startsWith(cancelAt.toLatin1()))
                rig.progress.cancelled = true;
            return false;
        };
    }

    bool result = false;
    if (op.startsWith("cmd:")) {
        // "cmd:R2" yields letter 'R' and number 2.
        const QString reply = tda.Command(op[4], op.mid(5).toInt());
        result = !reply.isEmpty();
        QCOMPARE(reply.isEmpty(), !ok);
    } else if (op == "read") {
        result = tda.ReadData();
    } else if (op == "send") {
        tda.Lines = QStringList{"K1;Anna;A-1", "K2;Bert;B-2", "K3;Cleo;C-3", "K4;Dora;D-4", "K5;Emil;E-5"};
        result = tda.SendData();
    } else if (op == "service") {
        result = !tda.EnterServiceAndGetVersion().isEmpty();
    } else if (op == "query") {
        result = !tda.QueryFirmwareVersion().isEmpty();
        QVERIFY(tda.ServiceCommand.isEmpty());
    }
    QCOMPARE(result, ok);
    QCOMPARE(tda.LinkError, error);
    QCOMPARE(rig.link->sentLines(), sent);
    QCOMPARE(rig.messages.texts(), messages);
    // The driver never shows the progress window in any of these rows.
    QVERIFY(!rig.progress.shown);
    if (op == "read" && ok) {
        const int entries = int(rig.link->peer.memory.entries.size());
        // With no entries, the read returns only its header line. Otherwise it returns the header
        // plus the four memory lines, the last being K2's customer line.
        QCOMPARE(tda.Lines.size(), entries == 0 ? 1 : 5);
        QCOMPARE(tda.Lines.first(), QString(entries == 0 ? "500;0;0;0" : "500;4;2;2"));
        if (entries)
            QCOMPARE(tda.Lines.at(4), QString("1;K2;Bert Bau;B-2"));
    }
    if (setup.contains("highspeed")) {
        QCOMPARE(rig.link->bauds.contains(115200u), true);
        QCOMPARE(rig.link->bauds.last(), 9600u);
        QCOMPARE(tda.LinkBaud, 9600u);
    }
}

void TestTda::sumsAfterReset()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    tda.EnterService();
    tda.ResetChecksums();
    // After the reset, the received sum holds only 13, the CR that ends W910's empty reply.
    QCOMPARE(tda.RecvSum, quint16(13)); // the empty reply of W910
    QCOMPARE(tda.SentSum, quint16(0));
    tda.VerifyChecksums();
    QCOMPARE(tda.LinkError, 0);
    // R910's own five bytes are in the compared sent sum.
    QCOMPARE(tda.SentMark, quint16('R' + '9' + '1' + '0' + 13));
    QCOMPARE(tda.RecvMark, quint16(13));
}

void TestTda::idleClose()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    QCOMPARE(tda.Command('R', 2), QString("2.10"));
    QVERIFY(tda.Serial().Active);
    // The port closes after 3 s without received bytes. The comment counts the 2500 ms advance as
    // the 3 s mark after the last received byte, and the port is still open there; another 600 ms
    // closes it.
    rig.host.advance(2500); // 3 s after the last received byte
    QVERIFY(tda.Serial().Active);
    rig.host.advance(600);
    QVERIFY(!tda.Serial().Active);
    // The next command reopens the port, which makes two opens in total.
    QCOMPARE(tda.Command('R', 2), QString("2.10")); // reopened on demand
    QCOMPARE(rig.link->openCount, 2);
}

void TestTda::idleHeldDuringTransferAndForOtherUser()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    // A wait past the idle time in the middle of a transfer closes nothing (shorter
    // than the instrument's doze).
    bool boxShown = false;
    // A 4000 ms jump on the clock when R3021 goes out would pass the idle time, yet a running
    // transfer keeps the port open.
    rig.link->onWrite = [&](const QByteArray &b) {
        if (b.startsWith("R3021") && !boxShown) {
            boxShown = true;
            rig.host.advance(4000);
        }
        return false;
    };
    QVERIFY(tda.ReadData());
    QVERIFY(boxShown);
    QCOMPARE(rig.link->openCount, 1);

    // While a form's run holds the port the driver neither closes nor uses it.
    int run = 0;
    // &run is the owner's token. While that owner holds the port, the driver neither closes the
    // port nor writes to it, and a command fails with code 1.
    QVERIFY(rig.port->acquire(&run));
    rig.host.advance(10000);
    QVERIFY(tda.Serial().Active);
    QCOMPARE(tda.Command('R', 2), QString());
    QCOMPARE(tda.LinkError, 1);
    rig.port->release(&run);
    // After release, the idle close applies again.
    rig.host.advance(3100);
    QVERIFY(!tda.Serial().Active);
}

void TestTda::nestedCallRefused()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    QString nested = "not called";
    // When the read has three lines, the host's pump calls Command from inside the running
    // transfer. That call returns empty, and taking the port is refused too.
    rig.host.onPump = [&] {
        if (nested == "not called" && tda.Lines.size() == 3) {
            nested = tda.Command('R', 2);
            QVERIFY(!rig.port->acquire(&nested)); // a form cannot take the port meanwhile
        }
    };
    QVERIFY(tda.ReadData());
    QCOMPARE(nested, QString());
    QCOMPARE(tda.Lines.size(), 5);
    // The first four sent lines are the service entry and R000. After them, no R002 from the
    // refused call ever went out.
    QVERIFY(!rig.link->sentLines().mid(4).contains("R002"));
}

void TestTda::valuesCannotEndTheLine()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    tda.EnterService();
    // The 14 characters include CR, LF and NUL, and each becomes a space in the written line.
    tda.Command(QLatin1Char('W'), 305, QString::fromLatin1("K9;Name\rR\n\0x;P", 14));
    QCOMPARE(rig.link->sentLines().last(), QString("W305K9;Name R  x;P"));
}

void TestTda::errorNames()
{
    // Codes 0 and 6 have no name.
    const QStringList names{"", "rs232", "timeout", "command", "checksum", "canceled", ""};
    for (int code = 0; code < names.size(); ++code)
        QCOMPARE(TdaErrorName(code), names[code]);
    QCOMPARE(TdaErrorText(2), QString("TDA Error = timeout"));
    QCOMPARE(TdaSelectionErrorText(4), QString("tda error/ checksum"));
    QCOMPARE(TdaReceiveErrorText("09:15", 5), QString("09:15 Error: canceled"));
}

// The driver shows no box: its messages go to the window side, in their order and
// of their kind, and nowhere when the window side takes none.
void TestTda::messagesGoToTheHost()
{
    Rig rig;
    Ttda &tda = *rig.tda;
    QList<LinkMessage> shown;
    rig.host.ShowMessage = [&](const LinkMessage &m) { shown << m; };
    // Port 0 produces an error message. Port 1 is restored for the send.
    tda.ComPort = 0;
    tda.Command('R', 2);
    tda.ComPort = 1;
    // An empty peer lets the send reach the overflow at the fourth customer, which gives the
    // second message.
    rig.link->peer.memory.entries.clear();
    tda.Lines = QStringList{"K1;Anna;A-1", "K2;Bert;B-2", "K3;Cleo;C-3", "K4;Dora;D-4", "K5;Emil;E-5"};
    QVERIFY(tda.SendData());
    QCOMPARE(shown, (QList<LinkMessage>{LinkMessage::error("Comport must be 1..99"),
                                        LinkMessage::information("Memory overflow data record 3")}));
    // While the host takes messages, the recording service receives none.
    QCOMPARE(rig.messages.texts(), QStringList{});

    // With no host handler, the message goes nowhere, not to the service either.
    rig.host.ShowMessage = nullptr;
    tda.ComPort = 0;
    tda.Command('R', 2);
    QCOMPARE(rig.messages.texts(), QStringList{});
}

QTEST_GUILESS_MAIN(TestTda)
#include "tst_tda.moc"
