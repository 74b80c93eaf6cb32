#pragma once
// Character scanner of the date parser. The caller owns the text and the 0-based
// position; ScanCh holds the character at the position, upper-cased (a..z only),
// or CR when the position lies outside the text.
#include "shared/Funcs.h"

#include <QChar>
#include <QString>

inline constexpr QChar ScanEnd = QChar(13);

extern QChar ScanCh;

// pos + 1, then ScanCh := the character there.
void ScanNext(const QString &text, qsizetype &pos);
// Re-reads the current character, then steps on while ScanCh is in the set; pos
// ends on the first character outside it. The set must not hold CR.
void ScanSkipSet(const QString &text, qsizetype &pos, const TCharSet &set);
// Optional "-", then "$" and hex digits or decimal digits, read from ScanCh on.
// No digit gives 0. Overflow wraps, unchecked.
qint32 ScanReadNumber(const QString &text, qsizetype &pos);
// Re-reads the current character, skips blanks, reads a number, skips blanks.
qint32 ScanReadInt(const QString &text, qsizetype &pos);
