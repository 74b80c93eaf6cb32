/*
 * Converts between text and code page 1252, one byte per character. Bytes below 0x80 and from 0xA0
 * to 0xFF map to the same code point, and 0x80 to 0x9F go through kHigh. Encoding searches kHigh
 * for characters outside those ranges. A character not found becomes '?', which is reported
 * through lost, firstUnencodable and canEncode.
 */
#include "platform/Cp1252.h"

#include <array>

namespace {

// 0x80..0x9F; the unassigned ones keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

int encodeChar(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    // A linear search over the 32 entries. Because unassigned entries keep their own value, such a
    // code point encodes back to the same byte.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return 0x80 + i;
    return -1;
}

} // namespace

namespace Cp1252 {

QChar decodeByte(unsigned char b)
{
    if (b >= 0x80 && b < 0xA0)
        return QChar(kHigh[b - 0x80]);
    return QChar(char16_t(b));
}

QString decode(const QByteArray &bytes)
{
    QString out;
    // Sized once, since each byte yields exactly one character.
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        d[i] = decodeByte(static_cast<unsigned char>(bytes[i]));
    return out;
}

QByteArray encode(const QString &text, bool *lost)
{
    QByteArray out;
    // Each UTF-16 unit is encoded on its own, so a character outside the BMP becomes two '?'
    // bytes.
    out.resize(text.size());
    bool anyLost = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int c = encodeChar(text[i].unicode());
        if (c < 0) {
            anyLost = true;
            out[i] = '?';
        } else {
            out[i] = static_cast<char>(c);
        }
    }
    // lost is optional and, when given, is always set, to false when nothing was replaced.
    if (lost)
        *lost = anyLost;
    return out;
}

bool canEncode(QChar ch) { return encodeChar(ch.unicode()) >= 0; }

qsizetype firstUnencodable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (encodeChar(text[i].unicode()) < 0)
            return i;
    // -1 means every character encodes. Empty text also gives -1, so canEncode is true for it.
    return -1;
}

bool canEncode(const QString &text) { return firstUnencodable(text) < 0; }

} // namespace Cp1252
