/*
 * Checks the character scanner, the date and time parser and the formatters of day-count values,
 * as Qt Test data-driven pairs: each _data slot fills a table and its partner compares one row at
 * a time. ParseDateTime yields a double whose fraction is the time of day and whose whole part
 * counts days from 30.12.1899. The rows read that value back through DateValue::toDateTime,
 * DateTimeToText, TimeToHHMM or WeekdayMon. The scanner rows read the global ScanCh, which holds
 * the current upcased character and is character 13 past the end.
 */
#include "platform/DateValue.h"
#include "shared/Scan.h"
#include "shared/Tools.h"

#include <QtTest>

class TestDateTime : public QObject
{
    Q_OBJECT

private slots:
    void scanNextUpcasesOnlyAsciiLetters_data();
    void scanNextUpcasesOnlyAsciiLetters();
    void scanReadInt_data();
    void scanReadInt();
    void parse_data();
    void parse();
    void parseRejectsImpossibleDates_data();
    void parseRejectsImpossibleDates();
    void dateTimeToText_data();
    void dateTimeToText();
    void timeToHHMM();
    void weekday_data();
    void weekday();
};

// Only a to z are upcased; ä and ß come back as they are, and an empty text yields character 13
// because index 0 is already past its end.
void TestDateTime::scanNextUpcasesOnlyAsciiLetters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("expected");
    QTest::newRow("a") << "a" << QChar('A');
    QTest::newRow("z") << "z" << QChar('Z');
    QTest::newRow("umlaut kept") << "ä" << QChar(u'ä');
    QTest::newRow("sharp s kept") << "ß" << QChar(u'ß');
    QTest::newRow("digit") << "7" << QChar('7');
    QTest::newRow("past the end") << "" << QChar(13);
}

void TestDateTime::scanNextUpcasesOnlyAsciiLetters()
{
    QFETCH(QString, text);
    QFETCH(QChar, expected);
    qsizetype pos = -1;
    ScanNext(text, pos);
    QCOMPARE(pos, 0);
    QCOMPARE(ScanCh, expected);
}

// endPos is where scanning stops after the number and the blanks behind it, and endCh is the
// upcased character there. In '  12  x' both blank runs are skipped, so pos ends on 6 at X. A $
// switches to hex digits, a minus negates, and a lone sign is still stepped over.
void TestDateTime::scanReadInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("endPos");
    QTest::addColumn<QChar>("endCh");

    QTest::newRow("blanks around") << "  12  x" << 0 << 12 << 6 << QChar('X');
    QTest::newRow("to the end") << "12" << 0 << 12 << 2 << QChar(13);
    QTest::newRow("from the middle") << "ab 34;" << 2 << 34 << 5 << QChar(';');
    QTest::newRow("negative") << "-5." << 0 << -5 << 2 << QChar('.');
    QTest::newRow("hex lower case") << "$ff" << 0 << 255 << 3 << QChar(13);
    QTest::newRow("negative hex") << "-$1A:" << 0 << -26 << 4 << QChar(':');
    QTest::newRow("hex stops at G") << "$1g" << 0 << 1 << 2 << QChar('G');
    QTest::newRow("no digit stays") << "abc" << 0 << 0 << 0 << QChar('A');
    QTest::newRow("sign only moves past it") << "-x" << 0 << 0 << 1 << QChar('X');
    QTest::newRow("empty text") << "" << 0 << 0 << 0 << QChar(13);
    // 4294967297 is 2^32 + 1, so the 32-bit result wraps round to 1.
    QTest::newRow("overflow wraps") << "4294967297" << 0 << 1 << 10 << QChar(13);
}

void TestDateTime::scanReadInt()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, value);
    QFETCH(int, endPos);
    QFETCH(QChar, endCh);
    qsizetype pos = start;
    ScanCh = QChar('?'); // ScanReadInt must re-read the current character itself
    QCOMPARE(ScanReadInt(text, pos), value);
    QCOMPARE(pos, endPos);
    QCOMPARE(ScanCh, endCh);
}

static QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Two-digit years below 50 become 20xx and the rest 19xx, so 49 gives 2049 and 75 gives 1975. Year
// 100 stays 100, and a missing year counts as 0 and so becomes 2000. Points may replace colons in
// the time, and text after the time is ignored.
void TestDateTime::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::addColumn<bool>("timeOnly");

    QTest::newRow("full") << "24.12.2001 13:45:10" << at(2001, 12, 24, 13, 45, 10) << false;
    QTest::newRow("blanks and one-digit parts") << " 7. 3.2001  8:05" << at(2001, 3, 7, 8, 5) << false;
    QTest::newRow("year 3") << "1.2.3" << at(2003, 2, 1) << false;
    QTest::newRow("year 75") << "1.2.75" << at(1975, 2, 1) << false;
    QTest::newRow("year 49") << "1.2.49" << at(2049, 2, 1) << false;
    QTest::newRow("year 100 unchanged") << "1.2.100" << at(100, 2, 1) << false;
    // Parts above their maximum are clamped: day 45 becomes 31 and month 13 becomes 12.
    QTest::newRow("clamped to the maximum") << "45.13.99" << at(1999, 12, 31) << false;
    QTest::newRow("zeros become one") << "0.0.0" << at(2000, 1, 1) << false;
    // With one point the numbers are day and month, so month 45 clamps to 12 and the missing year
    // gives 2000.
    QTest::newRow("a point makes a date") << "13.45" << at(2000, 12, 13) << false;
    // A negative part counts as too large and clamps to the month's last day, here 31 March.
    QTest::newRow("negative day is large") << "-5.3.2001" << at(2001, 3, 31) << false;
    QTest::newRow("leap day") << "29.2.2000" << at(2000, 2, 29) << false;
    // The hex parts decode as 10, 12 and 2001.
    QTest::newRow("hex parts") << "$a.$C.$7D1" << at(2001, 12, 10) << false;
    QTest::newRow("points in the time") << "12.5.2001 8.30.15" << at(2001, 5, 12, 8, 30, 15) << false;
    QTest::newRow("trailing text ignored") << "24.12.2001 13:45 Uhr" << at(2001, 12, 24, 13, 45) << false;
    // Before day zero the value is negative, yet the time of day must still come back as 18:00.
    QTest::newRow("before 1899 with time") << "1.1.1800 18:00" << at(1800, 1, 1, 18) << false;
    // With no point only a time is read, giving a value in [0, 1) that shows on 30.12.1899.
    QTest::newRow("time alone") << "13:45" << at(1899, 12, 30, 13, 45) << true;
    QTest::newRow("time clamped") << "25:61:99" << at(1899, 12, 30, 23, 59, 59) << true;
    QTest::newRow("negative hour is large") << "-1:00" << at(1899, 12, 30, 23) << true;
    QTest::newRow("empty") << "" << at(1899, 12, 30) << true;
    QTest::newRow("letters only") << "heute" << at(1899, 12, 30) << true;
}

