/*
 * Drives the instrument's line protocol over the serial port shared through LinkPort. Each public
 * call is wrapped in a Call guard, opens the port on demand, writes one command line ended by CR
 * and waits for a CR-ended reply by pumping the host while the 100 ms ticker counts ReplyTicks
 * down. The same ticker counts IdleTicks and closes the port when they run out, unless a call, a
 * transfer or a form holds it. Sums of all bytes sent and read through Command are kept in SentSum
 * and RecvSum and compared with the instrument's own via R910. ReadData and SendData run service
 * mode, optional high speed, the memory transfer and the return to 9600 in a fixed order, and
 * report through LinkError codes 1 to 5.
 */
#include "kora/link/Tda.h"

#include "kora/link/LineValue.h"
#include "kora/link/LinkHost.h"
#include "kora/link/LinkPort.h"
#include "kora/link/LinkProgress.h"
#include "kora/link/LinkTexts.h"
#include "platform/Cp1252.h"
#include "platform/serial/Serial.h"
#include "shared/Funcs.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcTda, "hs.link.tda")

namespace {

// All three counts are in ticks of the 100 ms ticker. ReplyTicks is set once per reply rather than
// per byte, so a reply line still arriving after 1 s times out, while each received byte refills
// IdleTicks with kByteIdle.
constexpr int kReplyTicks = 10;   // 1 s for a whole reply line
constexpr int kCommandIdle = 20;  // 2 s after a command
constexpr int kByteIdle = 30;     // 3 s after a received byte
// Ceiling for the measurement lines of one entry when the instrument reports no
// capacity: the entry ends with an error instead of never.
constexpr int kMaxLinesDefault = 65535;

} // namespace

// One public driver call. A call that starts while another one pumps events (a
// click handled during a wait) is refused: the running call owns the port.
class Ttda::Call
{
public:
    // m_ok records whether enter admitted the call; only then does the destructor call leave, so a
    // refused call never lowers m_depth.
    Call(Ttda &tda, const char *what) : m_tda(tda), m_ok(tda.enter(what)) {}
    ~Call()
    {
        if (m_ok)
            m_tda.leave();
    }
    explicit operator bool() const { return m_ok; }

private:
    Ttda &m_tda;
    bool m_ok;
};

Ttda::Ttda(LinkPort &port, LinkHost &host, LinkProgress &progress, QObject *parent)
    : QObject(parent), m_port(port), m_host(host), m_progress(progress)
{
    // The ticker runs for the driver's whole lifetime, so reply time-outs and the idle close work
    // whether or not a call is active.
    m_ticker = m_host.createTicker(100, [this] { Timer1Timer(); });
    m_ticker->start();
}

Ttda::~Ttda()
{
    // The ticker stops first so no IdleClose can run during destruction; the port stays open when
    // a form holds it, since that holder still uses the shared serial object.
    m_ticker->stop();
    if (!m_port.holder())
        Serial().Close();
}

TSerial &Ttda::Serial()
{
    return m_port.serial();
}

// Nested calls made from inside an admitted call pass, because m_inPump is only true during a pump
// or sleep and the holder check applies only at depth 0. A refusal because of a holder sets
// LinkError to 1; a refusal during a pump leaves LinkError as it was.
bool Ttda::enter(const char *what)
{
    if (m_inPump) {
        qCWarning(lcTda) << "refused" << what << "while another driver call runs";
        return false;
    }
    if (m_depth == 0 && m_port.holder()) {
        qCWarning(lcTda) << "refused" << what << "while a transfer form holds the port";
        LinkError = 1;
        return false;
    }
    ++m_depth;
    m_port.setDriverBusy(true);
    return true;
}

void Ttda::leave()
{
    // The port's busy flag drops only when the outermost call leaves.
    if (--m_depth == 0)
        m_port.setDriverBusy(false);
}

void Ttda::pump(int maxWaitMs)
{
    // The previous value is restored rather than false, so a pump nested inside a sleep keeps the
    // outer flag set.
    const bool was = std::exchange(m_inPump, true);
    m_host.pump(&Serial(), maxWaitMs);
    m_inPump = was;
}

void Ttda::sleep(int ms)
{
    if (ms <= 0)
        return;
    // The idle close may sleep inside another call's wait (a box opened there).
    const bool was = std::exchange(m_inPump, true);
    m_host.sleep(ms);
    m_inPump = was;
}

void Ttda::writeRaw(const QByteArray &bytes)
{
    Serial().WriteString(bytes);
}

void Ttda::discardInput()
{
    // Reads in chunks of up to 4096 bytes until the queue is empty; bytes discarded here are not
    // added to RecvSum, so drained answers never disturb the checksum comparison.
    while (Serial().InQueueCount() > 0)
        Serial().ReadAvailable(4096);
}

