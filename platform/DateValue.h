#pragma once
// Date-time values as the system computes with them: days since 30.12.1899 as a
// double, the time of day as the fraction. Conversions round to whole milliseconds.
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace DateValue {

inline const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

bool isValidDate(int year, int month, int day);
// Days for a date (0 = 30.12.1899); false for a date that does not exist.
bool encodeDate(int year, int month, int day, double *out);
double encodeTime(int hour, int minute, int second, int ms);
double fromDate(const QDate &d);
double fromDateTime(const QDateTime &dt);

// Whole milliseconds since the epoch, rounded (13:45 must not decode as 13:44:59.999).
qint64 toMsecs(double value);
QDate toDate(double value);
QTime toTime(double value);
QDateTime toDateTime(double value);

} // namespace DateValue
