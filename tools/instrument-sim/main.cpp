// The instrument simulator: a measuring instrument on a pseudo-terminal for tests
// and benchmarks. Prints "PTY <device>" when ready; --link makes a symbolic link to
// the device (for a [Ports] entry). Commands on standard input change faults while
// it runs: ziv-send, bad-check N, nak N, silent on|off, silent-after N, reply-delay MS, byte-gap MS,
// checksum-skew N, field-fault COUNT FIELD [TEXT], sleep-after MS (0: never dozes off),
// measure ID LINE (a measurement recorded under the customer ID), save FILE, quit.
#include "tools/instrument-sim/PtyInstrument.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Applies one command, already split at spaces, to the running simulator. It returns false and
// fills error only for a customer that isn't found, a save that fails or a word it doesn't know.
// Fault settings change inside withCore, so they are set while the core's mutex is held.
bool applyCommand(PtyInstrument &sim, const QStringList &w, QString *error)
{
    const QString cmd = w.value(0);
    // A missing or non-numeric first argument reads as 0, so a bare "nak" sets nakLines to 0.
    const int n = w.value(1).toInt();
    if (cmd == QLatin1String("ziv-send")) {
        sim.startZivSend();
        return true;
    }
    if (cmd == QLatin1String("measure")) {
        // The customer ID is the second ';'-separated part of the customer text: "measure 42 X"
        // matches a customer text like "Name;42;…". Only the first match gets the line.
        const bool found = sim.withCore([&](InstrumentCore &c) {
            for (InstrumentEntry &e : c.memory.entries)
                if (e.customer.section(QLatin1Char(';'), 1, 1) == w.value(1)) {
                    e.measurements << w.value(2);
                    return true;
                }
            return false;
        });
        if (!found)
            *error = QStringLiteral("no customer ") + w.value(1);
        return found;
    }
    if (cmd == QLatin1String("save")) {
        QFile f(w.value(1));
        // The memory is serialized while the lock is held; the file is written after withCore has
        // returned.
        const QByteArray bytes = sim.withCore([](InstrumentCore &c) { return c.memory.serialize(); });
        // A write shorter than the data counts as a failure, just as a failed open does.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
            *error = f.errorString();
            return false;
        }
        return true;
    }
    // The remaining commands only set fields. A word not listed changes nothing and is reported.
    return sim.withCore([&](InstrumentCore &c) {
        InstrumentFaults &f = c.faults;
        if (cmd == QLatin1String("bad-check")) f.badCheckLines = n;
        else if (cmd == QLatin1String("nak")) f.nakLines = n;
        else if (cmd == QLatin1String("silent")) f.silent = w.value(1) != QLatin1String("off");
        else if (cmd == QLatin1String("silent-after")) f.silentAfter = n;
        else if (cmd == QLatin1String("reply-delay")) f.replyDelayMs = n;
        else if (cmd == QLatin1String("byte-gap")) f.byteGapMs = n;
        else if (cmd == QLatin1String("checksum-skew")) f.checksumSkew = n;
        else if (cmd == QLatin1String("sleep-after")) c.sleepAfterMs = n;
        else if (cmd == QLatin1String("field-fault")) {
            // For "field-fault 2 3 X" this sets the count to 2, the field index to 3 and the text
            // to "X". Without TEXT the text is empty.
            f.fieldFaultCount = n;
            f.fieldFaultIndex = w.value(2).toInt();
            f.fieldFaultText = w.value(3);
        } else {
            *error = QStringLiteral("unknown command: ") + cmd;
            return false;
        }
        return true;
    });
}

