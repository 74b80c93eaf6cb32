/*
 * Converts values into the stored form of each field type, the form a field is written in: strings
 * cut to the field's character count with trailing blanks dropped, integers range-checked, dates
 * and times as fixed-width text, floats read and written with a decimal comma. toStorage is the
 * entry point; a text value for a non-string field goes through fromText, which parses by type and
 * hands numbers and dates back to toStorage for the remaining checks. Empty text and null values
 * both become an invalid QVariant, and every rejected value throws an EAdsError of kind Conversion
 * with a German message.
 */
#include "platform/tables/AdsTypes.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

QString FieldTypeName(quint8 code)
{
    static const char *const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
        "Date", "Time", "DateTime", "Bytes", "VarBytes", "Unknown", "Blob", "Memo", "Graphic",
    };
    // The top bit is dropped, so 131 names the same type as 3 ("Integer"); 14 and anything past 17
    // read "Unknown".
    const int c = code % 128;
    if (c < int(std::size(names)))
        return QString::fromLatin1(names[c]);
    return QStringLiteral("Unknown");
}

int FieldStorageSize(FieldType type)
{
    switch (type) {
    case FieldType::SmallInt: return 2;
    case FieldType::Integer: return 4;
    case FieldType::Word: return 2;
    case FieldType::Boolean: return 2;
    case FieldType::Float: return 8;
    case FieldType::Currency: return 8;
    case FieldType::BCD: return 34;
    case FieldType::Date: return 4;
    case FieldType::Time: return 4;
    case FieldType::DateTime: return 8;
    case FieldType::AutoInc: return 4;
    // 0 for every type not listed.
    default: return 0;
    }
}

FieldType FieldTypeFromCode(int code)
{
    // Negative codes and codes past Graphic read Unknown.
    if (code >= 0 && code <= int(FieldType::Graphic))
        return FieldType(code);
    return FieldType::Unknown;
}

