/*
 * Moves records between a table and delimited text in both directions. Reading decodes the whole
 * file from code page 1252 and splits it with ParseRecords into records that carry their starting
 * line. It appends each record under the field map: items starting with FieldIndicator name a
 * field, and assignValue converts the text by the field's type. Writing walks the table from First
 * to Eof, builds one line per record from the same map, quotes values with QuoteValue and commits
 * a save file at the end. The map's item count and split items are cached per run and reset by
 * resetRun.
 */
#include "kora/core/PgCSV.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

// Field types grouped by how assignValue converts text into them; a type in none of the first
// three groups takes the text as a string.
bool isIntegerField(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word || t == FieldType::AutoInc;
}

bool isFloatField(FieldType t) { return t == FieldType::Float || t == FieldType::Currency || t == FieldType::BCD; }

bool isDateField(FieldType t) { return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::Time; }

// Only used when writing: binary fields go out through DisplayText instead of AsString.
bool isBinaryField(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Graphic || t == FieldType::Bytes || t == FieldType::VarBytes;
}

// The value as the 6-byte real of the old number reading holds it: 40 significant
// bits. False when it lies outside that type's range.
bool throughReal48(double v, double *out)
{
    // Zero gives zero and true; infinity or NaN gives zero and false.
    if (v == 0 || !std::isfinite(v)) {
        *out = 0;
        return std::isfinite(v);
    }
    int exp = 0;
    const double m = std::frexp(v, &exp); // v = m * 2^exp, 0.5 <= |m| < 1
    // An exponent above 127 cannot be held. Otherwise the mantissa is scaled by 2^40, rounded to a
    // whole number and scaled back, keeping 40 bits: 0.1 is 0.8 * 2^-3 and comes back within 2^-44
    // of 0.1.
    if (exp > 127)
        return false;
    // Magnitudes too small for the type become zero rather than failing.
    if (exp < -127) {
        *out = 0;
        return true;
    }
    *out = std::ldexp(std::nearbyint(std::ldexp(m, 40)), exp - 40);
    return true;
}

bool parseNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    // More than one comma or point in all is refused, so "1.234,5" fails instead of being guessed;
    // a single comma acts as the decimal point, so "3,5" gives 3.5.
    if (t.isEmpty() || t.count(QLatin1Char(',')) + t.count(QLatin1Char('.')) > 1)
        return false;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A number outside the 6-byte real's range counts as unparsable, so the caller stores
    // DefaultInt.
    return ok && throughReal48(v, out);
}

// Every run of digits as an int, in order; any other character only separates them, so "5 x 12-3"
// gives 5, 12, 3.
QList<int> numbersIn(const QString &text)
{
    QList<int> out;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    for (auto it = digits.globalMatch(text); it.hasNext();) {
        bool ok = false;
        const int n = it.next().captured().toInt(&ok);
        // A run too long for int empties the whole result, which ParseDate then rejects by its
        // count.
        if (!ok)
            return {};
        out << n;
    }
    return out;
}

} // namespace

TPgCSV::TPgCSV(QObject *parent) : QObject(parent) {}

void TPgCSV::fire(const TNotifyEvent &event)
{
    // An unset event is simply skipped.
    if (event)
        event(this);
}

void TPgCSV::openDataset(bool count)
{
    // With AutoOpen off the caller opens the table, no open events fire and m_countrec keeps its
    // earlier value.
    if (!AutoOpen)
        return;
    fire(BeforeOpenTable);
    // An already active table is not reopened, but both events still fire.
    if (!Dataset->Active())
        Dataset->Open();
    if (count)
        m_countrec = Dataset->RecordCount();
    fire(AfterOpenTable);
}

void TPgCSV::closeDataset()
{
    if (!AutoOpen)
        return;
    fire(BeforeCloseTable);
    // Closes the table even when it was open before the run.
    Dataset->Close();
    fire(AfterCloseTable);
}

// Runs at the start of each run, so a changed CSVMap or Seprator is counted and split afresh.
void TPgCSV::resetRun()
{
    m_stop = false;
    m_mapCount = -1;
    m_mapItems.clear();
}

QStringList TPgCSV::SplitItems(const QString &text, const QString &separator)
{
    // Splitting keeps empty parts: "a,,b" gives three items.
    if (separator.isEmpty())
        return {text};
    return text.split(separator);
}

