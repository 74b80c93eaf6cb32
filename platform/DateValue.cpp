#include "platform/DateValue.h"

#include <cmath>

namespace DateValue {

bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

bool encodeDate(int year, int month, int day, double *out)
{
    if (!isValidDate(year, month, day))
        return false;
    *out = double(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

double encodeTime(int hour, int minute, int second, int ms)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / double(kMsPerDay);
}

double fromDate(const QDate &d) { return double(kEpoch.daysTo(d)); }

double fromDateTime(const QDateTime &dt)
{
    const double days = fromDate(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / double(kMsPerDay);
    // Before the epoch the fraction counts away from zero, as the platform does.
    return days < 0 ? days - frac : days + frac;
}

qint64 toMsecs(double value)
{
    // Negative values: the integer part is the day, the fraction is the time (positive).
    const double days = std::trunc(value);
    const double frac = std::fabs(value - days);
    qint64 ms = qint64(std::llround(frac * kMsPerDay));
    qint64 d = qint64(days);
    // A time that rounds up to midnight starts the next day, which lies toward
    // zero for a negative day.
    if (ms == kMsPerDay) {
        ms = 0;
        ++d;
    }
    return d * kMsPerDay + (d < 0 ? -ms : ms);
}

QDate toDate(double value)
{
    // Whole days toward zero; a time that rounds up to midnight belongs to the next day.
    return kEpoch.addDays(toMsecs(value) / kMsPerDay);
}

QTime toTime(double value)
{
    qint64 ms = toMsecs(value);
    if (ms < 0)
        ms = -ms;
    return QTime::fromMSecsSinceStartOfDay(int(ms % kMsPerDay));
}

QDateTime toDateTime(double value) { return QDateTime(toDate(value), toTime(value)); }

} // namespace DateValue