QStringList TAdsIndexDef::fields() const
{
    QStringList out;
    // Empty parts are skipped and each name is trimmed, so "ID; ;MWNr;" gives "ID", "" and "MWNr"
    // while "ID;;MWNr" gives two names.
    for (const QString &f : expression.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << f.trimmed();
    return out;
}

EAdsError::EAdsError(const QString &message, Kind kind)
    : EPlatformError(message), m_kind(kind)
{
}

namespace AdsValue {
namespace {

EAdsError conversionError(const TAdsFieldDef &def, const QString &text)
{
    return EAdsError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld %2").arg(text, def.name),
                     EAdsError::Conversion);
}

// UTF-16 units of `text` kept in a character field of `size` characters: cut after
// whole characters (a surrogate pair is one), trailing blanks dropped.
qsizetype storedLength(const QString &text, int size)
{
    qsizetype n = text.size();
    // A size of 0 or less means no cut. Example, size 3 on "ab" followed by one emoji (a surrogate
    // pair) and "cd": a, b and the pair count as three characters, so 4 of the 6 units stay.
    if (size > 0 && n > size) {
        qsizetype units = 0;
        for (int chars = 0; chars < size && units < n; ++chars)
            units += (text.at(units).isHighSurrogate() && units + 1 < n && text.at(units + 1).isLowSurrogate()) ? 2 : 1;
        n = units;
    }
    // Blanks are dropped after the cut, so "ab  cd" with size 3 keeps "ab".
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    return n;
}

bool isIntegerType(FieldType t)
{
    return t == FieldType::SmallInt || t == FieldType::Integer || t == FieldType::Word
        || t == FieldType::AutoInc;
}

bool isBytesType(FieldType t)
{
    return t == FieldType::Blob || t == FieldType::Bytes || t == FieldType::VarBytes
        || t == FieldType::Graphic;
}

void rangeOf(FieldType t, qint64 *lo, qint64 *hi)
{
    switch (t) {
    case FieldType::SmallInt: *lo = -32768; *hi = 32767; break;
    case FieldType::Word: *lo = 0; *hi = 65535; break;
    // Integer and AutoInc take the full 32-bit range.
    default: *lo = std::numeric_limits<qint32>::min(); *hi = std::numeric_limits<qint32>::max(); break;
    }
}

double combine(const QDate &d, const QTime &t)
{
    const double days = DateValue::fromDate(d);
    const double frac = t.msecsSinceStartOfDay() / double(DateValue::kMsPerDay);
    // For negative day numbers the fraction is subtracted, so day -2 at 06:00 gives -2.25.
    return days < 0 ? days - frac : days + frac;
}

// Fixed-width digits; QDate::toString with a format is slow for every stored value.
void putDigits(QChar *&p, int value, int width)
{
    // Writes right to left and zero-pads to the width: 7 with width 2 gives "07".
    for (int i = width - 1; i >= 0; --i) {
        p[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    p += width;
}

QString dateText(const QDate &d)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day); // one calendar computation for the three
    QString s(10, Qt::Uninitialized);
    QChar *p = s.data();
    putDigits(p, year, 4);
    *p++ = QLatin1Char('-');
    putDigits(p, month, 2);
    *p++ = QLatin1Char('-');
    putDigits(p, day, 2);
    return s;
}

QString timeText(const QTime &t)
{
    // Milliseconds appear only when non-zero, giving 8 or 12 characters such as "08:05:03" or
    // "08:05:03.250".
    QString s(t.msec() ? 12 : 8, Qt::Uninitialized);
    QChar *p = s.data();
    putDigits(p, t.hour(), 2);
    *p++ = QLatin1Char(':');
    putDigits(p, t.minute(), 2);
    *p++ = QLatin1Char(':');
    putDigits(p, t.second(), 2);
    if (t.msec()) {
        *p++ = QLatin1Char('.');
        putDigits(p, t.msec(), 3);
    }
    return s;
}

// 01.01.0001 and the day after 31.12.9999: the stored form has four year digits.
constexpr double kFirstDay = -693593;
constexpr double kPastLastDay = 2958466;

double checkedDateTime(const TAdsFieldDef &def, const QVariant &value, double v)
{
    // The negated form also rejects NaN; the lower bound sits a whole day below kFirstDay so that
    // times on the first day, whose fraction is subtracted, still pass.
    if (!(v > kFirstDay - 1 && v < kPastLastDay))
        throw conversionError(def, value.toString());
    const QDate d = DateValue::toDate(v);
    if (!DateValue::isValidDate(d.year(), d.month(), d.day()))
        throw conversionError(def, value.toString());
    return v;
}

double valueAsDateTime(const TAdsFieldDef &def, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            throw conversionError(def, value.toString());
        return checkedDateTime(def, value, DateValue::fromDate(d));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw conversionError(def, value.toString());
        return checkedDateTime(def, value, combine(dt.date(), dt.time()));
    }
    case QMetaType::QTime:
        // A time alone is a fraction of a day with no date and skips the date range check.
        return value.toTime().msecsSinceStartOfDay() / double(DateValue::kMsPerDay);
    case QMetaType::QString: {
        double v = 0;
        // parseDateTime checks the calendar date itself.
        if (!parseDateTime(value.toString(), &v))
            throw conversionError(def, value.toString());
        return v;
    }
    default: {
        bool ok = false;
        // Any other value is taken as a day number, with the time of day as its fraction.
        const double v = value.toDouble(&ok);
        if (!ok)
            throw conversionError(def, value.toString());
        return checkedDateTime(def, value, v);
    }
    }
}

} // namespace

QString dateToStorage(double value)
{
    return dateText(DateValue::toDate(value));
}

QString timeToStorage(double value)
{
    return timeText(DateValue::toTime(value));
}

