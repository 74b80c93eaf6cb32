// Sending the send list to the scripted instrument: ZIV lines with acknowledgements
// and the TDA customer lines through the driver, on a manual clock.
#include "LinkTestSupport.h"

#include "kora/link/ListSend.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaReceive.h"
#include "kora/link/ZivCodec.h"
#include "platform/Cp1252.h"
#include "platform/MessageService.h"

#include <QtTest>

namespace {

// Each entry lists id, name1 and plant; the peer reports them back as "id;name1;plant".
const QList<SendListEntry> kTwo{{"K1", "Anna Alt", "A-1"}, {"K2", "Bert Bau", "B-2"}};

// ScriptedPort is the base class and is built first, so sender can bind to its port and host.
struct Rig : ScriptedPort
{
    TestProgress progress;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};
    ZivSender sender{*port, host, progress};

    Rig() { sender.ComPort = 1; }
    // The ZIV lines the PC wrote, without check character.
    QStringList zivLines() const
    {
        QStringList out;
        for (const QString &l : link->sentLines())
            out << l.left(l.size() - 1);
        return out;
    }
};

QStringList customerLines(const SendListEntry &e)
{
    // Four lines per customer, in this order: a fixed line, then plant, id and name.
    return {" 21G    0", " 26G" + e.plant, " 25G" + e.id, " 24G" + e.name1};
}

} // namespace

class TestListSend : public QObject
{
    Q_OBJECT

private slots:
    void zivSendsTheList();
    void zivFailures_data();
    void zivFailures();
    void zivCancel();
    void zivEmptyList();
    void zivValuesAsTheInstrumentTakesThem();
    void tdaSendsTheList();
    void tdaRefuses_data();
    void tdaRefuses();
};

void TestListSend::zivSendsTheList()
{
    Rig rig;
    rig.sender.ZivSend(kTwo);
    // Each list starts with "  6G" and "  8G", then one four-line block per customer, then the end
    // line "  7G".
    const QStringList expected = QStringList({"  6G", "  8G"}) + customerLines(kTwo.at(0)) + customerLines(kTwo.at(1))
                                 + QStringList({"  7G"});
    QCOMPARE(rig.zivLines(), expected);
    QCOMPARE(rig.link->peer.zivCustomers(), QStringList({"K1;Anna Alt;A-1", "K2;Bert Bau;B-2"}));
    QCOMPARE(rig.sender.LastState, int(ZivSender::Done));
    QVERIFY(rig.sender.Panel[2].endsWith(QStringLiteral(" Fertig                  ")));
    QVERIFY(!rig.sender.CancelButtonVisible);
    // Progress shows the running number and the id of the customer being sent, so the last text
    // belongs to the second customer.
    QCOMPARE(rig.progress.lastText, QStringLiteral("2 K2"));
    QVERIFY(!rig.link->opened);
    QVERIFY(rig.link->dtr && rig.link->rts);
    // The ZIV send runs only at 9600, and the port is closed afterwards with DTR and RTS raised.
    QCOMPARE(rig.link->bauds, QList<quint32>{9600});
}

void TestListSend::zivFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("state");
    // Each NAK'd line is repeated. One NAK costs one repeat, and three NAKs on the first line end
    // the send there, with no end line.
    QTest::newRow("one NAK: the line again") << "nak 1" << QStringList{"  6G", "  6G", "  8G"} + customerLines(kTwo.at(0))
                                                                  + customerLines(kTwo.at(1)) + QStringList{"  7G"}
                                             << int(ZivSender::Done);
    QTest::newRow("three NAKs: nothing more, no end line") << "nak 3" << QStringList{"  6G", "  6G", "  6G"}
                                                          << int(ZivSender::Failed);
    // With no answer, the first line fails without any repeat. The elapsed time is checked below.
    QTest::newRow("silence: the line fails at once") << "silent" << QStringList{"  6G"} << int(ZivSender::Failed);
    // The customers all go out but the end line gets no answer. Even then the peer keeps no
    // customers.
    QTest::newRow("end line unanswered") << "drop 7" << QStringList{"  6G", "  8G"} + customerLines(kTwo.at(0))
                                                            + customerLines(kTwo.at(1)) + QStringList{"  7G"}
                                         << int(ZivSender::Failed);
}

