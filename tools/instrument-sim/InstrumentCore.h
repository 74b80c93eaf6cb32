#pragma once
// The simulated instrument's protocol brain, free of time and devices: bytes from
// the PC go in, the bytes it answers come out. It answers the TDA command table,
// receives ZIV lines (the customer list) and sends its records as ZIV lines. The
// pseudo-terminal runner adds the wire timing; the link tests use it directly as
// their scripted peer. Its only sense of time is the arrival time of each byte, by
// which it dozes off when left alone. Its byte sums (R910) count what the PC's
// driver counts: the service-mode commands it takes and every reply.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct InstrumentEntry
{
    QString customer;          // "1;ID;Name;Plant"
    QStringList measurements;  // TDA record lines, kinds 2 to 12
};

struct InstrumentMemory
{
    QString version = QStringLiteral("2.10");
    int capacity = 500;       // possible measurement records
    int customerCapacity = 100;
    QList<InstrumentEntry> entries;

    // Lines: "1;..." starts an entry, "2;..." to "12;..." are its measurements;
    // "VERSION v", "CAPACITY n", "CUSTOMERS n"; "#" comments. Code page 1252.
    static InstrumentMemory parse(const QByteArray &text, QString *error = nullptr);
    static InstrumentMemory load(const QString &fileName, QString *error = nullptr);
    QByteArray serialize() const;
    int measurementCount() const;
};

struct InstrumentFaults
{
    int badCheckLines = 0;  // the next ZIV lines sent carry a wrong check character
    int nakLines = 0;       // the next ZIV lines received are answered with NAK
    bool silent = false;    // nothing is answered, nothing is sent
    int silentAfter = -1;   // falls silent after this many more TDA commands
    int replyDelayMs = 0;   // wait before the first byte of a reply (runner)
    int byteGapMs = 0;      // extra gap between the bytes of a reply (runner)
    int checksumSkew = 0;   // added to the reported sent sum of R910
    // The next fieldFaultCount measurement lines sent get field fieldFaultIndex
    // (1-based) replaced by fieldFaultText ("" for an empty field).
    int fieldFaultCount = 0;
    int fieldFaultIndex = 0;
    QString fieldFaultText;
};

class InstrumentCore
{
public:
    InstrumentMemory memory;
    InstrumentFaults faults;
    quint32 baud = 9600;
    // The instrument dozes off after this long without a byte from the PC (0 or less:
    // never). Asleep it has left its service mode, and the first byte it gets only
    // wakes it. Its ZIV sending keeps it awake.
    int sleepAfterMs = kDefaultSleepAfterMs;
    static constexpr int kDefaultSleepAfterMs = 5000;

    // Bytes from the PC, arrived at atMs on the runner's clock (-1: no clock, the
    // instrument stays awake); returns the bytes to answer now.
    QByteArray receive(const QByteArray &bytes, qint64 atMs = -1);

    // Starts sending every record as ZIV lines (the instrument's "send" key).
    void startZivSend();
    bool zivSending() const { return m_zivPos >= 0; }
    // The line to send now, when one is due (empty while waiting for ACK or NAK).
    QByteArray nextZivOutput();
    // No answer to the last ZIV line in time: sends it again or gives up.
    void zivAnswerTimeout();
    bool zivAwaitingAnswer() const { return m_zivAwaiting; }
    // Lines acknowledged by the PC during ZIV sending, and how the sending ended.
    int zivLinesAcknowledged() const { return m_zivAcked; }
    bool zivSendFailed() const { return m_zivFailed; }

    // Customers received over ZIV (ID;Name;Plant), committed by the end line 7.
    QStringList zivCustomers() const { return m_zivCustomers; }
    // Every TDA command line received, in order (for tests).
    const QStringList &commands() const { return m_commands; }
    bool serviceMode() const { return m_service; }
    // How often a byte from the PC found the instrument asleep.
    int wakeUps() const { return m_wakeUps; }
    quint32 highestBaud() const { return m_highestBaud; }

    // The ZIV lines of the memory (without check character and CR).
    QStringList zivLinesOfMemory() const;

private:
    QByteArray handleLine(const QByteArray &line);
    QByteArray handleTda(const QByteArray &raw);
    QByteArray handleZiv(const QByteArray &line);
    QByteArray reply(const QString &text);
    QString faulted(const QString &line);

    QByteArray m_line;
    quint16 m_sentSum = 0;
    quint16 m_recvSum = 0;
    bool m_service = false;
    qint64 m_lastFromPc = -1;
    int m_wakeUps = 0;
    int m_entry = -1;
    int m_cursor = 0;
    quint32 m_highestBaud = 9600;
    QStringList m_commands;
    // ZIV receiving
    QStringList m_zivCustomers;
    QStringList m_zivPending;
    QString m_zivId, m_zivName, m_zivPlant;
    bool m_zivInCustomer = false;
    // ZIV sending
    QStringList m_zivOut;
    int m_zivPos = -1;
    int m_zivTries = 0;
    bool m_zivAwaiting = false;
    int m_zivAcked = 0;
    bool m_zivFailed = false;
};
