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
    default: return 0;
    }
}

FieldType FieldTypeFromCode(int code)
{
    if (code >= 0 && code <= int(FieldType::Graphic))
        return FieldType(code);
    return FieldType::Unknown;
}

QStringList TAdsIndexDef::fields() const
{
    QStringList out;
    for (const QString &f : expression.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << f.trimmed();
    return out;
}

EAdsError::EAdsError(const QString &message, Kind kind)
    : m_message(message), m_utf8(message.toUtf8()), m_kind(kind)
{
}

namespace AdsValue {
namespace {

EAdsError conversionError(const TAdsFieldDef &def, const QString &text)
{
    return EAdsError(QStringLiteral("'%1' ist kein gültiger Wert für das Feld %2").arg(text, def.name),
                     EAdsError::Conversion);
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
    default: *lo = std::numeric_limits<qint32>::min(); *hi = std::numeric_limits<qint32>::max(); break;
    }
}

double combine(const QDate &d, const QTime &t)
{
    const double days = DateValue::fromDate(d);
    const double frac = t.msecsSinceStartOfDay() / double(DateValue::kMsPerDay);
    return days < 0 ? days - frac : days + frac;
}

QString timeText(const QTime &t)
{
    QString s = t.toString(QStringLiteral("HH:mm:ss"));
    if (t.msec() != 0)
        s += t.toString(QStringLiteral(".zzz"));
    return s;
}

double valueAsDateTime(const TAdsFieldDef &def, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            throw conversionError(def, value.toString());
        return DateValue::fromDate(d);
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            throw conversionError(def, value.toString());
        return combine(dt.date(), dt.time());
    }
    case QMetaType::QTime:
        return value.toTime().msecsSinceStartOfDay() / double(DateValue::kMsPerDay);
    case QMetaType::QString: {
        double v = 0;
        if (!parseDateTime(value.toString(), &v))
            throw conversionError(def, value.toString());
        return v;
    }
    default: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw conversionError(def, value.toString());
        return v;
    }
    }
}

} // namespace

QString dateToStorage(double value)
{
    return DateValue::toDate(value).toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeToStorage(double value)
{
    return timeText(DateValue::toTime(value));
}

QString dateTimeToStorage(double value)
{
    return dateToStorage(value) + QLatin1Char(' ') + timeToStorage(value);
}

bool parseDateTime(const QString &input, double *out)
{
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?$)"));
    static const QRegularExpression german(QStringLiteral(
        R"(^(\d{1,2})\.(\d{1,2})\.(\d{1,4})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d{1,3}))?)?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(
        R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:[.,](\d{1,3}))?)?$)"));
    const QString text = input.trimmed();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    QRegularExpressionMatch m;
    auto msOf = [](const QString &t) { return t.isEmpty() ? 0 : t.leftJustified(3, QLatin1Char('0')).toInt(); };
    if ((m = iso.match(text)).hasMatch()) {
        y = m.captured(1).toInt(); mo = m.captured(2).toInt(); d = m.captured(3).toInt();
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); s = m.captured(6).toInt();
        ms = msOf(m.captured(7));
    } else if ((m = german.match(text)).hasMatch()) {
        d = m.captured(1).toInt(); mo = m.captured(2).toInt(); y = m.captured(3).toInt();
        if (m.captured(3).size() <= 2) {
            // Two-digit years fall within 50 years of today, as the platform reads them.
            const int now = QDate::currentDate().year();
            y += (now / 100) * 100;
            if (y > now + 50)
                y -= 100;
            else if (y <= now - 50)
                y += 100;
        }
        h = m.captured(4).toInt(); mi = m.captured(5).toInt(); s = m.captured(6).toInt();
        ms = msOf(m.captured(7));
    } else if ((m = timeOnly.match(text)).hasMatch()) {
        h = m.captured(1).toInt(); mi = m.captured(2).toInt(); s = m.captured(3).toInt();
        ms = msOf(m.captured(4));
        if (h > 23 || mi > 59 || s > 59)
            return false;
        *out = DateValue::encodeTime(h, mi, s, ms);
        return true;
    } else {
        return false;
    }
    if (!DateValue::isValidDate(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    *out = combine(QDate(y, mo, d), QTime(h, mi, s, ms));
    return true;
}

QString upperAnsi(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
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
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

bool parseFloat(const QString &input, double *out)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+(,\d*)?|,\d+)([eE][+-]?\d+)?$)"));
    const QString text = input.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    QString c = text;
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
    if (t == FieldType::String || t == FieldType::Memo)
        return toStorage(def, QVariant(text));
    if (isBytesType(t)) {
        bool lost = false;
        const QByteArray bytes = Cp1252::encode(text, &lost);
        if (lost)
            throw EAdsError(QStringLiteral("Das Feld %1 kann den Text nicht aufnehmen").arg(def.name),
                            EAdsError::Conversion);
        return bytes.isEmpty() ? QVariant() : QVariant(bytes);
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    if (isIntegerType(t)) {
        bool ok = false;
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
    if (value.isNull() || !value.isValid())
        return QVariant();
    const FieldType t = def.type;
    const int id = value.typeId();
    if (t == FieldType::String || t == FieldType::Memo) {
        QString s;
        if (id == QMetaType::Double || id == QMetaType::Float)
            s = formatGeneral(value.toDouble());
        else if (id == QMetaType::QByteArray)
            s = Cp1252::decode(value.toByteArray());
        else
            s = value.toString();
        if (t == FieldType::String) {
            if (def.size > 0 && s.size() > def.size)
                s.truncate(def.size);
            qsizetype n = s.size();
            while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
                --n;
            s.truncate(n);
        }
        return s.isEmpty() ? QVariant() : QVariant(s);
    }
    if (id == QMetaType::QString && t != FieldType::Unknown)
        return fromText(def, value.toString());
    if (isIntegerType(t)) {
        qint64 v = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = value.toDouble();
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
        if (v < lo || v > hi)
            throw EAdsError(QStringLiteral("Der Wert %1 liegt außerhalb des Bereichs von Feld %2")
                                .arg(v).arg(def.name),
                            EAdsError::Conversion);
        return QVariant(v);
    }
    switch (t) {
    case FieldType::Boolean:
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
        return QVariant(dateToStorage(valueAsDateTime(def, value)));
    case FieldType::Time:
        return QVariant(timeToStorage(valueAsDateTime(def, value)));
    case FieldType::DateTime:
        return QVariant(dateTimeToStorage(valueAsDateTime(def, value)));
    default:
        break;
    }
    if (isBytesType(t)) {
        if (id != QMetaType::QByteArray)
            throw conversionError(def, value.toString());
        const QByteArray b = value.toByteArray();
        return b.isEmpty() ? QVariant() : QVariant(b);
    }
    throw EAdsError(QStringLiteral("Feld %1 hat einen Typ, den die Tabelle nicht speichern kann").arg(def.name),
                    EAdsError::Conversion);
}

} // namespace AdsValue
