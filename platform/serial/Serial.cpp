/*
 * Implements TSerial over a ByteLink. Open resolves Port through DeviceForPort and opens that
 * device. Setup copies the public line fields into LineSettings and only then marks the port
 * Active. Modem-line changes and Read, ReadAvailable and InQueueCount do nothing while not Active,
 * whereas Write needs only an open link. Failures never throw: they set Failed and LastError and
 * log on hs.serial.
 */
#include "platform/serial/Serial.h"

#include "platform/serial/TtyLink.h"

Q_LOGGING_CATEGORY(lcSerial, "hs.serial")

TSerial::TSerial(std::unique_ptr<ByteLink> link)
    : m_link(link ? std::move(link) : std::make_unique<TtyLink>())
{
}

TSerial::~TSerial()
{
    Close();
}

void TSerial::fail(const QString &message)
{
    Failed = true;
    m_lastError = message;
    qCWarning(lcSerial).noquote() << message;
}

void TSerial::Open()
{
    Failed = false;
    if (Active) {
        fail(QStringLiteral("COM%1 ist schon geöffnet").arg(Port));
        return;
    }
    // QueueBase takes the value of InQueueSize at each Open.
    QueueBase = InQueueSize;
    // Drops a handle left by an earlier Open that never reached Setup before a new device is
    // opened.
    m_link->close();
    // Without a resolver, or when it returns empty, Open fails with no port for that number.
    m_device = DeviceForPort ? DeviceForPort(Port) : QString();
    if (m_device.isEmpty()) {
        fail(QStringLiteral("Keine Schnittstelle für COM%1").arg(Port));
        return;
    }
    const Result<> r = m_link->open(m_device);
    if (!r)
        fail(r.error());
    else
        ++Openings;
}

void TSerial::Setup()
{
    if (!m_link->isOpen()) {
        fail(QStringLiteral("COM%1 ist nicht geöffnet").arg(Port));
        return;
    }
    LineSettings s;
    s.baudRate = BaudRate;
    s.dataBits = DataBits;
    s.parity = Parity;
    s.stopBits = StopBits;
    s.flowControl = FlowControl;
    // NoErrorChar is true by default, so by default bytes with parity errors are not replaced.
    s.replaceErrors = !NoErrorChar;
    const Result<> r = m_link->configure(s);
    Failed = !r;
    if (!r) {
        fail(r.error());
        return;
    }
    // Active is set before the modem lines are applied, so the port counts as Active even when
    // setting them fails and Failed is set.
    Active = true;
    // The line settings are applied as a whole: both modem lines start off.
    m_dtr = false;
    m_rts = false;
    applyModemLines();
    Failed = false;
}

void TSerial::applyModemLines()
{
    const Result<> r = m_link->setModemLines(m_dtr, m_rts);
    Failed = !r;
    if (!r)
        fail(r.error());
}

void TSerial::SetDTR(bool on)
{
    if (!Active)
        return;
    m_dtr = on;
    applyModemLines();
}

void TSerial::SetRTS(bool on)
{
    if (!Active)
        return;
    m_rts = on;
    applyModemLines();
}

void TSerial::Write(const char *buffer, int count)
{
    if (!m_link->isOpen()) {
        fail(QStringLiteral("COM%1 ist nicht geöffnet").arg(Port));
        return;
    }
    int timeout = WriteTimeout;
    if (timeout <= 0) {
        // Ten bits a byte on the wire.
        const qint64 wireMs = qint64(count) * 10 * 1000 / qMax<quint32>(BaudRate, 1);
        // For example, 100 bytes at 9600 baud take 100*10*1000/9600 = 104 ms on the wire, giving a
        // timeout of 2*104+1000 = 1208 ms. The bound is capped at 600000 ms, and qMax keeps a
        // BaudRate of 0 from dividing by zero.
        timeout = int(qMin<qint64>(2 * wireMs + 1000, 600000));
    }
    const Result<> r = m_link->write(QByteArray::fromRawData(buffer, count), timeout);
    Failed = !r;
    if (!r)
        fail(r.error());
}

void TSerial::WriteString(const QByteArray &bytes)
{
    Write(bytes.constData(), int(bytes.size()));
}

void TSerial::WriteByte(quint8 value)
{
    const char c = char(value);
    Write(&c, 1);
}

int TSerial::Read(char *buffer, int count)
{
    if (!Active || count <= 0)
        return 0;
    // The link never blocks, so Read returns between 0 and count bytes, whatever is waiting. The
    // caller's buffer must hold count bytes.
    const QByteArray got = m_link->read(count);
    memcpy(buffer, got.constData(), size_t(got.size()));
    return int(got.size());
}

quint8 TSerial::ReadByte()
{
    char c = 0;
    // When nothing waits, ReadByte returns 0, the same as a received zero byte.
    Read(&c, 1);
    return quint8(c);
}

QByteArray TSerial::ReadAvailable(int maxBytes)
{
    if (!Active)
        return {};
    // The read is limited to what the link reports waiting, so a closed or empty link gives an
    // empty array.
    const qint64 n = qMin<qint64>(m_link->bytesAvailable(), maxBytes);
    return n > 0 ? m_link->read(n) : QByteArray();
}

int TSerial::InQueueCount()
{
    if (!Active)
        return 0;
    return int(m_link->bytesAvailable());
}

bool TSerial::WaitForInput(int msecs)
{
    return m_link->waitForReadable(msecs);
}

void TSerial::Close()
{
    // Close keeps Port and the line fields, so Open and Setup can be called again.
    m_link->close();
    Active = false;
}
