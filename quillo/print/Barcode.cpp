/*
 * Turns bar-code data into module widths. Code 39 text is first spelled out as pairs of base
 * characters for the full ASCII set; each character then becomes nine widths from a pattern table,
 * framed by '*' as start and stop. EAN-128 data becomes symbol values (start, FNC1, data, check,
 * stop), and each value is looked up in a table of bar and space widths. Modules picks the path by
 * type, and every path yields an empty vector when the data cannot be encoded.
 */
#include "quillo/print/Barcode.h"

#include <array>

namespace Barcode {

namespace {

// ---- Code 39

constexpr char kCode39Chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";

// Nine elements (bar, space, ... bar) per character; "1" marks a wide element.
constexpr const char *kCode39Patterns[] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100",
};

// Used for each '1' of a pattern; narrow elements and the gap between characters are one module.
constexpr int kWide = 2; // wide-to-narrow ratio 2.0

// The full ASCII set as pairs of Code 39 characters.
QString Code39Expand(char16_t c)
{
    // Builds a shift character followed by the letter at that offset, e.g. pair('+', 0) gives
    // "+A", as used for 'a'.
    auto pair = [](char shift, int letter) {
        const char text[] = {shift, char('A' + letter), '\0'};
        return QString::fromLatin1(text);
    };
    if (c == 0)
        return QStringLiteral("%U");
    // Codes 1..26 become $A..$Z and 27..31 become %A..%E, e.g. code 3 gives pair('$', 2) = "$C".
    if (c <= 26)
        return pair('$', c - 1);
    if (c <= 31)
        return pair('%', c - 27);
    // Characters Code 39 holds on its own pass through as one character; '$', '/', '+' and '%' are
    // not in this list, so they fall to the shifted range below.
    if (c == u' ' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
        return QString(QChar(c));
    if (c >= u'!' && c <= u'/')
        return pair('/', c - u'!');
    if (c == u':')
        return QStringLiteral("/Z");
    if (c >= u';' && c <= u'?')
        return pair('%', 5 + c - u';');
    if (c == u'@')
        return QStringLiteral("%V");
    if (c >= u'[' && c <= u'_')
        return pair('%', 10 + c - u'[');
    if (c == u'`')
        return QStringLiteral("%W");
    if (c >= u'a' && c <= u'z')
        return pair('+', c - u'a');
    // Only '{' to DEL are left, since Code39Modules rejects anything above 127, so the letter runs
    // from 'P' ('{', 15) to 'T' (DEL, 19).
    return pair('%', 15 + c - u'{'); // { | } ~ DEL
}

void AppendCode39(QVector<int> &modules, char c)
{
    // Callers pass only '*' and the characters Code39Expand produces, all of which are in
    // kCode39Chars, so the index stays within the 44 patterns.
    const char *at = std::char_traits<char>::find(kCode39Chars, sizeof kCode39Chars - 1, c);
    const char *pattern = kCode39Patterns[at - kCode39Chars];
    // The gap is a narrow space; each pattern begins and ends with a bar, so bars and spaces keep
    // alternating across characters.
    if (!modules.isEmpty())
        modules << 1; // gap between characters
    for (int i = 0; i < 9; ++i)
        modules << (pattern[i] == '1' ? kWide : 1);
}

// ---- Code 128

constexpr int kFnc1 = 102;
constexpr int kStartA = 103;
constexpr int kStop = 106;

// Bar and space widths of the symbol values 0..106 (the stop has a seventh element).
constexpr std::array<const char *, 107> kCode128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};

} // namespace

QVector<int> Code39Modules(const QString &data)
{
    QString symbols;
    for (QChar ch : data) {
        if (ch.unicode() > 127)
            return {};
        symbols += Code39Expand(ch.unicode());
    }
    // Empty data gives no symbols, so no symbol made of only start and stop is produced.
    if (symbols.isEmpty())
        return {};
    QVector<int> modules;
    AppendCode39(modules, '*');
    for (QChar ch : symbols)
        AppendCode39(modules, char(ch.unicode()));
    AppendCode39(modules, '*');
    return modules;
}

QVector<int> Ean128Values(int type, const QString &data)
{
    if (data.isEmpty() || type < Ean128A || type > Ean128C)
        return {};
    // Set A starts with 103, B with 104 and C with 105.
    const int start = kStartA + (type - Ean128A);
    QVector<int> values{start, kFnc1};
    if (type == Ean128C) {
        if (data.size() % 2)
            return {};
        // Set C takes the digits in pairs: "1234" gives the values 12 and 34.
        for (qsizetype i = 0; i < data.size(); i += 2) {
            // Subtracting '0' leaves 0..9 only for ASCII digits; any other character falls outside
            // that range and rejects the data.
            const int hi = data[i].unicode() - u'0', lo = data[i + 1].unicode() - u'0';
            if (hi < 0 || hi > 9 || lo < 0 || lo > 9)
                return {};
            values << hi * 10 + lo;
        }
    } else {
        for (QChar ch : data) {
            const char16_t c = ch.unicode();
            // In set A, control codes 0..31 become 64..95 and codes 32..95 become 0..63, e.g. 'A'
            // (65) gives 33; set B maps 32..127 to 0..95.
            if (type == Ean128A && c <= 95)
                values << (c < 32 ? c + 64 : c - 32);
            else if (type == Ean128B && c >= 32 && c <= 127)
                values << c - 32;
            else
                return {};
        }
    }
    // Check value: the start plus each later value times its position, FNC1 at weight 1. Set C
    // "12": 105 + 1×102 + 2×12 = 231, and 231 % 103 = 25, giving {105, 102, 12, 25, 106}.
    int sum = start;
    for (qsizetype i = 1; i < values.size(); ++i)
        sum += int(i) * values[i];
    values << sum % 103 << kStop;
    return values;
}

QVector<int> Code128Modules(const QVector<int> &values)
{
    QVector<int> modules;
    // Each value must lie in 0..106; Ean128Values only produces such values. Each digit of a
    // pattern is one element width.
    for (int v : values)
        for (const char *p = kCode128Patterns[size_t(v)]; *p; ++p)
            modules << *p - '0';
    return modules;
}

QVector<int> Modules(int type, const QString &data)
{
    // Any other type goes to Ean128Values, which returns nothing for types outside 2..4, so
    // Code128Modules gets no values and returns an empty vector.
    if (type == Code39Extended)
        return Code39Modules(data);
    return Code128Modules(Ean128Values(type, data));
}

} // namespace Barcode
