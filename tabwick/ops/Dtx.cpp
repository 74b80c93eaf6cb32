#include "tabwick/ops/Dtx.h"

#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/TableFiles.h"
#include "tabwick/ops/TextOut.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/Paths.h"
#include "platform/RegionalFormats.h"
#include "platform/Utf8Scan.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "platform/tables/AdsTableReader.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {


void appendNumber(QByteArray &out, qint64 n)
{
    out += QByteArray::number(n);
}

// The lines of a memo: split at CR LF, CR or LF; a final line break adds no line.
QList<QStringView> memoLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

using TextOut::Kind;

struct Writer
{
    std::vector<TAdsFieldDef> defs;
    std::vector<Kind> kinds;
    // Of the record last appended.
    int joined = 0;
    int lost = 0;

    // One record: its line and its blocks, the values read as the fields' AsString and
    // RawBytes give them. Throws when a value cannot be read; the caller then drops
    // what was appended.
    void appendRecord(QByteArray &out, const TAdsTableReader &record)
    {
        joined = lost = 0;
        out += '>';
        const int count = int(kinds.size());
        bool anyBlock = false;
        for (int i = 0; i < count; ++i) {
            switch (kinds[i]) {
            case Kind::Memo:
                out += "[MEMO]";
                anyBlock = true;
                break;
            case Kind::Bytes:
                out += "[Bytes]";
                anyBlock = true;
                break;
            case Kind::Text: {
                TextOut::Flags flags;
                TextOut::appendField(out, record, i, defs[i], flags, TextOut::Mode::DtxValue);
                joined += flags.joined;
                lost += flags.lost;
                break;
            }
            }
            out += ';';
        }
        out += "\r\n";
        if (!anyBlock)
            return;
        for (int i = 0; i < count; ++i) {
            if (kinds[i] == Kind::Memo) {
                out += "M ";
                appendNumber(out, i);
                out += "\r\n";
                const QString text = TAdsField::StoredAsString(defs[i], record.Stored(i));
                TextOut::Flags flags;
                for (QStringView line : memoLines(text)) {
                    out += '!';
                    TextOut::append(out, line, flags);
                    out += "\r\n";
                }
                lost += flags.lost;
                out += "END M\r\n";
            } else if (kinds[i] == Kind::Bytes) {
                out += "B ";
                appendNumber(out, i);
                out += "\r\n";
                const QByteArray bytes = TAdsField::StoredAsBytes(defs[i], record.Stored(i));
                for (qsizetype at = 0; at < bytes.size(); at += 16) {
                    out += '#';
                    const qsizetype end = qMin(at + 16, bytes.size());
                    for (qsizetype k = at; k < end; ++k) {
                        const int b = static_cast<unsigned char>(bytes[k]);
                        out += b >= 100 ? char('0' + b / 100) : ' ';
                        out += b >= 10 ? char('0' + b / 10 % 10) : ' ';
                        out += char('0' + b % 10);
                    }
                    out += "\r\n";
                }
                out += "END B\r\n";
            }
        }
    }
};

} // namespace

QStringList TDtxExportResult::Notes(const QString &table) const
{
    QStringList notes;
    if (FailedRecords > 0)
        notes << QStringLiteral("%1: %2 Datensätze konnten nicht gelesen werden und fehlen in der DTX-Datei (%3)")
                     .arg(table).arg(FailedRecords).arg(LastError);
    if (JoinedValues > 0)
        notes << QStringLiteral("%1: in %2 Werten wurden Zeilenumbrüche als Leerzeichen geschrieben")
                     .arg(table).arg(JoinedValues);
    if (LostValues > 0)
        notes << QStringLiteral("%1: %2 Werte enthalten Zeichen, die der Zeichensatz nicht kennt; sie wurden als \"?\" geschrieben")
                     .arg(table).arg(LostValues);
    return notes;
}

QStringList TDtxImportResult::Notes(const QString &table) const
{
    QStringList notes;
    if (RecordErrors > 0)
        notes << QStringLiteral("%1: %2 Datensätze konnten nicht geladen werden (%3)").arg(table).arg(RecordErrors).arg(FirstError);
    if (ValueErrors > 0)
        notes << QStringLiteral("%1: %2 Werte konnten nicht übernommen werden (%3)").arg(table).arg(ValueErrors).arg(FirstError);
    return notes;
}

