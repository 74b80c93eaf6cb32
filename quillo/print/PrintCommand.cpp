/*
 * Reads and builds print command lines. Int and Real read a number column: a fast path handles
 * plain digits, and anything else goes to ValInt or ValReal. Each builder starts from the
 * two-letter code and appends right-aligned, fixed-width number fields through Number, so what it
 * writes lands in the columns that Col reads. kMailKinds links each mail field to its two-letter
 * kind, for both reading and writing EM lines.
 */
#include "quillo/print/PrintCommand.h"

#include "shared/Funcs.h"

namespace PrintCommand {

namespace {

bool Digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The common shape of a number column: blanks, then up to nine digits, then no sign,
// point, comma or hex mark. Then ValInt and ValReal both give the digits' value.
bool PlainDigits(QStringView v, qint32 &value)
{
    // Only leading blanks are skipped. An empty or all-blank view reads as 0 without calling
    // ValInt.
    qsizetype i = 0;
    while (i < v.size() && v[i] == QLatin1Char(' '))
        ++i;
    if (i == v.size()) {
        value = 0;
        return true;
    }
    qint32 n = 0;
    qsizetype j = i;
    for (; j < v.size() && Digit(v[j]); ++j) {
        // A tenth digit sends the text to the slow path, which keeps n below 10^9 and inside
        // qint32.
        if (j - i >= 9)
            return false;
        n = n * 10 + (v[j].unicode() - u'0');
    }
    // A sign, letter or other non-digit first gets the slow path.
    if (j == i)
        return false;
    // After the digits, a '$', ',' or '.' anywhere sends the text to the slow path. Other trailing
    // characters are ignored here: "12 " reads 12, while "12.5" goes to ValInt or ValReal.
    for (qsizetype k = j; k < v.size(); ++k) {
        const QChar c = v[k];
        if (c == QLatin1Char('$') || c == QLatin1Char(',') || c == QLatin1Char('.'))
            return false;
    }
    value = n;
    return true;
}

// Appends value right-aligned in width columns, blanks or zeros in front: the bytes
// of IntToStrWidth and IntToStrZero.
void Number(QString &line, int value, int width, bool zeros)
{
    // For 0–999 in three columns, digits are written directly: 7 gives "007" or "  7", and 105
    // gives "105". Every other case goes to the shared helpers.
    if (value >= 0 && value <= 999 && width == 3) {
        const QChar fill = zeros ? QLatin1Char('0') : QLatin1Char(' ');
        line += value >= 100 ? QChar(u'0' + value / 100) : fill;
        line += value >= 10 ? QChar(u'0' + value / 10 % 10) : fill;
        line += QChar(u'0' + value % 10);
        return;
    }
    line += zeros ? IntToStrZero(value, width) : IntToStrWidth(value, width);
}

QString Code(const char *code, qsizetype extra = 0)
{
    QString line;
    // Reserving room for the arguments avoids growing the string on later appends. Exactly the
    // first two characters of code are copied.
    line.reserve(2 + extra);
    line += QLatin1String(code, 2);
    return line;
}

// What an "EM" line sets, by its kind.
struct MailKind
{
    MailField field;
    const char *kind;
};
// Both lookups walk this table; an unknown kind reads as MailField::None.
constexpr MailKind kMailKinds[] = {
    {MailField::Address, "DA"},
    {MailField::Sender, "SA"},
    {MailField::Subject, "SU"},
    {MailField::Action, "AM"},
};

} // namespace

qint32 Int(QStringView line, Span s)
{
    const QStringView v = View(line, s);
    qint32 n;
    if (PlainDigits(v, n))
        return n;
    // Only the slow path copies the columns into a QString.
    return ValInt(v.toString());
}

double Real(QStringView line, Span s)
{
    const QStringView v = View(line, s);
    qint32 n;
    if (PlainDigits(v, n))
        return n;
    return ValReal(v.toString());
}

MailField MailFieldOf(QStringView line)
{
    const QStringView kind = View(line, Col::Mail::Kind);
    for (const MailKind &k : kMailKinds) {
        if (kind == QLatin1String(k.kind))
            return k.field;
    }
    return MailField::None;
}

QString Plain(Op op)
{
    // Indexing by int(op) relies on kCodes being in Op order, which BuildOpIndex checks at compile
    // time. Op::None is not plain, so it gives "".
    const detail::CodeOf &c = detail::kCodes[int(op)];
    // The table's own characters, not copied (as a string literal).
    return c.plain ? QString::fromRawData(reinterpret_cast<const QChar *>(c.code), 2) : QString();
}

QString Title(const QString &title)
{
    return QStringLiteral("TI") + title;
}

QString Orientation(const QString &letter)
{
    return QStringLiteral("OR") + letter;
}

QString PageBreak(int needed)
{
    // Zero or less gives a bare "PG". 25 gives "PG 25", with the number filled with blanks in
    // columns 3–5.
    if (needed <= 0)
        return Plain(Op::PG);
    QString line = Code("PG", 3);
    Number(line, needed, 3, false);
    return line;
}

QString Font(int size, const QString &style, const QString &name, Fill fill)
{
    // Col::Font reads the size from columns 3–5, the style from 6–8 and the name from 9.
    // DefaultFont passes Fill::Zeros, so its size is written "010".
    QString line = Code("ZE", 6 + name.size());
    Number(line, size, 3, fill == Fill::Zeros);
    line += PadRight(style, 3);
    line += name;
    return line;
}

QString DefaultFont()
{
    return Font(10, QString(), QStringLiteral("Arial"), Fill::Zeros);
}

QString Move(char axis, char sign, int mm)
{
    QString line;
    line.reserve(5);
    line += QLatin1Char(axis);
    // A sign of 0 doubles the axis letter for the absolute move: Move('X', 0, 120) gives "XX120"
    // and Move('Y', '+', 5) gives "Y+005".
    line += QLatin1Char(sign ? sign : axis);
    Number(line, mm, 3, true);
    return line;
}

QString LineH(int mm)
{
    QString line = Code("LH", 3);
    Number(line, mm, 3, true);
    return line;
}

QString LineV(int mm)
{
    QString line = Code("LV", 3);
    Number(line, mm, 3, true);
    return line;
}

QString Pen(double mm)
{
    // The width is written in tenths of a millimetre, so 0.5 mm becomes 5 before formatting.
    return QStringLiteral("LW") + FloatToStrDec(mm * 10, 3, 0);
}

// Every printed value of a report passes here.
QString Cell(QChar align, int width, const QString &text)
{
    QString line;
    line.reserve(text.size() + 5);
    line += QLatin1Char('T');
    // 'V' writes "T+" and no width. Any other alignment writes a zero-filled three-column width,
    // so Cell('R', 40, "x") gives "TR040x", with the text from column 6.
    if (align == QLatin1Char('V')) {
        line += QLatin1Char('+');
    } else {
        line += align;
        Number(line, width, 3, true);
    }
    line += text;
    return line;
}

QString Append(const QString &text)
{
    return QStringLiteral("T+") + text;
}

QString Borders(bool all)
{
    // With all set, the line carries all four border letters L, R, O and U.
    return all ? QStringLiteral("TDLROU") : Plain(Op::TD);
}

QString BordersBlank()
{
    constexpr Span letters = Col::Borders::EstimateLetters;
    // Columns 3–6 give four blanks: "TD    ".
    return Plain(Op::TD) + QString(letters.to - letters.from + 1, QLatin1Char(' '));
}

QString Picture(int tenthsW, int tenthsH, const QString &file)
{
    QString line = Code("PC", 8 + file.size());
    // Width and height take columns 3–6 and 7–10, and the file starts at 11, as Col::Picture reads
    // them.
    Number(line, tenthsW, 4, false);
    Number(line, tenthsH, 4, false);
    line += file;
    return line;
}

QString FrameBox(int tenthsW, int tenthsH)
{
    QString line = Code("RA", 8);
    Number(line, tenthsW, 4, false);
    Number(line, tenthsH, 4, false);
    return line;
}

QString BarSettings(int type, int height, int module, int angle)
{
    QString line = Code("BP", 9);
    // Field widths follow Col::BarSettings: type 3–4, height 5–6, module 7–8, angle 9–11.
    Number(line, type, 2, true);
    Number(line, height, 2, true);
    Number(line, module, 2, true);
    Number(line, angle, 3, true);
    return line;
}

QString Barcode(const QString &data)
{
    return QStringLiteral("BC") + data;
}

QString Margin(const QString &side, int mm)
{
    QString line;
    line.reserve(2 + side.size() + 3);
    line += QLatin1Char('M');
    // Col::Margin reads the millimetres from columns 3–5, which matches only when side is one
    // letter.
    line += side;
    Number(line, mm, 3, false);
    return line;
}

QString Mail(MailField field, const QString &text)
{
    for (const MailKind &k : kMailKinds) {
        if (k.field == field) {
            QString line = Code("EM", 2 + text.size());
            line += QLatin1String(k.kind, 2);
            line += text;
            return line;
        }
    }
    // A field with no kind, such as MailField::None, returns the text unchanged with no "EM"
    // prefix.
    return text;
}

QString MailAction(double mode)
{
    // The mode is written into an AM line, where Col::Mail::Mode reads column 5.
    return Mail(MailField::Action, FloatToStrDec(mode, 0, 0));
}

} // namespace PrintCommand
