/*
 * Implements the simulated instrument's memory file and its protocol core. InstrumentMemory parses
 * a code page 1252 text of header lines and customer entries with their measurement lines, and
 * serializes it back in the same layout. InstrumentCore::receive builds CR-terminated lines from
 * incoming bytes, handling sleep and ZIV ACK/NAK bytes along the way, and passes each line to
 * handleLine. handleLine sends lines that start with a three-character digit-or-space number to
 * the ZIV receiver and all other lines to the TDA command table. ZIV sending is a separate state
 * machine: startZivSend builds the lines, nextZivOutput hands them out one at a time, and ACK, NAK
 * or zivAnswerTimeout moves on, repeats or abandons the current line.
 */
#include "tools/instrument-sim/InstrumentCore.h"

#include "kora/link/ZivCodec.h"
#include "platform/Cp1252.h"
#include "shared/Funcs.h"

#include <QFile>

namespace {

// The number of sends allowed per ZIV line: a line that is NAKed or unanswered on its third send
// ends the sending as failed.
constexpr int kZivTries = 3;

QStringList splitFields(const QString &line)
{
    return line.split(QLatin1Char(';'));
}

// A field number below 1 or past the end gives an empty string, so short record lines read as
// empty fields instead of failing; e.g. field({"2","x"}, 3) is empty.
QString field(const QStringList &f, int n) // 1-based
{
    return n >= 1 && n <= f.size() ? f.at(n - 1) : QString();
}

// A ZIV line starts with three characters that are each a digit or a space, and is at least five
// bytes long, which leaves room for the number, a letter and one more byte; every other line is
// treated as a TDA command.
bool isZivLine(const QByteArray &line)
{
    if (line.size() < 5)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (!(line[i] == ' ' || (line[i] >= '0' && line[i] <= '9')))
            return false;
    }
    return true;
}

// Builds a ZIV line without check character or CR: the number through IntToStrWidth with width 3,
// then the letter, then the value.
QString zivLine(int number, const QString &value, QChar letter = QLatin1Char('G'))
{
    return IntToStrWidth(number, 3) + letter + value;
}

} // namespace

InstrumentMemory InstrumentMemory::parse(const QByteArray &text, QString *error)
{
    InstrumentMemory m;
    int lineNo = 0;
    // Lines are split on LF only; a trailing CR is chopped below, so CRLF text reads the same.
    for (QByteArray raw : text.split('\n')) {
        ++lineNo;
        if (raw.endsWith('\r'))
            raw.chop(1);
        // Each line is decoded from code page 1252 and trimmed, so surrounding blanks never reach
        // the stored lines.
        const QString line = Cp1252::decode(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The prefix lengths 8, 9 and 10 skip "VERSION ", "CAPACITY " and "CUSTOMERS "; a number
        // that does not parse becomes 0.
        if (line.startsWith(QLatin1String("VERSION "))) {
            m.version = line.mid(8).trimmed();
        } else if (line.startsWith(QLatin1String("CAPACITY "))) {
            m.capacity = line.mid(9).trimmed().toInt();
        } else if (line.startsWith(QLatin1String("CUSTOMERS "))) {
            m.customerCapacity = line.mid(10).trimmed().toInt();
        } else if (line.startsWith(QLatin1String("1;"))) {
            m.entries.append({line, {}});
        } else if (!m.entries.isEmpty()) {
            m.entries.last().measurements.append(line);
        } else if (error) {
            *error = QStringLiteral("line %1: measurement before any customer").arg(lineNo);
            // A measurement before the first customer stops parsing and returns what was read so
            // far, but only when an error pointer is given; without one, such lines are skipped
            // and parsing continues.
            return m;
        }
    }
    return m;
}

InstrumentMemory InstrumentMemory::load(const QString &fileName, QString *error)
{
    QFile f(fileName);
    // A file that cannot be opened gives the default memory (default version and capacities, no
    // entries) and puts the open error in *error.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return {};
    }
    return parse(f.readAll(), error);
}