Result<TDtxExportResult> ExportTableToDtx(const QString &sourceFolder, const QString &targetFolder,
                                          const QString &table, TRunProgress &progress,
                                          const TDtxExportOptions &options)
{
    TDtxExportResult result;
    TOpenTable o;
    TAdsTable &t = options.Open ? *options.Open : o.table;
    progress.ShowTable(table);
    try {
        if (!options.Open)
            o.open(sourceFolder, table, false);
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }

    result.File = TableFiles::FileFor(targetFolder, table, QStringLiteral(".dtx"), sourceFolder);
    TExportFile file(result.File);
    if (const Result<> opened = file.Open(); !opened)
        return ResultError(opened.error());
    QByteArray &out = file.Out();

    Writer writer;
    const double now = options.Clock ? options.Clock() : DateValue::fromDateTime(QDateTime::currentDateTime());
    TextOut::Flags ignored;
    out += "* ";
    TextOut::append(out, table, ignored);
    out += " : exportiert ";
    TextOut::append(out, RegionalFormats::instance().formatDateTime(now), ignored);
    out += "\r\n";
    for (int i = 0; i < t.FieldCount(); ++i) {
        writer.defs.push_back(t.Fields(i)->Def());
        writer.kinds.push_back(TextOut::kindOf(t.Fields(i)->DataType()));
        out += 'F';
        TextOut::append(out, t.Fields(i)->FieldName(), ignored);
        out += "\r\n";
    }

    // The records the reduction removes, in the order read.
    QList<qint64> going;
    try {
        int reduceField = -1;
        if (options.Reduce) {
            // A table without the date field keeps every record.
            const TAdsField *f = t.FindField(options.ReduceDateField);
            reduceField = f ? f->Index() : -1;
            result.MissingDateField = !f;
            // Taken before reading, so no other program changes a record between the
            // read and its removal; and the removal counts only with the dump in place.
            t.BeginTransaction();
        }
        int count = 0;
        std::optional<TAdsTableReader> record(std::in_place, t);
        while (record->Next()) {
            ++count;
            if (count % kPollEvery == 0) {
                progress.ShowAction(options.Reduce
                                        ? QStringLiteral("Datensatz: %1  gelöscht: %2").arg(count).arg(result.Deleted)
                                        : QStringLiteral("Datensatz %1").arg(count));
                if (progress.Aborted()) {
                    result.Aborted = true;
                    break;
                }
            }
            bool write = !options.Reduce;
            if (reduceField >= 0) {
                // As the field's TryAsString and TryAsDateTime read it.
                const TAdsFieldDef &def = writer.defs[size_t(reduceField)];
                const QVariant stored = record->Stored(reduceField);
                try {
                    write = !TAdsField::StoredAsString(def, stored).isEmpty()
                         && TAdsField::StoredAsDateTime(def, stored) < options.ReduceCutoff;
                } catch (const EPlatformError &) {
                    write = false;
                }
            }
            if (write) {
                const qsizetype mark = out.size();
                try {
                    writer.appendRecord(out, *record);
                    ++result.Records;
                    result.JoinedValues += writer.joined;
                    result.LostValues += writer.lost;
                } catch (const EPlatformError &e) {
                    out.truncate(mark);
                    write = false;
                    ++result.FailedRecords;
                    result.LastError = QStringLiteral("Datensatz %1: %2").arg(count).arg(e.message());
                    progress.ShowError(QStringLiteral("%1: %2").arg(table, result.LastError));
                }
            }
            if (const Result<> flushed = file.Flush(); !flushed)
                return ResultError(flushed.error());
            if (write && reduceField >= 0) {
                going << record->RecordId();
                ++result.Deleted;
            }
        }
        record.reset(); // the read ends before the table changes
        // Together at the end: deleting one by one makes the cursor read on each time.
        if (reduceField >= 0 && !result.Aborted)
            result.Deleted = t.DeleteRecords(going);
    } catch (const EPlatformError &e) {
        return ResultError(QStringLiteral("%1: %2").arg(table, e.message()));
    }

    // An aborted export leaves the previous file as it was.
    if (const Result<> done = file.Finish(!result.Aborted); !done)
        return ResultError(done.error());
    if (result.Aborted)
        return result;
    if (options.Reduce) {
        // The dump and its folder's entries are synced by now (TSaveFile); the folder
        // is usually new, so its own entry must last too before a record goes.
        const QString holder = QFileInfo(QFileInfo(result.File).absolutePath()).absolutePath();
        if (const Result<> synced = SyncFolder(holder); !synced)
            return ResultError(QStringLiteral("%1: %2; es wurde nichts gelöscht").arg(table, synced.error()));
        try {
            t.Commit();
        } catch (const EPlatformError &e) {
            return ResultError(QStringLiteral("%1: die Datensätze wurden gesichert, aber nicht gelöscht: %2").arg(table, e.message()));
        }
    }
    if (!options.Open)
        t.Close();
    progress.ShowTable(QString());
    progress.ShowAction(QString());
    if (result.FailedRecords == 0)
        progress.ShowError(QString());
    return result;
}

