#include "tabwick/ops/TextOut.h"

#include "platform/Cp1252.h"
#include "platform/tables/AdsDataSet.h"
#include "platform/tables/AdsTableReader.h"

#include <array>

namespace TextOut {
namespace {

int encodeChar(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    static const std::array<char16_t, 32> high = [] {
        std::array<char16_t, 32> a{};
        for (int i = 0; i < 32; ++i)
            a[i] = Cp1252::decodeByte(static_cast<unsigned char>(0x80 + i)).unicode();
        return a;
    }();
    for (int i = 0; i < 32; ++i)
        if (high[i] == u)
            return 0x80 + i;
    return -1;
}

// One ASCII character of p[i] out; in a DTX value ';' is escaped and a line break
// (CR, LF or CRLF, whose LF is taken too) becomes a blank.
template<typename Ch>
Q_ALWAYS_INLINE void putAscii(char *&d, const Ch *p, qsizetype &i, qsizetype n, bool dtx, Flags &flags)
{
    const Ch c = p[i];
    if (dtx) {
        if (c == ';') {
            *d++ = kDtxSeparatorInValue;
            return;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            *d++ = ' ';
            flags.joined = true;
            return;
        }
    }
    *d++ = char(c);
}

} // namespace

void append(QByteArray &out, QStringView text, Flags &flags, Mode mode)
{
    const qsizetype start = out.size();
    const qsizetype n = text.size();
    out.resize(start + n);
    char *d = out.data() + start;
    const bool dtx = mode == Mode::DtxValue;
    const char16_t *p = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            putAscii(d, p, i, n, dtx, flags);
            continue;
        }
        int c = encodeChar(u);
        if (c < 0) {
            c = '?';
            flags.lost = true;
        }
        *d++ = char(c);
    }
    out.resize(d - out.data());
}

void appendUtf8(QByteArray &out, QByteArrayView utf8, Flags &flags, Mode mode)
{
    const qsizetype start = out.size();
    const qsizetype n = utf8.size();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    out.resize(start + n); // never more bytes than the UTF-8 has
    char *d = out.data() + start;
    const bool dtx = mode == Mode::DtxValue;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            putAscii(d, p, i, n, dtx, flags);
            continue;
        }
        // Two-byte sequences hold every character of the code page but a few; the
        // rest, and anything malformed, go through Qt's decoder as a whole.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
            int c = encodeChar(char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F)));
            if (c < 0) {
                c = '?';
                flags.lost = true;
            }
            *d++ = char(c);
            ++i;
            continue;
        }
        out.truncate(start);
        append(out, QString::fromUtf8(utf8), flags, mode);
        return;
    }
    out.truncate(d - out.data());
}

void appendField(QByteArray &out, const TAdsTableReader &record, int field, const TAdsFieldDef &def, Flags &flags,
                 Mode mode)
{
    if (record.IsNull(field))
        return; // an empty field reads as ""
    QByteArrayView text = def.type == FieldType::String ? record.StoredText(field) : QByteArrayView();
    if (text.isNull()) {
        append(out, TAdsField::StoredAsString(def, record.Stored(field)), flags, mode);
        return;
    }
    // A character field's text as stored, less its trailing blanks.
    if (def.size > 0)
        while (!text.isEmpty() && text.back() == ' ')
            text.chop(1);
    appendUtf8(out, text, flags, mode);
}

Kind kindOf(FieldType type)
{
    switch (type) {
    case FieldType::Memo:
        return Kind::Memo;
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Graphic:
        return Kind::Bytes;
    default:
        return Kind::Text;
    }
}

} // namespace TextOut
