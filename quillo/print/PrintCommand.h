#pragma once
// The print commands: one line each, a two-letter code and arguments in fixed 1-based
// columns. This is the one place that knows their layout: the report engine and the
// structure prints build lines here, the store and the page interpreter read them here.
//
//     PrintCommand::Font(10, "B", "Arial")             -> "ZE010B  Arial"
//     switch (PrintCommand::OpOf(line)) { case Op::ZE: Int(line, Col::Font::Size) ... }
#include <QChar>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace PrintCommand {

// ---- codes

// The command of a line. Codes are read case-blind, and an umlaut folds the way
// UmlautToAscii folds it ("RÄ" is "RA"; "Ä…" folds to "AE", no command).
enum class Op : quint8 {
    None, // not a command this stream knows (also an empty or one-letter line)
    TI, OR, PG,                                 // title, orientation, page break
    HBegin, HEnd, SBegin, SEnd, FBegin, FEnd,   // H+ H- S+ S- F+ F- (header, header 2, footer)
    ZE,                                         // font
    XPlus, XMinus, XX, YPlus, YMinus, YY,       // X+ X- XX Y+ Y- YY (moves)
    XY, LL, LP,                                 // point, line to point, point marker
    MP, RP, NL, PN,                             // keep y, back to it, new line, page number
    TL, TR, TM, TPlus,                          // cells left, right, centred; T+ text
    LH, LV, LW,                                 // lines, pen
    RA, RE,                                     // frame, shaded box
    TD, TC,                                     // cell borders, cell colour
    MT, ML, MB, MR,                             // margins
    PC, BP, BC, EM,                             // picture, bar-code settings, bar code, e-mail
};

namespace detail {

constexpr quint32 Key(char16_t a, char16_t b)
{
    return (quint32(a) << 16) | b;
}

constexpr char16_t Upper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// The first letter an umlaut folds to, 0 for other characters.
constexpr char16_t UmlautLead(char16_t c)
{
    switch (c) {
    case u'Ä': case u'ä': return u'A';
    case u'Ö': case u'ö': return u'O';
    case u'Ü': case u'ü': return u'U';
    case u'ß': return u'S';
    default: return 0;
    }
}

} // namespace detail

inline Op OpOf(QStringView line)
{
    using detail::Key;
    if (line.size() < 2)
        return Op::None;
    const char16_t c1 = line[0].unicode(), c2 = line[1].unicode();
    // A folded first letter makes a code of its own two letters (AE, OE, UE, SS): none.
    if (detail::UmlautLead(c1))
        return Op::None;
    const char16_t lead2 = detail::UmlautLead(c2);
    switch (Key(detail::Upper(c1), lead2 ? lead2 : detail::Upper(c2))) {
    case Key('T', 'I'): return Op::TI;
    case Key('O', 'R'): return Op::OR;
    case Key('P', 'G'): return Op::PG;
    case Key('H', '+'): return Op::HBegin;
    case Key('H', '-'): return Op::HEnd;
    case Key('S', '+'): return Op::SBegin;
    case Key('S', '-'): return Op::SEnd;
    case Key('F', '+'): return Op::FBegin;
    case Key('F', '-'): return Op::FEnd;
    case Key('Z', 'E'): return Op::ZE;
    case Key('X', '+'): return Op::XPlus;
    case Key('X', '-'): return Op::XMinus;
    case Key('X', 'X'): return Op::XX;
    case Key('Y', '+'): return Op::YPlus;
    case Key('Y', '-'): return Op::YMinus;
    case Key('Y', 'Y'): return Op::YY;
    case Key('X', 'Y'): return Op::XY;
    case Key('L', 'L'): return Op::LL;
    case Key('L', 'P'): return Op::LP;
    case Key('M', 'P'): return Op::MP;
    case Key('R', 'P'): return Op::RP;
    case Key('N', 'L'): return Op::NL;
    case Key('P', 'N'): return Op::PN;
    case Key('T', 'L'): return Op::TL;
    case Key('T', 'R'): return Op::TR;
    case Key('T', 'M'): return Op::TM;
    case Key('T', '+'): return Op::TPlus;
    case Key('L', 'H'): return Op::LH;
    case Key('L', 'V'): return Op::LV;
    case Key('L', 'W'): return Op::LW;
    case Key('R', 'A'): return Op::RA;
    case Key('R', 'E'): return Op::RE;
    case Key('T', 'D'): return Op::TD;
    case Key('T', 'C'): return Op::TC;
    case Key('M', 'T'): return Op::MT;
    case Key('M', 'L'): return Op::ML;
    case Key('M', 'B'): return Op::MB;
    case Key('M', 'R'): return Op::MR;
    case Key('P', 'C'): return Op::PC;
    case Key('B', 'P'): return Op::BP;
    case Key('B', 'C'): return Op::BC;
    case Key('E', 'M'): return Op::EM;
    default: return Op::None;
    }
}

// ---- the columns of every command (1-based, inclusive; what lies past the end of
// the line is simply missing)

