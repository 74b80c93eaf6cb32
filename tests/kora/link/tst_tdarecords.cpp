// TDA record lines: dates, fields that must be integers, staging.
#include "LinkTestSupport.h"

#include "kora/link/LinkPort.h"
#include "kora/link/Tda.h"
#include "kora/link/TdaReceive.h"
#include "kora/link/TdaRecords.h"
#include "platform/DateValue.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"

#include <QtTest>

// Checks the TDA record helpers with Qt's data-driven tests, where each _data method fills rows
// that its namesake reads with QFETCH. A date field is turned into dotted text and then into a
// date-time, with out-of-range parts clamped. A record whose integer-only field holds other text
// makes TdaValueRows throw EConvertError. stageLines builds the port, host and receiver chain
// itself and stages a file of lines into the fixture's tables.
class TestTdaRecords : public QObject
{
    Q_OBJECT

private slots:
    void dates_data();
    void dates();
    void nonIntegerFieldsThrow_data();
    void nonIntegerFieldsThrow();
    void stageLines();
};

void TestTdaRecords::dates_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("plain") << "0703151430" << "2007.03.15.14:30" << QDateTime(QDate(2007, 3, 15), QTime(14, 30));
    // Month 13 and day 40 come out as 31 December, so out-of-range months and days are clamped to
    // the last valid one rather than rejected.
    QTest::newRow("month and day clamped") << "0713400000" << "2007.13.40.00:00" << QDateTime(QDate(2007, 12, 31), QTime(0, 0));
    QTest::newRow("31 April") << "2304310915" << "2023.04.31.09:15" << QDateTime(QDate(2023, 4, 30), QTime(9, 15));
    QTest::newRow("29 February, no leap year") << "2302290000" << "2023.02.29.00:00" << QDateTime(QDate(2023, 2, 28), QTime(0, 0));
    QTest::newRow("hour and minute clamped") << "2301019977" << "2023.01.01.99:77" << QDateTime(QDate(2023, 1, 1), QTime(23, 59));
    QTest::newRow("extra characters ignored") << "2301011200xyz" << "2023.01.01.12:00" << QDateTime(QDate(2023, 1, 1), QTime(12, 0));
}

void TestTdaRecords::dates()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    // Comparing against "20" plus the rest of the expected text also checks that the text starts
    // with the century 20, so "0703151430" must give "2007.03.15.14:30".
    QCOMPARE(TdaDateText(field), QString("20") + text.mid(2));
    // The first call's text is the second call's input, so the whole path from field to date-time
    // is checked.
    QCOMPARE(DateValue::toDateTime(TdaTextToDateTime(TdaDateText(field))), expected);
}

void TestTdaRecords::nonIntegerFieldsThrow_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("humidity class") << "6;2303151520;7;x";
    QTest::newRow("error code") << "5;2303151510;B;1;2;3;4;5;6;7;1x";
    QTest::newRow("Satronic error count") << "8;2303151540;TF;830;230;2.1;35;229;10;1500;40;12;10;2,5";
    QTest::newRow("decimal error code") << "7;2303151530;7;5000;4.0";
}

void TestTdaRecords::nonIntegerFieldsThrow()
{
    QFETCH(QString, line);
    // The record kind is the line's first field, so "7;2303151530;7;5000;4.0" is parsed as kind 7
    // and fails on "4.0".
    QVERIFY_THROWS_EXCEPTION(EConvertError, TdaValueRows(line.section(';', 0, 0).toInt(), line, {}));
}

void TestTdaRecords::stageLines()
{
    DataFixture fx;
    fx.addCustomer(QStringLiteral("K1"), QStringLiteral("Anna Alt"));
    ManualHost host;
    LinkPort port(std::make_unique<ScriptedLink>(host), testDevice);
    NullLinkProgress progress;
    Ttda tda(port, host, progress);
    TdaReceiver receiver(tda, host, fx.connection);
    QFile f(QStringLiteral(TEST_DATA_DIR "/tdalines.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    receiver.StageLines(QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts));

    // Three of the file's lines are skipped and five are staged; the first expected row shows that
    // a record before any customer line is staged with an empty ID and name.
    QCOMPARE(receiver.SkippedRecords, 3);
    const QStringList expected{
        "|2||Bimsch-Messung|15.03.2023 08:00:00|1", // before any customer line
        "K1|2|Anna Alt|Bimsch-Messung|15.03.2023 14:30:00|1",
        "K1|3|Anna Alt|CO-Messung|15.03.2023 14:35:00|1",
        "K9|5||Brennersteuerung|15.03.2023 15:10:00|",
        "K9|4||Dichtigkeitsprüfung|30.04.2023|",
    };
    QCOMPARE(fx.staged({"ID", "Typ", "Name1", "Typbez", "Zeit", "Brennstoffnr"}), expected);
    const QStringList memo = fx.staged({"Messdaten"});
    QCOMPARE(memo.at(1), QString("\r2;2303151430;1;20;180;60;3,5;12;0;-0,12;1,2;11,5;0;5,1;0;0;0;0;0;0"));
}

QTEST_GUILESS_MAIN(TestTdaRecords)
#include "tst_tdarecords.moc"
