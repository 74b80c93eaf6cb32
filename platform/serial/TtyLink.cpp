/*
 * Implements ByteLink on a Linux terminal device with POSIX calls. open takes the device
 * non-blocking, without making it the controlling terminal, and under an exclusive flock and
 * TIOCEXCL. configure builds a raw termios setting from LineSettings. write, read, bytesAvailable
 * and waitForReadable all work on that one non-blocking descriptor. m_fd is -1 while closed, and
 * every call checks it first: on a closed link, configure, setModemLines and write return an
 * error, while the queries return 0, empty or false without touching a device.
 */
#include "platform/serial/TtyLink.h"

#include "platform/serial/Serial.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <utility>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Only these fourteen standard rates are accepted. Any other value, such as 14400, makes configure
// fail instead of being rounded to a near rate.
bool speedFor(quint32 baud, speed_t *out)
{
    static const struct { quint32 baud; speed_t speed; } speeds[] = {
        {110, B110}, {300, B300}, {600, B600}, {1200, B1200}, {2400, B2400}, {4800, B4800},
        {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto &s : speeds) {
        if (s.baud == baud) {
            *out = s.speed;
            return true;
        }
    }
    return false;
}

// Pseudo-terminals and some adapters have no modem lines.
bool noModemLines(int err)
{
    // setModemLines treats these errors as success.
    return err == ENOTTY || err == EINVAL || err == ENOTSUP;
}

} // namespace

TtyLink::~TtyLink()
{
    close();
}

Result<> TtyLink::open(const QString &device)
{
    // Closing first means one TtyLink never holds two descriptors.
    close();
    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ResultError(QStringLiteral("%1: %2").arg(device, errnoText(errno)));
    // Regular files and devices that are not terminals are refused, and the descriptor is closed
    // so it does not stay open.
    if (!::isatty(fd)) {
        ::close(fd);
        return ResultError(QStringLiteral("%1 ist keine serielle Schnittstelle").arg(device));
    }
    // flock holds against every cooperating user (root included); TIOCEXCL keeps
    // other programs from opening the device while we have it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is saved before ::close, which may change it. EWOULDBLOCK means another descriptor
        // holds the lock.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return ResultError(QStringLiteral("%1 wird schon benutzt").arg(device));
        return ResultError(QStringLiteral("%1: %2").arg(device, errnoText(err)));
    }
    // A failed TIOCEXCL is only logged; the open still succeeds under the flock.
    if (::ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY)
        qCWarning(lcSerial) << "TIOCEXCL failed on" << device << errnoText(errno);
    m_fd = fd;
    m_device = device;
    return ResultOk;
}

Result<> TtyLink::configure(const LineSettings &s)
{
    if (m_fd < 0)
        return ResultError(QStringLiteral("Schnittstelle nicht geöffnet"));
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return ResultError(QStringLiteral("%1: %2").arg(m_device, errnoText(errno)));
    ::cfmakeraw(&tio);
    // After cfmakeraw (no echo, line editing or translation), CLOCAL ignores modem status and
    // CREAD enables the receiver. The size, parity, stop-bit and hardware-flow bits are then
    // cleared, so settings from an earlier configure cannot survive.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return ResultError(QStringLiteral("Ungültige Zahl der Datenbits: %1").arg(s.dataBits));
    }
    switch (s.parity) {
    case 0: break;
    case 1: tio.c_cflag |= PARENB | PARODD; break;
    case 2: tio.c_cflag |= PARENB; break;
    // With CMSPAR, PARODD selects mark parity and its absence selects space parity.
    case 3: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: tio.c_cflag |= PARENB | CMSPAR; break;
    default: return ResultError(QStringLiteral("Ungültige Parität: %1").arg(s.parity));
    }
    if (s.parity != 0) {
        // INPCK turns on input parity checking. IGNPAR then discards bytes with parity errors,
        // unless replaceErrors asks for them to be kept.
        tio.c_iflag |= INPCK;
        if (!s.replaceErrors)
            tio.c_iflag |= IGNPAR;
    }
    // Linux has no one and a half stop bits; two is the nearest.
    if (s.stopBits != 0)
        tio.c_cflag |= CSTOPB;
    // Software flow bits are cleared first, so switching from XON/XOFF to none really turns it
    // off.
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.flowControl == 1)
        tio.c_iflag |= IXON | IXOFF;
    else if (s.flowControl == 2)
        tio.c_cflag |= CRTSCTS;
    // 3 (DTR/DSR) has no termios form; the line then runs without flow control.
    tio.c_cc[VMIN] = 0;
    // VMIN 0 with VTIME 0 makes a read return at once with whatever is waiting, possibly nothing.
    tio.c_cc[VTIME] = 0;
    speed_t speed;
    if (!speedFor(s.baudRate, &speed))
        return ResultError(QStringLiteral("Ungültige Baudrate: %1").arg(s.baudRate));
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    // TCSANOW applies the setting at once without waiting for pending output. The baud rate is
    // checked last, so an invalid rate leaves the device's setting unchanged.
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return ResultError(QStringLiteral("%1: %2").arg(m_device, errnoText(errno)));
    return ResultOk;
}

