/*
 * Converts numbers, dates and text between the forms the programs print and read: padded and
 * grouped number text, lenient number parsing, upper-case umlaut folding, fixed-column line
 * writing and ';'-separated fields. ThousandsPoint switches FloatToStrDec between a plain regional
 * format and a significant-digit path with thousands separators. The word splitter keeps its state
 * in the global GW: InitGetWord must run first, then GetWord and GetRest advance the same
 * position, so only one split can be in progress at a time. TCharSet holds delimiters as code page
 * 1252 codes, and characters outside that code page are neither stored nor matched.
 */
#include "shared/Funcs.h"

#include "platform/Cp1252.h"
#include "platform/DateValue.h"
#include "platform/RegionalFormats.h"

#include <QByteArray>
#include <cmath>
#include <limits>

bool ThousandsPoint = false;
GWType GW;

namespace {
// The widest text FloatToStrDec returns or pads to.
constexpr int kMaxFloatText = 30;
// The longest line PutAt builds or writes into.
constexpr int kMaxLine = 511;

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
// Only upper-case hex letters count; ValInt upper-cases the text before it scans.
bool isHexDigit(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString DateToIsoText(double dateTime)
{
    return DateValue::toDate(dateTime).toString(QStringLiteral("yyyy-MM-dd"));
}

QString AddBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

// The dot is searched only after the last "/", so dots in directory names are kept: "a/b.tar.gz"
// with "txt" gives "a/b.txt".
QString ChangeExt(const QString &name, const QString &ext)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.indexOf(QLatin1Char('.'), slash + 1);
    QString out = dot >= 0 ? name.left(dot) : name;
    if (!ext.startsWith(QLatin1Char('.')))
        out += QLatin1Char('.');
    return out + ext;
}

QString PadRight(const QString &text, int n)
{
    if (n <= 0)
        return text;
    // Pads or cuts to exactly n: "abcdef" at 3 gives "abc", and "ab" at 4 gives "ab" followed by
    // two blanks.
    return text.leftJustified(n, QLatin1Char(' '), true);
}

QString IntToStrWidth(qint64 value, int width)
{
    // A negative width counts as 0, and a number wider than the width is never cut.
    return QString::number(value).rightJustified(qMax(width, 0), QLatin1Char(' '));
}

QString IntToStrZero(qint64 value, int width)
{
    QString s = IntToStrWidth(value, width);
    // Every blank becomes a zero, so the zeros come before a minus sign: -5 at width 4 gives
    // "00-5".
    s.replace(QLatin1Char(' '), QLatin1Char('0'));
    return s;
}

QString FloatToStrDec(double x, int width, int decimals)
{
    decimals = qBound(0, decimals, 18);
    if (!ThousandsPoint) {
        // A width above 30 counts as 30; the number itself is never cut.
        return RegionalFormats::instance().formatFloat(x, decimals).rightJustified(qBound(0, width, kMaxFloatText),
                                                                                   QLatin1Char(' '));
    }
    const RegionalFormats &rf = RegionalFormats::instance();
    // The width doubles as the count of significant digits, with 20 when it is 0.
    const int precision = width == 0 ? 20 : qBound(1, width, 20);
    QString s;
    const double ax = std::fabs(x);
    // The count of integer digits: 12345.6 has floor(log10) 4, so 5 digits.
    const int intDigits = ax < 1.0 ? 1 : int(std::floor(std::log10(ax))) + 1;
    // Too many integer digits switch to exponent form: 12345 at width 3 gives 1.23E+04, with "."
    // replaced by the regional decimal separator.
    if (!std::isfinite(x) || intDigits > precision) {
        s = QString::number(x, 'E', qMin(precision, 17) - 1);
        s.replace(QLatin1Char('.'), rf.decimalSeparator);
    } else {
        // Only `precision` significant digits survive, as the platform's formatting does.
        const double rounded = QString::number(x, 'e', qMin(precision, 17) - 1).toDouble();
        s = rf.formatFloat(rounded, decimals, true);
    }
    s = s.left(kMaxFloatText);
    if (width != 0)
        s = s.rightJustified(qMin(width, kMaxFloatText), QLatin1Char(' '));
    return s;
}

qint32 ValInt(const QString &text)
{
    // Without "$" the first "-" or digit starts a decimal number: "ab-12cd" gives -12. A lone "-"
    // or an overflowing number fails toInt and gives 0.
    const qsizetype dollar = text.indexOf(QLatin1Char('$'));
    if (dollar < 0) {
        qsizetype i = 0;
        while (i < text.size() && text[i] != QLatin1Char('-') && !isDigit(text[i]))
            ++i;
        if (i >= text.size())
            return 0;
        qsizetype j = i + 1;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        bool ok = false;
        const qint32 v = text.mid(i, j - i).toInt(&ok, 10);
        return ok ? v : 0;
    }
    const QString rest = UpperUml(text.mid(dollar + 1));
    qsizetype j = 0;
    while (j < rest.size() && isHexDigit(rest[j]))
        ++j;
    if (j == 0)
        return 0;
    bool ok = false;
    // Hex after "$" is read as unsigned and then reinterpreted: "$ff" gives 255 and "$FFFFFFFF"
    // gives -1.
    const quint32 v = rest.left(j).toUInt(&ok, 16);
    return ok ? qint32(v) : 0;
}

double ValReal(const QString &text)
{
    auto starts = [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.') || isDigit(c);
    };
    auto continues = [](QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('.') || isDigit(c); };
    qsizetype i = 0;
    while (i < text.size() && !starts(text[i]))
        ++i;
    if (i >= text.size())
        return 0;
    qsizetype j = i + 1;
    while (j < text.size() && continues(text[j]))
        ++j;
    // Commas become points, so "12,5 kg" gives 12.5. A piece with two separators such as
    // "1.234,5", or a lone separator, gives 0. A "-" ends the piece, so "-3-4" gives -3.
    QString piece = text.mid(i, j - i);
    piece.replace(QLatin1Char(','), QLatin1Char('.'));
    if (piece == QLatin1String("."))
        return 0;
    if (piece.count(QLatin1Char('.')) > 1)
        return 0;
    bool ok = false;
    const double v = piece.toLatin1().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Upper-cases a–z and spells umlauts out: "Müller" becomes "MUELLER". Other characters pass
// unchanged, and an empty text yields an empty result.
QString UmlautToAscii(const QString &text)
{
    // Most texts (numbers, codes, upper-case words) stay as they are: no copy then.
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    qsizetype same = 0;
    while (same < size) {
        const char16_t u = chars[same].unicode();
        if ((u >= u'a' && u <= u'z') || u == u'Ä' || u == u'ä' || u == u'Ö' || u == u'ö' || u == u'Ü' || u == u'ü'
            || u == u'ß')
            break;
        ++same;
    }
    // The scan stops at the first character needing a change; up to there the text is copied in
    // one piece.
    if (same == size && size > 0)
        return text;
    QString out;
    out.reserve(text.size() + 4);
    out.append(chars, same);
    for (QChar c : QStringView(text).mid(same)) {
        switch (c.unicode()) {
        case u'Ä': case u'ä': out += QLatin1String("AE"); break;
        case u'Ö': case u'ö': out += QLatin1String("OE"); break;
        case u'Ü': case u'ü': out += QLatin1String("UE"); break;
        case u'ß': out += QLatin1String("SS"); break;
        default:
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                out += QChar(c.unicode() - 32);
            else
                out += c;
        }
    }
    return out;
}

// Only a–z and ä, ö, ü are raised to upper case; ß and other letters stay as they are.
QString UpperUml(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        switch (c.unicode()) {
        case u'ä': c = QChar(u'Ä'); break;
        case u'ö': c = QChar(u'Ö'); break;
        case u'ü': c = QChar(u'Ü'); break;
        default:
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        }
    }
    return out;
}

// Only the space counts as blank; a tab or an empty-looking control character counts as content.
bool NotBlank(const QString &text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' '))
            return true;
    return false;
}

