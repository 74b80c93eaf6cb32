// The ZIV line protocol: check characters, the receiving side against a scripted
// instrument, record assembly, logs and failures.
#include "LinkTestSupport.h"

#include "kora/link/LinkPort.h"
#include "kora/link/ZivCodec.h"
#include "kora/link/ZivReceive.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"

#include <QtTest>

namespace {

// The instrument's side of a transfer: one line at a time, the next after ACK,
// the same again after NAK; a line may first go out with a wrong check character.
struct ZivScript
{
    // The scripted link the instrument talks through; the constructor replaces its onWrite.
    ScriptedLink &link;
    QList<QByteArray> lines;
    QHash<int, int> badCopies; // line index -> copies with a wrong check character
    // Index of the line being sent; only an ACK moves it on, so after a NAK the same line goes out
    // again.
    int pos = 0;
    QByteArray answers;

    ZivScript(ScriptedLink &l, const QStringList &texts) : link(l)
    {
        for (const QString &t : texts) {
            // A "raw:" entry goes out unframed and without a check character, to give the receiver
            // malformed lines.
            if (t.startsWith("raw:"))
                lines << t.mid(4).toLatin1() + '\r';
            else
                lines << ZivFrameLine(t.left(3).trimmed().toInt(), t[3], t.mid(4));
        }
        link.onWrite = [this](const QByteArray &b) {
            // Each written byte is handled on its own: it is recorded, an ACK advances pos, and
            // the current line is sent, which after a NAK is the line just refused.
            for (char c : b) {
                answers.append(c);
                if (c == ZivAck)
                    ++pos;
                send();
            }
            return true;
        };
    }
    // The instrument starts once the PC has opened its port.
    void startOnOpen(ManualHost &host)
    {
        // Runs on each host pump until the receiver has opened the link; the hook is cleared
        // first, so the first line goes out only once.
        host.onPump = [this, &host] {
            if (link.opened) {
                host.onPump = nullptr;
                send();
            }
        };
    }
    void send()
    {
        // After the last line nothing more is sent, so later answers get no reply.
        if (pos >= lines.size())
            return;
        QByteArray l = lines.at(pos);
        if (badCopies.value(pos) > 0) {
            --badCopies[pos];
            // The character before the closing carriage return is the check character; it becomes
            // '0', or '1' when it already is '0', so this copy always fails its check.
            l[l.size() - 2] = l[l.size() - 2] == '0' ? '1' : '0';
        }
        link.pushFromPeer(l, 5);
    }
};

// One receiver on a scripted port, with its own data fixture and progress, and a recording message
// service installed for the rig's lifetime.
struct ZivRig : ScriptedPort
{
    DataFixture fx;
    TestProgress progress;
    std::unique_ptr<ZivReceiver> rx;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};

    ZivRig()
    {
        rx = std::make_unique<ZivReceiver>(*port, host, progress, fx.connection);
        // The receiver writes its log files into the fixture's folder, where file() reads them
        // back.
        rx->ProgramDir = fx.folder();
    }
    QString file(const QString &name)
    {
        QFile f(fx.folder() + name);
        // An absent file gives "missing" rather than an empty text, so it never equals an expected
        // empty log.
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString("missing");
    }
};

const QStringList kFields{"Typ", "Zeit", "ID", "Name1", "AnlagenNummer", "Brennstoffnr", "O2", "CO", "Lambda", "Tgas", "Tkessel", "OelDerivate"};

QStringList record(const QString &id, const QStringList &values)
{
    return QStringList{" 21G    1", " 25G" + id} + values;
}

} // namespace

class TestZiv : public QObject
{
    Q_OBJECT

private slots:
    void checkCharacter_data();
    void checkCharacter();
    void dates_data();
    void dates();
    void timeMustConvert();
    void records_data();
    void records();
    void retries_data();
    void retries();
    void logs();
    void conversionErrorEndsRun();
    void silentInstrument();
    void oldRecordsAreNotWipedSilently();
    void closingDuringRunCancelsFirst();
};