QByteArray InstrumentMemory::serialize() const
{
    // Writes the three header lines first, then each customer line followed by its measurements;
    // comments and blank lines from parse are not kept, and the text ends with a newline.
    QStringList out{QStringLiteral("VERSION ") + version, QStringLiteral("CAPACITY %1").arg(capacity),
                    QStringLiteral("CUSTOMERS %1").arg(customerCapacity)};
    for (const InstrumentEntry &e : entries) {
        out << e.customer;
        out << e.measurements;
    }
    return Cp1252::encode(out.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Counts measurement lines only; customer lines are not included.
int InstrumentMemory::measurementCount() const
{
    int n = 0;
    for (const InstrumentEntry &e : entries)
        n += int(e.measurements.size());
    return n;
}

QByteArray InstrumentCore::reply(const QString &text)
{
    // Every reply ends with CR, and every byte including that CR is added to the sent sum with
    // 16-bit wraparound; R910 reports this sum.
    QByteArray bytes = Cp1252::encode(text) + '\r';
    for (char b : std::as_const(bytes))
        m_sentSum = quint16(m_sentSum + quint8(b));
    return bytes;
}

QByteArray InstrumentCore::receive(const QByteArray &bytes, qint64 atMs)
{
    QByteArray out;
    if (faults.silent)
        return out;
    for (char b : bytes) {
        // Whether this byte finds the instrument asleep is decided from the previous byte's time,
        // before m_lastFromPc is updated; with the 5000 ms default, a byte at 12000 after one at
        // 6500 wakes it. No clock (-1), a non-positive sleepAfterMs or an active ZIV sending keeps
        // it awake.
        const bool asleep = atMs >= 0 && m_lastFromPc >= 0 && sleepAfterMs > 0 && !zivSending()
                            && atMs - m_lastFromPc >= sleepAfterMs;
        if (atMs >= 0)
            m_lastFromPc = atMs;
        // ACK and NAK bytes are consumed ahead of the sleep check, but only while a ZIV line
        // awaits its answer. ACK moves to the next line and ends the sending after the last one;
        // NAK clears the wait so nextZivOutput sends the same line again, unless it has already
        // gone out kZivTries times.
        if (m_zivAwaiting && (b == ZivAck || b == ZivNak)) {
            m_zivAwaiting = false;
            if (b == ZivAck) {
                ++m_zivAcked;
                ++m_zivPos;
                m_zivTries = 0;
                if (m_zivPos >= m_zivOut.size())
                    m_zivPos = -1;
            } else if (m_zivTries >= kZivTries) {
                m_zivFailed = true;
                m_zivPos = -1;
            }
            continue;
        }
        if (asleep) {
            // The byte only wakes it; service mode and a line begun before are gone.
            m_service = false;
            m_line.clear();
            ++m_wakeUps;
            continue;
        }
        // LF is ignored and CR ends a line; a line longer than 4096 bytes keeps only its first
        // 4096.
        if (b == '\n')
            continue;
        if (b != '\r') {
            if (m_line.size() < 4096)
                m_line.append(b);
            continue;
        }
        const QByteArray line = m_line;
        m_line.clear();
        out += handleLine(line);
    }
    return out;
}

QByteArray InstrumentCore::handleLine(const QByteArray &line)
{
    // An empty line, which is a lone CR, gets no answer.
    if (line.isEmpty())
        return {}; // wake-up
    if (isZivLine(line))
        return handleZiv(line);
    return handleTda(line);
}

// Applies a pending field fault to one outgoing measurement line. Missing fields are appended
// empty so the index exists; e.g. "3;a" with index 4 and text "" becomes "3;a;;". An index below 1
// uses up one fault without changing the line.
QString InstrumentCore::faulted(const QString &line)
{
    if (faults.fieldFaultCount <= 0)
        return line;
    --faults.fieldFaultCount;
    QStringList f = splitFields(line);
    while (f.size() < faults.fieldFaultIndex)
        f.append(QString());
    if (faults.fieldFaultIndex >= 1)
        f[faults.fieldFaultIndex - 1] = faults.fieldFaultText;
    return f.join(QLatin1Char(';'));
}

QByteArray InstrumentCore::handleTda(const QByteArray &raw)
{
    const QString line = Cp1252::decode(raw);
    m_commands.append(line);
    // silentAfter counts TDA commands: at 0, the current command is recorded but gets no answer,
    // and the instrument stays silent from then on, including for ZIV.
    if (faults.silentAfter >= 0 && faults.silentAfter-- == 0) {
        faults.silent = true;
        return {};
    }
    // Firmware is told apart by string comparison of the first three characters: "2.10" gives
    // "2.1", which compares at least "2.0".
    const bool newFirmware = memory.version.left(3) >= QLatin1String("2.0");
    if (line == QLatin1String("SERVICE002") || line == QLatin1String("SERVICE001")) {
        // Only the service command that matches the firmware enters service mode; the other one is
        // accepted silently, and neither gets an answer.
        if ((line == QLatin1String("SERVICE002")) == newFirmware)
            m_service = true;
        return {};
    }
    if (line == QLatin1String("R002"))
        return reply(memory.version);
    // These commands work outside service mode and get no answer: W904 leaves service mode, and
    // W90505 and W90502 set the baud that the runner uses to time its bytes.
    if (line == QLatin1String("W904")) {
        m_service = false;
        return {};
    }
    if (line == QLatin1String("W90505")) {
        baud = 115200;
        // Only the switch to 115200 can raise the highest baud, because 9600 is already its
        // starting value.
        m_highestBaud = qMax(m_highestBaud, baud);
        return {};
    }
    if (line == QLatin1String("W90502")) {
        baud = 9600;
        return {};
    }
    if (!m_service)
        return {}; // an instrument outside its service mode does not answer
    // The received sum covers the service-mode commands, as the PC counts them (not
    // the wake-up, the service and version lines or the speed switches).
    for (char b : raw)
        m_recvSum = quint16(m_recvSum + quint8(b));
    // 13 is the CR that ended the line, which receive stripped; e.g. R000 adds 82+48+48+48+13 =
    // 239.
    m_recvSum = quint16(m_recvSum + 13);
    if (line == QLatin1String("R000") || line == QLatin1String("W307") || line == QLatin1String("W306"))
        return reply(QStringLiteral("OK"));
    // W910 zeroes both sums and answers a bare CR, so the sent sum is 13 afterwards and the
    // received sum does not include W910 itself.
    if (line == QLatin1String("W910")) {
        m_sentSum = 0;
        m_recvSum = 0;
        return reply(QString());
    }
    if (line == QLatin1String("R910")) {
        // The sums are read before this reply is counted, so the reported sent sum leaves out the
        // R910 answer; checksumSkew changes only the reported value.
        const quint16 sent = quint16(m_sentSum + faults.checksumSkew);
        return reply(QStringLiteral("%1;%2").arg(sent).arg(m_recvSum));
    }
    if (line == QLatin1String("R301")) {
        // Answers capacity, lines in use (measurements plus customer lines), customers and
        // measurements; at the default capacity, two entries with three measurements in all give
        // "500;5;2;3".
        const int measurements = memory.measurementCount();
        return reply(QStringLiteral("%1;%2;%3;%4")
                         .arg(memory.capacity)
                         .arg(measurements + memory.entries.size())
                         .arg(memory.entries.size())
                         .arg(measurements));
    }
    if (line.startsWith(QLatin1String("R302"))) {
        bool ok = false;
        // The text after R302 is an entry index; it selects that entry and rewinds its measurement
        // cursor, while a non-number or out-of-range index answers X.
        const int i = line.mid(4).toInt(&ok);
        if (!ok || i < 0 || i >= memory.entries.size())
            return reply(QStringLiteral("X"));
        m_entry = i;
        m_cursor = 0;
        return reply(memory.entries.at(i).customer);
    }
    if (line == QLatin1String("R303")) {
        // Each R303 returns the selected entry's next measurement, after any pending field fault,
        // and answers X before any R302 or after the last measurement.
        if (m_entry < 0 || m_cursor >= memory.entries.at(m_entry).measurements.size())
            return reply(QStringLiteral("X"));
        return reply(faulted(memory.entries.at(m_entry).measurements.at(m_cursor++)));
    }
    if (line == QLatin1String("W304")) {
        // The customer names go; entries that hold measurements stay.
        QList<InstrumentEntry> kept;
        for (const InstrumentEntry &e : std::as_const(memory.entries)) {
            if (!e.measurements.isEmpty())
                kept.append(e);
        }
        memory.entries = kept;
        return reply(QStringLiteral("OK"));
    }
    // W305 adds a customer line made of "1;" and the rest of the command, and answers X once the
    // entry count reaches customerCapacity; entries kept by W304 count toward that limit.
    if (line.startsWith(QLatin1String("W305"))) {
        if (memory.entries.size() >= memory.customerCapacity)
            return reply(QStringLiteral("X"));
        memory.entries.append({QStringLiteral("1;") + line.mid(4), {}});
        return reply(QStringLiteral("OK"));
    }
    // Any other service-mode command answers E.
    return reply(QStringLiteral("E"));
}

QByteArray InstrumentCore::handleZiv(const QByteArray &line)
{
    // A line that fails its check, or any line while forced NAKs remain, is answered with NAK and
    // otherwise ignored; each NAKed line uses up one forced NAK while any remain.
    if (!ZivCheckLine(line) || faults.nakLines > 0) {
        if (faults.nakLines > 0)
            --faults.nakLines;
        return QByteArray(1, ZivNak);
    }
    const ZivLine l = ZivSplitLine(line);
    switch (l.number) {
    case 6:
        m_zivPending.clear();
        m_zivInCustomer = false;
        break;
    case 21:
        if (m_zivInCustomer)
            m_zivPending << m_zivId + QLatin1Char(';') + m_zivName + QLatin1Char(';') + m_zivPlant;
        m_zivInCustomer = true;
        m_zivId.clear();
        m_zivName.clear();
        m_zivPlant.clear();
        break;
    case 24: m_zivName = l.value; break;
    case 25: m_zivId = l.value; break;
    case 26: m_zivPlant = l.value; break;
    case 7:
        if (m_zivInCustomer)
            m_zivPending << m_zivId + QLatin1Char(';') + m_zivName + QLatin1Char(';') + m_zivPlant;
        m_zivInCustomer = false;
        m_zivCustomers = m_zivPending;
        break;
    default:
        break;
    }
    // Every line that passes the check gets ACK, including lines whose number is not handled.
    return QByteArray(1, ZivAck);
}

QStringList InstrumentCore::zivLinesOfMemory() const
{
    QStringList out{zivLine(6, QString())};
    int record = 0;
    auto header = [&](const InstrumentEntry &e, const QStringList &m) {
        const QStringList c = splitFields(e.customer);
        const QString date = field(m, 2); // yymmddhhmm
        out << zivLine(21, IntToStrWidth(++record, 5)) << zivLine(22, date.mid(6, 4))
            << zivLine(23, QStringLiteral("20") + date.left(6)) << zivLine(24, field(c, 3))
            << zivLine(25, field(c, 2)) << zivLine(26, field(c, 4));
    };
    for (const InstrumentEntry &e : memory.entries) {
        for (int i = 0; i < e.measurements.size(); ++i) {
            const QStringList m = splitFields(e.measurements.at(i));
            const int kind = field(m, 1).toInt();
            // A kind 2 record maps fields 4 to 17 onto the listed line numbers in order, and turns
            // field 18 into 2 when it is "1" and into 0 otherwise.
            if (kind == 2) {
                header(e, m);
                out << zivLine(32, field(m, 3));
                const int numbers[] = {40, 41, 42, 50, 69, 57, 80, 92, 52, 70, 90, 81, 82, 83};
                for (int k = 0; k < 14; ++k)
                    out << zivLine(numbers[k], field(m, 4 + k));
                out << zivLine(84, field(m, 18) == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("0"));
                // A CO measurement of the same time goes into the same record.
                if (i + 1 < e.measurements.size()) {
                    const QStringList n = splitFields(e.measurements.at(i + 1));
                    // The next line is merged only if it is kind 3 with the same field 2; ++i then
                    // consumes it so it does not make a record of its own.
                    if (field(n, 1).toInt() == 3 && field(n, 2) == field(m, 2)) {
                        out << zivLine(51, field(n, 5)) << zivLine(53, field(n, 6)) << zivLine(54, field(n, 11));
                        ++i;
                    }
                }
            } else if (kind == 3) {
                // A kind 3 line that was not merged above makes its own record; lines of other
                // kinds, and entries without measurements, produce no lines.
                header(e, m);
                const int numbers[] = {42, 51, 53, 57, 80, 52, 54};
                const int fields[] = {4, 5, 6, 7, 8, 10, 11};
                for (int k = 0; k < 7; ++k)
                    out << zivLine(numbers[k], field(m, fields[k]));
            }
        }
    }
    out << zivLine(7, QString());
    return out;
}

void InstrumentCore::startZivSend()
{
    // Rebuilds the lines from the current memory and resets all sending state, so a sending
    // already in progress restarts from the first line.
    m_zivOut = zivLinesOfMemory();
    m_zivPos = 0;
    m_zivTries = 0;
    m_zivAwaiting = false;
    m_zivAcked = 0;
    m_zivFailed = false;
}

QByteArray InstrumentCore::nextZivOutput()
{
    // Nothing is due when no sending runs, when the last line still awaits its answer, or when the
    // instrument is silent.
    if (m_zivPos < 0 || m_zivAwaiting || faults.silent)
        return {};
    QByteArray bytes = Cp1252::encode(m_zivOut.at(m_zivPos));
    char check = ZivCheckChar(bytes);
    if (faults.badCheckLines > 0) {
        --faults.badCheckLines;
        // A faulted check character becomes '1' if it was '0' and '0' otherwise, so it always
        // differs from the correct one.
        check = check == '0' ? '1' : '0';
    }
    bytes.append(check);
    bytes.append('\r');
    // Every send, first or repeated, counts toward kZivTries; only ACK resets the count.
    ++m_zivTries;
    m_zivAwaiting = true;
    return bytes;
}

void InstrumentCore::zivAnswerTimeout()
{
    // A timeout with no line outstanding does nothing; otherwise the wait is cleared so the same
    // line goes out again, unless it has already been sent kZivTries times.
    if (!m_zivAwaiting)
        return;
    m_zivAwaiting = false;
    if (m_zivTries >= kZivTries) {
        m_zivFailed = true;
        m_zivPos = -1;
    }
}
