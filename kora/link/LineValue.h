#pragma once
// Values framed into an instrument line (a TDA command, a ZIV line) must not end
// the line early or smuggle in a second one: CR, LF and NUL become blanks.
#include <QString>

inline QString LineSafeValue(QString value)
{
    for (QChar &c : value) {
        if (c == QChar(13) || c == QChar(10) || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return value;
}