void TestZiv::checkCharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("check");
    QTest::newRow("two blanks and 6") << "  6G" << QChar('=');
    QTest::newRow("006") << "006G" << QChar('?');
    QTest::newRow("21 with four blanks and 0") << " 21G    0" << QChar(':');
}

void TestZiv::checkCharacter()
{
    QFETCH(QString, text);
    QFETCH(QChar, check);
    QCOMPARE(ZivCheckChar(text), check);
    QVERIFY(ZivCheckLine(text.toLatin1() + char(check.unicode())));
    // Flipping the lowest bit of the check character must make the line fail, so a one-bit change
    // is caught.
    QVERIFY(!ZivCheckLine(text.toLatin1() + char(check.unicode() ^ 1)));
    if (text.startsWith(' ')) // the sender writes numbers with leading blanks
        QCOMPARE(ZivFrameLine(text.left(3).toInt(), text[3], text.mid(4)), text.toLatin1() + char(check.unicode()) + '\r');
}

void TestZiv::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("plain") << "20230315" << QDate(2023, 3, 15);
    // A year written as 0099 is read as 1999, years past 2100 are held at 2100, and months and
    // days are clamped into range.
    QTest::newRow("two-digit year") << "00990315" << QDate(1999, 3, 15);
    QTest::newRow("beyond 2100") << "25000101" << QDate(2100, 1, 1);
    QTest::newRow("month 0, day 0") << "20230000" << QDate(2023, 1, 1);
    QTest::newRow("month 13, day 32") << "20231332" << QDate(2023, 12, 31);
    QTest::newRow("31 April") << "20230431" << QDate(2023, 4, 30);
    QTest::newRow("29 February 2024") << "20240229" << QDate(2024, 2, 29);
}

void TestZiv::dates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(DateValue::toDate(ZivDateToDate(text)), date);
}

void TestZiv::timeMustConvert()
{
    QCOMPARE(DateValue::toTime(HHMMTimeValue("1430")), QTime(14, 30));
    QCOMPARE(DateValue::toTime(HHMMTimeValue("0905")), QTime(9, 5));
    for (const char *bad : {"2460", "1x30", "", "ab"})
        QVERIFY_THROWS_EXCEPTION(EConvertError, HHMMTimeValue(bad));
}

void TestZiv::records_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("staged");

    const QStringList head{"  5Gdropped", "  6G", " 21G    1", " 22G1430", " 23G20230315", " 24GAnna", " 25GK1", " 26GA-1"};
    QTest::newRow("flue gas and CO measurement: two rows, one time")
        << head + QStringList{" 32G1", " 40G20", " 41G180", " 42G60", " 50G3,5", " 69G12", " 92G1,2", " 51G4", " 53G14", "  7G"}
        << QStringList{"2|15.03.2023 14:30:00|K1|Anna|A-1|1|3,5|12|1,2|180|60|False",
                       "3|15.03.2023 14:30:00|K1|Anna|A-1||4|14|1,24||60|False"};
    QTest::newRow("a letter other than G marks the value invalid")
        << head + QStringList{" 41X180", " 50G3,5", " 41G170", " 90X5", "  7G"}
        << QStringList{"2|15.03.2023 14:30:00|K1|Anna|A-1|0|3,5|----|----|----|----|False"};
    QTest::newRow("oil derivatives above 1.5")
        << head + QStringList{" 50G3", " 84G2", " 21G    2", " 25GK2", " 50G3", " 84G1", "  7G"}
        << QStringList{"2|15.03.2023 14:30:00|K1|Anna|A-1|0|3|----|----|----|----|True",
                       "2|15.03.2023 14:30:00|K2|||0|3|----|----|----|----|False"};
    QTest::newRow("lambda of the CO measurement")
        << QStringList{"  6G", " 23G20230315"} + record("L1", {" 51G20,5"}) + record("L2", {" 51G19"})
               + record("L3", {" 51G18"}) + record("L4", {" 51G1"}) + QStringList{"  7G"}
        << QStringList{"3|15.03.2023|L1||||20,5|----|9.99||----|False", "3|15.03.2023|L2||||19|----|9,99||----|False",
                       "3|15.03.2023|L3||||18|----|7,00||----|False", "3|15.03.2023|L4||||1|----|1,05||----|False"};
    QTest::newRow("line 540 is valid with a value above 0, logged only")
        << head + QStringList{"540X5", "540X0", " 50G3", "  7G"}
        << QStringList{"2|15.03.2023 14:30:00|K1|Anna|A-1|0|3|----|----|----|----|False"};
}

