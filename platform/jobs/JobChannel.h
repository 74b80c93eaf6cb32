#pragma once
// Jobs between the programs: one per-user local socket per service. One connection
// carries one job: its bytes (code page 1252 text) up to a zero byte, or up to the end
// of the client's sending (it closes the connection, or only its sending side). The
// server answers with one acknowledgement byte once its handler has run the job, then
// closes. The channel moves bytes only; what the lines
// mean is the receiving program's business.
//
// Socket: <runtime folder>/<service>, the runtime folder being
// QStandardPaths::RuntimeLocation ($XDG_RUNTIME_DIR, or Qt's private fallback), mode
// 0700 on the socket. <service>.lock next to it is locked (flock) for as long as a
// server serves, so a socket file without a locked lock file is stale.
//
// Serving (the report generator, before its first window):
//     JobServer server;
//     server.setHandler([&](const QByteArray &job) { run(ParseJob(job)); });
//     Result<JobServer::Listen> r = server.listen(QString::fromLatin1(Jobs::kReportService));
// Sending (a report client, off the window's thread, as it blocks):
//     Jobs::JobText text;
//     text.add("PAR", customerNumber);
//     text.add("Execute", reportFile);
//     Jobs::SendOptions options;
//     options.program = QString::fromLatin1(Jobs::kReportProgram);
//     options.arguments = {QString::fromLatin1(Jobs::kReportTopic)};
//     options.waitForAck = true;
//     Result<> sent = Jobs::sendJob(text.bytes(), options);
#include "platform/Result.h"

#include <QByteArray>
#include <QSet>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QLocalServer;
class QSocketNotifier;
class QTimer;

Q_DECLARE_LOGGING_CATEGORY(lcJobs)

namespace Jobs {

// The report generator's endpoint, shared by its server and its clients: the service
// (the socket's name), the program that serves it and the argument it is started with.
inline constexpr const char *kReportService = "QUILLO";
inline constexpr const char *kReportProgram = "Quillo";
inline constexpr const char *kReportTopic = "Kommando";

// The byte that acknowledges a job.
inline constexpr char kAck = '\x06';
// A job larger than this is refused (the connection is dropped, the job not run).
inline constexpr qsizetype kMaxJobBytes = 1 << 20;
// What a server holds for jobs not yet run, so that a flood of connections wears out
// neither its descriptors nor its memory: jobs still arriving or waiting for their
// turn, and their bytes together. A connection beyond either is closed unanswered.
inline constexpr int kMaxPendingJobs = 64;
inline constexpr qsizetype kMaxHeldBytes = qsizetype(64) << 20;
// A job still incomplete this long after its connection was taken is dropped.
inline constexpr int kJobArrivalMs = 30000;
// Descriptors a server keeps free: a connection that would leave fewer is closed at
// once. The jobs it has taken need descriptors for their work (tables, print files),
// and QLocalServer stops listening (and removes its socket file) when an accept fails.
inline constexpr int kSpareDescriptors = 8;

// The socket file of `service`; empty when there is no usable runtime folder.
QString socketPath(const QString &service);

// The program to start: a name with "/" as it stands, else the program of that name in
// the program folder (found without regard to case), else the one on PATH. Empty
// when none is found.
QString locateProgram(const QString &name);

// Builds the text of a job: one line per add, each ended by CR LF, in code page 1252.
class JobText
{
public:
    // A line of the keyword alone ("PRINT").
    void add(const QString &keyword);
    // keyword, one blank, value. CR, LF and NUL in the value become blanks, so a value
    // can neither end its line early nor end the job.
    void add(const QString &keyword, const QString &value);

    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    void clear() { m_lines.clear(); }
    // The job's bytes (without the closing zero byte, which sendJob adds). `lost` is
    // set when a character had no code page 1252 byte and was sent as "?".
    QByteArray bytes(bool *lost = nullptr) const;

