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
        if (j - i >= 9)
            return false;
        n = n * 10 + (v[j].unicode() - u'0');
    }
    if (j == i)
        return false;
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
    line.reserve(2 + extra);
    line += QLatin1String(code, 2);
    return line;
}

} // namespace

qint32 Int(QStringView line, Span s)
{
    const QStringView v = View(line, s);
    qint32 n;
    if (PlainDigits(v, n))
        return n;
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
    if (kind == QLatin1String("DA"))
        return MailField::Address;
    if (kind == QLatin1String("SA"))
        return MailField::Sender;
    if (kind == QLatin1String("SU"))
        return MailField::Subject;
    if (kind == QLatin1String("AM"))
        return MailField::Action;
    return MailField::None;
}

QString Plain(Op op)
{
    switch (op) {
    case Op::HBegin: return QStringLiteral("H+");
    case Op::HEnd: return QStringLiteral("H-");
    case Op::SBegin: return QStringLiteral("S+");
    case Op::SEnd: return QStringLiteral("S-");
    case Op::FBegin: return QStringLiteral("F+");
    case Op::FEnd: return QStringLiteral("F-");
    case Op::MP: return QStringLiteral("MP");
    case Op::RP: return QStringLiteral("RP");
    case Op::NL: return QStringLiteral("NL");
    case Op::PN: return QStringLiteral("PN");
    case Op::PG: return QStringLiteral("PG");
    case Op::TD: return QStringLiteral("TD");
    default: return QString();
    }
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
    if (needed <= 0)
        return Plain(Op::PG);
    QString line = Code("PG", 3);
    Number(line, needed, 3, false);
    return line;
}

QString Font(int size, const QString &style, const QString &name, Fill fill)
{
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
    return QStringLiteral("LW") + FloatToStrDec(mm * 10, 3, 0);
}

// Every printed value of a report passes here.
QString Cell(QChar align, int width, const QString &text)
{
    QString line;
    line.reserve(text.size() + 5);
    line += QLatin1Char('T');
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
    return all ? QStringLiteral("TDLROU") : Plain(Op::TD);
}

QString BordersBlank()
{
    constexpr Span letters = Col::Borders::EstimateLetters;
    return Plain(Op::TD) + QString(letters.to - letters.from + 1, QLatin1Char(' '));
}

QString Picture(int tenthsW, int tenthsH, const QString &file)
{
    QString line = Code("PC", 8 + file.size());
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
    line += side;
    Number(line, mm, 3, false);
    return line;
}

QString Mail(MailField field, const QString &text)
{
    const char *kind = "";
    switch (field) {
    case MailField::Address: kind = "EMDA"; break;
    case MailField::Sender: kind = "EMSA"; break;
    case MailField::Subject: kind = "EMSU"; break;
    case MailField::Action: kind = "EMAM"; break;
    case MailField::None: break;
    }
    return QLatin1String(kind) + text;
}

QString MailAction(double mode)
{
    return Mail(MailField::Action, FloatToStrDec(mode, 0, 0));
}

} // namespace PrintCommand
