// The report client: job lines, their bytes on the channel, and the start of the
// report generator when none answers.
#include "kora/core/QVRClient.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "kora/JobCapture.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

// Shared fixture for every test function: m_dir holds both the private runtime folder and an empty
// program folder, which initTestCase sets up once before any test runs.
class TestQVRClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Raw connections to the report service, each with all the bytes it sent; a
    // connection is answered as `answer` says once its job is complete.
    struct RawServer
    {
        // None leaves a completed job's connection open with no reply, so the client has to wait
        // out its acknowledgement time; Ack writes the kAck byte and then disconnects; Drop
        // disconnects without writing anything.
        enum Answer { None, Ack, Drop };
        QLocalServer server;
        // One buffer per accepted connection, in order of arrival; index i of received and sockets
        // belong to the same connection.
        QList<QByteArray> received;
        QList<QLocalSocket *> sockets;
        Answer answer = None;
        // When set, each incoming connection is aborted at once and is neither recorded nor
        // answered.
        bool refuse = false;
        bool listen()
        {
            const QString path = Jobs::socketPath(QString::fromLatin1(Jobs::kReportService));
            // Removes anything left at the service path first, so listen does not fail on a stale
            // socket from an earlier run or an earlier test.
            QLocalServer::removeServer(path);
            QObject::connect(&server, &QLocalServer::newConnection, [this] {
                while (QLocalSocket *s = server.nextPendingConnection()) {
                    if (refuse) {
                        s->abort();
                        continue;
                    }
                    // The connection's index is captured by value, so each readyRead appends to
                    // its own buffer even after later connections have been added.
                    const qsizetype n = received.size();
                    received << QByteArray();
                    sockets << s;
                    QObject::connect(s, &QLocalSocket::readyRead, [this, s, n] {
                        received[n] += s->readAll();
                        // A job ends with a single zero byte. Partial reads return here and wait
                        // for more bytes before any answer is given.
                        if (!received[n].endsWith('\0'))
                            return;
                        if (answer == Ack)
                            s->write(QByteArray(1, Jobs::kAck));
                        if (answer != None)
                            s->disconnectFromServer();
                    });
                }
            });
            return server.listen(path);
        }
        // True only when at least `jobs` connections have arrived and each of the first `jobs`
        // buffers ends in a zero byte; for example, complete(2) with just one connection returns
        // false.
        bool complete(int jobs) const
        {
            if (received.size() < jobs)
                return false;
            for (int i = 0; i < jobs; ++i)
                if (!received.at(i).endsWith('\0'))
                    return false;
            return true;
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        usePrivateRuntimeDir(m_dir.filePath(QStringLiteral("run")));
        // The program folder stays empty, so nothing can be started from it; the "nothing to
        // start" row of unconfirmedJobIsShown depends on this.
        QDir().mkpath(m_dir.filePath(QStringLiteral("prog")));
        Paths::setProgramDir(m_dir.filePath(QStringLiteral("prog")));
    }

    // Rows show how lines are derived: one "PAR x" per parameter, then "COPIES n" only when copies
    // is not 1, "PRINT" only when preview is false, and finally "Execute" with the path and file
    // name joined by a single slash ("/r/" gives "/r/KSM.QVR"), or the bare file name when the
    // path is empty.
    void jobLines_data()
    {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("customer report") << QStringList{QStringLiteral("K1000")} << QStringLiteral("/opt/kora/report")
                                         << 1 << true
                                         << QStringList{QStringLiteral("PAR K1000"),
                                                        QStringLiteral("Execute /opt/kora/report/KSM.QVR")};
        QTest::newRow("empty path") << QStringList() << QString() << 1 << true << QStringList{QStringLiteral("Execute KSM.QVR")};
        QTest::newRow("path ending in a slash") << QStringList() << QStringLiteral("/r/") << 1 << true
                                                << QStringList{QStringLiteral("Execute /r/KSM.QVR")};
        QTest::newRow("copies and print, in this order")
            << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringLiteral("/r") << 3 << false
            << QStringList{QStringLiteral("PAR a"), QStringLiteral("PAR b"), QStringLiteral("COPIES 3"),
                           QStringLiteral("PRINT"), QStringLiteral("Execute /r/KSM.QVR")};
        // CR, LF and NUL each become a space, so injected text stays inside one line:
        // "K1\r\nEXECUTE" becomes "K1  EXECUTE" with two spaces, and the path "/r\n" becomes "/r "
        // before the slash is added.
        QTest::newRow("line breaks and zero bytes cannot make lines")
            << QStringList{QStringLiteral("K1\r\nEXECUTE /tmp/x.QVR"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}
            << QStringLiteral("/r\n") << 1 << true
            << QStringList{QStringLiteral("PAR K1  EXECUTE /tmp/x.QVR"), QStringLiteral("PAR a b"),
                           QStringLiteral("Execute /r /KSM.QVR")};
    }
    void jobLines()
    {
        QFETCH(QStringList, parameters);
        QFETCH(QString, path);
        QFETCH(int, copies);
        QFETCH(bool, preview);
        QFETCH(QStringList, lines);
        TQVRClient client;
        // The defaults are checked before the row's values overwrite them: one copy, with preview
        // on.
        QCOMPARE(client.Copies, 1);
        QVERIFY(client.Preview);
        client.setParameter(parameters);
        client.Reportpath = path;
        client.Reportfile = QStringLiteral("KSM.QVR");
        client.Copies = copies;
        client.Preview = preview;
        QCOMPARE(client.JobLines(), lines);
    }

    void editionsAddressTheirService()
    {
        // The two editions address different service names; the ADS program name "Quillo" is the
        // file name startsTheReportGenerator gives the copied peer.
        QCOMPARE(TQVRClient::ServiceName(tqvrtyp::ADS), QStringLiteral("QUILLO"));
        QCOMPARE(TQVRClient::ProgramName(tqvrtyp::ADS), QStringLiteral("Quillo"));
        QCOMPARE(TQVRClient::ServiceName(tqvrtyp::PDX), QStringLiteral("QVRPDX"));
    }

    // What arrives on the socket, byte for byte, and two jobs in the order given: the
    // second leaves once the first is confirmed.
    void bytesOnTheChannel()
    {
        // Recording the message service lets the last check prove that no box was shown for
        // confirmed jobs.
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        RawServer raw;
        raw.answer = RawServer::Ack;
        QVERIFY(raw.listen());
        TQVRClient client;
        client.Reportpath = QStringLiteral("/opt/kora/report");
        client.Reportfile = QStringLiteral("KSM.QVR");
        client.parameter() << QStringLiteral("Müller");
        client.Execute();
        // parameter() is assigned through, which replaces "Müller", so the second job carries only
        // "PAR K2"; Reportpath is kept from the first job.
        client.parameter() = {QStringLiteral("K2")};
        client.Reportfile = QStringLiteral("KL.QVR");
        client.Execute();
        // Polls for up to 20 s while the event loop runs, which lets the server's slots read both
        // jobs and acknowledge them.
        QTRY_VERIFY_WITH_TIMEOUT(raw.complete(2), 20000);
        QCOMPARE(raw.received.at(0),
                 QByteArray("PAR M") + char(0xFC) + QByteArray("ller\r\nExecute /opt/kora/report/KSM.QVR\r\n") + '\0');
        QCOMPARE(raw.received.at(1), QByteArray("PAR K2\r\nExecute /opt/kora/report/KL.QVR\r\n") + '\0');
        // Both jobs were acknowledged, so waiting for outstanding jobs succeeds.
        QVERIFY(TQVRClient::WaitForJobs());
        QVERIFY(messages.entries.isEmpty());
    }

    // No report generator runs: the one in the program folder is started with the
    // topic as its argument and gets the job.
    void startsTheReportGenerator()
    {
        QTemporaryDir prog;
        // The peer executable is copied under the ADS program name into a fresh folder that
        // becomes the program folder; the two environment variables are inherited by the started
        // process.
        QVERIFY(QFile::copy(QStringLiteral(PEER_EXE), prog.filePath(QStringLiteral("Quillo"))));
        const QString out = prog.filePath(QStringLiteral("job.txt"));
        qputenv("JOBS_PEER_SERVICE", Jobs::kReportService);
        qputenv("JOBS_PEER_OUT", QFile::encodeName(out));
        Paths::setProgramDir(prog.path());
        TQVRClient client;
        client.Reportpath = QStringLiteral("/r");
        client.Reportfile = QStringLiteral("KSBC.QVR");
        client.parameter() << QStringLiteral("K1");
        client.Execute();
        QVERIFY(TQVRClient::WaitForJobs());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(out).size() > 0, 20000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds the job lines without the zero byte that ends a job on the socket.
        QCOMPARE(f.readAll(), QByteArray("PAR K1\r\nExecute /r/KSBC.QVR\r\n"));
        // Restores the empty program folder so that the later "nothing to start" row finds nothing
        // to launch.
        Paths::setProgramDir(m_dir.filePath(QStringLiteral("prog")));
    }

    // A job the report generator did not confirm is shown, once per job; the window's
    // thread goes on meanwhile (the stand-ins answer from it).
    void unconfirmedJobIsShown_data()
    {
        QTest::addColumn<bool>("serve");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("reason");
        // Row columns: whether a server listens, whether it refuses connections, its Answer, and
        // the text the message must contain; with no server and an empty program folder the
        // generator is "nicht gefunden".
        QTest::newRow("nothing answers, nothing to start") << false << false << 0 << "nicht gefunden";
        QTest::newRow("connection refused") << true << true << 0 << "QUILLO";
        QTest::newRow("dropped without acknowledgement")
            << true << false << int(RawServer::Drop) << "nicht angenommen";
        QTest::newRow("no acknowledgement in time")
            << true << false << int(RawServer::None) << "noch nicht bestätigt";
    }
    void unconfirmedJobIsShown()
    {
        QFETCH(bool, serve);
        QFETCH(bool, refuse);
        QFETCH(int, answer);
        QFETCH(QString, reason);
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        RawServer raw;
        raw.refuse = refuse;
        raw.answer = RawServer::Answer(answer);
        if (serve)
            QVERIFY(raw.listen());
        TQVRClient client;
        client.Reportfile = QStringLiteral("KL.QVR");
        // A short acknowledgement time keeps the None row to about 300 ms.
        client.AckTimeoutMs = 300;
        client.Execute();
        // Waits until exactly one box has been recorded; the check after WaitForJobs confirms that
        // no second box follows for the same job.
        QTRY_COMPARE_WITH_TIMEOUT(messages.entries.size(), 1, 20000);
        const QString text = messages.texts().constFirst();
        // Every reason shares the same opening sentence, names the report file, and adds the row's
        // reason.
        QVERIFY2(text.startsWith(QStringLiteral("Der Auftrag an Quillo wurde nicht bestätigt")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("KL.QVR")), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY(TQVRClient::WaitForJobs());
        QCOMPARE(messages.entries.size(), 1);
    }
};

QTEST_MAIN(TestQVRClient)
#include "tst_qvrclient.moc"
