/*
 * Describes, for each measurement kind from 2 to 12, which field of a raw line becomes which
 * labelled value row, and converts those fields. tables() builds the kind-to-spec map once as a
 * function-local static; TdaValueRows splits a line into 1-based fields, applies each spec's rule
 * and looks up label and unit texts through the context. Value fields start at 4 for kinds with a
 * fuel number and at 3 for the others, after the kind, date and optional fuel that StageLines
 * reads. The remaining helpers name kinds, parse strict integers and turn the date field into a
 * date-time.
 */
#include "kora/link/TdaRecords.h"

#include "kora/link/LinkTexts.h"
#include "kora/link/ZivCodec.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "shared/Funcs.h"

#include <QHash>

namespace {

using R = TdaRule;

// Entries of the measurement-label table.
enum K {
    kPpm = 3, kDegC = 5, kHpa = 7, kVolPct = 9, kPct = 11, kOelderivate = 16,
    kTraum = 21, kTgas = 22, kTkessel = 23, kO2 = 24, kCO = 25, kNO = 26, kZug = 27, kLambda = 28,
    kCO2 = 29, kCONull = 30, kQA = 31, kRZ1 = 32, kRZ2 = 33, kRZ3 = 34, kO2Ring = 36, kCORaum = 37,
    kGeraeteTyp = 38, kStarts = 39, kFotostrom = 40, kFlammensignal = 41, kSpannung = 42,
    kFlammenstab = 43, kOelVorw = 44, kFehlercode = 45, kFehlerH1 = 46, kFehlerH2 = 47, kFehlerH3 = 48,
    kStartsH1 = 49, kStartsH2 = 50, kStartsH3 = 51, kFeuchte = 52, kMesszeit = 53, kCOBez = 54,
    kUeberlauf = 55, kMg = 56, kOVWPower = 57, kTrocken = 64, kMittel = 65, kFeucht = 66, kMicroA = 67,
    kSec = 68, kVolt = 69, kSO2 = 70, kNO2 = 71, kLetzterFehler = 72, kVorletzterFehler = 73,
    kFehlerGesamt = 74, kFehlerFremdlicht = 75, kFehlerSicherheitsz = 76, kFehlerFTLW = 77,
    kStartsRest = 78, kStartsStoerung = 79, kModell = 80, kSpannung2 = 81, kSoftwareversion = 82,
    kSicherheitszeit = 83, kHersteller = 84, kFehlerFlamme = 85, kKeinFehler = 86,
    kUnbekannterFehler = 87, kSonstigeFehler = 88, kAnzMess = 90, kMessw = 91, kMSec = 92, kETA = 94,
    kPValue = 96, kPKorrektur = 97, kExterneTemp = 98,
};
constexpr int kNone = -1;

// Kind 9 and 10 rows: one leading value from field 3, then 30 values from fields 4 to 33, numbered
// from firstLabelSpec (1 to 30 for kind 9, 31 to 60 for kind 10).
QList<TdaValueSpec> flowTable(int firstLabelSpec, int zeroLabel, int zeroUnit)
{
    QList<TdaValueSpec> t{{0, 3, zeroLabel, zeroUnit}};
    for (int i = 0; i < 30; ++i)
        t.append({firstLabelSpec + i, 4 + i, kMessw, kMSec});
    return t;
}

QList<TdaValueSpec> meanTable()
{
    // Field 4 holds the count, followed by three groups of five; group g has mwnr 5g+1 to 5g+5
    // from fields 5g+5 to 5g+9, so group 1 reads fields 10 to 14.
    QList<TdaValueSpec> t{{0, 4, kAnzMess, kNone}};
    for (int g = 0; g < 3; ++g) {
        t.append({5 * g + 1, 5 * g + 5, kO2, kVolPct});
        t.append({5 * g + 2, 5 * g + 6, kTgas, kDegC});
        t.append({5 * g + 3, 5 * g + 7, kTraum, kDegC});
        t.append({5 * g + 4, 5 * g + 8, kQA, kPct});
        t.append({5 * g + 5, 5 * g + 9, kETA, kPct});
    }
    return t;
}

const QHash<int, QList<TdaValueSpec>> &tables()
{
    static const QHash<int, QList<TdaValueSpec>> t = {
        {2, {{1, 4, kTraum, kDegC}, {2, 5, kTgas, kDegC}, {3, 6, kTkessel, kDegC}, {4, 7, kO2, kVolPct},
             {5, 8, kCO, kPpm}, {6, 9, kNO, kPpm}, {7, 10, kZug, kHpa}, {8, 11, kLambda, kNone},
             {9, 12, kCO2, kVolPct}, {10, 13, kCONull, kPpm}, {11, 14, kQA, kPct}, {12, 15, kRZ1, kNone},
             {13, 16, kRZ2, kNone}, {14, 17, kRZ3, kNone}, {15, 18, kOelderivate, kNone, R::JaNein},
             {16, 19, kSO2, kPpm}, {17, 20, kNO2, kPpm}}},
        {3, {{1, 4, kTkessel, kDegC}, {2, 5, kO2, kVolPct}, {3, 6, kCO, kPpm}, {4, 7, kNO, kPpm},
             {5, 8, kZug, kHpa}, {6, 9, kLambda, kNone}, {7, 10, kCO2, kVolPct}, {8, 11, kCONull, kPpm}}},
        {4, {{1, 3, kO2Ring, kVolPct}, {2, 4, kCORaum, kPpm}}},
        {5, {{0, 0, kHersteller, kNone, R::Constant, 0, "L & S"},
             {1, 3, kGeraeteTyp, kNone, R::Prefix, 0, "LM"},
             {2, 4, kStarts, kNone}, {3, 5, kFotostrom, kMicroA},
             {4, 6, kFlammensignal, kPct, R::Bentone}, {5, 7, kSpannung, kVolt},
             {6, 8, kFlammenstab, kSec}, {7, 9, kOelVorw, kSec}, {8, 10, kOVWPower, kVolPct},
             {9, 11, kFehlercode, kNone, R::ErrorCode, 5}, {10, 12, kFehlerH1, kNone, R::ErrorCode, 5},
             {11, 13, kStartsH1, kNone}, {12, 14, kFehlerH2, kNone, R::ErrorCode, 5},
             {13, 15, kStartsH2, kNone}, {14, 16, kFehlerH3, kNone, R::ErrorCode, 5},
             {15, 17, kStartsH3, kNone}}},
        {6, {{1, 4, kFeuchte, kNone, R::Humidity}, {2, 5, kMesszeit, kSec}, {3, 6, kTraum, kDegC},
             {4, 7, kTgas, kDegC}, {5, 8, kO2, kVolPct}, {6, 9, kCO, kPpm}, {7, 10, kZug, kHpa},
             {8, 11, kCO2, kVolPct}, {9, 12, kCOBez, kMg}, {10, 13, kQA, kPct}, {11, 14, kUeberlauf, kNone}}},
        {7, {{0, 0, kHersteller, kNone, R::Constant, 0, "L & S"},
             {1, 3, kGeraeteTyp, kNone, R::Prefix, 0, "LMG "},
             {2, 4, kStarts, kNone}, {3, 5, kLetzterFehler, kNone, R::ErrorCode, 7}}},
        {8, {{0, 0, kHersteller, kNone, R::Constant, 0, "Satronic"},
             {1, 3, kGeraeteTyp, kNone}, {2, 4, kModell, kNone}, {3, 5, kSpannung, kVolt},
             {4, 6, kSoftwareversion, kNone}, {5, 7, kFotostrom, kMicroA}, {6, 8, kSpannung2, kVolt},
             {7, 9, kSicherheitszeit, kSec}, {8, 10, kStarts, kNone},
             {9, 11, kLetzterFehler, kNone, R::ErrorCode, 8}, {10, 12, kVorletzterFehler, kNone, R::ErrorCode, 8},
             {11, 13, kFehlerGesamt, kNone, R::DecimalInt}, {12, 14, kFehlerFremdlicht, kNone, R::DecimalInt},
             {13, 15, kFehlerSicherheitsz, kNone, R::DecimalInt}, {14, 16, kFehlerFlamme, kNone, R::DecimalInt},
             {15, 17, kFehlerFTLW, kNone, R::DecimalInt}, {16, 18, kStartsRest, kNone},
             {17, 19, kStartsStoerung, kNone}, {18, 0, kSonstigeFehler, kNone, R::OtherErrors}}},
        {9, flowTable(1, kAnzMess, kNone)},
        {10, flowTable(31, kTgas, kDegC)},
        {11, meanTable()},
        {12, {{0, 3, kExterneTemp, kDegC}, {1, 4, kPValue, kHpa}, {2, 5, kPKorrektur, kHpa}}},
    };
    return t;
}

QString text(const TdaValueContext &c, int entry)
{
    // kNone (-1) gives an empty text, so specs without a unit get an empty unit.
    if (entry < 0)
        return QString();
    return LinkTextOf(c.texts, MsgTable::Kurzform, entry);
}

// An integer field: empty stays empty (no value), anything else must convert.
bool optionalInt(const QString &field, int *out)
{
    // Whitespace only counts as no value; any other text must convert or StrictInt throws.
    if (field.trimmed().isEmpty())
        return false;
    *out = StrictInt(field);
    return true;
}

} // namespace

