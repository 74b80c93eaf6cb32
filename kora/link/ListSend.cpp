/*
 * Turns the send list into what the instrument receives and drives both ways of sending it.
 * ReadSendList copies each record's ID, Name1 and Anlagennummer, InstrumentValue makes a value fit
 * a line, and EntriesWithLostCharacters finds customers whose text code page 1252 cannot carry.
 * ZivSender owns a run on the shared LinkPort: ZivSend acquires and opens the port and sends
 * framed lines through ZivSendLine, each waiting for an acknowledgement. A scope guard then closes
 * and releases the port and resets State on every exit. TdaSendList instead fills the Ttda
 * driver's Lines and lets SendData transfer them.
 */
#include "kora/link/ListSend.h"

#include "kora/link/LineValue.h"
#include "kora/link/LinkHost.h"
#include "kora/link/LinkPort.h"
#include "kora/link/LinkProgress.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaReceive.h"
#include "kora/link/ZivCodec.h"
#include "platform/Cp1252.h"
#include "platform/RegionalFormats.h"
#include "platform/serial/Serial.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcListSend, "hs.link.send")

namespace {

constexpr int kAnswerWait = 5; // seconds for the acknowledgement of a line
constexpr int kAttempts = 3;

} // namespace

QList<SendListEntry> ReadSendList(TAdsTable &list)
{
    QList<SendListEntry> out;
    for (list.First(); !list.Eof(); list.Next())
        out.append({list.FieldByName(QStringLiteral("ID"))->AsString(), list.FieldByName(QStringLiteral("Name1"))->AsString(),
                    list.FieldByName(QStringLiteral("Anlagennummer"))->AsString()});
    // Rewinds the cursor after the loop left it at Eof, so later users of the table do not start
    // at its end.
    list.First();
    return out;
}

QString InstrumentValue(const QString &value)
{
    QString v = LineSafeValue(value);
    // LineSafeValue runs first, then ";" becomes "," because ";" separates the fields of a TDA
    // line; "Meier;Sohn" goes out as "Meier,Sohn".
    v.replace(QLatin1Char(';'), QLatin1Char(','));
    return v;
}

QString TdaCustomerLine(const SendListEntry &entry)
{
    return InstrumentValue(entry.id) + QLatin1Char(';') + InstrumentValue(entry.name1) + QLatin1Char(';')
           + InstrumentValue(entry.plant);
}

QStringList EntriesWithLostCharacters(const QList<SendListEntry> &list)
{
    QStringList out;
    for (const SendListEntry &e : list) {
        bool lost = false;
        // The encoded bytes are thrown away and only the lost flag counts; the three fields are
        // checked as one string, so an entry's id is listed at most once.
        Cp1252::encode(e.id + e.name1 + e.plant, &lost);
        if (lost)
            out << e.id;
    }
    return out;
}

ZivSender::ZivSender(LinkPort &port, LinkHost &host, LinkProgress &progress, const LinkTexts *texts)
    : m_port(port), m_host(host), m_progress(progress), m_texts(texts)
{
    m_countdown = std::make_unique<LinkCountdown>(m_host);
}

ZivSender::~ZivSender()
{
    // Frees the port if the sender is destroyed while holding it; release does nothing when
    // another run is the holder.
    m_port.release(this);
}

QString ZivSender::text(int table, int index) const
{
    return LinkTextOf(m_texts, MsgTable(table), index);
}

QString ZivSender::elapsed(double start) const
{
    // qMax keeps the shown time at zero if the host's clock reads earlier than start.
    return RegionalFormats::instance().formatTime(qMax(0.0, m_host.now() - start));
}

void ZivSender::setPanel(int index, const QString &text)
{
    Panel[index] = text;
    if (Changed)
        Changed();
}

void ZivSender::OpenZivPort()
{
    // Without an open port the first line fails for want of an answer.
    switch (OpenZivPortOn(m_host, m_port.serial(), ComPort, m_texts, ShowProtocolInfo)) {
    case ZivPortOpen::Open:
        // DTR and RTS are raised only after a successful open; on every failure OpenZivPortOn has
        // already closed the port and shown its message.
        m_port.serial().SetDTR(true);
        m_port.serial().SetRTS(true);
        break;
    case ZivPortOpen::SetupFailed:
        CancelButtonVisible = true;
        break;
    default:
        break;
    }
}

void ZivSender::WaitForData(int seconds)
{
    // The wait also ends when CancelFlag turns true, so a cancel during a wait ends the run as
    // Failed, not Cancelled.
    if (!m_countdown->WaitForByte(m_port.serial(), seconds, [this] { return CancelFlag; }))
        State = Failed;
}

bool ZivSender::ZivSendLine(int number, QChar letter, const QString &value)
{
    // Once a line has failed, every later call returns false at once, so the four per-customer
    // calls in ZivSend need no checks of their own.
    if (State == Failed)
        return false;
    const QByteArray line = ZivFrameLine(number, letter, InstrumentValue(value));
    TSerial &s = m_port.serial();
    // Stale bytes are drained before the first attempt so that an old ACK is not taken as this
    // line's answer.
    while (s.DataAvailable())
        s.ReadByte();
    // Example: with kAttempts 3, a NAK, a NAK and an ACK return true on the third write, while
    // three refusals set Failed.
    for (int attempt = 1;; ++attempt) {
        s.WriteString(line);
        WaitForData(kAnswerWait);
        if (State == Failed)
            return false;
        if (s.DataAvailable() && char(s.ReadByte()) == ZivAck)
            return true;
        // A NAK or any other byte: the line goes again.
        if (attempt >= kAttempts) {
            qCWarning(lcListSend) << "line" << number << "refused" << attempt << "times";
            State = Failed;
            return false;
        }
    }
}