QString TrimBlanks(const QString &text)
{
    qsizetype a = 0, b = text.size();
    while (a < b && text[a] == QLatin1Char(' '))
        ++a;
    while (b > a && text[b - 1] == QLatin1Char(' '))
        --b;
    return text.mid(a, b - a);
}

// Source "AB" written into "xyz" at column 5 with length 4 pads the line to 9 and gives "xyz  AB
// ". A longer line is never cut, and a column beyond 511 writes nothing.
QString PutAt(const QString &source, const QString &line, int column, int length)
{
    if (length <= 0)
        length = int(source.size());
    if (column < 0)
        column = 0;
    QString out = line;
    const qint64 wanted = qMin<qint64>(qint64(column) + length, kMaxLine);
    if (out.size() < wanted)
        out = out.leftJustified(wanted, QLatin1Char(' '));
    qsizetype col = column;
    for (int i = 0; i < length && col < kMaxLine; ++i, ++col)
        out[col] = i < source.size() ? source[i] : QLatin1Char(' ');
    return out;
}

// Past the end, pos becomes size + 1, so an empty return is the end only when pos exceeds the
// text's size. "a;;b" gives "a", "" and "b", and a fourth call gives an empty text with pos 5.
QString NextField(const QString &text, qsizetype &pos)
{
    if (pos < 0)
        pos = 0;
    if (pos >= text.size()) {
        pos = text.size() + 1;
        return QString();
    }
    qsizetype semi = text.indexOf(QLatin1Char(';'), pos);
    if (semi < 0)
        semi = text.size();
    const QString field = text.mid(pos, semi - pos);
    pos = semi + 1;
    return field;
}

