/*
 * Scans text one character at a time for the date parser, sharing the current character through
 * the global ScanCh. ScanNext moves on and refreshes it. ScanSkipSet and ScanReadInt step back one
 * first, so the character at pos is read again. ScanReadNumber starts from ScanCh as it stands.
 */
#include "shared/Scan.h"

QChar ScanCh = ScanEnd;

void ScanNext(const QString &text, qsizetype &pos)
{
    ++pos;
    if (pos < 0 || pos >= text.size()) {
        ScanCh = ScanEnd;
        return;
    }
    const QChar c = text.at(pos);
    // Only a..z: other letters keep their case (ß, umlauts).
    ScanCh = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

void ScanSkipSet(const QString &text, qsizetype &pos, const TCharSet &set)
{
    // Stepping back lets the first ScanNext reread pos itself; on "  7" from pos 0 the loop stops
    // at pos 2 with ScanCh '7'.
    --pos;
    do {
        ScanNext(text, pos);
    } while (set.contains(ScanCh));
}

qint32 ScanReadNumber(const QString &text, qsizetype &pos)
{
    // Unsigned arithmetic: long digit runs wrap instead of overflowing.
    quint32 value = 0;
    bool negative = false;
    if (ScanCh == QLatin1Char('-')) {
        negative = true;
        ScanNext(text, pos);
    }
    if (ScanCh == QLatin1Char('$')) {
        ScanNext(text, pos);
        for (;;) {
            const char16_t c = ScanCh.unicode();
            quint32 digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                break;
            value = value * 16u + digit;
            ScanNext(text, pos);
        }
    } else {
        while (ScanCh >= QLatin1Char('0') && ScanCh <= QLatin1Char('9')) {
            value = value * 10u + quint32(ScanCh.unicode() - u'0');
            ScanNext(text, pos);
        }
    }
    if (negative)
        value = 0u - value;
    return qint32(value);
}

qint32 ScanReadInt(const QString &text, qsizetype &pos)
{
    static const TCharSet blank(" ");
    --pos;
    ScanNext(text, pos);
    ScanSkipSet(text, pos, blank);
    const qint32 value = ScanReadNumber(text, pos);
    ScanSkipSet(text, pos, blank);
    return value;
}
