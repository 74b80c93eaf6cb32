#include "platform/jobs/JobChannel.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <exception>
#include <utility>
#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcJobs, "hs.jobs", QtInfoMsg)

namespace Jobs {

QString socketPath(const QString &service)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QString();
    return Paths::withSlash(dir) + service;
}

QString locateProgram(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return name;
    const QString dir = Paths::programDir();
    if (Paths::existsNoCase(dir, name)) {
        const QFileInfo fi(Paths::findNoCase(dir, name));
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return Process::resolveProgram(name);
}

QString JobText::cleanValue(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return out;
}

void JobText::add(const QString &keyword)
{
    m_lines.append(cleanValue(keyword));
}

void JobText::add(const QString &keyword, const QString &value)
{
    m_lines.append(cleanValue(keyword) + QLatin1Char(' ') + cleanValue(value));
}

QByteArray JobText::bytes(bool *lost) const
{
    QString text;
    for (const QString &line : m_lines)
        text += line + QLatin1String("\r\n");
    return Cp1252::encode(text, lost);
}

namespace {

bool connectTo(QLocalSocket &socket, const QString &path)
{
    socket.abort();
    socket.connectToServer(path);
    return socket.waitForConnected(2000);
}

} // namespace

Result<> sendJob(const QByteArray &job, const SendOptions &options)
{
    const QString path = socketPath(options.service);
    if (path.isEmpty())
        return ResultError(QStringLiteral("Kein Laufzeitordner für den Auftrag an %1.").arg(options.service));

    QLocalSocket socket;
    if (!connectTo(socket, path)) {
        if (options.program.isEmpty())
            return ResultError(QStringLiteral("%1 antwortet nicht.").arg(options.service));
        const QString program = locateProgram(options.program);
        if (program.isEmpty())
            return ResultError(QStringLiteral("Das Programm %1 wurde nicht gefunden.").arg(options.program));
        const int code = Process::startDetached(program, options.arguments);
        if (code != Process::Ok)
            return ResultError(QStringLiteral("Das Programm %1 konnte nicht gestartet werden (Fehler %2).")
                                   .arg(program)
                                   .arg(code));
        qCDebug(lcJobs, "%s gestartet, warte auf %s", qUtf8Printable(program), qUtf8Printable(path));
        // The started program listens once its start-up is through; until then the
        // socket is missing or stale.
        const QDeadlineTimer deadline(options.startTimeoutMs);
        bool connected = false;
        while (!connected && !deadline.hasExpired()) {
            QThread::msleep(50);
            connected = connectTo(socket, path);
        }
        if (!connected)
            return ResultError(QStringLiteral("%1 antwortet nach dem Start nicht.").arg(program));
    }

    socket.write(job + '\0');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(options.ackTimeoutMs))
            return ResultError(QStringLiteral("Der Auftrag an %1 konnte nicht gesendet werden.").arg(options.service));
    }
    if (options.waitForAck) {
        const QDeadlineTimer deadline(options.ackTimeoutMs);
        while (socket.bytesAvailable() < 1) {
            if (socket.state() != QLocalSocket::ConnectedState)
                break;
            if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))) && deadline.hasExpired())
                break;
        }
        char answer = 0;
        if (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState)
            return ResultError(QStringLiteral("%1 hat den Auftrag nach %2 s noch nicht bestätigt.")
                                   .arg(options.service)
                                   .arg((options.ackTimeoutMs + 999) / 1000));
        if (!socket.getChar(&answer) || answer != kAck)
            return ResultError(QStringLiteral("%1 hat den Auftrag nicht angenommen (Verbindung ohne Bestätigung beendet).")
                                   .arg(options.service));
    }
    socket.disconnectFromServer();
    return ResultOk;
}

} // namespace Jobs

namespace {

// Whether `count` more descriptors can be opened now (`fd` is any open one).
bool DescriptorsFree(int fd, int count)
{
    std::vector<int> probe;
    probe.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (spare < 0)
            break;
        probe.push_back(spare);
    }
    for (const int spare : probe)
        ::close(spare);
    return int(probe.size()) == count;
}

// The inode of the socket file at `path`, 0 when there is none.
quint64 socketInode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return 0;
    return quint64(st.st_ino);
}

} // namespace

// Hands the accepted descriptors to the server instead of wrapping them in QLocalSocket.
class JobServer::Listener : public QLocalServer
{
public:
    explicit Listener(JobServer *server) : QLocalServer(server), m_jobs(server) {}

protected:
    void incomingConnection(quintptr socketDescriptor) override { m_jobs->takeConnection(int(socketDescriptor)); }

private:
    JobServer *m_jobs;
};

