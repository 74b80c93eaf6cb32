#pragma once
// A serial device through POSIX termios: opened non-blocking and for this process
// alone (an exclusive flock, and TIOCEXCL against other programs), raw 8-bit line,
// writes bounded in time.
#include "platform/serial/ByteLink.h"

class TtyLink : public ByteLink
{
public:
    TtyLink() = default;
    ~TtyLink() override;
    TtyLink(const TtyLink &) = delete;
    TtyLink &operator=(const TtyLink &) = delete;

    Result<> open(const QString &device) override;
    bool isOpen() const override { return m_fd >= 0; }
    Result<> configure(const LineSettings &settings) override;
    Result<> setModemLines(bool dtr, bool rts) override;
    Result<> write(const QByteArray &bytes, int timeoutMs) override;
    qint64 bytesAvailable() override;
    QByteArray read(qint64 maxBytes) override;
    bool waitForReadable(int msecs) override;
    void close() override;

    int descriptor() const { return m_fd; }

private:
    int m_fd = -1; // -1: no handle (0 is a valid descriptor)
    QString m_device;
};