void TestListSend::zivFailures()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, lines);
    QFETCH(int, state);
    Rig rig;
    if (fault.startsWith("nak"))
        rig.link->peer.faults.nakLines = fault.mid(4).toInt();
    else if (fault == "silent")
        rig.link->peer.faults.silent = true;
    else
        rig.link->onWrite = [](const QByteArray &b) { return b.startsWith("  7G"); };
    // The host's clock is manual, so the elapsed time only counts the driver's own waits.
    const qint64 start = rig.host.clock;
    rig.sender.ZivSend(kTwo);
    QCOMPARE(rig.zivLines(), lines);
    QCOMPARE(rig.sender.LastState, state);
    QVERIFY(!rig.link->opened);
    if (state == ZivSender::Failed) {
        QVERIFY(rig.sender.Panel[2].endsWith(QStringLiteral(" Übertragungsfehler       ")));
        QVERIFY(rig.sender.CancelButtonVisible);
        QVERIFY(rig.link->peer.zivCustomers().isEmpty());
    }
    if (fault == "silent")
        QVERIFY(rig.host.clock - start >= 5000 && rig.host.clock - start < 6500);
}

void TestListSend::zivCancel()
{
    Rig rig;
    // The progress window's cancel, pressed while the first customer goes out.
    rig.host.onPump = [&] {
        if (rig.progress.lastText == "1 K1")
            rig.progress.cancelled = true;
    };
    rig.sender.ZivSend(kTwo);
    QCOMPARE(rig.zivLines(), QStringList({"  6G", "  8G"}) + customerLines(kTwo.at(0)));
    QCOMPARE(rig.sender.LastState, int(ZivSender::Cancelled));
    QVERIFY(rig.sender.Panel[2].endsWith(QStringLiteral(" Abbruch                 ")));
    QVERIFY(!rig.link->opened);
}

void TestListSend::zivEmptyList()
{
    Rig rig;
    // An empty list is refused with a message before the port is touched, and the status panel
    // stays empty.
    rig.sender.ZivSend({});
    QCOMPARE(rig.messages.texts(), QStringList{"Es wurden keine Daten ausgewählt"});
    QCOMPARE(rig.zivLines(), QStringList{});
    QCOMPARE(rig.sender.Panel[2], QString());
    QVERIFY(!rig.link->opened);
}

void TestListSend::zivValuesAsTheInstrumentTakesThem()
{
    Rig rig;
    // ';' in a value becomes ',', and each CR or LF becomes a space: "\r\n" gives two spaces and
    // "\n" gives one.
    rig.sender.ZivSend({{"K;1", "Jürgen Bär\r\nHof", "A\n1"}});
    // One byte per umlaut, the check character over those bytes, and nothing that
    // ends the line early.
    const QByteArray name = Cp1252::encode(QStringLiteral(" 24GJürgen Bär  Hof"));
    QVERIFY(rig.link->written.contains(name + ZivCheckChar(name) + '\r'));
    QCOMPARE(rig.link->peer.zivCustomers(), QStringList{"K,1;Jürgen Bär  Hof;A 1"});
    QCOMPARE(rig.sender.LastState, int(ZivSender::Done));
    QCOMPARE(rig.messages.texts(), QStringList{});
}