// One client's connection on its own descriptor. Not a QLocalSocket: that closes the
// whole connection when the client's sending ends, and a client that closes only its
// sending side still waits for the answer.
class JobServer::Connection : public QObject
{
public:
    Connection(int fd, QObject *parent) : QObject(parent), m_fd(fd), m_notifier(fd, QSocketNotifier::Read) {}
    ~Connection() override { shut(); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    int fd() const { return m_fd; }
    QSocketNotifier &notifier() { return m_notifier; }
    // The client's sending has ended: the connection stays open for the answer.
    void stopReading() { m_notifier.setEnabled(false); }
    // Closes the connection now (the client sees its end) and the object later.
    void end()
    {
        shut();
        deleteLater();
    }

    QByteArray bytes; // the job so far, while it arrives

private:
    void shut()
    {
        if (m_fd < 0)
            return;
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
};

JobServer::JobServer(QObject *parent) : QObject(parent), m_peerUid(::geteuid()) {}

JobServer::~JobServer()
{
    close();
}

bool JobServer::isServing() const
{
    return m_server && m_server->isListening();
}

Result<JobServer::Listen> JobServer::listen(const QString &service)
{
    close();
    if (service.isEmpty() || service.contains(QLatin1Char('/')))
        return ResultError(QStringLiteral("Ungültiger Dienstname \"%1\".").arg(service));
    const QString path = Jobs::socketPath(service);
    if (path.isEmpty())
        return ResultError(QStringLiteral("Kein Laufzeitordner für den Dienst %1.").arg(service));

    // The lock tells a live server from a socket file that a crashed one left behind:
    // the kernel drops it with its holder.
    const QByteArray lockName = QFile::encodeName(path + QLatin1String(".lock"));
    const int fd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return ResultError(QStringLiteral("Die Sperrdatei %1 kann nicht geöffnet werden: %2")
                               .arg(QFile::decodeName(lockName), QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            qCWarning(lcJobs, "Ein anderes Programm bedient den Dienst %s bereits; hier werden keine Aufträge angenommen.",
                      qUtf8Printable(service));
            return Listen::OtherServerAnswers;
        }
        return ResultError(QStringLiteral("Die Sperrdatei %1 kann nicht gesperrt werden: %2")
                               .arg(QFile::decodeName(lockName), QString::fromLocal8Bit(std::strerror(err))));
    }

    if (QFileInfo::exists(path))
        qCInfo(lcJobs, "Verwaiste Socket-Datei %s entfernt", qUtf8Printable(path));
    if (!m_server)
        m_server = new Listener(this);
    m_socketPath = path;
    if (!bindSocket()) {
        const QString error = m_server->errorString();
        ::close(fd);
        m_socketPath.clear();
        return ResultError(QStringLiteral("Der Dienst %1 kann nicht eingerichtet werden: %2").arg(service, error));
    }
    m_lockFd = fd;
    m_service = service;
    m_outage = false;
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(kWatchMs);
        connect(m_watch, &QTimer::timeout, this, &JobServer::watchSocket);
    }
    m_watch->start();
    qCDebug(lcJobs, "Dienst %s an %s", qUtf8Printable(service), qUtf8Printable(path));
    return Listen::Serving;
}

bool JobServer::bindSocket()
{
    // Only ever called with the lock held: a socket file there is ours or stale.
    QLocalServer::removeServer(m_socketPath);
    // Bound in a private folder, restricted, then moved into place: never reachable
    // by others, not even for a moment.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        return false;
    m_socketInode = socketInode(m_socketPath);
    return true;
}

void JobServer::watchSocket()
{
    if (m_lockFd < 0)
        return;
    // QLocalServer stops listening for good when an accept fails (no descriptor
    // left), and removes the socket file; others may remove the file as well.
    const bool listening = m_server->isListening();
    const bool present = listening && m_socketInode != 0 && socketInode(m_socketPath) == m_socketInode;
    if (listening && present)
        return;
    if (!m_outage) {
        qCWarning(lcJobs, "Der Dienst %s nimmt keine Verbindungen mehr an (%s); er wird neu eingerichtet.",
                  qUtf8Printable(m_service),
                  !listening ? qUtf8Printable(m_server->errorString()) : "Socket-Datei entfernt");
        m_outage = true;
    }
    if (listening)
        m_server->close(); // taken connections stay
    if (!bindSocket())
        return; // tried again on the next look
    m_outage = false;
    qCWarning(lcJobs, "Der Dienst %s nimmt wieder Aufträge an (%s).", qUtf8Printable(m_service),
              qUtf8Printable(m_socketPath));
}

void JobServer::close()
{
    if (m_watch)
        m_watch->stop();
    if (m_server && m_server->isListening())
        m_server->close(); // removes the socket file
    // Jobs not run are not acknowledged: closing their connections tells the senders.
    const QSet<Connection *> reading = std::exchange(m_reading, {});
    const QList<Pending> queued = std::exchange(m_queue, {});
    m_heldBytes = 0;
    for (Connection *c : reading)
        c->end();
    for (const Pending &job : queued) {
        if (job.connection)
            job.connection->end();
    }
    if (!queued.isEmpty())
        qCWarning(lcJobs, "%lld angenommene Aufträge nicht ausgeführt: der Dienst %s endet", qlonglong(queued.size()),
                  qUtf8Printable(m_service));
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_socketPath.clear();
    m_socketInode = 0;
}

void JobServer::takeConnection(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != m_peerUid) {
        qCWarning(lcJobs, "Auftrag eines fremden Benutzers (uid %u) abgewiesen", unsigned(cred.uid));
        ::close(fd);
        return;
    }
    // Taken and closed at once: its descriptor is free again before the next.
    const auto turnAway = [&](const QString &why) {
        if (!m_refusing)
            qCWarning(lcJobs, "%s: weitere Verbindungen werden abgewiesen", qUtf8Printable(why));
        m_refusing = true;
        ::close(fd);
    };
    if (m_reading.size() + m_queue.size() >= m_limits.pendingJobs) {
        turnAway(QStringLiteral("%1 Aufträge offen").arg(m_limits.pendingJobs));
        return;
    }
    if (!DescriptorsFree(fd, Jobs::kSpareDescriptors)) {
        turnAway(QStringLiteral("Kaum noch Dateideskriptoren frei"));
        return;
    }
    m_refusing = false;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto *c = new Connection(fd, this);
    m_reading.insert(c);
    connect(&c->notifier(), &QSocketNotifier::activated, this, [this, c] { onReadable(c); });
    QTimer::singleShot(m_limits.arrivalMs, c, [this, c] {
        if (m_reading.contains(c))
            refuse(c, "nicht in der Frist vollständig");
    });
}