void TestZiv::records()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, staged);
    ZivRig rig;
    ZivScript peer(*rig.link, script);
    peer.startOnOpen(rig.host);
    rig.rx->ZivReceive();
    // State 3 ends a completed run; the failure cases below end in state 6.
    QCOMPARE(rig.rx->LastState, 3);
    QVERIFY(rig.messages.texts().isEmpty());
    QCOMPARE(rig.fx.staged(kFields), staged);
    QCOMPARE(peer.answers, QByteArray(script.size(), ZivAck));
    QVERIFY(rig.rx->Panel[2].endsWith("Fertig                "));
    QVERIFY(!rig.port->serial().Active);
    QVERIFY(!rig.port->holder());
}

void TestZiv::retries_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("badCopiesOfLine2");
    QTest::addColumn<int>("state");
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<int>("stagedRows");
    auto bytes = [](const char *s) { // A = ACK, N = NAK
        QByteArray b(s);
        b.replace('A', ZivAck).replace('N', ZivNak);
        return b;
    };
    const QStringList lines{"  6G", " 21G    1", " 50G3", "  7G"};
    QTest::newRow("two wrong copies, the third is taken") << lines << 2 << 3 << bytes("AANNAA") << 1;
    // A third NAK ends the run in state 6; the fourth copy still goes out, but the PC writes
    // nothing more and stages nothing.
    QTest::newRow("three wrong copies: the fourth is not answered")
        << lines << 3 << 6 << bytes("AANNN") << 0;
    // The raw line "12" is resent unchanged after each NAK, so three NAKs end the run.
    QTest::newRow("line too short") << QStringList{"  6G", "raw:12"} << 0 << 6 << bytes("ANNN") << 0;
    QTest::newRow("line too long")
        << QStringList{"  6G", "raw:" + QString(300, 'x')} << 0 << 6 << bytes("ANNN") << 0;
}

void TestZiv::retries()
{
    QFETCH(QStringList, script);
    QFETCH(int, badCopiesOfLine2);
    QFETCH(int, state);
    QFETCH(QByteArray, answers);
    QFETCH(int, stagedRows);
    ZivRig rig;
    ZivScript peer(*rig.link, script);
    peer.badCopies[2] = badCopiesOfLine2;
    peer.startOnOpen(rig.host);
    rig.rx->ZivReceive();
    QCOMPARE(rig.rx->LastState, state);
    QCOMPARE(peer.answers.left(answers.size()), answers);
    if (state == 6) {
        QCOMPARE(peer.answers, answers);
        QVERIFY(rig.rx->Panel[2].endsWith(QString::fromUtf8("Übertragungsfehler    ")));
        QVERIFY(rig.rx->CancelButtonVisible);
    }
    QCOMPARE(rig.fx.staged({"ID"}).size(), stagedRows);
}

void TestZiv::logs()
{
    ZivRig rig;
    ZivScript peer(*rig.link, {"  5Gbefore", "  6G", " 21G    1", " 41X180", " 50G3,5", "540X0", "  7G"});
    peer.startOnOpen(rig.host);
    rig.rx->ZivReceive();
    QCOMPARE(rig.rx->LastState, 3);
    QCOMPARE(rig.file("diagnose.DAT"), QString("Daten vom: 15.03.2023 09:00:00\r\n 21 G     1\r\n 41 X 180\r\n"
                                               " 50 G 3,5\r\n540 X 0\r\n  7 G \r\n"));
    // Komment.DAT keeps only the lines whose letter is not G.
    QCOMPARE(rig.file("Komment.DAT"), QString("Daten vom: 15.03.2023 09:00:00\r\n 41 X 180\r\n540 X 0\r\n"));
}