Result<> TtyLink::setModemLines(bool dtr, bool rts)
{
    if (m_fd < 0)
        return ResultError(QStringLiteral("Schnittstelle nicht geöffnet"));
    // Each line goes into either the set mask or the clear mask. For example, dtr true and rts
    // false give TIOCMBIS with DTR and then TIOCMBIC with RTS. An empty mask skips its ioctl.
    int set = 0;
    int clear = 0;
    (dtr ? set : clear) |= TIOCM_DTR;
    (rts ? set : clear) |= TIOCM_RTS;
    const std::pair<unsigned long, int> steps[] = {{TIOCMBIS, set}, {TIOCMBIC, clear}};
    for (auto [request, bits] : steps) {
        if (bits == 0)
            continue;
        if (::ioctl(m_fd, request, &bits) != 0) {
            // A device without modem lines returns success at once, and the remaining step is
            // skipped.
            if (noModemLines(errno))
                return ResultOk;
            return ResultError(QStringLiteral("%1: %2").arg(m_device, errnoText(errno)));
        }
    }
    return ResultOk;
}

Result<> TtyLink::write(const QByteArray &bytes, int timeoutMs)
{
    if (m_fd < 0)
        return ResultError(QStringLiteral("Schnittstelle nicht geöffnet"));
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    // Partial writes advance done, and EINTR retries. EAGAIN, or a zero-byte write, waits in poll
    // for room. The timeout covers the whole buffer from the start of the call, not each chunk.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return ResultError(QStringLiteral("%1: %2").arg(m_device, errnoText(errno)));
        // For example, with timeoutMs 1208 and 1300 ms elapsed, left is -92, so write fails even
        // when part of the buffer has already gone out.
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return ResultError(QStringLiteral("%1: Zeitüberschreitung beim Senden").arg(m_device));
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(left));
    }
    return ResultOk;
}

qint64 TtyLink::bytesAvailable()
{
    if (m_fd < 0)
        return 0;
    int n = 0;
    // FIONREAD counts bytes received and not yet read; if the ioctl fails, 0 is reported.
    if (::ioctl(m_fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

QByteArray TtyLink::read(qint64 maxBytes)
{
    if (m_fd < 0 || maxBytes <= 0)
        return {};
    // The buffer is sized to maxBytes, then shrunk to the bytes actually read, so an error or no
    // data gives an empty array.
    QByteArray buffer(qsizetype(maxBytes), Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::read(m_fd, buffer.data(), size_t(maxBytes));
    } while (n < 0 && errno == EINTR);
    buffer.resize(n > 0 ? qsizetype(n) : 0);
    return buffer;
}

bool TtyLink::waitForReadable(int msecs)
{
    // Without a device the time is still slept away, so polling callers keep their pace.
    if (m_fd < 0) {
        if (msecs > 0)
            QThread::msleep(ulong(msecs));
        return false;
    }
    pollfd p{m_fd, POLLIN, 0};
    const int r = ::poll(&p, 1, msecs);
    // Only POLLIN counts as input; a hang-up or error reports other bits and yields false.
    if (r > 0 && (p.revents & POLLIN))
        return true;
    // A hung-up peer reports at once; wait out the time so callers do not spin.
    if (r > 0 && msecs > 0)
        QThread::msleep(ulong(msecs));
    return false;
}

void TtyLink::close()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // drops the flock
    // Before this, TIOCNXCL lifted exclusive mode and ::close released the flock. Setting -1 marks
    // the link closed for every other call.
    m_fd = -1;
}