void Ttda::LogLine(const QString &text)
{
    if (!LogVisible)
        return;
    // Lines produced while the log window is hidden are dropped, not buffered.
    m_log.append(text);
    emit logChanged();
}

void Ttda::LogAppend(const QString &text)
{
    if (!LogVisible || m_log.isEmpty())
        return;
    // The reply or "Timeout" is joined to the command line with " - "; with an empty log nothing
    // is appended.
    m_log.last() += QStringLiteral(" - ") + text;
    emit logChanged();
}

QString Ttda::Command(QChar letter, int number, const QString &data)
{
    Call call(*this, "Command");
    if (!call)
        return QString();
    // A closed port here usually means the idle close ran; inside a ServiceOperation the
    // instrument is put back into service mode before the command goes out.
    if (!Serial().Active) {
        OpenPort();
        if (ServiceOperations > 0 && Serial().Active)
            EnterService();
    }
    IdleTicks = kCommandIdle;
    const QString upper = UpperUml(QString(letter));
    // Only R and W, in either case, are sent; any other letter sends nothing and yields LinkError
    // 3.
    if (upper != QLatin1String("R") && upper != QLatin1String("W")) {
        Reply.clear();
        LinkError = 3;
        return QString();
    }
    // For example letter 'r', number 7 gives "R007" followed by the data as LineSafeValue returns
    // it.
    const QString text = upper + IntToStrZero(number, 3) + LineSafeValue(data);
    LogLine(text);
    bool lost = false;
    QByteArray bytes = Cp1252::encode(text, &lost);
    if (lost)
        qCWarning(lcTda) << "characters outside code page 1252 sent as '?':" << text;
    bytes.append('\r');
    writeRaw(bytes);
    // Every sent byte, the CR included, is added to SentSum with 16-bit wrap-around.
    for (char b : std::as_const(bytes))
        SentSum = quint16(SentSum + quint8(b));
    // The marks snapshot both sums before the reply is read, so VerifyChecksums compares the
    // instrument's figures with the totals up to and including the R910 command, not its reply.
    SentMark = SentSum;
    RecvMark = RecvSum;
    return ReadReply() ? Reply : QString();
}

bool Ttda::ReadReply()
{
    // LinkError is reset here, so after each command it reflects only that command's reply.
    Reply.clear();
    LastByte = 0;
    ReplyTicks = kReplyTicks;
    LinkError = 0;
    QByteArray line;
    bool complete = false;
    for (;;) {
        pump(10);
        while (!complete && Serial().InQueueCount() > 0) {
            const quint8 b = Serial().ReadByte();
            LastByte = b;
            RecvSum = quint16(RecvSum + b);
            IdleTicks = kByteIdle;
            // The CR ends the line and counts in RecvSum but is not part of Reply; bytes after it
            // stay queued for the next read.
            if (b == 13)
                complete = true;
            else
                line.append(char(b));
        }
        if (complete || ReplyTicks <= 0)
            break;
    }
    if (!complete) {
        LinkError = 2;
        LogAppend(QStringLiteral("Timeout"));
        return false;
    }
    Reply = Cp1252::decode(line);
    LogAppend(Reply);
    return true;
}

void Ttda::OpenPort()
{
    Call call(*this, "OpenPort");
    if (!call)
        return;
    // OpenDelay is waited before every (re)opening, and the port is closed first so a change of
    // baud rate takes effect.
    sleep(int(OpenDelay));
    TSerial &s = Serial();
    s.Close();
    if (ComPort < 1 || ComPort > 99) {
        m_host.show(LinkMessage::error(TdaComPortRangeText()));
    } else {
        s.Port = ComPort;
        s.BaudRate = LinkBaud;
        s.NoErrorChar = true;
        s.Open();
        if (s.Failed) {
            m_host.show(LinkMessage::error(TdaOpenFailedText(ComPort)));
            LinkError = 1;
        } else {
            s.Setup();
            if (s.Failed) {
                m_host.show(LinkMessage::error(TdaSetupFailedText(ComPort)));
                LinkError = 1;
            }
        }
    }
    // DTR and RTS are raised and the wake-up CR sent only when opening succeeded; whatever the
    // instrument answers within the following 100 ms is discarded so it never reaches the next
    // ReadReply.
    s.SetDTR(true);
    s.SetRTS(true);
    IdleTicks = kByteIdle;
    sleep(20);
    if (s.Active)
        s.WriteByte(13); // wake-up
    sleep(100);
    discardInput();
}

void Ttda::IdleClose()
{
    // Not a driver call itself, so it also runs from the ticker while another call is waiting.
    sleep(int(OpenDelay));
    if (Serial().Active && !m_port.holder())
        Serial().Close();
}