QString dateTimeToStorage(double value)
{
    // Joined by one blank, a separator parseDateTime accepts after a year-first date.
    return dateToStorage(value) + QLatin1Char(' ') + timeToStorage(value);
}

namespace {

// A small scanner: the date forms are read often (every stored date), so no regex.
struct Scanner
{
    const QChar *p;
    const QChar *end;
    bool atEnd() const { return p == end; }
    bool take(char c)
    {
        if (p != end && *p == QLatin1Char(c)) {
            ++p;
            return true;
        }
        return false;
    }
    // 1..maxDigits digits; -1 when none. `count` gets the number of digits.
    int number(int maxDigits, int *count = nullptr)
    {
        int v = 0;
        int n = 0;
        // Stops after maxDigits, so reading "12345" with 4 leaves "5" for the caller; -1 means no
        // digit at all, so "0" and "00" both read 0.
        while (p != end && n < maxDigits && p->unicode() >= '0' && p->unicode() <= '9') {
            v = v * 10 + (p->unicode() - '0');
            ++p;
            ++n;
        }
        if (count)
            *count = n;
        return n ? v : -1;
    }
    bool time(int *h, int *mi, int *s, int *ms)
    {
        *h = number(2);
        // Hours and minutes are required; seconds and milliseconds are optional, and a comma may
        // stand for the point.
        if (*h < 0 || !take(':') || (*mi = number(2)) < 0)
            return false;
        *s = 0;
        *ms = 0;
        if (take(':')) {
            if ((*s = number(2)) < 0)
                return false;
            if (take('.') || take(',')) {
                int digits = 0;
                *ms = number(3, &digits);
                if (*ms < 0)
                    return false;
                // Fewer than three millisecond digits are scaled up: ".5" is 500 and ".25" is 250.
                for (; digits < 3; ++digits)
                    *ms *= 10;
            }
        }
        // No lower bounds are needed, since number() yields -1 only for a missing part, which
        // returned false above.
        return *h <= 23 && *mi <= 59 && *s <= 59;
    }
};

} // namespace

bool parseDateTime(const QString &input, double *out)
{
    const QString text = input.trimmed();
    Scanner sc{text.constData(), text.constData() + text.size()};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    int digits = 0;
    // The first number decides the form: a ':' next means a time alone, four digits and '-'
    // year-month-day, up to two digits and '.' day.month.year.
    const int first = sc.number(4, &digits);
    if (first < 0)
        return false;
    if (sc.take(':')) {
        // A time alone.
        Scanner t{text.constData(), sc.end};
        if (!t.time(&h, &mi, &s, &ms) || !t.atEnd())
            return false;
        *out = DateValue::encodeTime(h, mi, s, ms);
        return true;
    }
    bool timeFollows = false;
    if (digits == 4 && sc.take('-')) {
        y = first;
        if ((mo = sc.number(2)) < 0 || !sc.take('-') || (d = sc.number(2)) < 0)
            return false;
        // One blank or 'T' may introduce a time after a year-first date.
        timeFollows = sc.take(' ') || sc.take('T');
    } else if (digits <= 2 && sc.take('.')) {
        d = first;
        if ((mo = sc.number(2)) < 0 || !sc.take('.') || (y = sc.number(4, &digits)) < 0)
            return false;
        if (digits <= 2) {
            // Two-digit years fall within 50 years of today, as the platform reads them.
            const int now = QDate::currentDate().year();
            // A year in the current century moves a century back when it lies more than 50 years
            // ahead: with the current year ending in 24, "74" stays in this century and "75" goes
            // to the last one. Late in a century the else branch moves early years forward
            // instead.
            y += (now / 100) * 100;
            if (y > now + 50)
                y -= 100;
            else if (y <= now - 50)
                y += 100;
        }
        // Any number of blanks may follow a dotted date; with none, nothing else may follow.
        while (sc.take(' '))
            timeFollows = true;
    } else {
        return false;
    }
    if (timeFollows && !sc.time(&h, &mi, &s, &ms))
        return false;
    // Any text left after the date or time rejects the whole input.
    if (!sc.atEnd() || !DateValue::isValidDate(y, mo, d))
        return false;
    *out = combine(QDate(y, mo, d), QTime(h, mi, s, ms));
    return true;
}