void ZivSender::ZivSend(const QList<SendListEntry> &list)
{
    // A call while a sending runs returns at once and shows nothing.
    if (m_running)
        return;
    if (!m_port.acquire(this)) {
        m_host.show(LinkMessage::error(PortInUseText()));
        return;
    }
    m_running = true;
    CancelButtonVisible = false;
    // End's destructor runs on every return below: it closes the progress window, copies State to
    // LastState and resets it to Idle, then closes and releases the port and notifies Changed.
    struct End
    {
        ZivSender &z;
        ~End()
        {
            z.m_progress.Close();
            z.LastState = z.State;
            z.State = Idle;
            z.m_port.serial().Close();
            z.m_port.release(&z);
            z.m_running = false;
            if (z.Changed)
                z.Changed();
        }
    } end{*this};

    setPanel(2, text(int(MsgTable::Holder1), LinkText::SchnittstelleOeffnen));
    // The port is opened before the empty-list check, so an empty list still opens it, and the
    // guard closes it again.
    OpenZivPort();
    if (list.isEmpty()) {
        m_host.show(LinkMessage::information(text(int(MsgTable::Lang), LinkText::KeineDaten)));
        setPanel(1, QString());
        setPanel(2, QString());
        return;
    }
    const QStringList lossy = EntriesWithLostCharacters(list);
    if (!lossy.isEmpty())
        m_host.show(LinkMessage::information(LostCharactersText(lossy)));

    State = Preparing;
    setPanel(2, text(int(MsgTable::Holder1), LinkText::GeraetVorbereiten));
    const bool prepared = ZivSendLine(6, QLatin1Char('G'), QString()) && ZivSendLine(8, QLatin1Char('G'), QString());
    const double start = m_host.now();
    if (prepared) {
        setPanel(2, text(int(MsgTable::Holder1), LinkText::DatenUebertragen));
        State = Sending;
        m_progress.Start(text(int(MsgTable::Lang), LinkText::DatenSenden), true);
        int n = 0;
        for (const SendListEntry &e : list) {
            if (m_progress.Cancelled() || CancelFlag) {
                State = Cancelled;
                setPanel(2, elapsed(start) + QLatin1Char(' ') + text(int(MsgTable::Holder1), LinkText::Abbruch));
                return; // without the end line
            }
            m_progress.ShowText(QString::number(++n) + QLatin1Char(' ') + e.id);
            ZivSendLine(21, QLatin1Char('G'), QStringLiteral("    0"));
            ZivSendLine(26, QLatin1Char('G'), e.plant);
            ZivSendLine(25, QLatin1Char('G'), e.id);
            ZivSendLine(24, QLatin1Char('G'), e.name1);
        }
    }
    // The end line goes before "Fertig" is shown; its failure fails the sending.
    if (State != Failed && ZivSendLine(7, QLatin1Char('G'), QString())) {
        State = Done;
        setPanel(2, elapsed(start) + QLatin1Char(' ') + text(int(MsgTable::Holder1), LinkText::Fertig));
        return;
    }
    // Reached after a failed preparation, a failed customer line or a refused end line.
    State = Failed;
    setPanel(2, elapsed(start) + QLatin1Char(' ') + text(int(MsgTable::Holder1), LinkText::Uebertragungsfehler) + QLatin1Char(' '));
    CancelButtonVisible = true;
}

bool TdaSendList(Ttda &tda, DeviceKind kind, bool maxBaud, const QList<SendListEntry> &list, const LinkTexts *texts)
{
    if (kind == DeviceKind::Old) {
        tda.Host().show(LinkMessage::information(LinkTextOf(texts, MsgTable::Holder1, LinkText::FalscheGeraeteauswahl)));
        return false;
    }
    // The instrument's customer memory is erased before the lines are written: an
    // empty list would only erase it.
    if (list.isEmpty()) {
        tda.Host().show(LinkMessage::information(LinkTextOf(texts, MsgTable::Lang, LinkText::KeineDaten)));
        return false;
    }
    // Lines is emptied so that only this list's lines are sent.
    tda.Lines.clear();
    // The first three characters of the 'R' command's answer are compared as a string; an empty
    // answer compares below "1.3" and ends the sending with the transfer-problems message.
    const QString version = tda.Command(QLatin1Char('R'), 2).left(3);
    if (version < QLatin1String("1.3")) {
        tda.Host().show(LinkMessage::information(LinkTextOf(texts, MsgTable::Msgdlg, LinkText::Uebertragungsprobleme)));
        return false;
    }
    // maxBaud only ever turns HighSpeed on; false leaves the driver's setting as it was.
    if (maxBaud)
        tda.HighSpeed = true;
    const QStringList lossy = EntriesWithLostCharacters(list);
    if (!lossy.isEmpty())
        tda.Host().show(LinkMessage::information(LostCharactersText(lossy)));
    for (const SendListEntry &e : list)
        tda.Lines.append(TdaCustomerLine(e));
    if (tda.SendData())
        return true;
    tda.Host().show(LinkMessage::error(TdaErrorText(tda.LinkError)));
    return false;
}