namespace {

// Lines of a file ended by CR LF, LF or CR, read in large pieces.
class LineReader
{
public:
    explicit LineReader(QFile &file) : m_file(file) {}

    // False at the end; throws EPlatformError when the file cannot be read. The line
    // stays valid until the next call.
    bool next(QByteArrayView &line)
    {
        for (;;) {
            const char *data = m_buffer.constData();
            const qsizetype size = m_buffer.size();
            qsizetype i = qMax(m_pos, m_scanned);
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            m_scanned = i;
            if (i < size) {
                // A CR at the end of the piece may have its LF in the next one.
                if (data[i] == '\r' && i + 1 == size && !m_eof) {
                    fill();
                    continue;
                }
                line = QByteArrayView(data + m_pos, i - m_pos);
                m_pos = i + 1;
                if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n')
                    ++m_pos;
                return true;
            }
            if (m_eof) {
                if (m_pos >= size)
                    return false;
                line = QByteArrayView(data + m_pos, size - m_pos);
                m_pos = size;
                return true;
            }
            fill();
        }
    }

private:
    void fill()
    {
        m_buffer.remove(0, m_pos);
        m_scanned -= m_pos;
        m_pos = 0;
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + kPiece);
        const qint64 n = m_file.read(m_buffer.data() + old, kPiece);
        if (n < 0)
            throw EPlatformError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2")
                                     .arg(m_file.fileName(), m_file.errorString()));
        m_buffer.resize(old + n);
        if (n == 0)
            m_eof = true;
    }

    static constexpr qsizetype kPiece = 256 * 1024;
    QFile &m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_scanned = 0; // bytes before this hold no line end
    bool m_eof = false;
};

QString decodeValue(const char *data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        d[i] = b == static_cast<unsigned char>(TextOut::kDtxSeparatorInValue) ? QLatin1Char(';')
             : b < 0x80                                          ? QChar(char16_t(b))
                                                                 : Cp1252::decodeByte(b);
    }
    return out;
}

// The tolerant integer of a block line's group of up to three characters.
int groupValue(const char *data, qsizetype size)
{
    int v = 0;
    bool digits = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c >= '0' && c <= '9') {
            v = v * 10 + (c - '0');
            digits = true;
        } else if (c != ' ' || digits) {
            return ValInt(Cp1252::decode(QByteArray(data, size)));
        }
    }
    return v;
}

std::optional<bool> logicalText(const QString &value)
{
    const QString folded = UmlautToAscii(value.trimmed());
    if (folded == QLatin1String("TRUE") || folded == QLatin1String("WAHR") || folded == QLatin1String("T")
        || folded == QLatin1String("1"))
        return true;
    if (folded == QLatin1String("FALSE") || folded == QLatin1String("FALSCH") || folded == QLatin1String("F")
        || folded == QLatin1String("0"))
        return false;
    return std::nullopt;
}

bool looksLikeDate(const QString &value)
{
    bool digit = false;
    for (const QChar c : value) {
        if (c.isDigit())
            digit = true;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('.') && c != QLatin1Char(':'))
            return false;
    }
    return digit;
}

