#include "platform/Paths.h"
#include "platform/jobs/JobChannel.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("TESTJOBS");
int g_caught = 0; // exceptions that reached the event loop

Jobs::SendOptions Options(bool waitForAck)
{
    Jobs::SendOptions options;
    options.service = kService;
    options.waitForAck = waitForAck;
    return options;
}

// Sends a job and waits for its acknowledgement. The servers of this test run in its
// main thread, so the waiting client runs in another one.
Result<> Send(const QByteArray &job)
{
    auto sent = std::async(std::launch::async, [job] { return Jobs::sendJob(job, Options(true)); });
    while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return sent.get();
}

// How a raw client ends its sending.
enum End { StaysOpen, Closes, HalfCloses };

// A raw client, for framing the channel's own helpers never produce.
struct RawClient
{
    QLocalSocket socket;
    bool open()
    {
        socket.connectToServer(Jobs::socketPath(kService));
        return socket.waitForConnected(5000);
    }
    bool acked()
    {
        return socket.bytesAvailable() == 1 && socket.peek(1) == QByteArray(1, Jobs::kAck);
    }
};

// What a crashed server leaves: a socket file that nobody listens on.
bool MakeStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(addr.sun_path, name.constData(), name.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

class TestJobChannel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QTemporaryDir m_work;

    static QProcessEnvironment PeerEnvironment(const QString &out)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("JOBS_PEER_SERVICE"), kService);
        env.insert(QStringLiteral("JOBS_PEER_OUT"), out);
        return env;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        QVERIFY(m_work.isValid());
        // Every server and client of this test, and the peers it starts, meet here.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QCOMPARE(Jobs::socketPath(kService), m_runtime.filePath(kService));
    }

    void socketOnlyForTheUser()
    {
        JobServer server;
        const Result<JobServer::Listen> r = server.listen(kService);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(*r, JobServer::Listen::Serving);
        QCOMPARE(server.socketPath(), m_runtime.filePath(kService));

        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(server.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());

        server.close();
        QVERIFY(!QFileInfo::exists(m_runtime.filePath(kService)));
    }

    // One connection, one job: up to the zero byte or the end of the client's sending.
    // A client that only closes its sending side still reads the answer.
    void framing_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<QByteArray>>("jobs");
        QTest::addColumn<bool>("ack");
        using Jobs = QList<QByteArray>;
        QTest::newRow("ended by zero") << QByteArray("PAR 1\r\nPRINT\r\n\0", 15) << int(StaysOpen)
                                       << Jobs{"PAR 1\r\nPRINT\r\n"} << true;
        QTest::newRow("bytes after the zero byte") << QByteArray("A\0B\0C", 5) << int(StaysOpen) << Jobs{"A"} << true;
        QTest::newRow("ended by disconnect") << QByteArray("PAR \xfc") << int(Closes) << Jobs{"PAR \xfc"} << false;
        QTest::newRow("ended by closing the sending side")
            << QByteArray("PAR 1\r\nExecute K.QVR\r\n") << int(HalfCloses) << Jobs{"PAR 1\r\nExecute K.QVR\r\n"} << true;
        QTest::newRow("zero byte, then the sending side closed")
            << QByteArray("PRINT\0", 6) << int(HalfCloses) << Jobs{"PRINT"} << true;
        QTest::newRow("nothing sent") << QByteArray() << int(Closes) << Jobs{} << false;
        QTest::newRow("nothing sent, sending side closed") << QByteArray() << int(HalfCloses) << Jobs{} << false;
        QTest::newRow("empty job") << QByteArray("\0", 1) << int(StaysOpen) << Jobs{""} << true;
        QTest::newRow("too large") << QByteArray(::Jobs::kMaxJobBytes + 1, 'x') << int(StaysOpen) << Jobs{} << false;
    }
    void framing()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, end);
        QFETCH(QList<QByteArray>, jobs);
        QFETCH(bool, ack);

        JobServer server;
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(server.listen(kService));

        RawClient client;
        QVERIFY(client.open());
        client.socket.write(sent);
        if (end == Closes) {
            client.socket.disconnectFromServer();
        } else if (end == HalfCloses) {
            QVERIFY(client.socket.bytesToWrite() == 0 || client.socket.waitForBytesWritten(5000));
            QCOMPARE(::shutdown(int(client.socket.socketDescriptor()), SHUT_WR), 0);
        }
        if (ack) {
            QTRY_VERIFY(client.acked());
        } else if (end != Closes) {
            // Refused, or no job: the server closes the connection without the byte.
            QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
            QVERIFY(!client.acked());
        }
        if (!jobs.isEmpty()) {
            QTRY_COMPARE(received, jobs);
        } else {
            // Nothing to wait for: a job from a second client shows the server went on.
            QVERIFY(Send("probe"));
            QCOMPARE(received, QList<QByteArray>{"probe"});
        }
        // Whoever was answered was answered once, after the run, and the connection ends.
        if (end != Closes) {
            QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
            QCOMPARE(client.socket.readAll(), ack ? QByteArray(1, ::Jobs::kAck) : QByteArray());
        }
    }

    // A job from another process of the same user runs, whether or not that process
    // waits for the acknowledgement.
    void jobFromAnotherProcess_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("waits") << "wait";
        QTest::newRow("leaves at once") << "nowait";
    }
    void jobFromAnotherProcess()
    {
        QFETCH(QString, wait);
        JobServer server;
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(server.listen(kService));

        const QByteArray job("PAR M\xfcller\r\nExecute /r/KSM.QVR\r\n");
        QProcess peer;
        peer.start(QStringLiteral(PEER_EXE), {"send", kService, QString::fromLatin1(job.toHex()), wait});
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 20000);
        QCOMPARE(received.at(0), job);
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QProcess::NotRunning, 20000);
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("ok"));
        QCOMPARE(peer.exitCode(), 0);
    }

    void staleSocketRecovered()
    {
        const QString path = m_runtime.filePath(kService);
        QVERIFY(MakeStaleSocket(path));
        QVERIFY(!::Jobs::sendJob("lost", Options(false)));

        JobServer server;
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        const Result<JobServer::Listen> r = server.listen(kService);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(*r, JobServer::Listen::Serving);
        const Result<> sent = Send("PRINT");
        QVERIFY2(sent, qPrintable(sent.error()));
        QCOMPARE(received, QList<QByteArray>{"PRINT"});
    }

    // A second server, in this process or another, serves nothing and leaves the
    // first one's socket alone.
    void secondServerDoesNotSteal()
    {
        JobServer first;
        QList<QByteArray> received;
        first.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(first.listen(kService));

        {
            JobServer second;
            second.setHandler([](const QByteArray &) { QFAIL("the second server got a job"); });
            const Result<JobServer::Listen> r = second.listen(kService);
            QVERIFY2(r, qPrintable(r.error()));
            QCOMPARE(*r, JobServer::Listen::OtherServerAnswers);
            QVERIFY(!second.isServing());
        }

        QProcess peer;
        peer.setProcessEnvironment(PeerEnvironment(m_work.filePath("stolen")));
        peer.start(QStringLiteral(PEER_EXE), {"Kommando"});
        QVERIFY(peer.waitForFinished(20000));
        QCOMPARE(peer.readAllStandardOutput().trimmed(), QByteArray("other"));
        QVERIFY(peer.readAllStandardError().contains("TESTJOBS"));

        for (const QByteArray job : {"PAR 1", "PAR 2"}) {
            const Result<> sent = Send(job);
            QVERIFY2(sent, qPrintable(sent.error()));
        }
        QCOMPARE(received, (QList<QByteArray>{"PAR 1", "PAR 2"}));
        QVERIFY(!QFileInfo::exists(m_work.filePath("stolen")));
    }

    // No server: the client starts the program from the program folder with its
    // argument and delivers the job once it listens.
    void clientStartsTheProgram()
    {
        const QString out = m_work.filePath("started");
        qputenv("JOBS_PEER_SERVICE", kService.toLatin1());
        qputenv("JOBS_PEER_OUT", QFile::encodeName(out));
        Paths::setProgramDir(QFileInfo(QStringLiteral(PEER_EXE)).absolutePath());
        QCOMPARE(::Jobs::locateProgram("jobs_peer"), QFileInfo(QStringLiteral(PEER_EXE)).absoluteFilePath());

        const QByteArray job("PAR K1000\r\nExecute /r/KSM.QVR\r\n");
        ::Jobs::SendOptions options = Options(true);
        options.program = "jobs_peer";
        options.arguments = QStringList{"Kommando"};
        options.startTimeoutMs = 20000;
        const Result<> sent = ::Jobs::sendJob(job, options);
        QVERIFY2(sent, qPrintable(sent.error()));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), job);
        // The stand-in ends after its job and takes its socket with it.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(Jobs::socketPath(kService)), 20000);
    }

    void clientStartFails_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("message");
        QTest::newRow("not found") << "no_such_program_here" << "nicht gefunden";
        QTest::newRow("never listens") << "/bin/true" << "antwortet nach dem Start nicht";
    }
    void clientStartFails()
    {
        QFETCH(QString, program);
        ::Jobs::SendOptions options = Options(false);
        options.program = program;
        options.startTimeoutMs = 300;
        const Result<> sent = ::Jobs::sendJob("PRINT", options);
        QVERIFY(!sent);
        QFETCH(QString, message);
        QVERIFY2(sent.error().contains(message), qPrintable(sent.error()));
    }

    // The acknowledgement means "the job has run": it is sent when the handler returns.
    void acknowledgedAfterTheHandler()
    {
        JobServer server;
        RawClient client;
        bool ran = false;
        server.setHandler([&](const QByteArray &) {
            // The server runs in this thread: an acknowledgement sent before the
            // handler would already wait in the client's socket.
            QVERIFY(!client.socket.waitForReadyRead(100));
            ran = true;
        });
        QVERIFY(server.listen(kService));
        QVERIFY(client.open());
        client.socket.write(QByteArray("PRINT\0", 6));
        QTRY_VERIFY(client.acked());
        QVERIFY(ran);
    }

    // A job that arrives while the handler runs a nested event loop (a dialog, printing)
    // waits for it and runs afterwards; each gets its acknowledgement when it has run.
    void queuedDuringNestedLoop()
    {
        JobServer server;
        QStringList log;
        RawClient first;
        RawClient second;
        server.setHandler([&](const QByteArray &job) {
            log << "begin " + QString::fromLatin1(job);
            if (job == "1") {
                QVERIFY(second.open());
                second.socket.write(QByteArray("2\0", 2));
                QTRY_COMPARE(server.queuedJobs(), 1); // spins the event loop
                QVERIFY(!first.acked() && !second.acked());
            }
            log << "end " + QString::fromLatin1(job);
        });
        QVERIFY(server.listen(kService));
        QVERIFY(first.open());
        first.socket.write(QByteArray("1\0", 2));
        QTRY_VERIFY(first.acked());
        QTRY_VERIFY(second.acked());
        QCOMPARE(log, (QStringList{"begin 1", "end 1", "begin 2", "end 2"}));
        QCOMPARE(server.queuedJobs(), 0);
    }

    // Jobs held while the program is busy wait in order and keep their
    // acknowledgement until they have run.
    void heldWhileBusy()
    {
        JobServer server;
        bool busy = true;
        QStringList ran;
        server.setHold([&busy] { return busy; });
        server.setHandler([&](const QByteArray &job) { ran << QString::fromLatin1(job); });
        QVERIFY(server.listen(kService));
        RawClient first;
        RawClient second;
        QVERIFY(first.open());
        first.socket.write(QByteArray("1\0", 2));
        QVERIFY(second.open());
        second.socket.write(QByteArray("2\0", 2));
        QTRY_COMPARE(server.queuedJobs(), 2);
        QTest::qWait(150); // several looks at the hold
        QVERIFY(ran.isEmpty());
        QVERIFY(!first.acked() && !second.acked());
        busy = false;
        QTRY_VERIFY(first.acked());
        QTRY_VERIFY(second.acked());
        QCOMPARE(ran, (QStringList{"1", "2"}));
    }

    // A handler that throws (the application's catcher shows the error) still
    // completes its transaction, and a job queued behind it still runs.
    void handlerThrows()
    {
        JobServer server;
        QList<QByteArray> received;
        RawClient first;
        RawClient second;
        server.setHandler([&](const QByteArray &job) {
            received << job;
            if (job == "boom") {
                QVERIFY(second.open());
                second.socket.write(QByteArray("next\0", 5));
                QTRY_COMPARE(server.queuedJobs(), 1);
                throw std::runtime_error("boom");
            }
        });
        QVERIFY(server.listen(kService));
        const int caught = g_caught;
        QVERIFY(first.open());
        first.socket.write(QByteArray("boom\0", 5));
        QTRY_VERIFY(first.acked());
        QTRY_VERIFY(second.acked());
        QCOMPARE(received, (QList<QByteArray>{"boom", "next"}));
        QCOMPARE(g_caught, caught + 1);
    }

    void peerOfAnotherUserRefused()
    {
        JobServer server;
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        server.setPeerUidForTests(::geteuid() + 1);
        QVERIFY(server.listen(kService));
        RawClient client;
        QVERIFY(client.open());
        client.socket.write(QByteArray("CLOSE\0", 6));
        QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!client.acked());
        QCoreApplication::processEvents();
        QVERIFY(received.isEmpty());
    }

    // Clients that send part of a job and hold their connections, more of them than
    // the server has descriptors, then all close: afterwards jobs are answered again.
    // With descriptors for more jobs than the bound the server refuses the excess above
    // the bound; with fewer, the connections that would leave it too few descriptors.
    // Either way it never stops listening. The clients close only once all of them
    // have connected, so the server has taken enough of them to meet its refusal.
    void descriptorFlood_data()
    {
        QTest::addColumn<int>("spareDescriptors");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("more descriptors than the bound")
            << 200 << QStringLiteral("%1 Aufträge offen").arg(::Jobs::kMaxPendingJobs);
        QTest::newRow("fewer descriptors than the bound") << 16 << QStringLiteral("Kaum noch Dateideskriptoren frei");
    }
    void descriptorFlood()
    {
        QFETCH(int, spareDescriptors);
        QFETCH(QString, refusal);
        QProcess peer;
        peer.setProcessEnvironment(PeerEnvironment(QString()));
        peer.start(QStringLiteral(PEER_EXE), {"serve", QString::number(spareDescriptors)});
        QByteArray started; // what the server logged before it serves comes first
        while (!started.contains("listening\n") && peer.waitForReadyRead(20000))
            started += peer.readAllStandardOutput();
        QVERIFY2(started.contains("listening\n"), started.constData());
        QString log = QString::fromUtf8(started);

        const QByteArray path = QFile::encodeName(Jobs::socketPath(kService));
        std::vector<int> clients;
        for (int i = 0; i < 300; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            QVERIFY(fd >= 0);
            const timeval timeout{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.constData(), path.size() + 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
                ::send(fd, "PAR 1\r\n", 7, MSG_NOSIGNAL);
            clients.push_back(fd);
        }
        for (const int fd : clients)
            ::close(fd);
        // The refusal the bounds name, logged while the clients held their connections.
        const QString refusing = QStringLiteral(": weitere Verbindungen werden abgewiesen");
        const auto refusals = [&](const QString &log) {
            QStringList found;
            for (const QString &line : log.split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String("log ")) && line.endsWith(refusing))
                    found << line.mid(4).chopped(refusing.size());
            found.removeDuplicates();
            return found;
        };
        while (refusals(log).isEmpty() && peer.waitForReadyRead(20000))
            log += QString::fromUtf8(peer.readAllStandardOutput());
        QVERIFY2(refusals(log) == QStringList{refusal}, qPrintable(log));

        ::Jobs::SendOptions options = Options(true);
        options.ackTimeoutMs = 5000;
        QDeadlineTimer back(20000);
        Result<> sent = ::Jobs::sendJob("PRINT", options);
        while (!sent && !back.hasExpired()) {
            QThread::msleep(100);
            sent = ::Jobs::sendJob("PRINT", options);
        }
        QVERIFY2(sent, qPrintable(sent.error()));
        for (int i = 0; i < 4; ++i) {
            sent = ::Jobs::sendJob("PRINT", options);
            QVERIFY2(sent, qPrintable(sent.error()));
        }
        QVERIFY(::Jobs::sendJob("QUIT", options));
        QVERIFY(peer.waitForFinished(20000));
        QCOMPARE(peer.exitCode(), 0);

        // It never stopped listening, and refused for no other reason.
        log += QString::fromUtf8(peer.readAllStandardOutput());
        QVERIFY2(refusals(log) == QStringList{refusal}, qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("nimmt keine Verbindungen mehr an")), qPrintable(log));
    }

    // A socket file removed under a serving server is bound again.
    void socketFileRemoved()
    {
        JobServer server;
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(server.listen(kService));
        QVERIFY(QFile::remove(server.socketPath()));
        QTRY_VERIFY(QFileInfo::exists(m_runtime.filePath(kService)));
        QVERIFY(Send("PRINT"));
        QCOMPARE(received, QList<QByteArray>{"PRINT"});
    }

    // Unfinished jobs hold no more connections and bytes than the bounds allow; the
    // excess is closed unanswered, and once the holders are gone jobs run again.
    void boundedWhatIsHeld_data()
    {
        QTest::addColumn<int>("pendingJobs");
        QTest::addColumn<qsizetype>("heldBytes");
        QTest::addColumn<int>("clients");
        QTest::addColumn<qsizetype>("jobBytes");
        QTest::newRow("the bounds as delivered") << ::Jobs::kMaxPendingJobs << ::Jobs::kMaxHeldBytes << 72
                                                 << ::Jobs::kMaxJobBytes - 16;
        QTest::newRow("by bytes") << 64 << qsizetype(4) << 20 << ::Jobs::kMaxJobBytes - 16;
        QTest::newRow("by count") << 5 << ::Jobs::kMaxHeldBytes << 12 << qsizetype(1000);
    }
    void boundedWhatIsHeld()
    {
        QFETCH(int, pendingJobs);
        QFETCH(qsizetype, heldBytes);
        QFETCH(int, clients);
        QFETCH(qsizetype, jobBytes);
        if (heldBytes < 1024)
            heldBytes <<= 20; // MiB
        JobServer server;
        JobServer::Limits limits;
        limits.pendingJobs = pendingJobs;
        limits.heldBytes = heldBytes;
        server.setLimits(limits);
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(server.listen(kService));

        std::vector<std::unique_ptr<RawClient>> raw;
        for (int i = 0; i < clients; ++i) {
            raw.push_back(std::make_unique<RawClient>());
            // The server runs in this thread: connect while its event loop runs.
            QLocalSocket &socket = raw.back()->socket;
            socket.connectToServer(Jobs::socketPath(kService));
            QTRY_VERIFY(socket.state() != QLocalSocket::ConnectingState);
            if (socket.state() == QLocalSocket::ConnectedState)
                socket.write(QByteArray(jobBytes, 'x'));
        }
        const auto connected = [&] {
            qsizetype n = 0;
            for (const auto &c : raw)
                n += c->socket.state() == QLocalSocket::ConnectedState ? 1 : 0;
            return n;
        };
        const auto settled = [&] {
            for (const auto &c : raw)
                if (c->socket.state() == QLocalSocket::ConnectedState && c->socket.bytesToWrite() > 0)
                    return false;
            return server.arrivingJobs() == connected() && server.heldBytes() == connected() * jobBytes;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 30000);
        QVERIFY(server.heldBytes() <= heldBytes);
        QVERIFY(connected() <= pendingJobs);
        QVERIFY(connected() > 0);
        QVERIFY(connected() < clients);

        const qsizetype held = connected();
        raw.clear(); // the held jobs end by disconnect and run
        QTRY_COMPARE(received.size(), held);
        QCOMPARE(server.heldBytes(), 0);
        QVERIFY(Send("probe"));
    }

    // A job that does not arrive in time is dropped, unanswered and not run.
    void unfinishedJobTimesOut()
    {
        JobServer server;
        JobServer::Limits limits;
        limits.arrivalMs = 200;
        server.setLimits(limits);
        QList<QByteArray> received;
        server.setHandler([&](const QByteArray &job) { received << job; });
        QVERIFY(server.listen(kService));
        RawClient slow;
        QVERIFY(slow.open());
        slow.socket.write("PAR 1\r\n");
        QTRY_COMPARE(slow.socket.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!slow.acked());
        QCOMPARE(server.arrivingJobs(), 0);
        QVERIFY(Send("PRINT"));
        QCOMPARE(received, QList<QByteArray>{"PRINT"});
    }

    // Closing the server drops the jobs it has not run, without their byte.
    void closeDropsJobsNotRun()
    {
        JobServer server;
        server.setHold([] { return true; });
        QVERIFY(server.listen(kService));
        RawClient client;
        QVERIFY(client.open());
        client.socket.write(QByteArray("PRINT\0", 6));
        QTRY_COMPARE(server.queuedJobs(), 1);
        server.close();
        QTRY_COMPARE(client.socket.state(), QLocalSocket::UnconnectedState);
        QVERIFY(!client.acked());
    }
};

// Like the programs' application object: an exception leaving an event handler is
// caught at the event loop, and the program goes on.
class CatchingApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QCoreApplication::notify(receiver, event);
        } catch (const std::exception &) {
            ++g_caught;
            return false;
        }
    }
};

int main(int argc, char **argv)
{
    CatchingApplication app(argc, argv);
    TestJobChannel test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_jobchannel.moc"
