#pragma once
// The byte link below TSerial: a serial device on Linux (TtyLink), or a scripted
// peer in tests. Protocol code never touches a device directly.
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

// Line settings in the terms of the original port object.
struct LineSettings
{
    quint32 baudRate = 9600;
    quint16 dataBits = 8;
    quint16 parity = 0;       // 0 none, 1 odd, 2 even, 3 mark, 4 space
    quint16 stopBits = 0;     // 0 one, 1 one and a half, 2 two
    quint8 flowControl = 0;   // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 DTR/DSR
    bool replaceErrors = false; // bytes received with a parity error become '?'
};

class ByteLink
{
public:
    virtual ~ByteLink() = default;

    // Opens the device for this process alone; a device in use is refused.
    virtual Result<> open(const QString &device) = 0;
    virtual bool isOpen() const = 0;
    virtual Result<> configure(const LineSettings &settings) = 0;
    // Sets both modem lines. A device without them (a pseudo-terminal) is no failure.
    virtual Result<> setModemLines(bool dtr, bool rts) = 0;
    // Writes every byte or fails once timeoutMs have passed.
    virtual Result<> write(const QByteArray &bytes, int timeoutMs) = 0;
    // Bytes waiting to be read; 0 when closed.
    virtual qint64 bytesAvailable() = 0;
    // Up to maxBytes of the waiting bytes; never blocks.
    virtual QByteArray read(qint64 maxBytes) = 0;
    // Blocks at most msecs until input waits; true when it does.
    virtual bool waitForReadable(int msecs) = 0;
    virtual void close() = 0;
};
