#pragma once
// TSerial: the serial-port object of the instrument link. A thin synchronous
// wrapper over a byte link (by default the device through termios): open a port by
// number, configure the line, switch DTR and RTS, write, read what is waiting. It
// has no reading thread; callers poll InQueueCount and pump their event loop.
//
// Port numbers become device paths through DeviceForPort, which the program sets
// (the COM-number mapping of its settings); without it no port can be opened.
#include "platform/serial/ByteLink.h"

#include <QLoggingCategory>

#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)

class TSerial
{
public:
    using PortResolver = std::function<QString(quint32 port)>;

    // Takes a link (tests: a scripted peer); nullptr means the device (TtyLink).
    explicit TSerial(std::unique_ptr<ByteLink> link = nullptr);
    ~TSerial();
    TSerial(const TSerial &) = delete;
    TSerial &operator=(const TSerial &) = delete;

    bool Active = false;   // open and configured
    bool Failed = false;   // the last Open, Setup, SetRTS, SetDTR or Write failed
    quint32 Port = 1;
    quint32 BaudRate = 9600;
    quint16 DataBits = 8;
    quint16 Parity = 0;
    quint16 StopBits = 0;
    quint8 FlowControl = 0;
    qint32 InQueueSize = 2048;
    qint32 OutQueueSize = 2048;
    bool NoErrorChar = true;
    qint32 QueueBase = 0;
    // Bound of one write in milliseconds; 0: twice the bytes' time on the wire plus 1 s.
    int WriteTimeout = 0;
    PortResolver DeviceForPort;
    // Openings of a device that succeeded.
    int Openings = 0;

    // Releases a handle it still holds, then opens the device of Port. On an Active
    // port it only sets Failed.
    void Open();
    void Setup();
    void SetDTR(bool on);
    void SetRTS(bool on);
    void Write(const char *buffer, int count);
    void WriteString(const QByteArray &bytes);
    void WriteByte(quint8 value);
    int Read(char *buffer, int count);
    quint8 ReadByte();
    // All waiting bytes, at most maxBytes; empty while not Active.
    QByteArray ReadAvailable(int maxBytes);
    int InQueueCount();
    bool DataAvailable() { return InQueueCount() > 0; }
    void Close();

    bool HasHandle() const { return m_link->isOpen(); }
    // Blocks at most msecs until input waits (for the event pump of the callers).
    bool WaitForInput(int msecs);
    // Why the last failing call failed (for logs).
    const QString &LastError() const { return m_lastError; }
    // The device path the last Open used.
    const QString &DevicePath() const { return m_device; }
    bool DtrOn() const { return m_dtr; }
    bool RtsOn() const { return m_rts; }
    ByteLink &Link() { return *m_link; }

private:
    void fail(const QString &message);
    void applyModemLines();

    std::unique_ptr<ByteLink> m_link;
    QString m_lastError;
    QString m_device;
    bool m_dtr = false;
    bool m_rts = false;
};
