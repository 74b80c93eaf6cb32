// TSerial on a pseudo-terminal: what the other side of the line sees.
#include "platform/serial/Serial.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Pseudo-terminal master, opened non-blocking and without becoming the controlling terminal; slave
// stays empty if opening, granting or unlocking fails.
struct Pty
{
    int master = -1;
    QString slave;

    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
    }
    // Polls in 100 ms steps until `expected` bytes or 10 s have passed, then returns what arrived,
    // so a shortfall shows in the comparison instead of a hang.
    QByteArray readAll(int expected)
    {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < expected && t.elapsed() < 10000) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[512];
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, n);
            }
        }
        return out;
    }
    void write(const QByteArray &b) { QCOMPARE(::write(master, b.constData(), size_t(b.size())), ssize_t(b.size())); }
    // Reads the output speed from the master; the baud test relies on settings made on the slave
    // side showing here.
    speed_t speed()
    {
        termios tio{};
        ::tcgetattr(master, &tio);
        return ::cfgetospeed(&tio);
    }
};

// The lambda maps any port number to `device`, so Port 3 is arbitrary; Open and Setup are each
// checked, with LastError as the message.
void openPort(TSerial &s, const QString &device, quint32 baud = 9600)
{
    s.DeviceForPort = [device](quint32) { return device; };
    s.Port = 3;
    s.BaudRate = baud;
    s.Open();
    QVERIFY2(!s.Failed, qPrintable(s.LastError()));
    s.Setup();
    QVERIFY2(!s.Failed, qPrintable(s.LastError()));
}

} // namespace

class TestSerial : public QObject
{
    Q_OBJECT

private slots:
    void bytesPassUnchanged();
    void inQueueCount();
    void baudRateVisibleOnTheOtherSide();
    void secondOpenRefused();
    void missingDevice();
    void openOnActivePortKeepsIt();
    void modemLinesOnPseudoTerminal();
    void writeIsBounded();
};

void TestSerial::bytesPassUnchanged()
{
    Pty pty;
    TSerial s;
    openPort(s, pty.slave);
    QByteArray all;
    // Every byte value 0..255 once, so any translation in either direction shows.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    s.WriteString(all);
    QVERIFY(!s.Failed);
    QCOMPARE(pty.readAll(256), all); // CR, LF, XON, XOFF and NUL included

    pty.write(all);
    // Bytes written to the master reach the slave asynchronously, hence the retrying compare.
    QTRY_COMPARE(s.InQueueCount(), 256);
    QByteArray got(256, 0);
    QCOMPARE(s.Read(got.data(), 256), 256);
    QCOMPARE(got, all);
}

void TestSerial::inQueueCount()
{
    Pty pty;
    TSerial s;
    openPort(s, pty.slave);
    QCOMPARE(s.InQueueCount(), 0);
    QCOMPARE(s.ReadByte(), quint8(0)); // nothing waiting
    pty.write("abc\r");
    QTRY_COMPARE(s.InQueueCount(), 4);
    QVERIFY(s.DataAvailable());
    QCOMPARE(s.ReadByte(), quint8('a'));
    QCOMPARE(s.InQueueCount(), 3);
    // The three bytes still queued are not reported once the port is closed.
    s.Close();
    QCOMPARE(s.InQueueCount(), 0);
    QVERIFY(!s.Active);
}

void TestSerial::baudRateVisibleOnTheOtherSide()
{
    Pty pty;
    TSerial s;
    openPort(s, pty.slave, 115200);
    QCOMPARE(pty.speed(), speed_t(B115200));
    s.Close();
    // The same object reopens after Close and takes the new rate.
    openPort(s, pty.slave, 9600);
    QCOMPARE(pty.speed(), speed_t(B9600));
}

void TestSerial::secondOpenRefused()
{
    Pty pty;
    TSerial first;
    openPort(first, pty.slave);
    TSerial second;
    // The first port still holds the device, so this open must be refused and leave no handle;
    // after first.Close the same object opens fine.
    second.DeviceForPort = [&](quint32) { return pty.slave; };
    second.Open();
    QVERIFY(second.Failed);
    QVERIFY(!second.HasHandle());
    first.Close();
    second.Open();
    QVERIFY2(!second.Failed, qPrintable(second.LastError()));
}

void TestSerial::missingDevice()
{
    TSerial s;
    s.DeviceForPort = [](quint32) { return QStringLiteral("/dev/no-such-serial-device"); };
    s.Open();
    QVERIFY(s.Failed);
    QVERIFY(!s.HasHandle());
    // Setup after a failed Open also fails, and reads return 0 instead of throwing.
    s.Setup();
    QVERIFY(s.Failed);
    QVERIFY(!s.Active);
    QCOMPARE(s.InQueueCount(), 0);
    char c;
    QCOMPARE(s.Read(&c, 1), 0);

    TSerial unmapped; // no device for the number
    unmapped.Open();
    QVERIFY(unmapped.Failed);
}

void TestSerial::openOnActivePortKeepsIt()
{
    Pty pty;
    TSerial s;
    openPort(s, pty.slave);
    // Opening an already active port fails but keeps the open line usable, as the write below
    // shows.
    s.Open();
    QVERIFY(s.Failed);
    QVERIFY(s.Active);
    s.WriteByte('x');
    QCOMPARE(pty.readAll(1), QByteArray("x"));
}

void TestSerial::modemLinesOnPseudoTerminal()
{
    Pty pty;
    TSerial s;
    s.DeviceForPort = [&](quint32) { return pty.slave; };
    s.Open();
    s.SetDTR(true); // before Setup: no effect
    QVERIFY(!s.DtrOn());
    QVERIFY(!s.Failed);
    s.Setup();
    // DTR and RTS both report off after Setup, so the SetDTR before it was not remembered.
    QVERIFY(!s.DtrOn());
    QVERIFY(!s.RtsOn());
    s.SetDTR(true);
    s.SetRTS(true);
    QVERIFY(!s.Failed); // a pseudo-terminal has no modem lines: tolerated
    QVERIFY(s.DtrOn());
    QVERIFY(s.RtsOn());
}

void TestSerial::writeIsBounded()
{
    Pty pty; // nobody reads the other side
    TSerial s;
    openPort(s, pty.slave);
    // With 200 ms and 1 MiB (1048576 bytes) that nobody drains, the pty buffer fills and the write
    // must give up: Failed set, port still Active.
    s.WriteTimeout = 200;
    s.WriteString(QByteArray(1 << 20, 'x'));
    QVERIFY(s.Failed);
    QVERIFY(s.Active);
}

QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
