#include "kora/link/ZivReceive.h"

#include "kora/link/LinkHost.h"
#include "kora/link/LinkPort.h"
#include "kora/link/LinkProgress.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/Staging.h"
#include "kora/link/TdaRecords.h"
#include "kora/link/ZivCodec.h"
#include "platform/Errors.h"
#include "platform/RegionalFormats.h"
#include "platform/serial/Serial.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcZiv, "hs.link.ziv")

namespace {

constexpr int kFirstLineWait = 99; // seconds until the first line after the start line
constexpr int kLineWait = 20;
// Counts complete copies of one line, the accepted copy included. The fourth copy fails the run
// after three NAKs.
constexpr int kMaxCopies = 3;

// Numbers whose invalid line marks the value of the record as invalid.
bool marksInvalid(int n)
{
    // These are the numbers read through counted(), so an invalid line of one of them stores
    // "----" in its field.
    return n == 32 || (n >= 40 && n <= 42) || (n >= 50 && n <= 54) || n == 57 || n == 69 || n == 70
           || (n >= 80 && n <= 83) || n == 90 || n == 92;
}

// Numbers whose value is kept for the record.
bool stored(int n)
{
    // Numbers 24 to 26 fill Name1, ID and AnlagenNummer of every staged record.
    return (n >= 24 && n <= 26) || n == 32 || marksInvalid(n) || n == 84;
}

QString logLine(int number, QChar letter, const QString &value)
{
    return IntToStrWidth(number, 3) + QLatin1Char(' ') + letter + QLatin1Char(' ') + value;
}

} // namespace

ZivReceiver::ZivReceiver(LinkPort &port, LinkHost &host, LinkProgress &progress, TAdsConnection &connection,
                         const LinkTexts *texts)
    : m_port(port), m_host(host), m_progress(progress), m_connection(connection), m_texts(texts)
{
    m_countdown = std::make_unique<LinkCountdown>(m_host);
}

ZivReceiver::~ZivReceiver()
{
    // Released here as well, so the port is given back when the receiver goes away in the middle
    // of a run.
    m_port.release(this);
}

QString ZivReceiver::text(int table, int index) const
{
    return LinkTextOf(m_texts, MsgTable(table), index);
}

TAdsTable &ZivReceiver::Staging()
{
    Staging::Open(m_staging, m_connection, QStringLiteral("ID;ZEIT;TYP"));
    return m_staging;
}

void ZivReceiver::ClearStaging()
{
    Staging::Empty(Staging());
}

void ZivReceiver::BTEmpfangClick()
{
    if (m_running)
        return;
    // Records that were never taken over are not wiped without asking.
    if (Staging().RecordCount() > 0 && m_host.ask(text(int(MsgTable::Msgdlg), LinkText::AlteDatenImEmpfang)))
        ClearStaging();
    ZivReceive();
}

void ZivReceiver::OpenZivPort()
{
    // The receive then ends by time-out when the port did not open.
    if (OpenZivPortOn(m_host, m_port.serial(), ComPort, m_texts, ShowProtocolInfo) == ZivPortOpen::Open)
        m_port.serial().SetDTR(true);
}

void ZivReceiver::WaitForData(int seconds)
{
    if (CancelFlag)
        return;
    // A time-out sets State 6. ZivReadLine still handles bytes that arrived and then stops on that
    // state.
    if (!m_countdown->WaitForByte(m_port.serial(), seconds, [this] { return CancelFlag || m_progress.Cancelled(); }))
        State = 6;
}

bool ZivReceiver::ZivReadLine(int seconds, int &number, QChar &letter, QString &value)
{
    // Reset first, so that every false return leaves number 0 and an empty value.
    number = 0;
    letter = QChar();
    value.clear();
    if (State == 6)
        return false;
    TSerial &s = m_port.serial();
    QByteArray line;
    bool overlong = false;
    int copies = 0;
    for (;;) {
        m_host.pump(nullptr, 0);
        if (CancelFlag) {
            // The flag is cleared as it is consumed, so the next run does not stop at once.
            CancelFlag = false;
            State = 6;
            return false;
        }
        WaitForData(seconds);
        bool complete = false;
        // Reading stops at the CR, and bytes after it stay in the port for the next line. LF is
        // dropped. Bytes past ZivMaxLine are discarded but mark the line as overlong, so it gets a
        // NAK even when its first 256 bytes would check.
        while (!complete && s.DataAvailable()) {
            const char b = char(s.ReadByte());
            if (b == '\n')
                continue;
            if (b == '\r')
                complete = true;
            else if (line.size() < ZivMaxLine)
                line.append(b);
            else
                overlong = true;
        }
        if (complete) {
            // The limit is checked before answering: a copy is never acknowledged
            // and then failed.
            if (++copies > kMaxCopies) {
                qCWarning(lcZiv) << "line refused" << copies - 1 << "times:" << line;
                State = 6;
                return false;
            }
            if (!overlong && ZivCheckLine(line)) {
                s.WriteByte(quint8(ZivAck));
                const ZivLine l = ZivSplitLine(line);
                number = l.number;
                letter = l.letter;
                value = l.value;
                return true;
            }
            // After a NAK the buffer starts again for the resent copy, and each copy counts toward
            // kMaxCopies.
            s.WriteByte(quint8(ZivNak));
            line.clear();
            overlong = false;
        }
        // Reached without a complete line, State 6 means the wait timed out or was cancelled.
        if (State == 6)
            return false;
    }
}

