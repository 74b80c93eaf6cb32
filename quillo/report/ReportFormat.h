#pragma once
// Value formats of the report language that the shared helpers do not have.
#include <QString>

// A number by a picture pattern: "0" and "#" digit placeholders, "." the decimal and
// "," the thousands separator (written as the regional ones), up to three ";"
// sections (positive; negative; zero), text in double quotes copied as it stands.
// False for a value that cannot be formatted (not finite).
bool FormatFloatPicture(const QString &pattern, double value, QString *out);

// A date by a pattern of DD, MM, YYYY, YY (letters without regard to case, "J" for
// "Y" and "T" for "D"); other characters are copied.
QString FormatDateCustom(const QString &pattern, double date);

// The text of a date parameter or a date field for the report: the regional short
// date, or empty for the empty date (0).
QString ShortDateText(double date);
