#pragma once
// Which device a COM number names. A [Ports] section of the settings file maps
// numbers to devices ("COM5=/dev/ttyUSB0") and overrides the defaults:
//   COM1..COM32  -> /dev/ttyS0..ttyS31    (built-in ports)
//   COM33..COM64 -> /dev/ttyUSB0..ttyUSB31 (USB serial adapters)
//   COM65..COM96 -> /dev/ttyACM0..ttyACM31 (USB modem-class instruments)
// Only numbers 1..99 are ports.
#include <QList>
#include <QMap>
#include <QString>

class PortMap
{
public:
    static constexpr int kFirst = 1;
    static constexpr int kLast = 99;

    // Reads [Ports] of the INI file (none when the file or section is missing).
    explicit PortMap(const QString &iniFile = QString());

    // The device of a COM number; empty outside 1..99 or without a device.
    QString DevicePath(int comNumber) const;
    static QString DefaultDevicePath(int comNumber);

    // The device exists and is a terminal device.
    bool Exists(int comNumber) const;
    // The device can be opened for reading and writing and no other process holds
    // it (exclusive mode or an exclusive lock); it is closed again at once.
    bool IsFree(int comNumber) const;
    // The numbers 1..99 that exist and are free, ascending.
    QList<int> UsablePorts() const;

private:
    QMap<int, QString> m_overrides;
};