void ZivReceiver::clearCollected()
{
    m_values.clear();
    m_invalid.clear();
    m_fuel = 0;
    m_oil = false;
}

void ZivReceiver::ZivHandleLine(int number, QChar letter, const QString &value)
{
    // Every line goes to diagnose.DAT, and only lines whose letter is not 'G' go to Komment.DAT.
    const QString line = logLine(number, letter, value);
    if (m_diagnose)
        m_diagnose->writeLine(line);
    if (letter != QLatin1Char('G') && m_komment)
        m_komment->writeLine(line);
    const bool valid = letter == QLatin1Char('G') || (number > 539 && ValInt(value) > 0);
    if (!valid) {
        if (marksInvalid(number))
            m_invalid.insert(number);
        return;
    }
    m_progress.Start(text(int(MsgTable::Lang), LinkText::DatenEmpfangen), true);
    m_progress.ShowText(text(int(MsgTable::Holder1), LinkText::DatenempfangLaeuft) + QString::number(m_recordCounter));
    switch (number) {
    // State 3 ends the loop in ZivReceive after this line, and the last collected record is
    // flushed.
    case 7:
        State = 3;
        ZivFlushRecord();
        break;
    // The previous record is written before the counter of the next one is taken. A flush with
    // neither 50 nor 51 collected writes nothing.
    case 21:
        ZivFlushRecord();
        m_recordCounter = ValInt(value);
        break;
    case 22:
        m_time = HHMMTimeValue(value);
        break;
    case 23:
        m_stamp = ZivDateToDate(value) + m_time;
        break;
    // A value that is not an integer throws EConvertError here, which ends the run in ZivReceive.
    case 32:
        m_fuel = StrictInt(value);
        m_values.insert(number, value);
        break;
    case 84:
        // Example: a value of "2" gives true and "1" gives false.
        m_oil = ValReal(value) > 1.5;
        m_values.insert(number, value);
        break;
    default:
        if (stored(number))
            m_values.insert(number, value);
        break;
    }
}

QString ZivReceiver::counted(int number) const
{
    // Both an empty value and a number marked invalid are stored as "----".
    const QString v = m_values.value(number);
    return v.isEmpty() || m_invalid.contains(number) ? QStringLiteral("----") : v;
}

void ZivReceiver::ZivFlushRecord()
{
    TAdsTable &t = Staging();
    auto set = [&](const char *field, const QString &v) { t.FieldByName(QLatin1String(field))->SetAsString(v); };
    auto common = [&](int typ, int typeName) {
        t.Append();
        t.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(m_stamp);
        set("Name1", m_values.value(24));
        set("ID", m_values.value(25));
        set("AnlagenNummer", m_values.value(26));
        t.FieldByName(QStringLiteral("Typ"))->SetAsInteger(typ);
        set("Typbez", text(int(MsgTable::Kurzform), typeName));
    };
    if (!m_values.value(50).isEmpty()) {
        common(2, 59);
        t.FieldByName(QStringLiteral("Brennstoffnr"))->SetAsInteger(m_fuel);
        set("Traum", counted(40));
        set("Tgas", counted(41));
        set("Tkessel", counted(42));
        set("O2", counted(50));
        set("CO", counted(69));
        set("CO2", counted(52));
        set("CONull", counted(70));
        set("RZ1", counted(81));
        set("RZ2", counted(82));
        set("RZ3", counted(83));
        t.FieldByName(QStringLiteral("OelDerivate"))->SetAsBoolean(m_oil);
        set("Lambda", counted(92));
        set("QA", counted(90));
        set("Zug", counted(80));
        set("NO", counted(57));
        t.Post();
    }
    if (!m_values.value(51).isEmpty()) {
        common(3, 60);
        set("CO", counted(53));
        set("CONull", counted(54));
        set("Zug", counted(80));
        set("NO", counted(57));
        // Lambda is 21 / (21 - O2), capped at 9.99. Example: 10.5 gives 2.00. At 20 or more the
        // fixed "9.99" also keeps 21 from dividing by zero.
        const double x = ValReal(m_values.value(51));
        set("Lambda", x >= 20 ? QStringLiteral("9.99") : FloatToStrDec(qMin(21.0 / (21.0 - x), 9.99), 0, 2));
        set("O2", counted(51));
        set("CO2", counted(52));
        set("Tkessel", counted(42));
        t.FieldByName(QStringLiteral("OelDerivate"))->SetAsBoolean(false);
        t.Post();
    }
    // Only the measured values are cleared. The time, the stamp and the record counter carry over.
    clearCollected();
}

