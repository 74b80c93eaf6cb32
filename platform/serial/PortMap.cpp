/*
 * Resolves COM numbers to device paths and probes them. The constructor collects [Ports] overrides
 * keyed by number. DevicePath prefers an override and otherwise uses the fixed ttyS, ttyUSB and
 * ttyACM ranges. Exists, IsFree and UsablePorts all go through DevicePath, so an override changes
 * which device they test. UsablePorts briefly opens and locks each number from kFirst to kLast on
 * every call.
 */
#include "platform/serial/PortMap.h"

#include "platform/IniFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PortMap::PortMap(const QString &iniFile)
{
    if (iniFile.isEmpty() || !QFile::exists(iniFile))
        return;
    const IniFile ini(iniFile);
    const QString section = QStringLiteral("Ports");
    // Keys match "COM" in any case, and the rest must parse as a number in kFirst..kLast. So
    // "com5" is taken, while "COM0", "COM100" and "COMX" are skipped. When two keys give the same
    // number, the later one read replaces the earlier in the map.
    for (const QString &key : ini.readSection(section)) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int n = key.mid(3).toInt(&ok);
        if (!ok || n < kFirst || n > kLast)
            continue;
        m_overrides.insert(n, ini.readString(section, key));
    }
}

// For example, COM1 gives /dev/ttyS0, COM40 gives /dev/ttyUSB7 and COM65 gives /dev/ttyACM0.
// Numbers 97..99 have no default, so they are empty unless overridden.
QString PortMap::DefaultDevicePath(int n)
{
    if (n >= 1 && n <= 32)
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    if (n >= 33 && n <= 64)
        return QStringLiteral("/dev/ttyUSB%1").arg(n - 33);
    if (n >= 65 && n <= 96)
        return QStringLiteral("/dev/ttyACM%1").arg(n - 65);
    return QString();
}

QString PortMap::DevicePath(int n) const
{
    if (n < kFirst || n > kLast)
        return QString();
    const auto it = m_overrides.constFind(n);
    // An override is returned exactly as read, so an empty value leaves that number without a
    // device.
    return it != m_overrides.cend() ? it.value() : DefaultDevicePath(n);
}

bool PortMap::Exists(int n) const
{
    const QString path = DevicePath(n);
    if (path.isEmpty())
        return false;
    struct stat st{};
    // Only character devices count: a missing path, a regular file or a directory gives false.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool PortMap::IsFree(int n) const
{
    if (!Exists(n))
        return false;
    // Opening does not wait for the modem lines and does not make the port our
    // controlling terminal. A port in exclusive mode refuses the open (EBUSY).
    const int fd = ::open(QFile::encodeName(DevicePath(n)).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // isatty rules out character devices that are not terminals. The flock fails while another
    // process holds an exclusive lock, and closing the descriptor releases the probe's own lock.
    const bool free = ::isatty(fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

QList<int> PortMap::UsablePorts() const
{
    QList<int> out;
    for (int n = kFirst; n <= kLast; ++n)
        if (IsFree(n))
            out.append(n);
    return out;
}