void Ttda::DrainInput()
{
    sleep(50);
    discardInput();
}

QString Ttda::QueryFirmwareVersion()
{
    Call call(*this, "QueryFirmwareVersion");
    if (!call)
        return QString();
    if (!Serial().Active)
        OpenPort();
    IdleTicks = kCommandIdle;
    // Sent raw, so these bytes are not counted in SentSum; the reply is empty after a time-out.
    writeRaw(QByteArrayLiteral("SERVICE002\r"));
    sleep(50);
    discardInput();
    writeRaw(QByteArrayLiteral("R002\r"));
    ReadReply();
    return Reply;
}

QString Ttda::GetVersion()
{
    Call call(*this, "GetVersion");
    if (!call)
        return QString();
    const QString version = QueryFirmwareVersion();
    // The first three characters are compared as strings: "1.9" gives SERVICE001, "2.1" gives
    // SERVICE002, and an empty reply after a time-out also sorts below "2.0" and gives SERVICE001.
    ServiceCommand = version.left(3) < QLatin1String("2.0") ? QStringLiteral("SERVICE001")
                                                             : QStringLiteral("SERVICE002");
    return version;
}

void Ttda::EnterService()
{
    Call call(*this, "EnterService");
    if (!call)
        return;
    if (!Serial().Active)
        OpenPort();
    IdleTicks = kCommandIdle;
    GetVersion();
    LogLine(ServiceCommand);
    // Whatever the instrument answers to the service command is drained after 50 ms rather than
    // read as a reply.
    writeRaw(Cp1252::encode(ServiceCommand) + '\r');
    sleep(50);
    discardInput();
}

QString Ttda::EnterServiceAndGetVersion()
{
    Call call(*this, "EnterServiceAndGetVersion");
    if (!call)
        return QString();
    EnterService();
    LogLine(QStringLiteral("R002"));
    writeRaw(QByteArrayLiteral("R002\r"));
    ReadReply();
    return Reply;
}

void Ttda::ResetChecksums()
{
    Call call(*this, "ResetChecksums");
    if (!call)
        return;
    Command(QLatin1Char('W'), 910);
    // After W910 both sums restart, RecvSum at 13 and SentSum at 0, so they count only traffic
    // from this point.
    RecvSum = 13;
    SentSum = 0;
}

void Ttda::VerifyChecksums()
{
    Call call(*this, "VerifyChecksums");
    if (!call)
        return;
    const QString r = Command(QLatin1Char('R'), 910);
    if (LinkError != 0)
        return; // a time-out stays a time-out
    qsizetype pos = 0;
    // The reply's first field is compared with RecvMark and the second with SentMark, each cut to
    // 16 bits; any difference gives LinkError 4.
    const qint32 a = ValInt(NextField(r, pos));
    const qint32 b = ValInt(NextField(r, pos));
    if (quint16(a) != RecvMark || quint16(b) != SentMark)
        LinkError = 4;
}

// Service mode, the switch to high speed, R000 and the byte-sum reset that start
// both transfers. Reading stops when R000 failed; writing goes on to W910.
bool Ttda::startTransfer(bool reading)
{
    EnterService();
    if (LinkError)
        return false;
    if (HighSpeed) {
        // W90505 goes out at the old speed before the port is reopened at 115200; OpenPort waits
        // OpenDelay again on its own.
        writeRaw(QByteArrayLiteral("W90505\r"));
        LinkBaud = 115200;
        if (reading)
            sleep(int(OpenDelay));
        OpenPort();
    }
    // R000's answer is followed by a drain, then the checksums are reset so the transfer is summed
    // from zero.
    Command(QLatin1Char('R'), 0);
    DrainInput();
    if (reading && LinkError)
        return false;
    ResetChecksums();
    return LinkError == 0;
}

// The closing steps of both transfers, run in every case: back to 9600 bits per
// second (the transfer's own error stays), progress window closed, cancel verdict,
// input drained.
bool Ttda::endTransfer()
{
    if (HighSpeed) {
        // OpenPort can set LinkError 1, so the transfer's own error is saved and put back; if the
        // transfer succeeded but reopening failed, the 1 stays.
        const int error = LinkError;
        writeRaw(QByteArrayLiteral("W90502\r"));
        LinkBaud = 9600;
        OpenPort();
        if (error)
            LinkError = error;
    }
    m_progress.Close();
    // A cancel in the progress window overrides any other code with 5.
    if (m_progress.Cancelled())
        LinkError = 5;
    DrainInput();
    return LinkError == 0;
}

