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
#include <iterator>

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

// Every code in the order of Op; plain: a command without arguments.
struct CodeOf
{
    Op op;
    char16_t code[3];
    bool plain;
};
inline constexpr CodeOf kCodes[] = {
    {Op::None, u"", false},
    {Op::TI, u"TI", false}, {Op::OR, u"OR", false}, {Op::PG, u"PG", true},
    {Op::HBegin, u"H+", true}, {Op::HEnd, u"H-", true}, {Op::SBegin, u"S+", true},
    {Op::SEnd, u"S-", true}, {Op::FBegin, u"F+", true}, {Op::FEnd, u"F-", true},
    {Op::ZE, u"ZE", false},
    {Op::XPlus, u"X+", false}, {Op::XMinus, u"X-", false}, {Op::XX, u"XX", false},
    {Op::YPlus, u"Y+", false}, {Op::YMinus, u"Y-", false}, {Op::YY, u"YY", false},
    {Op::XY, u"XY", false}, {Op::LL, u"LL", false}, {Op::LP, u"LP", false},
    {Op::MP, u"MP", true}, {Op::RP, u"RP", true}, {Op::NL, u"NL", true}, {Op::PN, u"PN", true},
    {Op::TL, u"TL", false}, {Op::TR, u"TR", false}, {Op::TM, u"TM", false}, {Op::TPlus, u"T+", false},
    {Op::LH, u"LH", false}, {Op::LV, u"LV", false}, {Op::LW, u"LW", false},
    {Op::RA, u"RA", false}, {Op::RE, u"RE", false},
    {Op::TD, u"TD", true}, {Op::TC, u"TC", false},
    {Op::MT, u"MT", false}, {Op::ML, u"ML", false}, {Op::MB, u"MB", false}, {Op::MR, u"MR", false},
    {Op::PC, u"PC", false}, {Op::BP, u"BP", false}, {Op::BC, u"BC", false}, {Op::EM, u"EM", false},
};

// Reading goes through a table of all letter pairs from '+' to 'Z', built from kCodes:
// one look-up where a switch would compare a key after another.
inline constexpr char16_t kFirst = u'+', kLast = u'Z';
inline constexpr int kSpan = kLast - kFirst + 1;

constexpr int Slot(char16_t a, char16_t b)
{
    if (a < kFirst || a > kLast || b < kFirst || b > kLast)
        return -1;
    return (a - kFirst) * kSpan + (b - kFirst);
}

struct OpIndex
{
    Op at[kSpan * kSpan] = {};
};

constexpr OpIndex BuildOpIndex()
{
    OpIndex index;
    for (int i = 1; i < int(std::size(kCodes)); ++i) {
        const int slot = Slot(kCodes[i].code[0], kCodes[i].code[1]);
        // Codes out of order, out of range or twice do not compile.
        if (kCodes[i].op != Op(i) || slot < 0 || index.at[slot] != Op::None)
            throw "kCodes";
        index.at[slot] = kCodes[i].op;
    }
    return index;
}
inline constexpr OpIndex kOpIndex = BuildOpIndex();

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
    if (line.size() < 2)
        return Op::None;
    const char16_t c1 = line[0].unicode(), c2 = line[1].unicode();
    // A folded first letter makes a code of its own two letters (AE, OE, UE, SS): none.
    if (detail::UmlautLead(c1))
        return Op::None;
    const char16_t lead2 = detail::UmlautLead(c2);
    const int slot = detail::Slot(detail::Upper(c1), lead2 ? lead2 : detail::Upper(c2));
    return slot < 0 ? Op::None : detail::kOpIndex.at[slot];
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