void ZivReceiver::ZivReceive()
{
    if (m_running)
        return;
    // A second receiver holding the port ends the call before any state changes.
    if (!m_port.acquire(this)) {
        m_host.show(LinkMessage::error(PortInUseText()));
        return;
    }
    m_running = true;
    bool started = false;
    int handled = 0;
    bool haveStart = false;
    double startTime = 0;
    QString failure;

    OpenZivPort();
    clearCollected();
    m_recordCounter = 0;
    // The header with the start date and time opens both log files.
    const QString header = QStringLiteral("Daten vom: ") + RegionalFormats::instance().formatDateTime(m_host.now());
    m_diagnose = std::make_unique<TransferFile>(ProgramDir, QStringLiteral("diagnose.DAT"));
    m_komment = std::make_unique<TransferFile>(ProgramDir, QStringLiteral("Komment.DAT"));
    // If either log cannot open, both are dropped and the port is given back before anything is
    // received.
    for (TransferFile *f : {m_diagnose.get(), m_komment.get()}) {
        if (Result<> r = f->open(); !r) {
            m_diagnose.reset();
            m_komment.reset();
            m_port.serial().Close();
            Panel[2] = text(int(MsgTable::Holder1), LinkText::Dateierstellungsfehler);
            m_port.release(this);
            m_running = false;
            if (PanelsChanged)
                PanelsChanged();
            m_host.show(LinkMessage::error(r.error()));
            return;
        }
        f->writeLine(header);
    }

    Panel[0].clear();
    Panel[2] = text(int(MsgTable::Holder1), LinkText::WarteAufDaten);
    if (PanelsChanged)
        PanelsChanged();
    State = 2;
    try {
        while (State == 2) {
            int number = 0;
            QChar letter;
            QString value;
            if (!ZivReadLine(handled == 0 ? kFirstLineWait : kLineWait, number, letter, value))
                break;
            if (!started) {
                started = number == 6;
                continue;
            }
            // The elapsed time shown at the end counts from the first handled line.
            if (!haveStart) {
                startTime = m_host.now();
                haveStart = true;
            }
            ZivHandleLine(number, letter, value);
            ++handled;
            if (number == 7)
                started = false;
        }
    } catch (const EPlatformError &e) {
        // A value that does not convert ends the run as failed; what was staged stays.
        State = 6;
        failure = e.message();
    }
    // The port is released and the panels are set before any failure message appears.
    endRun(startTime, haveStart);
    if (!failure.isEmpty())
        m_host.show(LinkMessage::error(failure));
}

void ZivReceiver::endRun(double startTime, bool haveStart)
{
    // Commit errors are collected and shown only after the panels are updated.
    QStringList errors;
    for (auto *f : {&m_diagnose, &m_komment}) {
        if (Result<> r = (*f)->commit(); !r)
            errors << r.error();
        f->reset();
    }
    const double endTime = m_host.now();
    m_port.serial().Close();
    m_port.release(this);
    if (State != 3)
        State = 6;
    Panel[1].clear();
    // Example: a run whose first handled line came 65 seconds before the end shows that span and
    // then the done text. Without any handled line it shows 0.
    Panel[2] = RegionalFormats::instance().formatTime(haveStart ? endTime - startTime : 0) + QLatin1Char(' ')
               + text(int(MsgTable::Holder1),
                      State == 3 ? LinkText::FertigEmpfang : LinkText::UebertragungsfehlerEmpfang);
    if (State == 6)
        CancelButtonVisible = true;
    // LastState keeps the outcome, and State goes back to 0 (idle).
    LastState = State;
    State = 0;
    m_running = false;
    m_progress.Close();
    if (PanelsChanged)
        PanelsChanged();
    for (const QString &e : std::as_const(errors))
        m_host.show(LinkMessage::error(e));
}

void ZivReceiver::SBtCancelClick()
{
    // ZivReadLine picks up the flag on its next pass and sets State 6.
    CancelFlag = true;
    State = 0;
    // During a run, endRun closes the port instead.
    if (!m_running)
        m_port.serial().Close();
    if (Staging().RecordCount() > 0 && m_host.ask(text(int(MsgTable::Lang), LinkText::ZwischenDatenLoeschen)))
        ClearStaging();
    CancelButtonVisible = false;
}

// The flag makes a running receive stop. The form then has to check CloseRequested after the run
// ends.
bool ZivReceiver::RequestClose()
{
    CancelFlag = true;
    if (!m_running)
        return true;
    m_closeRequested = true;
    return false;
}
