// The program receiving from the simulated instrument: its test build offscreen on a
// copy of the delivered program folder, the simulator on a pseudo-terminal that a
// [Ports] entry maps to COM1, the receive started by its test driver.
#include "KoraFixture.h"
#include "link/ReceiveTables.h"

#include "platform/tables/AdsConnection.h"

#include <QProcess>
#include <QtTest>

namespace {

const QString kKora = QStringLiteral(KORA_TEST_EXE);
const QString kSim = QStringLiteral(SIM_EXE);

// Kora.INI of the test folder: the device kind, COM1 on the simulator, the terms
// of use accepted (no dialog at start).
bool writeSettings(const KoraFolder &folder, const QString &kind, const QString &device)
{
    QFile f(folder.programDir() + QStringLiteral("/Kora.INI"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = QStringLiteral("[Kora]\r\nlanguage=\r\n\r\n[Main]\r\nolddevice=%1\r\nnewdevice=%2\r\n"
                                        "automatic=%3\r\nComport=1\r\nmaxBaud=1\r\nDisclaim=1\r\n\r\n[Ports]\r\nCOM1=%4\r\n")
                             .arg(int(kind == QLatin1String("old")))
                             .arg(int(kind == QLatin1String("new")))
                             .arg(int(kind == QLatin1String("auto")))
                             .arg(device);
    return f.write(text.toUtf8()) > 0;
}

} // namespace

class TestKoraReceive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!QFileInfo::exists(kKora) || !QFileInfo::exists(kSim))
            QSKIP("Kora or the simulator is not built");
    }

    void receive_data();
    void receive();
    void unpluggedInstrument();
};

void TestKoraReceive::receive_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("faults");  // simulator start-up commands
    QTest::addColumn<bool>("ziv");            // the instrument sends when the receive waits
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");     // in the log (boxes are logged), or empty
    QTest::addColumn<QStringList>("files");   // transfer files written

    QTest::newRow("TDA: customers and every record kind")
        << "auto" << QStringList{} << false << kFixtureMemoryFields << kFixtureMemoryStaged << QString() << QStringList{"empfang.dat"};
    QTest::newRow("ZIV: bad check characters are sent again")
        << "old" << QStringList{"bad-check 2"} << true
        << QStringList{"ID", "Typ", "Name1", "AnlagenNummer", "Zeit", "Brennstoffnr", "O2", "Lambda"}
        << QStringList{"K1|2|Anna Alt|A-1|15.03.2023 14:30:00|1|3,5|1,2", "K1|3|Anna Alt|A-1|15.03.2023 14:30:00||3,6|1,21"}
        << QString() << QStringList{"diagnose.DAT", "Komment.DAT"};
    QTest::newRow("TDA: instrument falls silent in the middle")
        << "new" << QStringList{"silent-after 20"} << false << kFixtureMemoryFields << QStringList{} << " Error: timeout"
        << QStringList{};
    QTest::newRow("TDA: silent instrument")
        << "new" << QStringList{"silent on"} << false << kFixtureMemoryFields << QStringList{} << "TDA Error = timeout"
        << QStringList{};
}

void TestKoraReceive::receive()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, faults);
    QFETCH(bool, ziv);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    QFETCH(QStringList, files);

    KoraFolder folder;
    QVERIFY(folder.setUp());
    const QString device = folder.path(QStringLiteral("ttyINSTR"));
    QVERIFY(writeSettings(folder, kind, device));
    {
        TAdsConnection c;
        c.SetConnectPath(folder.programDir() + QStringLiteral("/Daten"));
        c.Connect();
        AddCustomer(c, QStringLiteral("K1"), QStringLiteral("Anna Alt"));
        AddCustomer(c, QStringLiteral("K2"), QStringLiteral("Bert Bau"));
    }

    QStringList simArgs{QStringLiteral("--memory"), FixtureMemoryFile(), QStringLiteral("--link"), device};
    for (const QString &f : faults)
        simArgs << QStringLiteral("--fault") << f;
    QProcess sim;
    sim.start(kSim, simArgs);
    QVERIFY(sim.waitForStarted());
    QVERIFY(sim.waitForReadyRead(30000));
    QVERIFY(sim.readLine().startsWith("PTY "));

    QProcess kora;
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("KORA_TEST_RECEIVE"), QStringLiteral("1"));
    kora.setProcessEnvironment(env);
    kora.start(kKora, {});
    QVERIFY(kora.waitForStarted());
    if (ziv) {
        // The instrument's "send" key, once the receive waits (bytes sent a little
        // early wait on the line).
        QByteArray out;
        QTRY_VERIFY2_WITH_TIMEOUT((out += kora.readAllStandardOutput()).contains("receiving"), kora.readAllStandardError().constData(), 60000);
        sim.write("ziv-send\n");
        QVERIFY(sim.waitForBytesWritten(30000));
    }
    QVERIFY(kora.waitForFinished(120000));
    const QString err = QString::fromUtf8(kora.readAllStandardError());
    QCOMPARE(kora.exitStatus(), QProcess::NormalExit);
    QVERIFY2(kora.exitCode() == 0, qPrintable(err));
    if (message.isEmpty())
        QVERIFY2(!err.contains(QStringLiteral("hs.messages")), qPrintable(err));
    else
        QVERIFY2(err.contains(message), qPrintable(err));

    sim.write("quit\n");
    QVERIFY(sim.waitForFinished(30000));

    TAdsConnection c;
    c.SetConnectPath(folder.programDir() + QStringLiteral("/Daten"));
    c.Connect();
    QCOMPARE(StagedRows(c, fields), rows);
    for (const char *name : {"empfang.dat", "diagnose.DAT", "Komment.DAT"}) {
        const QString file = QString::fromLatin1(name);
        QCOMPARE(QFileInfo::exists(folder.programDir() + QLatin1Char('/') + file), files.contains(file));
    }
}

void TestKoraReceive::unpluggedInstrument()
{
    KoraFolder folder;
    QVERIFY(folder.setUp());
    QVERIFY(writeSettings(folder, QStringLiteral("new"), folder.path(QStringLiteral("ttyGONE"))));
    QProcess kora;
    QProcessEnvironment env = folder.environment();
    env.insert(QStringLiteral("KORA_TEST_RECEIVE"), QStringLiteral("1"));
    kora.setProcessEnvironment(env);
    kora.start(kKora, {});
    QVERIFY(kora.waitForFinished(120000));
    const QString err = QString::fromUtf8(kora.readAllStandardError());
    QVERIFY2(kora.exitCode() == 0, qPrintable(err));
    // "IMPORT" opens three times (service mode, version, the second version query);
    // the exit does not try a port that never opened.
    QVERIFY2(err.count(QStringLiteral("Error when opening the interface COM1")) == 3, qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("TDA Error = timeout")), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestKoraReceive)
#include "tst_korareceive.moc"
