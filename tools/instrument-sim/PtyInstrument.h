#pragma once
// The simulated instrument on a pseudo-terminal: a thread that answers through the
// InstrumentCore and paces every byte at the instrument's baud rate (ten bits a
// byte), in both directions: a line from the PC is taken only once its last byte
// would have arrived on the wire.
#include "tools/instrument-sim/InstrumentCore.h"

#include "platform/Result.h"

#include <QMutex>

#include <atomic>
#include <thread>

class PtyInstrument
{
public:
    explicit PtyInstrument(InstrumentMemory memory = {});
    ~PtyInstrument();

    // Creates the pseudo-terminal and starts the thread; the device path to open.
    Result<QString> start();
    void stop();
    QString devicePath() const { return m_path; }

    // Thread-safe access to the core (faults, memory, counters).
    template<typename F>
    auto withCore(F f)
    {
        QMutexLocker lock(&m_mutex);
        return f(m_core);
    }
    void startZivSend();
    // How long a ZIV line waits for ACK or NAK before it is sent again.
    std::atomic<int> zivAnswerMs{5000};

    // Bytes that crossed the line, both directions.
    qint64 bytesToPc() const { return m_toPc; }
    qint64 bytesFromPc() const { return m_fromPc; }
    // Highest line speed the PC's side was set to while it sent.
    quint32 highestPcBaud() const { return m_pcBaud; }

private:
    void run();
    void wake();

    InstrumentCore m_core;
    QMutex m_mutex;
    QString m_path;
    int m_master = -1;
    int m_slave = -1;       // held open so the line keeps its settings between opens
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_toPc{0};
    std::atomic<qint64> m_fromPc{0};
    std::atomic<quint32> m_pcBaud{0};
};