// Stores one record value by the field's type; throws when it cannot.
void storeValue(TAdsField *f, const QString &value)
{
    switch (f->DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer: {
        const QString folded = UmlautToAscii(value);
        if (folded == QLatin1String("WAHR") || folded == QLatin1String("TRUE"))
            f->SetAsInteger(1);
        else if (folded == QLatin1String("FALSCH") || folded == QLatin1String("FALSE"))
            f->SetAsInteger(0);
        else
            f->SetAsString(value);
        break;
    }
    case FieldType::Boolean:
        if (const std::optional<bool> b = logicalText(value))
            f->SetAsBoolean(*b);
        else
            f->SetAsString(value);
        break;
    case FieldType::Date:
    case FieldType::DateTime:
        try {
            // The German forms of the dump; other hand-typed forms of digits, blanks,
            // points and colons through the tolerant reader. Any other text is no date
            // (the tolerant reader would make it 30.12.1899).
            f->SetAsString(value);
        } catch (const EAdsError &e) {
            if (e.kind() != EAdsError::Conversion || !looksLikeDate(value))
                throw;
            f->SetAsDateTime(ParseDateTime(value));
        }
        break;
    case FieldType::Memo:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Graphic:
        break;
    default:
        f->SetAsString(value);
        break;
    }
}

class Reader
{
public:
    Reader(TAdsTable &table, const QString &name, TRunProgress &progress, TDtxImportResult &result)
        : m_table(table), m_name(name), m_progress(progress), m_result(result)
    {
        for (int i = 0; i < table.FieldCount(); ++i)
            m_targetNames << UpperUml(table.Fields(i)->FieldName());
    }

    // False when the run was aborted. Throws when the load cannot go on (see fatal()).
    bool line(QByteArrayView line)
    {
        ++m_lines;
        const char kind = line.isEmpty() ? '\0' : line.at(0);
        if (m_lines % kPollEvery == 0 && kind != 'B' && kind != 'M') {
            m_progress.ShowAction(QStringLiteral("Datensatz %1").arg(m_result.RecordLines));
            if (m_progress.Aborted())
                return false;
        }
        switch (kind) {
        case 'F':
            fieldLine(line);
            break;
        case '>':
            recordLine(line);
            break;
        case 'M':
        case 'B':
            m_block = kind == 'M' ? Block::Memo : Block::Bytes;
            m_blockSlot = ValInt(Cp1252::decode(line.sliced(1).first(qMin<qsizetype>(10, line.size() - 1)).toByteArray()));
            m_memo.clear();
            m_bytes.clear();
            break;
        case '!':
            if (m_block == Block::Memo)
                m_memo << Cp1252::decode(line.sliced(1).toByteArray());
            break;
        case '#':
            if (m_block == Block::Bytes)
                for (qsizetype i = 1; i < line.size(); i += 3)
                    m_bytes += char(groupValue(line.constData() + i, qMin<qsizetype>(3, line.size() - i)) & 0xFF);
            break;
        case 'E':
            endLine(line.trimmed());
            break;
        default:
            break;
        }
        return true;
    }

    // Posts the record of the last record line with its blocks.
    void finishRecord()
    {
        if (!m_pending)
            return;
        m_pending = false;
        try {
            m_table.Post();
            ++m_result.Stored;
        } catch (const EPlatformError &e) {
            if (fatal(e))
                throw;
            m_table.Cancel();
            ++m_result.RecordErrors;
            error(e.message());
            return;
        }
    }

private:
    enum class Block { None, Memo, Bytes };

    void error(const QString &message)
    {
        m_result.LastError = QStringLiteral("Zeile %1: %2").arg(m_lines).arg(message);
        if (m_result.FirstError.isEmpty())
            m_result.FirstError = m_result.LastError;
        m_progress.ShowError(QStringLiteral("%1: %2").arg(m_name, m_result.LastError));
    }

    TAdsField *fieldOfSlot(qsizetype slot) const
    {
        if (slot < 0 || slot >= m_slots.size() || m_slots[slot] < 0)
            return nullptr;
        return m_table.Fields(m_slots[slot]);
    }

