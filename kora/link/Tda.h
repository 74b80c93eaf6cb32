#pragma once
// Ttda: the driver of the TDA command protocol. The PC sends one command line at a
// time and the instrument answers each with one reply line. The driver opens the
// port on demand, times replies out, closes the idle port, checks byte sums and
// reads or writes the instrument's memory. It waits by pumping the LinkHost, so
// tests drive it with a manual clock and a scripted instrument.
#include <QObject>
#include <QStringList>

#include <memory>

class LinkHost;
class LinkPort;
class LinkProgress;
class LinkTicker;
class TSerial;

class Ttda : public QObject
{
    Q_OBJECT
public:
    Ttda(LinkPort &port, LinkHost &host, LinkProgress &progress, QObject *parent = nullptr);
    ~Ttda() override;

    quint32 ComPort = 1;
    QString ServiceCommand;
    quint32 LinkBaud = 9600;
    quint32 OpenDelay = 0;     // ms before each (re)opening and idle close
    QString Reply;
    quint8 LastByte = 0;
    qint32 IdleTicks = 0;
    qint32 ReplyTicks = 0;
    qint32 LinkError = 0;
    QStringList Lines;
    bool HighSpeed = false;
    quint16 RecvSum = 0;
    quint16 SentSum = 0;
    quint16 RecvMark = 0;
    quint16 SentMark = 0;

    TSerial &Serial();
    // Where the driver's messages go (the port openings, the full memory).
    LinkHost &Host() { return m_host; }

    // One command and its reply; the reply is empty on any failure.
    QString Command(QChar letter, int number, const QString &data = QString());
    bool ReadReply();
    void OpenPort();
    void IdleClose();
    void DrainInput();
    QString GetVersion();
    void EnterService();
    QString EnterServiceAndGetVersion();
    // Wake-up and "R002" only, without the service command.
    QString QueryFirmwareVersion();
    void ResetChecksums();
    void VerifyChecksums();
    bool ReadData();
    bool SendData();
    void EndSession();
    // The 100 ms tick: reply time-out and idle close.
    void Timer1Timer();

    // True while a driver call runs (it pumps events meanwhile).
    bool Busy() const { return m_depth > 0; }
    // While above 0 the idle close waits: a window's transfer runs.
    int IdleHold = 0;
    // While above 0 a box waits for the user. The idle close goes on meanwhile, also
    // against IdleHold and a driver call: an instrument left alone dozes off and
    // swallows the first byte it gets, and only a fresh opening wakes it.
    int BoxesOpen = 0;
    // While above 0 an operation that needs service mode runs (the transfers, the main
    // window's instrument commands). A command of it that finds the port closed (the
    // idle close during a box) enters service mode again first: the instrument may
    // have dozed off meanwhile and left it. The service command may come twice.
    int ServiceOperations = 0;
    class ServiceOperation
    {
    public:
        explicit ServiceOperation(Ttda &tda) : m_tda(tda) { ++m_tda.ServiceOperations; }
        ~ServiceOperation() { --m_tda.ServiceOperations; }
        ServiceOperation(const ServiceOperation &) = delete;
        ServiceOperation &operator=(const ServiceOperation &) = delete;

    private:
        Ttda &m_tda;
    };

    // The log window: lines are kept only while it is shown.
    bool LogVisible = false;
    const QStringList &LogLines() const { return m_log; }
    void LogLine(const QString &text);
    void LogAppend(const QString &text);

signals:
    void logChanged();

private:
    class Call;
    friend class Call;

    bool enter(const char *what);
    void leave();
    void writeRaw(const QByteArray &bytes);
    void discardInput();
    void pump(int maxWaitMs);
    void sleep(int ms);
    bool startTransfer(bool reading);
    bool endTransfer();

    LinkPort &m_port;
    LinkHost &m_host;
    LinkProgress &m_progress;
    std::unique_ptr<LinkTicker> m_ticker;
    QStringList m_log;
    int m_depth = 0;
    bool m_inPump = false;
};

// Name of a LinkError code; empty for 0 and unknown codes.
QString TdaErrorName(int code);
// The firmware version query of the program's global unit.
QString QueryFirmwareVersion(Ttda &tda);
