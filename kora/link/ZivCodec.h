#pragma once
// The ZIV line protocol: one value a line, "nnnL<value><check>" and CR, each line
// answered with ACK or NAK. Used by the receive and the send of the ZIV forms and
// by the instrument simulator.
#include <QByteArray>
#include <QString>

inline constexpr char ZivAck = 0x06;
inline constexpr char ZivNak = 0x15;
// Longest line (without CR) the receiver takes; a longer one is answered with NAK.
inline constexpr int ZivMaxLine = 256;

// Check character of number, letter and value (the line without check and CR).
char ZivCheckChar(const QByteArray &bytes);
QChar ZivCheckChar(const QString &text);

// The line to send: number right-aligned in three characters, the letter, the
// value (CR, LF and NUL as blanks), the check character and CR. Code page 1252.
QByteArray ZivFrameLine(int number, QChar letter, const QString &value);

struct ZivLine
{
    int number = 0;
    QChar letter;
    QString value;
};

// A received line without its CR (LF already dropped): true when it is long enough
// (number, letter, check character), not too long, and its check character is right.
bool ZivCheckLine(const QByteArray &line);
// Splits a line that passed ZivCheckLine.
ZivLine ZivSplitLine(const QByteArray &line);

// "yyyymmdd" to a date value; every part is read tolerantly and clamped, a day the
// month lacks becomes its last day.
double ZivDateToDate(const QString &text);
// "hhmm" to the time text "hh:mm:00".
QString HHMMToTime(const QString &text);
// "hhmm" to a time of day; throws EConvertError when it is not a valid time.
double HHMMTimeValue(const QString &text);
// Days of a month (month 1..12).
int DaysInMonth(int year, int month);
// Dates of both protocols: a part read with ValInt, a negative one becoming 1.
int DatePart(const QString &text, int from, int length);
// Year below 200 + 1900, at most 2100; month 1..12; day 1 to the month's last.
double ClampedDate(int year, int month, int day);