TPgCSV::Records TPgCSV::ParseRecords(const QString &text, QChar separator, QChar delimiter)
{
    Records out;
    // One CR LF anywhere makes only CR LF a line end, so lone LFs in such text stay inside values.
    const bool crlf = text.contains(QLatin1String("\r\n"));
    const qsizetype n = text.size();
    // A file that does not end with a line end was cut short.
    const bool cut = !text.endsWith(crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    // A record ends at a line end outside quotes; its length in characters (0 when none).
    auto lineEndAt = [&](qsizetype i) -> int {
        // With CR LF text, a "\r\n" gives 2 and a lone "\n" gives 0.
        if (crlf)
            return i + 1 < n && text.at(i) == QLatin1Char('\r') && text.at(i + 1) == QLatin1Char('\n') ? 2 : 0;
        return text.at(i) == QLatin1Char('\n') ? 1 : 0;
    };
    // line counts every LF passed, inside values too, so each record's line is the file line it
    // starts on.
    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        Record record;
        record.line = line;
        bool ended = false;
        while (!ended) {
            QString value;
            bool quoted = false;
            if (i < n && text.at(i) == delimiter) {
                const qsizetype start = i;
                const int opened = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text.at(i++);
                    if (c == delimiter) {
                        // A doubled delimiter inside quotes yields one: with " as delimiter,
                        // "a""b" reads as a"b.
                        if (i < n && text.at(i) == delimiter) {
                            value += delimiter;
                            ++i;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (c == QLatin1Char('\n'))
                        ++line;
                    value += c;
                }
                // A quote that never closes in a file cut short: a quoted value that
                // lost its end.
                if (!closed && cut) {
                    out.error = QStringLiteral("Ein Wert in Anführungszeichen wird nicht geschlossen (die Datei ist "
                                               "abgeschnitten oder beschädigt).");
                    out.errorLine = opened;
                    out.complete = false;
                    return out;
                }
                // The closing quote counts only when the end, a separator or a line end follows
                // it; "ab"c is not a quoted value.
                quoted = closed && (i >= n || text.at(i) == separator || lineEndAt(i));
                if (!quoted) {
                    // A quote that never closes in a whole file, or text after the
                    // closing quote: a value written before values were quoted that
                    // merely starts with a quote; it stands as it is.
                    i = start;
                    // line is restored because the quoted scan may already have counted LFs past
                    // the opening quote.
                    line = opened;
                    value.clear();
                }
            }
            if (!quoted) {
                const qsizetype start = i;
                while (i < n && text.at(i) != separator && !lineEndAt(i)) {
                    // Only in CR LF text can a LF sit inside a plain value; it still advances the
                    // line count.
                    if (text.at(i) == QLatin1Char('\n'))
                        ++line;
                    ++i;
                }
                value = text.mid(start, i - start);
            }
            record.values << value;
            // Text that ends without a line end marks the result incomplete; the last value is
            // still kept.
            if (i >= n) {
                out.complete = false;
                ended = true;
            } else if (text.at(i) == separator) {
                ++i;
            } else {
                // Steps over the line end's one or two characters.
                i += lineEndAt(i);
                ++line;
                ended = true;
            }
        }
        // An empty line holds no record.
        if (record.values.size() > 1 || !record.values.first().isEmpty())
            out.records << record;
    }
    return out;
}

QString TPgCSV::QuoteValue(const QString &value, QChar separator, QChar delimiter, bool always)
{
    // Without `always`, a value is quoted only when reading it back plain would split it or read a
    // leading quote as quoting.
    if (!always && !value.contains(separator) && !value.contains(delimiter) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    // Each delimiter is doubled, so a"b is written "a""b" and ParseRecords reads it back as a"b.
    quoted.replace(delimiter, QString(2, delimiter));
    return delimiter + quoted + delimiter;
}

bool TPgCSV::ParseDate(const QString &text, const QString &dateFormat, double *value)
{
    const QString t = text.trimmed();
    // The first blank splits date from time; without one the text is a date alone.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QList<int> date = numbersIn(blank < 0 ? t : t.left(blank));
    // Exactly three numbers must stand in the date part, whatever separates them.
    if (date.size() != 3)
        return false;
    // Day, month and year stand in the order the format names them.
    const QString f = UpperUml(dateFormat);
    QList<QPair<qsizetype, QChar>> order;
    // D, M and Y must all occur in the converted format; their first positions give the order. The
    // default "MM/DD/YY" reads "12/31/99" as month 12, day 31, year 99.
    for (QChar c : {QLatin1Char('D'), QLatin1Char('M'), QLatin1Char('Y')}) {
        const qsizetype at = f.indexOf(c);
        if (at < 0)
            return false;
        order.append({at, c});
    }
    std::sort(order.begin(), order.end());
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        const QChar c = order.at(i).second;
        (c == QLatin1Char('D') ? day : c == QLatin1Char('M') ? month : year) = date.at(i);
    }
    // Two-digit years land in the 2000s: 99 becomes 2099, 5 becomes 2005.
    if (year < 100)
        year += 2000;
    double result = 0;
    if (!DateValue::encodeDate(year, month, day, &result))
        return false;
    if (blank >= 0) {
        const QList<int> time = numbersIn(t.mid(blank + 1));
        // Time takes two to four numbers, missing seconds and milliseconds being 0: "8:05" gives
        // 8, 5, 0, 0.
        if (time.size() < 2 || time.size() > 4)
            return false;
        const int h = time.at(0), m = time.at(1), s = time.value(2), ms = time.value(3);
        if (h > 23 || m > 59 || s > 59 || ms > 999)
            return false;
        result += DateValue::encodeTime(h, m, s, ms);
    }
    *value = result;
    return true;
}

int TPgCSV::CountMapItems()
{
    // The separators in CSVMap plus one, cached until resetRun: "$a,$b,(ignore)" counts 3, and an
    // empty map counts 1, matching the one empty item SplitItems gives.
    if (m_mapCount < 0)
        m_mapCount = int(CSVMap.count(Seprator)) + 1;
    return m_mapCount;
}

QString TPgCSV::mapItem(int i)
{
    if (m_mapItems.isEmpty()) {
        // Split on first use per run; an index past the items reads as an empty item.
        m_mapItems = SplitItems(CSVMap, QString(Seprator));
        for (QString &item : m_mapItems)
            item.truncate(255);
    }
    return m_mapItems.value(i);
}

void TPgCSV::assignValue(TAdsTable &table, const QString &fieldName, const QString &value)
{
    TAdsField *field = table.FieldByName(fieldName);
    const FieldType type = field->DataType();
    if (isIntegerField(type)) {
        bool ok = false;
        // Text that is no whole number, an empty one included, stores DefaultInt.
        const qint64 n = value.trimmed().toLongLong(&ok);
        field->SetAsInteger(ok ? n : DefaultInt);
    } else if (isFloatField(type)) {
        double v = 0;
        // Float fields also fall back to DefaultInt when parseNumber refuses the text, e.g.
        // "1.234,5".
        field->SetAsFloat(parseNumber(value, &v) ? v : double(DefaultInt));
    } else if (isDateField(type)) {
        double v = 0;
        // An empty date text clears the field; an invalid one clears it only for fields named in
        // LenientDates, matched without regard to case, and otherwise throws EAdsError.
        if (value.trimmed().isEmpty())
            field->Clear();
        else if (ParseDate(value, DateFormat, &v))
            field->SetAsDateTime(v);
        else if (LenientDates.contains(field->FieldName(), Qt::CaseInsensitive))
            field->Clear();
        else
            throw EAdsError(QStringLiteral("\"%1\" ist kein gültiges Datum für das Feld %2").arg(value, field->FieldName()),
                            EAdsError::Conversion);
    } else {
        field->SetAsString(TrimData ? TrimBlanks(value) : value);
    }
}

void TPgCSV::CSVToDataset()
{
    // Checked before the file is opened, so a missing table fails without reading.
    if (!Dataset)
        throw EPlatformError(QStringLiteral("Keine Tabelle für die Datei %1").arg(CSVFile));
    QFile file(CSVFile);
    if (!file.open(QIODevice::ReadOnly))
        throw EPlatformError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(CSVFile, file.errorString()));
    // The whole file is read and decoded before any record is appended.
    const Records parsed = ParseRecords(Cp1252::decode(file.readAll()), Seprator, Delimiter);
    file.close();
    CSVToDataset(parsed);
}

