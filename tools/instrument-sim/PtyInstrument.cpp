/*
 * Runs an InstrumentCore on its own thread behind a pseudo-terminal, and start returns the slave
 * path for the PC side to open. The thread polls the master and a wake pipe, and stamps each
 * incoming byte with the time its last bit would arrive at the core's baud. It feeds bytes to the
 * core when they are due, and queues the answer and any ZIV lines the same way before writing them
 * out. The core is used under m_mutex; startZivSend takes that lock from another thread and writes
 * to the wake pipe, so the loop notices the call without waiting for its timeout.
 */
#include "tools/instrument-sim/PtyInstrument.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 nowUs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.nsecsElapsed() / 1000;
}

qint64 byteUs(quint32 baud)
{
    // A byte takes ten bit times: 1041 µs at 9600 and 86 µs at 115200; a baud of 0 is treated as
    // 1.
    return 10 * 1000000LL / qMax<quint32>(baud, 1);
}

// Speeds not listed give 0, which never raises the recorded highest PC baud.
quint32 baudOf(speed_t s)
{
    switch (s) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

struct TimedByte
{
    qint64 at;
    char byte;
};

} // namespace

PtyInstrument::PtyInstrument(InstrumentMemory memory)
{
    m_core.memory = std::move(memory);
}

PtyInstrument::~PtyInstrument()
{
    stop();
}

Result<QString> PtyInstrument::start()
{
    // The master is non-blocking so reads and writes in the loop never stall; if a later step
    // fails, the descriptors already opened are closed by stop.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return ResultError(QStringLiteral("no pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0)
        return ResultError(QStringLiteral("ptsname failed"));
    m_path = QString::fromLocal8Bit(name);
    // The slave stays open in raw mode at 9600 until stop, so the slave side exists even while no
    // PC program has it open.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_slave < 0)
        return ResultError(QStringLiteral("cannot open %1").arg(m_path));
    termios tio{};
    ::tcgetattr(m_slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    ::tcsetattr(m_slave, TCSANOW, &tio);
    if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0)
        return ResultError(QStringLiteral("pipe failed"));
    // m_stop is cleared before the thread starts, so a start after stop runs its loop.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return m_path;
}

void PtyInstrument::stop()
{
    // The thread is stopped and joined before any descriptor is closed, because run uses m_master
    // and the wake pipe; each descriptor is then set to -1, so a second stop, as from the
    // destructor, closes nothing twice.
    if (m_thread.joinable()) {
        m_stop = true;
        wake();
        m_thread.join();
    }
    for (int *fd : {&m_master, &m_slave, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyInstrument::wake()
{
    // One byte is enough to end a ppoll; if the pipe is full, the non-blocking write fails and the
    // byte already pending still wakes the loop.
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

void PtyInstrument::startZivSend()
{
    {
        // The lock is released before waking, so the loop can take it right away.
        QMutexLocker lock(&m_mutex);
        m_core.startZivSend();
    }
    wake();
}

void PtyInstrument::run()
{
    std::deque<TimedByte> rx; // from the PC, with the time its last bit arrives
    std::deque<TimedByte> tx; // to the PC, with the time its last bit leaves
    qint64 rxFree = 0;        // when the line from the PC is free again
    // When the last queued byte to the PC has left; new answers are queued after it.
    qint64 txFree = 0;
    // The time at which the current ZIV line counts as unanswered, or -1 when no line awaits an
    // answer.
    qint64 zivDeadline = -1;

    while (!m_stop) {
        const qint64 now = nowUs();
        // Wake for the next due byte in either direction or the ZIV answer time.
        qint64 next = now + 200000;
        if (!rx.empty())
            next = qMin(next, rx.front().at);
        if (!tx.empty())
            next = qMin(next, tx.front().at);
        if (zivDeadline >= 0)
            next = qMin(next, zivDeadline);
        // Microsecond waits: whole milliseconds would add up to the pacing of every line.
        const qint64 waitUs = qMax<qint64>(0, next - now);
        const timespec timeout{time_t(waitUs / 1000000), long(waitUs % 1000000) * 1000};
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::ppoll(fds, 2, &timeout, nullptr);
        // The wake pipe is drained fully, so leftover wake bytes do not end every later ppoll at
        // once.
        if (fds[1].revents & POLLIN) {
            char buf[64];
            while (::read(m_wake[0], buf, sizeof buf) > 0) {
            }
        }

        // The lock is taken only after the wait, so other threads can use the core while the loop
        // sleeps.
        QMutexLocker lock(&m_mutex);
        const qint64 t = nowUs();
        const qint64 perByte = byteUs(m_core.baud);
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0) {
                termios tio{};
                // The PC's output speed is only recorded, as the highest seen; all timing uses the
                // core's own baud.
                if (::tcgetattr(m_master, &tio) == 0)
                    m_pcBaud = qMax<quint32>(m_pcBaud, baudOf(::cfgetospeed(&tio)));
                for (ssize_t i = 0; i < n; ++i) {
                    // Each byte arrives one byte time after the later of now and the previous
                    // byte's arrival; three bytes read at 9600 on a free line become due 1041,
                    // 2082 and 3123 µs later.
                    rxFree = qMax(rxFree, t) + perByte;
                    rx.push_back({rxFree, buf[i]});
                }
                m_fromPc += n;
            }
        }
        // Bytes whose time has come reach the core; its answer is scheduled.
        QByteArray arrived;
        while (!rx.empty() && rx.front().at <= t) {
            arrived.append(rx.front().byte);
            rx.pop_front();
        }
        auto schedule = [&](const QByteArray &bytes, int delayMs) {
            // An answer starts no earlier than replyDelayMs from now and after all queued output;
            // each entry holds the time its last bit leaves, including byteGapMs.
            qint64 at = qMax(txFree, t + qint64(delayMs) * 1000);
            for (char b : bytes) {
                at += byteUs(m_core.baud) + qint64(m_core.faults.byteGapMs) * 1000;
                tx.push_back({at, b});
            }
            txFree = at;
        };
        if (!arrived.isEmpty()) {
            const bool wasAwaiting = m_core.zivAwaitingAnswer();
            // The core gets the time in milliseconds for its sleep check; if these bytes ended its
            // wait for ACK or NAK, the answer deadline is dropped.
            const QByteArray answer = m_core.receive(arrived, t / 1000);
            if (wasAwaiting && !m_core.zivAwaitingAnswer())
                zivDeadline = -1;
            if (!answer.isEmpty())
                schedule(answer, m_core.faults.replyDelayMs);
        }
        if (zivDeadline >= 0 && t >= zivDeadline) {
            m_core.zivAnswerTimeout();
            zivDeadline = -1;
        }
        // A ZIV line starts only when nothing else is queued, so it never interleaves with a TDA
        // answer; zivAnswerMs is counted from the moment its last byte leaves.
        if (tx.empty()) {
            const QByteArray line = m_core.nextZivOutput();
            if (!line.isEmpty()) {
                schedule(line, 0);
                zivDeadline = txFree + qint64(zivAnswerMs) * 1000;
            }
        }
        // Bytes whose last bit has left go to the PC.
        QByteArray out;
        while (!tx.empty() && tx.front().at <= t) {
            out.append(tx.front().byte);
            tx.pop_front();
        }
        if (!out.isEmpty()) {
            // Bytes are written only once they are due, so the PC sees the modelled line speed;
            // m_toPc counts only the bytes the write accepted.
            const ssize_t n = ::write(m_master, out.constData(), size_t(out.size()));
            if (n > 0)
                m_toPc += n;
        }
    }
}
