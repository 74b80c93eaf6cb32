/*
 * Checks bytes for well-formed UTF-8 and notes whether any decoded non-ASCII character is a
 * letter; DecodeTextFile uses this to choose between UTF-8 and code page 1252. After the first bad
 * sequence, m_valid stays false and later add() calls return at once.
 */
#include "platform/Utf8Scan.h"

#include "platform/Cp1252.h"

#include <QChar>

void Utf8Scan::add(QByteArrayView bytes)
{
    if (!m_valid)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        // Lead bytes 0xC0 and 0xC1 can only start overlong two-byte forms, so they fall to the
        // invalid branch with the other bad leads.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            m_valid = false;
            return;
        }
        // A sequence cut off by the end of the piece counts as invalid, which is why pieces must
        // end on sequence boundaries.
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) {
            m_valid = false;
            return;
        }
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                m_valid = false;
                return;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Only multi-byte characters reach this test, so ASCII letters never set m_letter.
        if (!m_letter)
            m_letter = QChar::isLetter(cp);
        i += len;
    }
}

QString DecodeTextFile(const QByteArray &bytes)
{
    // With the three-byte mark, the rest is decoded as UTF-8 without a scan.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    Utf8Scan scan;
    scan.add(bytes);
    return scan.looksUtf8() ? QString::fromUtf8(bytes) : Cp1252::decode(bytes);
}
