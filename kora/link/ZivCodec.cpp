/*
 * Builds and checks the lines of the ZIV protocol and reads its date and time fields. A line to
 * send is encoded in code page 1252, and a check character computed from those bytes is added
 * before the CR. A received line passes when its last byte equals the check character of the bytes
 * before it, and it is then split into number, letter and value. Date parts are read tolerantly
 * and clamped, while a time that is not valid throws.
 */
#include "kora/link/ZivCodec.h"

#include "kora/link/LineValue.h"
#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "shared/Funcs.h"

#include <QDate>

char ZivCheckChar(const QByteArray &bytes)
{
    // Each byte adds its value plus one, so a zero byte still changes the sum.
    quint32 sum = 0;
    for (char b : bytes)
        sum += quint32(quint8(b)) + 1;
    // The sum's low four nibbles are folded with XOR into 0..15, so the result is always '0' to
    // '?'. Example: the single byte "1" (49) gives a sum of 50 (0x32), and 0x32 ^ 0x03 = 0x31, so
    // the low nibble is 1 and the character is '1'.
    const quint32 c = (sum ^ (sum >> 4) ^ (sum >> 8) ^ (sum >> 12)) & 0x0F;
    return char(48 + c);
}

QChar ZivCheckChar(const QString &text)
{
    return QLatin1Char(ZivCheckChar(Cp1252::encode(text)));
}

QByteArray ZivFrameLine(int number, QChar letter, const QString &value)
{
    const QString text = IntToStrWidth(number, 3) + letter + LineSafeValue(value);
    QByteArray bytes = Cp1252::encode(text);
    // The check is taken over the encoded bytes, which are exactly what ZivCheckLine recomputes on
    // the other side.
    bytes.append(ZivCheckChar(bytes));
    bytes.append('\r');
    return bytes;
}

bool ZivCheckLine(const QByteArray &line)
{
    // Five is the shortest line: three digits, the letter and the check character, with an empty
    // value.
    if (line.size() < 5 || line.size() > ZivMaxLine)
        return false;
    return ZivCheckChar(line.left(line.size() - 1)) == line.back();
}

ZivLine ZivSplitLine(const QByteArray &line)
{
    const QString text = Cp1252::decode(line);
    ZivLine out;
    out.number = ValInt(text.left(3));
    out.letter = text.size() > 3 ? text[3] : QChar();
    // The value runs from index 4 up to the check character. Example: "012G12345" (9 characters)
    // gives mid(4, 4) = "1234", and the final '5' is the check.
    out.value = text.mid(4, qMax<qsizetype>(0, text.size() - 5));
    return out;
}

int DaysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

int DatePart(const QString &text, int from, int length)
{
    const int v = ValInt(text.mid(from, length));
    return v < 0 ? 1 : v;
}

double ClampedDate(int year, int month, int day)
{
    // A two- or three-digit year counts from 1900, so 99 becomes 1999.
    if (year < 200)
        year += 1900;
    year = qMin(year, 2100);
    month = Limit(month, 1, 12);
    // Example: 20230231 clamps the day to 28, the last day of February 2023.
    day = Limit(day, 1, DaysInMonth(year, month));
    double out = 0;
    DateValue::encodeDate(year, month, day, &out);
    return out;
}

double ZivDateToDate(const QString &text)
{
    return ClampedDate(DatePart(text, 0, 4), DatePart(text, 4, 2), DatePart(text, 6, 2));
}

QString HHMMToTime(const QString &text)
{
    return text.left(2) + QLatin1Char(':') + text.mid(2, 2) + QStringLiteral(":00");
}

double HHMMTimeValue(const QString &text)
{
    const QString hh = text.mid(0, 2).trimmed();
    const QString mm = text.mid(2, 2).trimmed();
    bool okH = false;
    bool okM = false;
    const int h = hh.toInt(&okH, 10);
    const int m = mm.toInt(&okM, 10);
    // toInt accepts a leading '+', so it is refused here. "0960" throws because its minutes are
    // 60.
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59 || hh.startsWith(QLatin1Char('+'))
        || mm.startsWith(QLatin1Char('+')))
        throw EConvertError(QStringLiteral("'%1:%2:00' ist keine gültige Zeit").arg(text.mid(0, 2), text.mid(2, 2)));
    return DateValue::encodeTime(h, m, 0, 0);
}