    void fieldLine(QByteArrayView line)
    {
        if (m_restartSlots) {
            // A new list of field lines maps the slots anew; blocks after it belong
            // to no record read before it.
            finishRecord();
            m_block = Block::None;
            m_slots.clear();
            m_restartSlots = false;
        }
        const QString name = UpperUml(Cp1252::decode(line.sliced(1).toByteArray()).trimmed());
        m_slots << int(m_targetNames.indexOf(name));
    }

    void recordLine(QByteArrayView line)
    {
        finishRecord();
        m_restartSlots = true;
        m_block = Block::None;
        ++m_result.RecordLines;
        try {
            m_table.Append();
        } catch (const EPlatformError &e) {
            if (fatal(e))
                throw;
            ++m_result.RecordErrors;
            error(e.message());
            return;
        }
        m_pending = true;
        const char *data = line.constData();
        const qsizetype size = line.size();
        qsizetype start = 1;
        for (qsizetype slot = 0; start <= size && slot < m_slots.size(); ++slot) {
            qsizetype end = start;
            while (end < size && data[end] != ';')
                ++end;
            if (end > start && m_slots[slot] >= 0) {
                TAdsField *f = m_table.Fields(m_slots[slot]);
                try {
                    storeValue(f, decodeValue(data + start, end - start));
                } catch (const EPlatformError &e) {
                    if (fatal(e))
                        throw;
                    ++m_result.ValueErrors;
                    error(QStringLiteral("%1: %2").arg(f->FieldName(), e.message()));
                }
            }
            start = end + 1;
        }
    }

    void endLine(QByteArrayView trimmed)
    {
        const Block block = m_block;
        m_block = Block::None;
        const bool memoEnd = trimmed == QByteArrayView("END M");
        if (!(memoEnd && block == Block::Memo) && !(trimmed == QByteArrayView("END B") && block == Block::Bytes))
            return;
        // Only the record of the last record line that could be appended gets the block.
        TAdsField *f = fieldOfSlot(m_blockSlot);
        if (!m_pending || !f)
            return;
        try {
            if (memoEnd) {
                QString text;
                for (const QString &l : std::as_const(m_memo))
                    text += l + QStringLiteral("\r\n");
                f->SetAsString(text);
            } else {
                f->SetRawBytes(m_bytes);
            }
        } catch (const EPlatformError &e) {
            if (fatal(e))
                throw;
            ++m_result.ValueErrors;
            error(QStringLiteral("%1: %2").arg(f->FieldName(), e.message()));
        }
    }

    // A failure that is not about one value or record: every later write would fail
    // too, or the engine has already dropped what the transaction held.
    bool fatal(const EPlatformError &e) const
    {
        if (m_table.TransactionLost())
            return true;
        const auto *ads = dynamic_cast<const EAdsError *>(&e);
        return ads && (ads->kind() == EAdsError::DiskFull || ads->kind() == EAdsError::ReadOnly);
    }

    TAdsTable &m_table;
    QString m_name;
    TRunProgress &m_progress;
    TDtxImportResult &m_result;
    QStringList m_targetNames;
    QList<int> m_slots; // target field per slot, -1 for none
    bool m_restartSlots = true;
    bool m_pending = false;
    qint64 m_lines = 0;
    Block m_block = Block::None;
    int m_blockSlot = -1;
    QStringList m_memo;
    QByteArray m_bytes;
};

// The check of a file before anything of the table changes. Reasons are German and
// complete "Die Datei ... wird nicht geladen: <reason>".
class Checker
{
public:
    Checker(const QStringList &targetNames, const QStringList &keyNames)
        : m_targetNames(targetNames), m_keyNames(keyNames), m_named(targetNames.size(), false)
    {
    }