void TestDateTime::parse()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QFETCH(bool, timeOnly);
    const double value = ParseDateTime(text);
    QCOMPARE(DateValue::toDateTime(value), expected);
    if (timeOnly)
        QVERIFY(value >= 0 && value < 1);
}

// Clamping only keeps each part within its own range. A day the month lacks, 29 February 1900 (no
// leap year), or a year above 9999 or below 0 must throw EConvertError. The short year 01 is
// expanded first, so 31.4.01 fails as 31 April 2001.
void TestDateTime::parseRejectsImpossibleDates_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("31 February") << "31.2.2001";
    QTest::newRow("29 February 1900") << "29.2.1900";
    QTest::newRow("31 April, short year") << "31.4.01";
    QTest::newRow("year above 9999") << "1.1.10000";
    QTest::newRow("negative year") << "1.1.-1";
}

void TestDateTime::parseRejectsImpossibleDates()
{
    QFETCH(QString, text);
    try {
        ParseDateTime(text);
        QFAIL("no error raised");
    } catch (const EConvertError &e) {
        QCOMPARE(e.message(), QStringLiteral("Ungültiges Argument für Datumskodierung"));
    }
}

// Exactly 0 prints as 16 blanks, the width of 'dd.mm.yyyy hh:mm'. Every other row fills that
// layout with leading zeros, including years below 1000.
void TestDateTime::dateTimeToText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << QString(16, QLatin1Char(' '));
    QTest::newRow("zero-filled") << DateValue::fromDateTime(at(2001, 3, 5, 9, 7)) << "05.03.2001 09:07";
    // date + time lands a hair below 13:45; the text must not say 13:44
    QTest::newRow("no truncation to 13:44") << ParseDateTime("24.12.2001 13:45") << "24.12.2001 13:45";
    QTest::newRow("year below 1000") << ParseDateTime("1.2.800 8:05") << "01.02.0800 08:05";
    QTest::newRow("before 1899") << ParseDateTime("1.1.1800 18:30") << "01.01.1800 18:30";
    QTest::newRow("time alone") << ParseDateTime("7:30") << "30.12.1899 07:30";
    // 29.12.1899 23:59:59.99999 and 28.12.1899 23:59:59.99999 round up to the next midnight
    QTest::newRow("before 1899 rounds up to midnight") << -1.9999999999 << "30.12.1899 00:00";
    QTest::newRow("before 1899 rounds up, two days back") << -2.9999999999 << "29.12.1899 00:00";
}

void TestDateTime::dateTimeToText()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(DateTimeToText(value), expected);
}

// Seconds are cut, not rounded: 8:05:59 gives 08:05. The 13:45 value, which lies a hair below the
// minute, must still give 13:45.
void TestDateTime::timeToHHMM()
{
    QCOMPARE(TimeToHHMM(ParseDateTime("24.12.2001 13:45")), QStringLiteral("13:45"));
    QCOMPARE(TimeToHHMM(ParseDateTime("8:05:59")), QStringLiteral("08:05"));
    QCOMPARE(TimeToHHMM(0), QStringLiteral("00:00"));
}

// WeekdayMon counts Monday as 1 and Sunday as 7, and day zero is a Saturday. A negative value
// takes the weekday of its calendar date. -1.9999999999 first rounds up to midnight of 30.12.1899,
// so it is Saturday too.
void TestDateTime::weekday_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("name");
    QTest::newRow("Sunday") << ParseDateTime("4.3.2001 23:59") << 7 << "So";
    QTest::newRow("Monday") << ParseDateTime("5.3.2001") << 1 << "Mo";
    QTest::newRow("day zero") << 0.0 << 6 << "Sa";
    QTest::newRow("before day zero with time") << ParseDateTime("29.12.1899 12:00") << 5 << "Fr";
    QTest::newRow("before day zero, rounds up to midnight") << -1.9999999999 << 6 << "Sa";
}

void TestDateTime::weekday()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QFETCH(QString, name);
    QCOMPARE(WeekdayMon(value), expected);
    QCOMPARE(WeekdayNames[WeekdayMon(value)], name);
}

QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_datetime.moc"
