/*
 * Formats dates, times and numbers with the fields of one process-wide RegionalFormats object.
 * Date values become Qt dates and times through DateValue and are written with the stored
 * patterns. formatFloat builds its text from QString::number, so the separators come from the
 * object rather than from a locale.
 */
#include "platform/RegionalFormats.h"

#include "platform/DateValue.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstdio>

RegionalFormats &RegionalFormats::instance()
{
    static RegionalFormats formats;
    return formats;
}

QString RegionalFormats::formatDate(double value) const
{
    return DateValue::toDate(value).toString(shortDateFormat);
}

QString RegionalFormats::formatTime(double value) const
{
    return DateValue::toTime(value).toString(longTimeFormat);
}

QString RegionalFormats::formatDateTime(double value) const
{
    const QString date = formatDate(value);
    // A value exactly on a day boundary has no time of day, so midnight prints the date alone.
    if (DateValue::toMsecs(value) % DateValue::kMsPerDay == 0)
        return date;
    return date + QLatin1Char(' ') + formatTime(value);
}

QString RegionalFormats::formatFloat(double value, int decimals, bool thousands) const
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    // Counts outside 0..18 are clamped. A count of 0 gives no dot, so no decimal separator is
    // added.
    decimals = qBound(0, decimals, 18);
    // QString::number rounds the exact binary value; ties of the decimal text round
    // half away from zero, as the original formatting does.
    QString s = QString::number(value, 'f', decimals);
    bool negative = s.startsWith(QLatin1Char('-'));
    if (negative)
        s.remove(0, 1);
    QString intPart = s;
    QString fracPart;
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = s.left(dot);
        fracPart = s.mid(dot + 1);
    }
    if (thousands) {
        // Inserts a separator every three digits from the right, e.g. "1234567" becomes
        // "1.234.567"; i > 0 keeps one from going before the first digit.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, thousandSeparator);
    }
    // A value that rounds to zero loses its sign.
    const bool zero = std::all_of(s.cbegin(), s.cend(), [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    // s has lost its sign here, e.g. -0.004 with 2 decimals gives s "0.00" and prints "0,00".
    if (negative && !zero)
        intPart.prepend(QLatin1Char('-'));
    return fracPart.isEmpty() ? intPart : intPart + decimalSeparator + fracPart;
}