int StrictInt(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Base 10 after trimming: " 12 " gives 12 and "-5" gives -5, while "+3" and an empty text
    // throw; the message quotes the untrimmed text.
    const int v = t.toInt(&ok, 10);
    if (!ok || t.startsWith(QLatin1Char('+')))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger ganzzahliger Wert").arg(text));
    return v;
}

const QList<TdaValueSpec> &TdaValueTable(int kind)
{
    static const QList<TdaValueSpec> none;
    const auto &t = tables();
    const auto it = t.find(kind);
    // An unknown kind yields an empty list, so TdaValueRows returns no rows for it.
    return it == t.end() ? none : *it;
}

int TdaTypeNameEntry(int kind)
{
    static const int entries[] = {-1, 58, 59, 60, 61, 62, 63, 62, 62, 89, 89, 93, 95};
    // Indexed by kind, with slot 0 unused; kinds outside 1 to 12 get -1.
    return kind >= 1 && kind <= 12 ? entries[kind] : -1;
}

bool TdaHasFuel(int kind)
{
    return kind == 2 || kind == 3 || kind == 6 || kind == 11;
}

QList<TdaValueRow> TdaValueRows(int kind, const QString &line, const TdaValueContext &context)
{
    const QList<TdaValueSpec> &table = TdaValueTable(kind);
    // The empty first entry makes fields.at(n) match the 1-based field numbers of the specs; field
    // 0 and numbers past the end read as empty.
    QStringList fields{QString()}; // 1-based
    for (qsizetype pos = 0; pos <= line.size();)
        fields.append(NextField(line, pos));
    auto field = [&](int n) { return n > 0 && n < fields.size() ? fields.at(n) : QString(); };

    QList<TdaValueRow> rows;
    for (const TdaValueSpec &s : table) {
        TdaValueRow row{s.mwnr, text(context, s.label), text(context, s.unit), QString()};
        const QString f = field(s.field);
        int v = 0;
        switch (s.rule) {
        case R::Plain:
            row.value = f;
            break;
        case R::JaNein:
            // Only exactly "1" gives "JA"; anything else, empty included, gives the Nein text.
            row.value = f == QLatin1String("1") ? QStringLiteral("JA") : text(context, LinkText::Nein);
            break;
        case R::Prefix:
            row.value = QString::fromUtf8(s.text) + f;
            break;
        case R::Constant:
            row.value = QString::fromUtf8(s.text);
            break;
        case R::Bentone:
            // Without bentone the row is left out entirely, not just its value.
            if (!context.bentone)
                continue;
            row.value = f;
            break;
        case R::ErrorCode:
            // An empty field leaves the value empty. Otherwise the callback is asked with the
            // spec's table number and the code; a null answer falls back to "unknown error" only
            // for kind 8's mwnr 9 with codes of 33 and above, else "no error", giving for example
            // "0- " followed by that text.
            if (optionalInt(f, &v)) {
                QString found = context.errorText ? context.errorText(s.arg, v) : QString();
                if (found.isNull())
                    found = text(context, kind == 8 && s.mwnr == 9 && v >= 33 ? kUnbekannterFehler : kKeinFehler);
                row.value = QString::number(v) + QStringLiteral("- ") + found;
            }
            break;
        case R::Humidity:
            // 0, 1 and 2 pick the Trocken, Mittel and Feucht texts; other numbers leave the value
            // empty.
            if (optionalInt(f, &v) && v >= 0 && v <= 2)
                row.value = text(context, kTrocken + v);
            break;
        case R::DecimalInt:
            // Normalises the number, for example "007" becomes "7".
            if (optionalInt(f, &v))
                row.value = QString::number(v);
            break;
        case R::OtherErrors: {
            int n[5];
            bool all = true;
            for (int i = 0; i < 5; ++i)
                all = optionalInt(field(13 + i), &n[i]) && all;
            if (all)
                row.value = QString::number(qint64(n[0]) - (qint64(n[1]) + n[2] + n[3] + n[4]));
            break;
        }
        }
        // Flow values share one label, so the number is appended to tell them apart, for example
        // the Messw text followed by 31.
        if (s.label == kMessw)
            row.label += QString::number(s.mwnr);
        rows.append(row);
    }
    return rows;
}

QString TdaDateText(const QString &field)
{
    // Two-digit groups at offsets 0, 2, 4, 6 and 8 become "20yy.mm.dd.hh:mm", 16 characters that
    // TdaTextToDateTime reads at offsets 0, 5, 8, 11 and 14.
    return QStringLiteral("20") + field.mid(0, 2) + QLatin1Char('.') + field.mid(2, 2) + QLatin1Char('.')
           + field.mid(4, 2) + QLatin1Char('.') + field.mid(6, 2) + QLatin1Char(':') + field.mid(8, 2);
}

double TdaTextToDateTime(const QString &text)
{
    const int hour = qMin(DatePart(text, 11, 2), 23);
    const int minute = qMin(DatePart(text, 14, 2), 59);
    // Seconds are read only from texts longer than 19 characters, so TdaDateText output always
    // gets 0; hour and minute are capped at 23 and 59, and ClampedDate handles the date part.
    const int second = text.size() > 19 ? qMin(DatePart(text, 17, 2), 59) : 0;
    return ClampedDate(DatePart(text, 0, 4), DatePart(text, 5, 2), DatePart(text, 8, 2))
           + DateValue::encodeTime(hour, minute, second, 0);
}