// Bytes are taken as codes directly, and a null pointer gives an empty set.
TCharSet::TCharSet(const char *chars)
{
    for (const char *p = chars; p && *p; ++p)
        m_bits.set(static_cast<unsigned char>(*p));
}

TCharSet::TCharSet(const QString &chars)
{
    for (QChar c : chars)
        insert(c);
}

// A character with no code page 1252 code is not stored.
void TCharSet::insert(QChar c)
{
    bool lost = false;
    const QByteArray b = Cp1252::encode(QString(c), &lost);
    if (!lost)
        m_bits.set(static_cast<unsigned char>(b[0]));
}

// A character with no code page 1252 code is never contained.
bool TCharSet::contains(QChar c) const
{
    bool lost = false;
    const QByteArray b = Cp1252::encode(QString(c), &lost);
    return !lost && m_bits.test(static_cast<unsigned char>(b[0]));
}

// Resets the shared GW, so any split still in progress is lost.
void InitGetWord(const QString &text, const TCharSet &delimiters)
{
    GW.Txt = text;
    GW.TxtLen = text.size();
    GW.CurPos = 0;
    GW.Delims = delimiters;
}

static void skipDelims()
{
    while (GW.CurPos < GW.TxtLen && GW.Delims.contains(GW.Txt[GW.CurPos]))
        ++GW.CurPos;
}

// Skips leading delimiters, then reads up to the next one. Trailing delimiters yield one empty
// word: "a, " split on comma and blank gives "a", then an empty text.
QString GetWord()
{
    if (GW.CurPos >= GW.TxtLen)
        return QString();
    skipDelims();
    const qsizetype start = GW.CurPos;
    while (GW.CurPos < GW.TxtLen && !GW.Delims.contains(GW.Txt[GW.CurPos]))
        ++GW.CurPos;
    return GW.Txt.mid(start, GW.CurPos - start);
}

// Returns everything after the leading delimiters, inner delimiters included, and ends the split.
QString GetRest()
{
    if (GW.CurPos >= GW.TxtLen)
        return QString();
    skipDelims();
    const QString rest = GW.Txt.mid(GW.CurPos);
    GW.CurPos = GW.TxtLen;
    return rest;
}