struct Span
{
    int from;
    int to;
};

namespace Col {
namespace Title { constexpr Span Text{3, 202}; }                     // TI
namespace Orientation { constexpr Span Letter{3, 3}; }               // OR: L or P
namespace PageBreak { constexpr Span Needed{3, 6}; }                 // PG: mm still needed
namespace Font {                                                     // ZE
constexpr Span Size{3, 5}, Style{6, 8}, Name{9, 58};
constexpr int Kept = 64; // what the store and the interpreter keep of the line
}
namespace Move {                                                     // X+ X- XX Y+ Y- YY
constexpr Span Mm{3, 8};
constexpr Span EstimateMm{3, 5}; // the store's page estimate reads Y moves this far only
}
namespace Point { constexpr Span X{3, 6}, Y{7, 10}; }               // XY LL: 0.1 mm
namespace Marker { constexpr Span Size{3, 5}; }                      // LP
namespace Cell { constexpr Span Width{3, 5}, Text{6, 260}; }          // TL TR TM
namespace Append { constexpr Span Text{3, 252}; }                    // T+
namespace Line { constexpr Span Length{3, 8}; }                      // LH LV
namespace Pen { constexpr Span Width{3, 5}, Style{6, 6}; }           // LW: 0.1 mm, D dotted
namespace Box {                                                      // RA RE
constexpr Span W{3, 5}, H{6, 8};                 // mm
constexpr Span TenthsW{3, 6}, TenthsH{7, 10};    // RA longer than 8 columns: 0.1 mm
}
namespace Borders {                                                  // TD: letters O U L R
constexpr Span Letters{3, 22};
constexpr Span EstimateLetters{3, 6}; // the store's estimate looks for O here, unfolded
constexpr int Kept = 8;               // what the store repeats at a page start
}
namespace Colour { constexpr Span Value{3, 22}; }                    // TC: 0x00BBGGRR
namespace Margin { constexpr Span Mm{3, 5}; }                        // MT ML MB MR
namespace Picture { constexpr Span W{3, 6}, H{7, 10}, File{11, 210}; } // PC: 0.1 mm
namespace BarSettings { constexpr Span Type{3, 4}, Height{5, 6}, Module{7, 8}, Angle{9, 11}; } // BP
namespace Barcode { constexpr Span Data{3, 202}; }                   // BC
namespace Mail {                                                     // EM
constexpr Span Kind{3, 4}, Text{5, 259}, Mode{5, 5};
}
} // namespace Col

// What an "EM" line sets.
enum class MailField : quint8 { None, Address, Sender, Subject, Action }; // DA SA SU AM

// ---- reading

// The columns as a view into the line (empty where the line ends before them).
inline QStringView View(QStringView line, Span s)
{
    const qsizetype from = s.from - 1;
    if (from >= line.size())
        return {};
    return line.sliced(from, std::min<qsizetype>(s.to - s.from + 1, line.size() - from));
}

inline QString Text(QStringView line, Span s)
{
    return View(line, s).toString();
}

// ValInt and ValReal of the columns, without copying them in the usual cases.
qint32 Int(QStringView line, Span s);
double Real(QStringView line, Span s);

MailField MailFieldOf(QStringView line);

// Line height in mm of a font size in points: 2.83 points to the mm, 1.3 spacing.
constexpr double LineHeightOf(int size)
{
    return size * 1.3 / 2.83;
}

// ---- building

// The commands without arguments (H+, NL, MP, ...); "" for one that has arguments.
QString Plain(Op op);
QString Title(const QString &title);
QString Orientation(const QString &letter);
// A break; needed > 0: only when less than that many mm are left on the page.
QString PageBreak(int needed = 0);
// The report engine writes the size blank-filled ("ZE 10"), the structure prints and
// the store's default zero-filled ("ZE010"); both read the same.
enum class Fill : quint8 { Blanks, Zeros };
QString Font(int size, const QString &style, const QString &name, Fill fill = Fill::Blanks);
// The font every part of an output starts with: "ZE010   Arial".
QString DefaultFont();
// axis 'X' or 'Y'; sign '+', '-' or 0 for the absolute XX / YY
QString Move(char axis, char sign, int mm);
QString LineH(int mm);
QString LineV(int mm);
// width in mm as the script gave it (written in 0.1 mm)
QString Pen(double mm);
// A cell: align 'L', 'R', 'M' (width in mm) or 'V' (T+, no width).
QString Cell(QChar align, int width, const QString &text);
QString Append(const QString &text);
QString Borders(bool all);
// No borders, the letter columns the store's estimate reads written blank: the first
// line of every output ("TD    ").
QString BordersBlank();
QString Picture(int tenthsW, int tenthsH, const QString &file);
QString FrameBox(int tenthsW, int tenthsH);
QString BarSettings(int type, int height, int module, int angle);
QString Barcode(const QString &data);
// side as the script named it: L, R, T or B
QString Margin(const QString &side, int mm);
QString Mail(MailField field, const QString &text);
QString MailAction(double mode);

} // namespace PrintCommand