void TestZiv::conversionErrorEndsRun()
{
    ZivRig rig;
    ZivScript peer(*rig.link, {"  6G", " 21G    1", " 25GK1", " 50G3", " 21G    2", " 22G12x0", " 50G4", "  7G"});
    peer.startOnOpen(rig.host);
    rig.rx->ZivReceive();
    QCOMPARE(rig.rx->LastState, 6);
    // The second record's time "12x0" fails to convert; this is the only message, and the first
    // record stays staged.
    QCOMPARE(rig.messages.texts(), QStringList{"'12:x0:00' ist keine gültige Zeit"});
    QCOMPARE(rig.fx.staged({"ID"}), QStringList{"K1"}); // written before the error
    QVERIFY(rig.file("diagnose.DAT").endsWith(" 22 G 12x0\r\n"));
    QVERIFY(!rig.link->opened);
    QVERIFY(!rig.port->holder());
}

void TestZiv::silentInstrument()
{
    for (quint32 port : {1u, 5u}) { // 5: outside 1..4, nothing is opened
        ZivRig rig;
        rig.rx->ComPort = port;
        rig.rx->ZivReceive();
        QCOMPARE(rig.rx->LastState, 6);
        QCOMPARE(rig.host.clock / 1000, 99); // the first line may take 99 s
        QCOMPARE(rig.link->openCount, port == 1 ? 1 : 0);
        QVERIFY(rig.fx.staged({"ID"}).isEmpty());
        // Even a run that receives nothing writes the log's date header.
        QCOMPARE(rig.file("diagnose.DAT"), QString("Daten vom: 15.03.2023 09:00:00\r\n"));
        QVERIFY(rig.rx->Panel[2].startsWith("00:00:00 "));
    }
}

void TestZiv::oldRecordsAreNotWipedSilently()
{
    ZivRig rig;
    ZivScript first(*rig.link, {"  6G", " 21G    1", " 25GOLD", " 50G3", "  7G"});
    first.startOnOpen(rig.host);
    rig.rx->ZivReceive();
    QCOMPARE(rig.fx.staged({"ID"}), QStringList{"OLD"});

    // The first answer refuses the deletion, so the second transfer stages NEW beside OLD.
    rig.messages.answers = {false}; // keep them
    ZivScript second(*rig.link, {"  6G", " 21G    1", " 25GNEW", " 50G3", "  7G"});
    second.startOnOpen(rig.host);
    rig.rx->BTEmpfangClick();
    QCOMPARE(rig.messages.texts(), QStringList{"Es sind noch alte Daten im Empfang! Löschen?"});
    QCOMPARE(rig.fx.staged({"ID"}), (QStringList{"NEW", "OLD"}));

    rig.messages.answers = {true};
    // Cancel asks whether to delete the staged data, and answering yes empties the staging.
    rig.rx->SBtCancelClick();
    QCOMPARE(rig.messages.texts().last(), QString("Sollen die hier zwischengespeicherten Daten gelöscht werden? "));
    QVERIFY(rig.fx.staged({"ID"}).isEmpty());
}

void TestZiv::closingDuringRunCancelsFirst()
{
    ZivRig rig;
    ZivScript peer(*rig.link, {"  6G", " 21G    1", " 25GK1", " 50G3", " 21G    2", " 25GK2", " 50G4", "  7G"});
    peer.startOnOpen(rig.host);
    bool closeAllowed = true;
    rig.link->onWrite = [&, forward = rig.link->onWrite](const QByteArray &b) {
        if (peer.pos == 4 && closeAllowed)
            closeAllowed = rig.rx->RequestClose(); // the window's close box during the run
        return forward(b);
    };
    rig.rx->ZivReceive();
    QVERIFY(!closeAllowed);
    // The refused close is remembered and cancels the run in state 6, so only K1 is staged and the
    // link is closed.
    QVERIFY(rig.rx->CloseRequested());
    QCOMPARE(rig.rx->LastState, 6);
    QCOMPARE(rig.fx.staged({"ID"}), QStringList{"K1"});
    QVERIFY(!rig.link->opened);
    QVERIFY(rig.rx->RequestClose()); // no run: the window closes at once
}

QTEST_GUILESS_MAIN(TestZiv)
#include "tst_ziv.moc"
