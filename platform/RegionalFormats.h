#pragma once
// German regional formats, independent of the machine's locale: date "dd.MM.yyyy",
// time "hh:mm:ss", decimal ",", thousands ".". Everything that formats or reads data
// for the user goes through this object, never through the system locale.
#include <QChar>
#include <QString>

struct RegionalFormats
{
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString longTimeFormat = QStringLiteral("hh:mm:ss");
    QChar dateSeparator = QLatin1Char('.');
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandSeparator = QLatin1Char('.');

    static RegionalFormats &instance();

    QString formatDate(double value) const;
    QString formatTime(double value) const;
    // Date, blank, time; a value without fraction gives the date alone.
    QString formatDateTime(double value) const;
    // Fixed-point with `decimals` digits (half away from zero), optional thousands groups.
    QString formatFloat(double value, int decimals, bool thousands = false) const;
};