void JobServer::refuse(Connection *c, const char *why)
{
    qCWarning(lcJobs, "Auftrag abgewiesen: %s", why);
    m_reading.remove(c);
    m_heldBytes -= c->bytes.size();
    c->end();
}

void JobServer::onReadable(Connection *c)
{
    // One block a turn, so that one busy client does not keep the others waiting.
    char block[64 * 1024];
    const ssize_t n = ::recv(c->fd(), block, sizeof block, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const bool arriving = m_reading.contains(c);
    if (n <= 0) {
        // The client's sending has ended (or the connection failed). A job without
        // its zero byte ends here and runs like any other; the answer still reaches a
        // client that closed only its sending side. Nothing sent is no job.
        c->stopReading();
        if (!arriving)
            return;
        m_reading.remove(c);
        if (c->bytes.isEmpty()) {
            c->end();
            return;
        }
        enqueue(c, std::exchange(c->bytes, {}));
        return;
    }
    // Bytes after the zero byte are no part of the job.
    if (!arriving)
        return;
    const QByteArrayView got(block, n);
    const qsizetype end = got.indexOf('\0');
    const QByteArrayView part = end >= 0 ? got.first(end) : got;
    if (c->bytes.size() + part.size() > m_limits.jobBytes) {
        refuse(c, "größer als erlaubt");
        return;
    }
    if (m_heldBytes + part.size() > m_limits.heldBytes) {
        refuse(c, "die offenen Aufträge belegen zu viel Speicher");
        return;
    }
    c->bytes.append(part);
    m_heldBytes += part.size();
    if (end >= 0) {
        m_reading.remove(c);
        enqueue(c, std::exchange(c->bytes, {}));
    }
}

void JobServer::enqueue(Connection *c, QByteArray job)
{
    // Its bytes stay counted until it has been taken for its run.
    m_queue.append({c, std::move(job)});
    // Handled from the event loop, never inside the socket's signal.
    QMetaObject::invokeMethod(this, &JobServer::drain, Qt::QueuedConnection);
}

void JobServer::drain()
{
    // A job's handler may run a nested event loop; jobs arriving meanwhile wait here
    // and are taken by the loop below once it returns.
    if (m_running)
        return;
    QPointer<JobServer> self(this);
    while (!m_queue.isEmpty()) {
        if (m_hold && m_hold()) {
            if (!m_retryScheduled) {
                m_retryScheduled = true;
                QTimer::singleShot(50, this, [this] {
                    m_retryScheduled = false;
                    drain();
                });
            }
            return;
        }
        const Pending job = m_queue.takeFirst();
        m_heldBytes -= job.job.size();
        struct RunScope
        {
            QPointer<JobServer> server;
            QPointer<Connection> connection;
            RunScope(JobServer *s, QPointer<Connection> c) : server(s), connection(std::move(c))
            {
                server->m_running = true;
            }
            // Also when the handler throws: the transaction completes and the jobs
            // behind it still run.
            ~RunScope()
            {
                if (!server)
                    return;
                server->m_running = false;
                server->acknowledge(connection);
                if (std::uncaught_exceptions() > 0 && !server->m_queue.isEmpty())
                    QMetaObject::invokeMethod(server.data(), &JobServer::drain, Qt::QueuedConnection);
            }
        } scope(this, job.connection);
        if (m_handler)
            m_handler(job.job);
        if (!self)
            return;
    }
}

void JobServer::acknowledge(const QPointer<Connection> &connection)
{
    if (!connection)
        return;
    // What the client sent after its job is read away first: a connection closed with
    // unread bytes is reset, not ended. A client that has gone makes the write fail,
    // which is no matter: nobody waits for the byte.
    char rest[4096];
    for (int i = 0; i < 256 && ::recv(connection->fd(), rest, sizeof rest, MSG_DONTWAIT) > 0; ++i) {
    }
    ::send(connection->fd(), &Jobs::kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    connection->end();
}