QString upperAnsi(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // ASCII letters and 0xE0..0xFE except 0xF7 move down by 32, three code points move down by
        // one and 0xFF becomes 0x0178; every other character stays as it is.
        if (u >= 'a' && u <= 'z')
            c = QChar(u - 32);
        else if (u >= 0xE0 && u <= 0xFE && u != 0xF7)
            c = QChar(u - 32);
        else if (u == 0x0161 || u == 0x0153 || u == 0x017E)
            c = QChar(u - 1);
        else if (u == 0xFF)
            c = QChar(0x0178);
    }
    return out;
}

QString formatGeneral(double value)
{
    // NaN and infinities are spelled out in capitals.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    const double a = std::fabs(value);
    QString s;
    if (a >= 1e15 || a < 1e-5) {
        // Mantissa with up to 15 digits, exponent without padding: 1,5E20, 1E-7.
        s = QString::number(value, 'e', 14);
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        QString mant = s.left(e);
        const int exp = s.mid(e + 1).toInt();
        if (mant.contains(QLatin1Char('.'))) {
            while (mant.endsWith(QLatin1Char('0')))
                mant.chop(1);
            if (mant.endsWith(QLatin1Char('.')))
                mant.chop(1);
        }
        s = mant + QLatin1Char('E') + QString::number(exp);
    } else {
        // mag is the power of ten of the leading digit, so the value keeps 15 significant digits:
        // 123.456 (mag 2) is written with 12 decimals before the trailing zeros are cut.
        const int mag = int(std::floor(std::log10(a)));
        const int decimals = qMax(0, 14 - mag);
        s = QString::number(value, 'f', decimals);
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        if (s == QLatin1String("-0"))
            s = QStringLiteral("0");
    }
    // The comma replaces the point only after the trimming above, which looks for the point.
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

bool parseFloat(const QString &input, double *out)
{
    // Accepts only a decimal comma, with digits on either side (",5" and "5," pass) and an
    // optional exponent; text with a point fails.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?$)"));
    const QString text = input.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    QString c = text;
    // The C locale reads the point form whatever the user's locale is.
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    if (!ok)
        return false;
    *out = v;
    return true;
}

QVariant fromText(const TAdsFieldDef &def, const QString &text)
{
    const FieldType t = def.type;
    if (t == FieldType::String) {
        const qsizetype n = storedLength(text, def.size);
        // A text that is empty after the cut stores no value, so "   " stores null.
        if (n == 0)
            return QVariant();
        return QVariant(n == text.size() ? text : text.left(n));
    }
    if (t == FieldType::Memo)
        return text.isEmpty() ? QVariant() : QVariant(text);
    if (isBytesType(t)) {
        bool lost = false;
        // A character the encoding cannot hold fails the value instead of being replaced.
        const QByteArray bytes = Cp1252::encode(text, &lost);
        if (lost)
            throw EAdsError(QStringLiteral("Das Feld %1 kann den Text nicht aufnehmen").arg(def.name),
                            EAdsError::Conversion);
        // toStorage then cuts the bytes to the field's size.
        return bytes.isEmpty() ? QVariant() : toStorage(def, QVariant(bytes));
    }
    const QString trimmed = text.trimmed();
    // Non-string types ignore surrounding blanks, and blank text stores no value.
    if (trimmed.isEmpty())
        return QVariant();
    if (isIntegerType(t)) {
        bool ok = false;
        // toLongLong rejects "1.0" and "1e3"; toStorage checks the type's range afterwards.
        const qint64 v = trimmed.toLongLong(&ok);
        if (!ok)
            throw conversionError(def, text);
        return toStorage(def, QVariant(v));
    }
    switch (t) {
    case FieldType::Boolean: {
        // Any leading part of "True" or "False", without regard to case.
        if (QStringLiteral("FALSE").startsWith(upperAnsi(trimmed)))
            return QVariant(qint64(0));
        if (QStringLiteral("TRUE").startsWith(upperAnsi(trimmed)))
            return QVariant(qint64(1));
        throw conversionError(def, text);
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        double v = 0;
        if (!parseFloat(trimmed, &v))
            throw conversionError(def, text);
        return QVariant(v);
    }
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
        double v = 0;
        if (!parseDateTime(trimmed, &v))
            throw conversionError(def, text);
        return toStorage(def, QVariant(v));
    }
    default:
        throw conversionError(def, text);
    }
}