void TPgCSV::CSVToDataset(const Records &parsed)
{
    // Estimated before any check, from the file's size: a 12,800-byte file gives 100, capped at
    // INT_MAX.
    m_countrec = int(qMin<qint64>(QFileInfo(CSVFile).size() / 128, INT_MAX));
    resetRun();
    if (!Dataset)
        throw EPlatformError(QStringLiteral("Keine Tabelle für die Datei %1").arg(CSVFile));
    const QString fileName = QFileInfo(CSVFile).fileName();
    // A quote that breaks the file's structure: nothing of it can be trusted.
    if (!parsed.error.isEmpty())
        throw EPlatformError(QStringLiteral("%1, Zeile %2: %3").arg(fileName).arg(parsed.errorLine).arg(parsed.error));
    TAdsTable &table = *Dataset;
    // Opened without counting, so the file estimate stays in m_countrec.
    openDataset(false);
    // BeforeExport can set m_stop through its reference, which ends the run before the first
    // record.
    if (BeforeExport)
        BeforeExport(this, m_stop);
    int counter = 0;
    for (qsizetype n = 0; n < parsed.records.size() && !m_stop; ++n) {
        const Record &record = parsed.records.at(n);
        try {
            const QStringList &values = record.values;
            const int items = CountMapItems();
            // A line with more values than map items is refused; fewer values leave the missing
            // ones empty through value().
            if (values.size() > items)
                throw EPlatformError(QStringLiteral("Die Zeile hat %1 Felder, die Zuordnung nur %2.").arg(values.size()).arg(items));
            table.Append();
            for (int i = 0; i < items; ++i) {
                const QString item = mapItem(i);
                // The ignore marker, compared after UpperUml, and any item not starting with
                // FieldIndicator assign nothing; the rest name a field after the indicator
                // character.
                if (UpperUml(item) == UpperUml(IgnoreString) || !item.startsWith(FieldIndicator))
                    continue;
                assignValue(table, item.mid(1), values.value(i));
            }
            // BeforePostRecord may throw to refuse the record before it is posted.
            if (BeforePostRecord)
                BeforePostRecord(this, table);
            table.Post();
        } catch (const EPlatformError &e) {
            // The appended record is cancelled so no half-filled record stays in insert state.
            if (table.State() == TDataSetState::Insert)
                table.Cancel();
            const QString message = QStringLiteral("%1, Zeile %2: %3").arg(fileName).arg(record.line).arg(e.message());
            // Without SilentExport the first failure ends the run at once, leaving AfterExport
            // unfired and the table not closed here.
            if (!SilentExport)
                throw EPlatformError(message);
            // The handler may change Response; only reStop ends the loop, and any other answer
            // moves on to the next record.
            TPgCSVErrorResponse response = reContinue;
            if (ExportError)
                ExportError(this, message, counter, response);
            if (response == reStop)
                break;
        }
        // OnAddRecord and progress fire for failed records too, and counter counts every record
        // tried.
        fire(OnAddRecord);
        if (ExportProgress)
            ExportProgress(this, counter, m_stop);
        ++counter;
    }
    fire(AfterExport);
    closeDataset();
    m_mapItems.clear();
}