void TestListSend::tdaSendsTheList()
{
    ScriptedPort rig;
    TestProgress progress;
    RecordingMessageService messages;
    ScopedMessageService scoped(&messages);
    // The instrument starts with one old customer, ALT, which is gone after the send.
    rig.link->peer.memory = InstrumentMemory::parse("VERSION 2.10\n1;ALT;Alter Kunde;X\n");
    Ttda tda(*rig.port, rig.host, progress);
    const QList<SendListEntry> three{{"K1", "Anna; Alt", "A-1"}, {"K2", "Bert Bau", ""}, {"K3", "Carla Zöll", "C-3"}};
    QVERIFY(TdaSendList(tda, DeviceKind::Automatic, true, three));
    QCOMPARE(messages.texts(), QStringList{});
    QStringList writes;
    // The filter drops the speed and checksum commands (W90x and W910), leaving the opening W304,
    // one W305 per customer and the closing W306.
    for (const QString &c : rig.link->peer.commands())
        if (c.startsWith('W') && !c.startsWith("W90") && c != "W910")
            writes << c;
    // In the TDA lines, too, ';' inside a name becomes ','. An empty plant leaves a trailing ';'.
    QCOMPARE(writes, QStringList({"W304", "W305K1;Anna, Alt;A-1", "W305K2;Bert Bau;", "W305K3;Carla Zöll;C-3", "W306"}));
    QStringList entries;
    for (const InstrumentEntry &e : rig.link->peer.memory.entries)
        entries << e.customer;
    QCOMPARE(entries, QStringList({"1;K1;Anna, Alt;A-1", "1;K2;Bert Bau;", "1;K3;Carla Zöll;C-3"}));
    // With the third argument true, the transfer reached 115200.
    QCOMPARE(rig.link->peer.highestBaud(), quint32(115200));
}

void TestListSend::tdaRefuses_data()
{
    QTest::addColumn<QString>("memory");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("emptyList");
    QTest::addColumn<QStringList>("messages");
    // Each row expects TdaSendList to fail and to show exactly these messages: for firmware 1.2,
    // for device kind Old, and for an instrument that goes silent after six commands.
    QTest::newRow("firmware 1.2") << "VERSION 1.2\n" << int(DeviceKind::New) << "" << false
                                  << QStringList{"Übertragungsprobleme! Bitte gehen Sie am Gerät zurück in das Hauptmenü!"};
    QTest::newRow("device kind ZIV") << "VERSION 2.10\n" << int(DeviceKind::Old) << "" << false
                                     << QStringList{"DÜ Störung ! Haben Sie im Konfigurationsmenü die richtige "
                                                    "Geräteauswahl eingestellt?"};
    QTest::newRow("instrument falls silent") << "VERSION 2.10\n" << int(DeviceKind::New) << "silent-after 6" << false
                                             << QStringList{"TDA Error = timeout"};
    // The instrument erases its customers before it takes the lines: an empty list
    // would leave it with none.
    for (const DeviceKind kind : {DeviceKind::Automatic, DeviceKind::New})
        QTest::addRow("empty list, device kind %d", int(kind))
            << "VERSION 2.10\n1;K7;Kunde Sieben;P7\n2;2303151430;1;20;180;60;3,5;12;0;-0,12;1,2;11,5;0;5,1;0;0;0;1;;7\n"
               "1;K8;Kunde Acht;P8\n"
            << int(kind) << ""
            << true << QStringList{"Es wurden keine Daten ausgewählt"};
}

void TestListSend::tdaRefuses()
{
    QFETCH(QString, memory);
    QFETCH(int, kind);
    QFETCH(QString, fault);
    QFETCH(bool, emptyList);
    QFETCH(QStringList, messages);
    ScriptedPort rig;
    TestProgress progress;
    RecordingMessageService recorded;
    ScopedMessageService scoped(&recorded);
    rig.link->peer.memory = InstrumentMemory::parse(memory.toUtf8());
    if (!fault.isEmpty())
        rig.link->peer.faults.silentAfter = fault.mid(13).toInt();
    // A snapshot of the memory is taken before the call, so the test can show that a refusal
    // leaves the instrument as it was.
    const QByteArray held = rig.link->peer.memory.serialize();
    Ttda tda(*rig.port, rig.host, progress);
    QVERIFY(!TdaSendList(tda, DeviceKind(kind), false, emptyList ? QList<SendListEntry>() : kTwo));
    QCOMPARE(recorded.texts(), messages);
    // A refusal without a link fault never sends W304. The silent case is left out because it
    // stopped mid-dialogue.
    if (fault.isEmpty()) {
        QVERIFY(!rig.link->peer.commands().contains("W304"));
        QCOMPARE(rig.link->peer.memory.serialize(), held);
    }
    // Nothing at all goes out: not even the service mode.
    if (emptyList)
        QCOMPARE(rig.link->peer.commands(), QStringList());
}

QTEST_GUILESS_MAIN(TestListSend)
#include "tst_listsend.moc"