QVariant toStorage(const TAdsFieldDef &def, const QVariant &value)
{
    // Null and invalid values both store no value, whatever the field type.
    if (value.isNull() || !value.isValid())
        return QVariant();
    const FieldType t = def.type;
    const int id = value.typeId();
    if (t == FieldType::String || t == FieldType::Memo) {
        QString s;
        // A number in a text field is written by formatGeneral, so 2.5 stores "2,5".
        if (id == QMetaType::Double || id == QMetaType::Float)
            s = formatGeneral(value.toDouble());
        else if (id == QMetaType::QByteArray)
            s = Cp1252::decode(value.toByteArray());
        else
            s = value.toString();
        if (t == FieldType::String)
            s.truncate(storedLength(s, def.size));
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    // Text for any known non-string type is parsed by fromText; Unknown skips this and fails at
    // the end.
    if (id == QMetaType::QString && t != FieldType::Unknown)
        return fromText(def, value.toString());
    if (isIntegerType(t)) {
        qint64 v = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
            // The bound keeps the double inside qint64 before the cast; nearbyint rounds to the
            // nearest whole number, so 2.6 stores 3.
            if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
                throw conversionError(def, value.toString());
            v = qint64(std::nearbyint(d));
        } else {
            bool ok = false;
            v = value.toLongLong(&ok);
            if (!ok)
                throw conversionError(def, value.toString());
        }
        qint64 lo = 0, hi = 0;
        rangeOf(t, &lo, &hi);
        // Example: 40000 fails for SmallInt, -1 for Word.
        if (v < lo || v > hi)
            throw EAdsError(QStringLiteral("Der Wert %1 liegt außerhalb des Bereichs von Feld %2")
                                .arg(v).arg(def.name),
                            EAdsError::Conversion);
        return QVariant(v);
    }
    switch (t) {
    case FieldType::Boolean:
        // toBool makes any non-zero number 1.
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw conversionError(def, value.toString());
        return QVariant(d);
    }
    case FieldType::Date:
        // Only the date part is written, so a date-time value loses its time here.
        return QVariant(dateToStorage(valueAsDateTime(def, value)));
    case FieldType::Time:
        return QVariant(timeToStorage(valueAsDateTime(def, value)));
    case FieldType::DateTime:
        return QVariant(dateTimeToStorage(valueAsDateTime(def, value)));
    default:
        break;
    }
    if (isBytesType(t)) {
        // Bytes fields take only byte arrays; text reached them through fromText.
        if (id != QMetaType::QByteArray)
            throw conversionError(def, value.toString());
        QByteArray b = value.toByteArray();
        // A bytes field of a declared size holds at most that many bytes.
        if ((t == FieldType::Bytes || t == FieldType::VarBytes) && def.size > 0 && b.size() > def.size)
            b.truncate(def.size);
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    // Reached by Unknown and any type no branch above handles.
    throw EAdsError(QStringLiteral("Feld %1 hat einen Typ, den die Tabelle nicht speichern kann").arg(def.name),
                    EAdsError::Conversion);
}

} // namespace AdsValue
