// The instrument link against the simulated instrument on a pseudo-terminal at 9600
// bits per second: reading 500 measurement records through the TDA driver, sending
// 200 customers through the driver and as ZIV lines. Each run's wall time is set
// against the time its bytes need on the wire plus the waits the protocol
// prescribes; the line "worst ratio" is the largest of these ratios.
#include "kora/link/LinkHost.h"
#include "kora/link/LinkPort.h"
#include "kora/link/LinkProgress.h"
#include "kora/link/Tda.h"
#include "kora/link/ZivCodec.h"
#include "platform/MessageService.h"
#include "platform/serial/Serial.h"
#include "tools/instrument-sim/PtyInstrument.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// The program's host, counting the waits the protocols ask for.
class CountingHost : public EventLoopLinkHost
{
public:
    // Adds each requested wait to waitedMs and then still waits through the base host. measure
    // takes the difference of waitedMs around a run, which gives the protocol waits of that run
    // alone.
    void sleep(int ms) override
    {
        waitedMs += ms;
        EventLoopLinkHost::sleep(ms);
    }
    qint64 waitedMs = 0;
};

// Builds 100 customer entries with 5 measurements each, so the instrument holds 500 records; the
// read check in main counts on exactly these numbers. A customer capacity of 1000 leaves room for
// the 200 customers sent later.
InstrumentMemory benchMemory()
{
    InstrumentMemory m;
    m.capacity = 1000;
    m.customerCapacity = 1000;
    for (int c = 0; c < 100; ++c) {
        // Every %1 takes the same argument, so c = 3 gives "1;10003;Kunde Nummer 10003;Anlage
        // 10003".
        InstrumentEntry e{QStringLiteral("1;%1;Kunde Nummer %1;Anlage %1").arg(10000 + c), {}};
        for (int r = 0; r < 5; ++r)
            e.measurements << QStringLiteral("2;23031%1%2;1;21;18%3;62;3,%4;12;0;-0,12;1,18;11,5;0;5,%5;0;0;0;0;0;7")
                                  .arg(r + 1)
                                  .arg(1000 + c, 4, 10, QLatin1Char('0'))
                                  .arg(c % 10)
                                  .arg(r)
                                  .arg(c % 9);
        m.entries << e;
    }
    return m;
}

struct Figures
{
    QString name;
    qint64 wallMs = 0;
    qint64 bytes = 0;
    qint64 waitsMs = 0;
    double ratio() const
    {
        // Each byte takes 10 bits on the wire, so at 9600 bit/s the wire time is bytes * 10 * 1000
        // / 9600 ms; 960 bytes give 1000 ms, to which the counted waits are added. A run with no
        // bytes and no waits yields 0 instead of dividing by zero.
        const double ideal = double(bytes) * 10.0 * 1000.0 / 9600.0 + double(waitsMs);
        return ideal > 0 ? double(wallMs) / ideal : 0;
    }
};

// Sends the customers as ZIV lines, each waiting for its ACK, as the ZIV send does.
bool zivSend(TSerial &serial, LinkHost &host, const QStringList &customers)
{
    // Drains stale input first, so the byte read after the write answers this line. The loop pumps
    // events in 10 ms steps for up to 5 s. The first byte that arrives decides the result: true
    // only for ZivAck. A timeout gives false.
    auto line = [&](int number, const QString &value) {
        while (serial.InQueueCount() > 0)
            serial.ReadByte();
        serial.WriteString(ZivFrameLine(number, QLatin1Char('G'), value));
        const qint64 deadline = host.msecs() + 5000;
        while (host.msecs() < deadline) {
            host.pump(&serial, 10);
            if (serial.DataAvailable())
                return serial.ReadByte() == quint8(ZivAck);
        }
        return false;
    };
    bool ok = line(6, QString()) && line(8, QString());
    for (const QString &c : customers) {
        const QStringList f = c.split(QLatin1Char(';'));
        ok = ok && line(21, QStringLiteral("    0")) && line(26, f.value(2)) && line(25, f.value(0)) && line(24, f.value(1));
    }
    return ok && line(7, QString());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    RecordingMessageService messages;
    ScopedMessageService scoped(&messages);

    PtyInstrument sim(benchMemory());
    const Result<QString> device = sim.start();
    if (!device) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(device.error()));
        return 1;
    }
    CountingHost host;
    // The resolver ignores its argument and always returns the simulator's pseudo-terminal path.
    LinkPort port(nullptr, [&](quint32) { return *device; });
    NullLinkProgress progress;
    Ttda tda(port, host, progress);

    QStringList customers;
    for (int i = 0; i < 200; ++i)
        customers << QStringLiteral("%1;Kundin Nummer %1;Anlage %2").arg(20000 + i).arg(i);

    QList<Figures> runs;
    // Samples the simulator's byte counters in both directions, and the host's waits, before and
    // after run. A failed run prints the TDA link error and exits with status 1, so no table is
    // printed for a partial result.
    auto measure = [&](const QString &name, const std::function<bool()> &run) {
        const qint64 bytes0 = sim.bytesToPc() + sim.bytesFromPc();
        const qint64 waits0 = host.waitedMs;
        QElapsedTimer t;
        t.start();
        const bool ok = run();
        Figures f{name, t.elapsed(), sim.bytesToPc() + sim.bytesFromPc() - bytes0, host.waitedMs - waits0};
        if (!ok) {
            std::fprintf(stderr, "bench_link: %s failed (link error %d)\n", qPrintable(name), tda.LinkError);
            std::exit(1);
        }
        runs << f;
    };

    measure(QStringLiteral("TDA read of 500 records"), [&] {
        const bool ok = tda.ReadData();
        // The read counts only if it yields 1 + 100 + 500 lines, matching benchMemory's 100
        // customers and 500 measurements.
        return ok && tda.Lines.size() == 1 + 100 + 500;
    });
    measure(QStringLiteral("TDA send of 200 customers"), [&] {
        // Replaces the lines just read with the 200 customers before sending.
        tda.Lines = customers;
        return tda.SendData();
    });
    // Ends the TDA session before the ZIV run opens the serial line directly.
    tda.EndSession();
    measure(QStringLiteral("ZIV send of 200 customers"), [&] {
        TSerial &s = port.serial();
        // acquire and the later release are called with the same argument, &runs, around the
        // direct use of the serial line.
        port.acquire(&runs);
        s.Close();
        s.Port = 1;
        s.BaudRate = 9600;
        s.Open();
        s.Setup();
        s.SetDTR(true);
        s.SetRTS(true);
        const bool ok = zivSend(s, host, customers);
        s.Close();
        port.release(&runs);
        // Success also needs the simulator's core to hold exactly 200 ZIV customers afterwards.
        return ok && sim.withCore([](InstrumentCore &c) { return c.zivCustomers().size(); }) == 200;
    });
    sim.stop();

    double worst = 0;
    std::printf("%-28s %10s %10s %10s %10s %7s\n", "run", "wall ms", "bytes", "wire ms", "waits ms", "ratio");
    for (const Figures &f : runs) {
        std::printf("%-28s %10lld %10lld %10.0f %10lld %7.3f\n", qPrintable(f.name), f.wallMs, f.bytes,
                    double(f.bytes) * 10000.0 / 9600.0, f.waitsMs, f.ratio());
        worst = qMax(worst, f.ratio());
    }
    // Prints any texts the recording message service collected during the runs, joined by " / ".
    if (!messages.texts().isEmpty())
        std::printf("messages: %s\n", qPrintable(messages.texts().join(QStringLiteral(" / "))));
    std::printf("worst ratio: %.3f\n", worst);
    return 0;
}
