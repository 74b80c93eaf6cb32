/*
 * Formats values for the report language: numbers by picture patterns, dates by letter patterns,
 * and the regional short date. FormatFloatPicture splits the pattern with sections(), chooses the
 * zero, negative or first section from the value, and formatSection turns that section into a
 * number. formatSection reads the section's placeholders, rounds through the shared
 * RegionalFormats instance, then trims, pads, groups and signs the digits. FormatDateCustom scans
 * its pattern from left to right and replaces case-folded letter pairs with zero-padded date
 * parts.
 */
#include "quillo/report/ReportFormat.h"

#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"
#include "shared/Funcs.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Splits at ";" outside quotes.
QStringList sections(const QString &pattern)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // Quote characters stay in the section text so formatSection can still tell quoted from
        // unquoted text, e.g. 0;"a;b" gives the two sections 0 and "a;b".
        if (c == QLatin1Char(';') && !quoted) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The text after the last ";" is always appended, so "0;" gives two sections, the second
    // empty, and a pattern without ";" gives one.
    out << cur;
    return out;
}

bool isPlaceholder(QChar c)
{
    return c == QLatin1Char('0') || c == QLatin1Char('#');
}

QString formatSection(const QString &section, double value, bool withSign)
{
    // Literal text before the first and after the last placeholder; the number in between.
    QString prefix, suffix, body;
    int first = -1, last = -1;
    bool quoted = false;
    // An unquoted "." or "," counts as much as a placeholder for finding the number's span, so a
    // section like "abc." still takes the number path.
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (isPlaceholder(c) || c == QLatin1Char('.') || c == QLatin1Char(','))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    quoted = false;
    // Quote characters themselves are dropped, and between first and last only unquoted characters
    // reach the body.
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (first < 0 || i < first)
            prefix += c;
        else if (i > last)
            suffix += c;
        else if (!quoted)
            body += c;
    }
    if (first < 0)
        return prefix; // no placeholder: the text alone

    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString intPart = point < 0 ? body : body.left(point);
    const QString fracPart = point < 0 ? QString() : body.mid(point + 1);
    const bool thousands = intPart.contains(QLatin1Char(','));
    int minInt = 0;
    // Only placeholders from the first "0" on are required digits: "#,##0" needs 1 integer digit
    // and "00#" needs 3.
    const qsizetype firstZero = intPart.indexOf(QLatin1Char('0'));
    if (firstZero >= 0)
        for (qsizetype i = firstZero; i < intPart.size(); ++i)
            if (isPlaceholder(intPart[i]))
                ++minInt;
    int minFrac = 0, maxFrac = 0;
    // maxFrac counts every fraction placeholder and minFrac is the position of the last "0":
    // "0.0#" gives maxFrac 2 and minFrac 1.
    for (qsizetype i = 0; i < fracPart.size(); ++i) {
        if (!isPlaceholder(fracPart[i]))
            continue;
        ++maxFrac;
        if (fracPart[i] == QLatin1Char('0'))
            minFrac = maxFrac;
    }

    const RegionalFormats &rf = RegionalFormats::instance();
    // Fixed text with "." as the decimal point, rounded half away from zero.
    QString digits = rf.formatFloat(std::fabs(value), maxFrac, false);
    // With "." as the point, the split below and the zero test work for any regional separator.
    digits.replace(rf.decimalSeparator, QLatin1Char('.'));
    QString ip = digits, fp;
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        ip = digits.left(dot);
        fp = digits.mid(dot + 1);
    }
    // Optional "#" digits lose trailing zeros: 2.5 with "0.00#" becomes "2.500", then fraction
    // "50".
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    // A pattern like "#.##" shows 0.5 with no leading zero, as the separator followed by 5.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    // Separators go in from the right every three digits: 1234567 gets them before index 4 and
    // then index 1.
    if (thousands)
        for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
            ip.insert(i, rf.thousandSeparator);
    QString number = ip;
    if (!fp.isEmpty())
        number += rf.decimalSeparator + fp;
    const bool zero = std::all_of(digits.cbegin(), digits.cend(),
                                  [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); });
    // A value that rounds to all zeros, e.g. -0.004 with "0.00", gets no minus sign.
    if (withSign && value < 0 && !zero)
        number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

} // namespace

bool FormatFloatPicture(const QString &pattern, double value, QString *out)
{
    // On false, *out is left unchanged.
    if (!std::isfinite(value))
        return false;
    if (pattern.isEmpty()) {
        // General format: the shortest text that reads back.
        QString s = QString::number(value, 'g', 15);
        s.replace(QLatin1Char('.'), RegionalFormats::instance().decimalSeparator);
        *out = s;
        return true;
    }
    const QStringList secs = sections(pattern);
    // Negative zero also equals 0 here. The zero section is used only when it exists and is not
    // empty.
    if (value == 0 && secs.size() >= 3 && !secs[2].isEmpty()) {
        *out = formatSection(secs[2], value, false);
        return true;
    }
    // The negative section gets the value without a sign, so it must write its own: -3.456 with
    // "0.00;(0.00)" gives "(3.46)". Sections after the third are never read.
    if (value < 0 && secs.size() >= 2 && !secs[1].isEmpty()) {
        *out = formatSection(secs[1], value, false);
        return true;
    }
    *out = formatSection(secs[0], value, true);
    return true;
}

QString FormatDateCustom(const QString &pattern, double date)
{
    const QDate d = DateValue::toDate(date);
    // Maps "J" to "Y" and "T" to "D" after upper-casing, so "jj" and "TT" match like "YY" and
    // "DD".
    auto fold = [](QChar c) {
        const QChar u = c.toUpper();
        if (u == QLatin1Char('J'))
            return QLatin1Char('Y');
        if (u == QLatin1Char('T'))
            return QLatin1Char('D');
        return QLatin1Char(u.toLatin1());
    };
    auto isLetter = [&](qsizetype i, char l) {
        // Indexes past the end give false, so a letter pair cut off at the end of the pattern is
        // copied as it stands. Characters at or above 128 never match.
        return i < pattern.size() && pattern[i].unicode() < 128 && fold(pattern[i]) == QLatin1Char(l);
    };
    QString out;
    qsizetype i = 0;
    while (i < pattern.size()) {
        // Only pairs are replaced: a single "D" or "M" is copied as it stands.
        if (isLetter(i, 'D') && isLetter(i + 1, 'D')) {
            out += IntToStrZero(d.day(), 2);
            i += 2;
        } else if (isLetter(i, 'M') && isLetter(i + 1, 'M')) {
            out += IntToStrZero(d.month(), 2);
            i += 2;
        } else if (isLetter(i, 'Y') && isLetter(i + 1, 'Y')) {
            if (isLetter(i + 2, 'Y') && isLetter(i + 3, 'Y')) {
                out += IntToStrZero(d.year(), 4);
                i += 4;
            } else if (isLetter(i + 2, 'Y')) {
                i += 3; // "YYY" alone gives nothing
            } else {
                // The two-digit form is the year modulo 100, zero-padded, so a year ending in 7
                // gives "07".
                out += IntToStrZero(d.year() % 100, 2);
                i += 2;
            }
        } else {
            out += pattern[i];
            ++i;
        }
    }
    return out;
}

QString ShortDateText(double date)
{
    // 0 is the empty date and gives an empty string instead of a formatted day.
    if (date == 0)
        return QString();
    return RegionalFormats::instance().formatDate(date);
}