    // False once the file is refused.
    bool line(QByteArrayView line)
    {
        ++m_lines;
        // An editor's UTF-8 mark before the header does not make it another format.
        if (m_lines == 1 && line.startsWith("\xEF\xBB\xBF"))
            line = line.sliced(3);
        const char kind = line.isEmpty() ? '\0' : line.front();
        if (m_lines == 1 && kind != '*') {
            m_noHeader = true;
            return refuse(QStringLiteral("sie beginnt nicht mit der Kopfzeile einer DTX-Datei (\"* <Tabelle> : exportiert ...\")"));
        }
        if (m_lines == 1)
            m_headerTable = headerTableName(line.sliced(1));
        if (m_shortRecord) {
            // A line break in a value splits its record line: the pieces that follow
            // and are no line of the format carry its further values.
            if (!isFormatLine(kind)) {
                addValues(line);
                m_utf8.add(line);
                return true;
            }
            if (!recordDone())
                return false;
        }
        // A block ends only with its end line: whatever else follows it would be
        // lost without a word when loading.
        if (m_block != '\0' && (kind == 'F' || kind == '>' || kind == 'M' || kind == 'B'))
            return refuse(openBlock());
        switch (kind) {
        case 'F': {
            if (m_restartFields) {
                m_fieldLines = 0;
                m_restartFields = false;
            }
            ++m_fieldLines;
            const qsizetype at = m_targetNames.indexOf(UpperUml(Cp1252::decode(line.sliced(1).toByteArray()).trimmed()));
            if (at >= 0)
                m_named[at] = true;
            if (!m_recordSeen) {
                ++m_dumpFields;
                m_unknownFields += at < 0;
            }
            break;
        }
        case '>':
            m_recordSeen = true;
            m_restartFields = true;
            m_recordLine = m_lines;
            m_separators = 0;
            m_lastFilled = false;
            addValues(line.sliced(1));
            m_shortRecord = values() < m_fieldLines;
            break;
        case 'M':
        case 'B':
            m_block = kind;
            m_blockLine = m_lines;
            break;
        case 'E':
            if (line.trimmed() == (m_block == 'M' ? QByteArrayView("END M") : QByteArrayView("END B")))
                m_block = '\0';
            break;
        default:
            break;
        }
        m_utf8.add(line);
        return true;
    }

    // False when the file is refused; then problem() says why.
    bool finish()
    {
        // A block still open at the end is a file cut inside it.
        if (m_block != '\0')
            return refuse(openBlock());
        if (m_shortRecord && !recordDone())
            return false;
        if (m_lines == 0)
            return refuse(QStringLiteral("sie ist leer"));
        if (!m_named.contains(true))
            return refuse(QStringLiteral("keine Feldzeile nennt ein Feld der Tabelle"));
        QStringList missing;
        for (const QString &key : m_keyNames)
            if (!m_named.value(m_targetNames.indexOf(key)))
                missing << key;
        if (!missing.isEmpty())
            return refuse(missing.size() == 1
                              ? QStringLiteral("keine Feldzeile nennt das Schlüsselfeld %1").arg(missing.first())
                              : QStringLiteral("keine Feldzeile nennt die Schlüsselfelder %1").arg(missing.join(QStringLiteral(", "))));
        return true;
    }

    QString problem() const { return m_problem; }
    bool noHeader() const { return m_noHeader; }
    // The field lines before the first record line, and those of them that name no
    // field of the table.
    qint64 dumpFields() const { return m_dumpFields; }
    qint64 unknownFields() const { return m_unknownFields; }
    // The table the header line names; empty when it names none.
    QString headerTable() const { return m_headerTable; }
    bool looksUtf8() const { return m_utf8.looksUtf8(); }

private:
    // "* <table> : exportiert ...": the table the dump was made from, up to the " : "
    // our export writes, so a name with blanks stays whole. Other programs and
    // hands write "* <table> exportiert" or "* <table>: ...": then the first word.
    // Some name the table's file ("Kunden.adt").
    static QString headerTableName(QByteArrayView text)
    {
        QByteArrayView name;
        if (const qsizetype colon = text.indexOf(" : "); colon >= 0) {
            name = text.first(colon).trimmed();
        } else {
            name = text.trimmed();
            qsizetype end = 0;
            while (end < name.size() && name[end] != ' ' && name[end] != '\t')
                ++end;
            name = name.first(end);
            if (name.endsWith(':'))
                name.chop(1);
        }
        QString table = Cp1252::decode(name.toByteArray());
        if (UpperUml(table).endsWith(QLatin1String(".ADT")))
            table.chop(4);
        return table;
    }