    // `value` with CR, LF and NUL replaced by blanks.
    static QString cleanValue(const QString &value);

private:
    QStringList m_lines;
};

struct SendOptions
{
    QString service = QString::fromLatin1(kReportService);
    // Started when no server answers (see locateProgram); empty: start nothing.
    QString program;
    QStringList arguments;
    // How long to retry connecting after starting the program.
    int startTimeoutMs = 15000;
    // Wait for the acknowledgement, that is until the server has run the job.
    bool waitForAck = false;
    int ackTimeoutMs = 30000;
};

// Sends one job and blocks until it is handed over (and, with waitForAck, until it has
// run). When no server answers, starts options.program with its argument list (never
// through a shell) and retries until options.startTimeoutMs has passed. The error
// says in German why the job did not arrive, or, waiting for the acknowledgement,
// whether the server closed without it (the job was not taken) or did not answer in
// time.
Result<> sendJob(const QByteArray &job, const SendOptions &options);

} // namespace Jobs

// The serving side. Jobs are handed to the handler from the event loop, one at a time
// and in the order they arrived: while the handler is on the stack (a dialog, an error
// box or printing runs a nested event loop), jobs that arrive are queued and run after
// it returns. Each client gets its acknowledgement when its own job has run.
//
// What it holds is bounded (Limits, and the descriptors it keeps free): connections
// beyond them are closed unanswered, so the sender sees its job was not taken. While the lock is held the server watches
// its socket: should listening stop (an accept that failed for want of descriptors,
// the socket file removed), it listens again and logs both on hs.jobs.
class JobServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const QByteArray &job)>;

    enum class Listen {
        Serving,
        // A live server of the same service already runs: this one serves nothing.
        OtherServerAnswers,
    };

    struct Limits
    {
        int pendingJobs = Jobs::kMaxPendingJobs;
        qsizetype jobBytes = Jobs::kMaxJobBytes;
        qsizetype heldBytes = Jobs::kMaxHeldBytes;
        int arrivalMs = Jobs::kJobArrivalMs;
    };

    explicit JobServer(QObject *parent = nullptr);
    ~JobServer() override;

    // The job's bytes without the closing zero byte.
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // While `hold` answers true (the program runs work that a job must not run
    // into), received jobs wait in order; the server asks again every 50 ms.
    void setHold(std::function<bool()> hold) { m_hold = std::move(hold); }

    // Serves `service` (a plain name, no "/"). A socket file left by a crashed server is
    // removed. When another server serves it, logs that on category hs.jobs and returns
    // OtherServerAnswers; the caller decides whether to go on without jobs.
    Result<Listen> listen(const QString &service);
    // Stops serving. Jobs still arriving or waiting are dropped unanswered: their
    // senders see they were not taken.
    void close();

    bool isServing() const;
    QString socketPath() const { return m_socketPath; }
    // Jobs received and waiting for the handler (not counting the one running).
    qsizetype queuedJobs() const { return m_queue.size(); }
    // Connections whose job is still arriving, and the bytes of those jobs and of the
    // queued ones together.
    qsizetype arrivingJobs() const { return m_reading.size(); }
    qsizetype heldBytes() const { return m_heldBytes; }

    void setLimits(const Limits &limits) { m_limits = limits; }
    // How often the socket is looked at while serving.
    static constexpr int kWatchMs = 500;

    // Tests only: the user id a peer must run as (default: this process's effective
    // user id), so that the refusal of other users can be shown without a second user.
    void setPeerUidForTests(uint uid) { m_peerUid = uid; }

private:
    class Listener;
    class Connection;
    struct Pending
    {
        QPointer<Connection> connection;
        QByteArray job;
    };

    void takeConnection(int fd);
    void onReadable(Connection *connection);
    void refuse(Connection *connection, const char *why);
    void enqueue(Connection *connection, QByteArray job);
    void drain();
    void acknowledge(const QPointer<Connection> &connection);
    bool bindSocket();
    void watchSocket();

    Listener *m_server = nullptr;
    QTimer *m_watch = nullptr;
    Limits m_limits;
    qsizetype m_heldBytes = 0;
    // The socket file as bound (its inode), to notice it was removed or replaced.
    quint64 m_socketInode = 0;
    bool m_outage = false;
    bool m_refusing = false;
    Handler m_handler;
    std::function<bool()> m_hold;
    bool m_retryScheduled = false;
    QList<Pending> m_queue;
    // Clients whose job is still arriving.
    QSet<Connection *> m_reading;
    bool m_running = false;
    int m_lockFd = -1;
    QString m_service;
    QString m_socketPath;
    uint m_peerUid;
};