// Quitting makes app.exec() return, so the normal end still runs: stop, the --save write and
// removing the link.
void quitOnSignal(int)
{
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated measuring instrument on a pseudo-terminal"));
    p.addHelpOption();
    p.addOption({QStringLiteral("memory"), QStringLiteral("Memory file to load."), QStringLiteral("file")});
    p.addOption({QStringLiteral("link"), QStringLiteral("Symbolic link to the device."), QStringLiteral("path")});
    p.addOption({QStringLiteral("version"), QStringLiteral("Firmware version."), QStringLiteral("text")});
    p.addOption({QStringLiteral("fault"), QStringLiteral("A start-up command (repeatable), e.g. \"nak 2\"."),
                 QStringLiteral("command")});
    p.addOption({QStringLiteral("save"), QStringLiteral("Write the memory there at the end."), QStringLiteral("file")});
    p.process(app);

    // load reports trouble only through the error text, so any non-empty text ends the run with
    // status 2.
    InstrumentMemory memory;
    if (p.isSet(QStringLiteral("memory"))) {
        QString error;
        memory = InstrumentMemory::load(p.value(QStringLiteral("memory")), &error);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "instrument-sim: %s\n", qPrintable(error));
            return 2;
        }
    }
    if (p.isSet(QStringLiteral("version")))
        memory.version = p.value(QStringLiteral("version"));

    PtyInstrument sim(memory);
    const Result<QString> device = sim.start();
    if (!device) {
        std::fprintf(stderr, "instrument-sim: %s\n", qPrintable(device.error()));
        return 2;
    }
    // --fault commands are split like lines from standard input. They are applied after start()
    // but before the device is announced. The first bad one exits with 2.
    for (const QString &c : p.values(QStringLiteral("fault"))) {
        QString error;
        if (!applyCommand(sim, c.split(QLatin1Char(' '), Qt::SkipEmptyParts), &error)) {
            std::fprintf(stderr, "instrument-sim: %s\n", qPrintable(error));
            return 2;
        }
    }
    const QString link = p.value(QStringLiteral("link"));
    if (!link.isEmpty()) {
        // Whatever is at the link path is removed first, because QFile::link does not overwrite an
        // existing file.
        QFile::remove(link);
        if (!QFile::link(*device, link)) {
            std::fprintf(stderr, "instrument-sim: cannot link %s\n", qPrintable(link));
            return 2;
        }
    }
    // This line is printed and flushed only once the faults and the link are in place, so a reader
    // waiting for it finds them ready.
    std::printf("PTY %s\n", qPrintable(*device));
    std::fflush(stdout);

    std::signal(SIGTERM, quitOnSignal);
    std::signal(SIGINT, quitOnSignal);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error: the notifier is disabled so it stops firing, and only a
        // signal or a quit command ends the run.
        if (n <= 0) {
            input.setEnabled(false); // no more commands; run until a signal
            return;
        }
        pending.append(buf, n);
        // Bytes collect in pending until a newline arrives. A partial line waits for the next
        // read: "nak 2\nsil" followed by "ent on\n" gives two commands.
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QStringList w = QString::fromUtf8(pending.left(nl)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            pending.remove(0, nl + 1);
            // quit is handled here, not in applyCommand. Any lines after it in the same buffer are
            // dropped.
            if (w.value(0) == QLatin1String("quit")) {
                QCoreApplication::quit();
                return;
            }
            QString error;
            // Empty lines are skipped. A failed command is reported but the simulator keeps
            // running.
            if (!w.isEmpty() && !applyCommand(sim, w, &error))
                std::fprintf(stderr, "instrument-sim: %s\n", qPrintable(error));
        }
    });
    const int rc = app.exec();
    // The instrument is stopped before the final save, and the save reuses the save command.
    sim.stop();
    if (p.isSet(QStringLiteral("save"))) {
        QString error;
        if (!applyCommand(sim, {QStringLiteral("save"), p.value(QStringLiteral("save"))}, &error)) {
            std::fprintf(stderr, "instrument-sim: %s\n", qPrintable(error));
            return 2;
        }
    }
    // When the final save fails, the return above leaves the link in place.
    if (!link.isEmpty())
        QFile::remove(link);
    return rc;
}