    static bool isFormatLine(char kind)
    {
        switch (kind) {
        case 'F': case '>': case 'M': case '!': case 'B': case '#': case 'E':
            return true;
        default:
            return false;
        }
    }

    QString openBlock() const
    {
        return m_block == 'M'
                   ? QStringLiteral("sie ist unvollständig (der Memo-Block ab Zeile %1 hat kein \"END M\")").arg(m_blockLine)
                   : QStringLiteral("sie ist unvollständig (der Bytes-Block ab Zeile %1 hat kein \"END B\")").arg(m_blockLine);
    }

    bool refuse(const QString &reason)
    {
        m_problem = reason;
        return false;
    }

    void addValues(QByteArrayView piece)
    {
        qsizetype separators = 0;
        for (const char c : piece)
            separators += c == ';';
        m_separators += separators;
        // The text after the last separator is one more value; a split value spans pieces.
        if (separators > 0)
            m_lastFilled = !piece.endsWith(';');
        else
            m_lastFilled = m_lastFilled || !piece.isEmpty();
    }

    qint64 values() const { return m_separators + (m_lastFilled ? 1 : 0); }

    bool recordDone()
    {
        m_shortRecord = false;
        if (values() >= m_fieldLines)
            return true;
        return refuse(QStringLiteral("Zeile %1: der Datensatz hat %2 Werte, die Feldzeilen nennen %3 Felder")
                          .arg(m_recordLine).arg(values()).arg(m_fieldLines));
    }

    const QStringList &m_targetNames;
    const QStringList &m_keyNames;
    QList<bool> m_named;
    qint64 m_lines = 0;
    bool m_noHeader = false;
    qint64 m_fieldLines = 0;
    bool m_restartFields = false;
    bool m_recordSeen = false;
    qint64 m_dumpFields = 0;
    qint64 m_unknownFields = 0;
    bool m_shortRecord = false;
    qint64 m_recordLine = 0;
    qint64 m_separators = 0;
    bool m_lastFilled = false;
    char m_block = '\0'; // 'M' or 'B' from a block's start line to its end line
    qint64 m_blockLine = 0;
    QString m_headerTable;
    QString m_problem;
    Utf8Scan m_utf8;
};

// The key fields of the table, upper-cased: those of its first unique index.
QStringList keyFieldNames(const TAdsTable &t)
{
    QStringList names;
    for (const TAdsIndexDef &index : t.IndexDefs()) {
        if (!index.unique())
            continue;
        for (const QString &field : index.fields())
            names << UpperUml(field.trimmed());
        break;
    }
    return names;
}