void TPgCSV::DatasetToCSV()
{
    resetRun();
    // Reset per write so LostCharacters reports this run only.
    m_lost = false;
    if (!Dataset)
        throw EPlatformError(QStringLiteral("Keine Tabelle für die Datei %1").arg(CSVFile));
    // The old file stays until the new one is complete.
    TSaveFile file(CSVFile);
    if (!file.open())
        throw EPlatformError(QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(CSVFile, file.errorString()));
    // With EmptyTable only the two events fire here; this method empties nothing itself.
    if (EmptyTable) {
        fire(BeforeEmptyTable);
        fire(AfterEmptyTable);
    }
    TAdsTable &table = *Dataset;
    // Counting fills m_countrec with the record count when AutoOpen is on.
    openDataset(true);
    fire(BeforeImport);
    int counter = 0;
    table.First();
    // An empty map writes every field in FieldDefs order under FieldIndicator; the built map stays
    // in CSVMap after the run.
    if (CSVMap.trimmed().isEmpty()) {
        QStringList map;
        for (const TAdsFieldDef &def : table.FieldDefs())
            map << FieldIndicator + def.name;
        CSVMap = map.join(Seprator);
    }
    const int items = CountMapItems();
    while (!table.Eof() && !m_stop) {
        QStringList values;
        for (int i = 0; i < items; ++i) {
            const QString item = mapItem(i);
            // A map item without the indicator is written as the same literal text on every line.
            QString value = item;
            if (item.startsWith(FieldIndicator)) {
                const TAdsField *field = table.FieldByName(item.mid(1));
                value = isBinaryField(field->DataType()) ? field->DisplayText() : field->AsString();
                if (TrimData)
                    value = TrimBlanks(value);
            }
            // Quoted, a value keeps its separators, quotes and line breaks (carriage
            // returns too) and reads back as it was.
            values << QuoteValue(value, Seprator, Delimiter, UseDelimiter);
        }
        bool lost = false;
        file.write(Cp1252::encode(values.join(Seprator) + QLatin1String("\r\n"), &lost)); // a failure shows at the commit
        // Stays true once any line had a character replaced.
        m_lost = m_lost || lost;
        table.Next();
        // The handler can set m_stop; the lines written so far are still committed.
        if (ImportProgress)
            ImportProgress(this, counter, m_stop);
        ++counter;
    }
    fire(AfterImport);
    closeDataset();
    m_mapItems.clear();
    // Runs after the table is closed, so a failed commit throws with the table already closed.
    if (!file.commit())
        throw EPlatformError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(CSVFile, file.errorString()));
}