bool Ttda::ReadData()
{
    Call call(*this, "ReadData");
    if (!call)
        return false;
    ServiceOperation service(*this);
    m_progress.Start(QStringLiteral("Read Data"), true);
    Lines.clear();
    LinkError = 0;
    // The lambda lets every failure leave early while endTransfer still runs afterwards.
    [&] {
        if (!startTransfer(true))
            return;
        const QString figures = Command(QLatin1Char('R'), 301);
        if (LinkError)
            return;
        qsizetype pos = 0;
        // Fields of the R301 reply: capacity, one unused field, number of entries, lines stored.
        // For example capacity 500 and stored 620 give maxLines 620; both 0 give 65535.
        const int capacity = ValInt(NextField(figures, pos));
        NextField(figures, pos);
        const int entries = ValInt(NextField(figures, pos));
        const int stored = ValInt(NextField(figures, pos));
        int maxLines = qMax(capacity, stored);
        if (maxLines <= 0)
            maxLines = kMaxLinesDefault;
        m_progress.SetMaximum(entries);
        // The figures line goes first so StageLines can skip it by position.
        Lines.append(figures);
        for (int i = 0; i < entries; ++i) {
            m_progress.SetPosition(i);
            if (m_progress.Cancelled())
                return;
            const QString customer = Command(QLatin1Char('R'), 302, QString::number(i));
            if (LinkError)
                return;
            Lines.append(customer);
            for (int n = 0;; ++n) {
                if (m_progress.Cancelled())
                    return;
                // n is checked before each read, so up to maxLines + 1 replies are read per entry,
                // the ending "X" line included.
                if (n > maxLines) {
                    qCWarning(lcTda) << "entry" << i << "does not end after" << maxLines << "lines";
                    LinkError = 2;
                    return;
                }
                const QString line = Command(QLatin1Char('R'), 303);
                if (LinkError)
                    return;
                if (line.startsWith(QLatin1Char('X')))
                    break;
                Lines.append(line);
            }
        }
        // W307 and the checksum check run only after every entry was read without error or cancel.
        Command(QLatin1Char('W'), 307);
        VerifyChecksums();
    }();
    return endTransfer();
}

bool Ttda::SendData()
{
    Call call(*this, "SendData");
    if (!call)
        return false;
    ServiceOperation service(*this);
    m_progress.Start(QStringLiteral("Send Data"), true);
    LinkError = 0;
    [&] {
        if (!startTransfer(false))
            return;
        m_progress.SetMaximum(int(Lines.size()));
        Command(QLatin1Char('W'), 304);
        if (LinkError)
            return;
        for (int i = 0; i < Lines.size(); ++i) {
            m_progress.SetPosition(i);
            // A cancel still sends W306 and the checksum check; endTransfer then turns it into
            // LinkError 5.
            if (m_progress.Cancelled())
                break;
            const QString r = Command(QLatin1Char('W'), 305, Lines.at(i));
            if (LinkError)
                return;
            // A reply of exactly "X" ends the sending after a message naming line i; W306 and the
            // checksum check still follow.
            if (r == QLatin1String("X")) {
                m_host.show(LinkMessage::information(TdaMemoryOverflowText(i)));
                break;
            }
        }
        Command(QLatin1Char('W'), 306);
        VerifyChecksums();
    }();
    return endTransfer();
}

void Ttda::EndSession()
{
    Call call(*this, "EndSession");
    if (!call)
        return;
    if (!Serial().Active)
        OpenPort();
    LogLine(QStringLiteral("W904"));
    writeRaw(QByteArrayLiteral("W904\r"));
    // The 200 ms pause gives the instrument time to take W904 before the port closes.
    sleep(200);
    Serial().Close();
}

void Ttda::Timer1Timer()
{
    // The reply countdown runs on every tick, also while the idle countdown is held.
    if (ReplyTicks > 0)
        --ReplyTicks;
    // The idle countdown holds while a driver call waits for its reply and while a
    // window's transfer works, unless a box waits for the user; and always while a
    // form's run holds the port.
    if (m_port.holder() || ((m_depth > 0 || IdleHold > 0) && BoxesOpen == 0))
        return;
    // IdleClose runs once, on the tick that brings IdleTicks from 1 to 0; at 0 nothing more
    // happens until a command or byte refills it.
    if (IdleTicks > 0) {
        --IdleTicks;
        if (IdleTicks == 0)
            IdleClose();
    }
}

QString TdaErrorName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("rs232");
    case 2: return QStringLiteral("timeout");
    case 3: return QStringLiteral("command");
    case 4: return QStringLiteral("checksum");
    case 5: return QStringLiteral("canceled");
    }
    return QString();
}

QString QueryFirmwareVersion(Ttda &tda)
{
    return tda.QueryFirmwareVersion();
}
