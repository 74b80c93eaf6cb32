#include "platform/jobs/JobChannel.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <exception>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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
            if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))))
                return ResultError(QStringLiteral("%1 hat den Auftrag nicht bestätigt.").arg(options.service));
        }
        char answer = 0;
        if (!socket.getChar(&answer) || answer != kAck)
            return ResultError(QStringLiteral("%1 hat den Auftrag nicht bestätigt.").arg(options.service));
    }
    socket.disconnectFromServer();
    return ResultOk;
}

} // namespace Jobs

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

    if (QFileInfo::exists(path)) {
        qCInfo(lcJobs, "Verwaiste Socket-Datei %s entfernt", qUtf8Printable(path));
        QLocalServer::removeServer(path);
    }
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &JobServer::onNewConnection);
    }
    // Bound in a private folder, restricted, then moved into place: never reachable
    // by others, not even for a moment.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        ::close(fd);
        return ResultError(QStringLiteral("Der Dienst %1 kann nicht eingerichtet werden: %2")
                               .arg(service, m_server->errorString()));
    }
    m_lockFd = fd;
    m_socketPath = path;
    qCDebug(lcJobs, "Dienst %s an %s", qUtf8Printable(service), qUtf8Printable(path));
    return Listen::Serving;
}

void JobServer::close()
{
    if (m_server && m_server->isListening())
        m_server->close(); // removes the socket file
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_socketPath.clear();
}

void JobServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        struct ucred cred {};
        socklen_t len = sizeof cred;
        const int fd = int(socket->socketDescriptor());
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != m_peerUid) {
            qCWarning(lcJobs, "Auftrag eines fremden Benutzers (uid %u) abgewiesen", unsigned(cred.uid));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_reading.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { onClientGone(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        onReadable(socket);
    }
}

void JobServer::onReadable(QLocalSocket *socket)
{
    const QByteArray bytes = socket->bytesAvailable() > 0 ? socket->readAll() : QByteArray();
    const auto it = m_reading.find(socket);
    // Bytes after the zero byte are no part of the job.
    if (it == m_reading.end())
        return;
    it->append(bytes);
    const qsizetype end = it->indexOf('\0');
    if (end >= 0) {
        QByteArray job = it->left(end);
        m_reading.erase(it);
        enqueue(socket, std::move(job));
    } else if (it->size() > Jobs::kMaxJobBytes) {
        qCWarning(lcJobs, "Auftrag über %lld Bytes abgewiesen", qlonglong(Jobs::kMaxJobBytes));
        m_reading.erase(it);
        socket->abort();
    }
}

void JobServer::onClientGone(QLocalSocket *socket)
{
    onReadable(socket);
    // A client that disconnects without the zero byte ends its job with that; one that
    // sent nothing sent no job.
    const QByteArray job = m_reading.take(socket);
    if (!job.isEmpty())
        enqueue(socket, job);
}

void JobServer::enqueue(QLocalSocket *socket, QByteArray job)
{
    m_queue.append({socket, std::move(job)});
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
        struct RunScope
        {
            QPointer<JobServer> server;
            QPointer<QLocalSocket> socket;
            RunScope(JobServer *s, QPointer<QLocalSocket> c) : server(s), socket(std::move(c))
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
                server->acknowledge(socket);
                if (std::uncaught_exceptions() > 0 && !server->m_queue.isEmpty())
                    QMetaObject::invokeMethod(server.data(), &JobServer::drain, Qt::QueuedConnection);
            }
        } scope(this, job.socket);
        if (m_handler)
            m_handler(job.job);
        if (!self)
            return;
    }
}

void JobServer::acknowledge(const QPointer<QLocalSocket> &socket)
{
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->putChar(Jobs::kAck);
    socket->flush();
    socket->disconnectFromServer();
}