// Whether `file` is a dump that may be loaded into `t`, the table `table`; empty when
// it is, else the reason. Throws EPlatformError when the file cannot be read.
QString checkDtxFile(QFile &file, const TAdsTable &t, const QString &table, const TDtxImportOptions &options)
{
    const QString path = file.fileName();
    const auto refused = [&path](const QString &reason) {
        return QStringLiteral("Die Datei %1 wird nicht geladen: %2.").arg(path, reason);
    };
    const qint64 size = file.size();
    if (size == 0)
        return refused(QStringLiteral("sie ist leer"));
    QByteArray end(2, '\0');
    if (size >= 2 && (!file.seek(size - 2) || file.read(end.data(), 2) != 2 || !file.seek(0)))
        throw EPlatformError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));

    QStringList targetNames;
    for (int i = 0; i < t.FieldCount(); ++i)
        targetNames << UpperUml(t.Fields(i)->FieldName());
    const QStringList keys = keyFieldNames(t);
    Checker checker(targetNames, keys);
    LineReader lines(file);
    QByteArrayView line;
    bool ok = true;
    while (ok && lines.next(line))
        ok = checker.line(line);
    // Not a dump at all says more than a missing end; a cut file says more than
    // the short record line it ends with.
    if (checker.noHeader())
        return refused(checker.problem());
    if (end != "\r\n")
        return refused(QStringLiteral("sie ist unvollständig (die letzte Zeile endet nicht mit CR LF)"));
    if (!ok || !checker.finish())
        return refused(checker.problem());
    // Another table by its header, or by its fields whatever the header says (a
    // header may name none); an older or newer layout of this table differs in a
    // few fields only. One question for both.
    const QString dumped = checker.headerTable();
    const QString loaded = UpperUml(table);
    const bool otherName = !dumped.isEmpty() && UpperUml(dumped) != loaded;
    const bool otherFields = checker.unknownFields() * 2 > checker.dumpFields();
    if (otherName || otherFields) {
        QString what = otherName ? QStringLiteral("enthält die Tabelle %1, nicht %2").arg(dumped, loaded)
                                 : QStringLiteral("enthält offenbar eine andere Tabelle als %1").arg(loaded);
        if (otherFields)
            what += QStringLiteral("%1%2 der %3 Felder der Datei fehlen in der Tabelle %4")
                        .arg(otherName ? QStringLiteral("; ") : QStringLiteral(": "))
                        .arg(checker.unknownFields())
                        .arg(checker.dumpFields())
                        .arg(loaded);
        if (!options.Confirm || !options.Confirm(QStringLiteral("Die Datei %1 %2. Trotzdem laden?").arg(path, what)))
            return refused(QStringLiteral("sie ") + what);
    }
    if (checker.looksUtf8()) {
        const QString question = QStringLiteral(
            "Die Datei %1 ist offenbar im Zeichensatz UTF-8 geschrieben; DTX-Dateien sind aber im Zeichensatz "
            "Windows-1252. Umlaute und Sonderzeichen würden verfälscht geladen (aus \"ä\" würde \"Ã¤\").\n\n"
            "Trotzdem laden ?").arg(path);
        if (!options.Confirm || !options.Confirm(question))
            return refused(QStringLiteral("sie ist offenbar im Zeichensatz UTF-8 geschrieben, nicht in Windows-1252"));
    }
    if (!file.seek(0))
        throw EPlatformError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(path, file.errorString()));
    return QString();
}

} // namespace

Result<TDtxImportResult> ImportDtxIntoTable(const QString &dtxFolder, const QString &targetFolder,
                                            const QString &table, TRunProgress &progress,
                                            const TDtxImportOptions &options)
{
    TDtxImportResult result;
    TOpenTable o;
    TAdsTable &t = o.table;
    try {
        o.connect(targetFolder);
        if (!o.connection.TableExists(table)) {
            result.Skipped = true;
            progress.ShowTable(QString());
            progress.ShowAction(QString());
            return result;
        }
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }
    // Of two dumps whose names differ only in case, neither is taken.
    const Result<QString> found = Paths::findUniqueNoCase(dtxFolder, table + QStringLiteral(".dtx"));
    if (!found)
        return ResultError(found.error());
    const QString path = *found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ResultError(QStringLiteral("Die Datei %1 kann nicht geöffnet werden: %2").arg(path, file.errorString()));

    progress.ShowTable(table);
    try {
        o.open(targetFolder, table, true);
        // Nothing is emptied before the file is known to be a dump of this table.
        if (const QString refused = options.OwnDump ? QString() : checkDtxFile(file, t, table, options); !refused.isEmpty())
            return ResultError(QStringLiteral("%1\nDie Tabelle %2 wurde nicht geändert.").arg(refused, table));
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }

    Reader reader(t, table, progress, result);
    try {
        // One transaction: a crash or a failure leaves the table as it was before (not
        // even emptied); an abort keeps what was loaded.
        t.BeginTransaction();
        if (options.EmptyFirst)
            t.EmptyTable();
        LineReader lines(file);
        QByteArrayView line;
        while (lines.next(line)) {
            if (!reader.line(line)) {
                result.Aborted = true;
                break;
            }
        }
        reader.finishRecord();
        t.Commit();
    } catch (const EPlatformError &e) {
        // A full disk, a write or read error: half a load is no state to leave.
        try {
            t.Rollback();
        } catch (const EPlatformError &) {
        }
        return ResultError(QStringLiteral("%1: %2\nDie Tabelle %1 wurde nicht geändert.").arg(table, e.message()));
    }
    t.Close();
    progress.ShowTable(QString());
    progress.ShowAction(QString());
    return result;
}
