// The customer window's table work: next numbers, the filter bar's conditions,
// renaming and deleting customers and measurements, dates of last measurement.
#include "kora/KundenFixture.h"

#include "kora/core/CustomerData.h"

#include <QtTest>

using Criteria = QList<std::pair<int, QString>>; // kind, text ("from|to" for dates)

// Each test builds its own KundenFixture; proposalLooksAtEveryCustomer relies on one that starts
// with no customers.
class TestCustomerData : public QObject
{
    Q_OBJECT

private slots:
    void incNumber_data();
    void incNumber();
    void proposalLooksAtEveryCustomer();
    void filter_data();
    void filter();
    void rename_data();
    void rename();
    void deleteBindsTheNumber();
    void deleteMeasurementSetsLastDate();
    void updateLastDatesVisitsEveryCustomerShown();
};

// These rows pin down IncNumber: the trailing digit run is raised by one within its width, but
// only its last six digits count. When those are all nines, or there are no digits at all, "1" is
// appended instead.
void TestCustomerData::incNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("next");
    QTest::newRow("K0815") << "K0815" << "K0816";
    QTest::newRow("A09") << "A09" << "A10";
    // K99 becomes K991, not K100: the width is kept, and an overflow appends "1".
    QTest::newRow("K99: all nines") << "K99" << "K991";
    QTest::newRow("no digits") << "ABC" << "ABC1";
    QTest::newRow("empty") << "" << "1";
    QTest::newRow("empty table's start") << "00000000" << "00000001";
    QTest::newRow("carry within the width") << "K000999" << "K001000";
    // Only 234567 counts as the number: 234567 + 1 = 234568, giving X1234568.
    QTest::newRow("only the last six digits count") << "X1234567" << "X1234568";
    // The last six digits 999999 would overflow, so "1" is appended rather than carrying into the
    // 1 before them.
    QTest::newRow("six nines after a digit") << "A1999999" << "A19999991";
    // Only the trailing run counts; the 12 before the letter is left alone.
    QTest::newRow("digits before a letter stay") << "12A5" << "12A6";
}

void TestCustomerData::incNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, next);
    QCOMPARE(IncNumber(text), next);
}

// An empty Kunden table gives "00000001". With K0815 and then K0099 added, the proposal follows
// K0815, so it does not simply follow the customer added last.
void TestCustomerData::proposalLooksAtEveryCustomer()
{
    KundenFixture fx;
    QCOMPARE(ProposeCustomerNumber(fx.connection), QStringLiteral("00000001"));
    fx.customer("K0815", "A");
    fx.customer("K0099", "B");
    QCOMPARE(ProposeCustomerNumber(fx.connection), QStringLiteral("K0816"));
}

// The kinds 1 to 7 index the label list passed to PanelText in filter (kind k uses label k-1). A
// null panel means PanelText is not compared for that row.
void TestCustomerData::filter_data()
{
    QTest::addColumn<Criteria>("criteria");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("panel");
    using C = Criteria;
    // Name matching ignores case: "mül" finds both Müller and MÜLLERS Erben, but not Maier.
    QTest::newRow("name ignores case") << C{{2, "mül"}} << QStringList{"K1", "K3"} << "Name enthält - \" mül \"";
    // PLZ must match whole: 12345 finds K1 and K3, but not K2's 123456.
    QTest::newRow("postcode is exact") << C{{4, "12345"}} << QStringList{"K1", "K3"} << "PLZ - \" 12345 \"";
    QTest::newRow("number is a substring") << C{{1, "k2"}} << QStringList{"K2"} << "ID enthält - \" k2 \"";
    QTest::newRow("company") << C{{3, "heiz"}} << QStringList{"K1"} << "Firmenname enthält - \" heiz \"";
    QTest::newRow("street") << C{{5, "WEG"}} << QStringList{"K2"} << "Strasse enthält - \" WEG \"";
    // Both bounds are inclusive: K1 on 01.03 and K2 on 15.03 are shown, while K3, with no
    // LastDate, is not. The one criterion writes two panel parts.
    QTest::newRow("date range includes both ends")
        << C{{6, "01.03.2023|15.03.2023"}} << QStringList{"K1", "K2"}
        << "Letzte Messung nach - \" 01.03.2023 \", Letzte Messung vor - \" 15.03.2023 \"";
    QTest::newRow("date range between") << C{{6, "02.03.2023|14.03.2023"}} << QStringList{} << QString();
    QTest::newRow("criteria add up") << C{{2, "m"}, {4, "12345"}} << QStringList{"K1", "K3"}
                                     << "Name enthält - \" m \", PLZ - \" 12345 \"";
    // A second criterion of the same kind replaces the first, so only "maier" applies.
    QTest::newRow("a kind replaces its criterion") << C{{2, "m"}, {2, "maier"}} << QStringList{"K2"}
                                                   << "Name enthält - \" maier \"";
    // Quotes and .OR. in the text are matched as characters; since no customer has them, none is
    // shown.
    QTest::newRow("quote in a value is data") << C{{2, "\" .OR. \""}} << QStringList{} << QString();
    QTest::newRow("the last empty kind adds none") << C{{2, "m"}, {7, "x"}} << QStringList{"K1", "K2", "K3"} << QString();
}

// A text with exactly one '|' gives from and to at midnight of its two dates; any other text
// passes 0 for both.
void TestCustomerData::filter()
{
    QFETCH(Criteria, criteria);
    QFETCH(QStringList, shown);
    QFETCH(QString, panel);
    KundenFixture fx;
    fx.customer("K1", "Müller", {"Firma1=Heizbau GmbH", "PLZ=12345", "Strasse=Hauptstr. 1", "LastDate=01.03.2023"});
    fx.customer("K2", "Maier", {"PLZ=123456", "Strasse=Am Nebenweg 2", "LastDate=15.03.2023"});
    fx.customer("K3", "MÜLLERS Erben", {"PLZ=12345"});
    TCustomerFilter filter;
    for (const auto &[kind, text] : criteria) {
        const QStringList dates = text.split('|');
        const double from = dates.size() == 2 ? KundenFixture::at(dates.at(0) + " 00:00") : 0;
        const double to = dates.size() == 2 ? KundenFixture::at(dates.at(1) + " 00:00") : 0;
        filter.Add(kind, text, from, to);
    }
    TAdsTable t;
    fx.open(t, "Kunden", "ID");
    // The filter is applied to Kunden opened by ID, so the shown IDs come in ID order.
    t.SetFilter(filter.Conditions());
    QStringList ids;
    for (t.First(); !t.Eof(); t.Next())
        ids << t.FieldByName("ID")->AsString();
    QCOMPARE(ids, shown);
    if (!panel.isNull())
        QCOMPARE(filter.PanelText({"ID enthält -", "Name enthält -", "Firmenname enthält -", "PLZ -", "Strasse enthält -",
                                   "Letzte Messung nach -", "Letzte Messung vor -"}),
                 panel);
}

// The outcome is stored as int so it can be a test column; every row except the first expects both
// tables unchanged.
void TestCustomerData::rename_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("customers");
    QTest::addColumn<QStringList>("headers"); // KundenNr|ID
    const QStringList before{"K1", "K2"};
    const QStringList headersBefore{"K1|1", "K1|2", "K2|3"};
    // Sorted by ID, the renamed K9 now follows K2, while headers 1 and 2 keep their order and now
    // carry K9.
    QTest::newRow("to a free number") << "K9" << int(RenameOutcome::Renamed) << QStringList{"K2", "K9"}
                                      << QStringList{"K9|1", "K9|2", "K2|3"};
    QTest::newRow("to another customer's number") << "K2" << int(RenameOutcome::Taken) << before << headersBefore;
    QTest::newRow("to the same number") << "K1" << int(RenameOutcome::Unchanged) << before << headersBefore;
    // A number made only of blanks counts as blank and changes nothing.
    QTest::newRow("to a blank number") << "  " << int(RenameOutcome::Blank) << before << headersBefore;
}

// Headers 1 and 2 belong to K1 and header 3 to K2; only KundenNr in MessInfo is expected to follow
// the rename.
void TestCustomerData::rename()
{
    QFETCH(QString, to);
    QFETCH(int, outcome);
    QFETCH(QStringList, customers);
    QFETCH(QStringList, headers);
    KundenFixture fx;
    fx.customer("K1", "Eins");
    fx.customer("K2", "Zwei");
    fx.header("K1", 1, 2, "15.03.2023 14:30", {"a1", "b1"});
    fx.header("K1", 2, 3, "16.03.2023 10:00", {"a2"});
    fx.header("K2", 3, 2, "17.03.2023 09:00", {"a3"});
    QCOMPARE(int(RenameCustomer(fx.connection, "K1", to)), outcome);
    QCOMPARE(fx.rows("Kunden", "ID", {"ID"}), customers);
    QCOMPARE(fx.rows("MessInfo", "ID", {"KundenNr", "ID"}), headers);
    // The values hang on the header's number and stay with it.
    QCOMPARE(fx.rows("Messdaten", "ID;MWNr", {"ID", "Wert"}), QStringList({"1|a1", "1|b1", "2|a2", "3|a3"}));
}

// Deleting the odd number must remove only its header 4 and value v5. Deleting K1 then empties all
// three tables, and a repeated delete of K1 returns false.
void TestCustomerData::deleteBindsTheNumber()
{
    KundenFixture fx;
    // A number that, pasted into a filter text, would match every header.
    const QString odd = QStringLiteral("K2\" .OR. KundenNr <> \"");
    fx.customer("K1", "Drei Messungen");
    fx.customer(odd, "Anführungszeichen");
    fx.header("K1", 1, 2, "15.03.2023 14:30", {"v1", "v2"});
    fx.header("K1", 2, 3, "15.03.2023 14:30", {"v3"});
    fx.header("K1", 3, 4, "16.03.2023 08:00", {"v4"});
    fx.header(odd, 4, 2, "17.03.2023 09:00", {"v5"});

    QVERIFY(DeleteCustomer(fx.connection, odd));
    QCOMPARE(fx.rows("Kunden", "ID", {"ID"}), QStringList{"K1"});
    QCOMPARE(fx.rows("MessInfo", "ID", {"ID"}), QStringList({"1", "2", "3"}));
    QCOMPARE(fx.rows("Messdaten", "ID;MWNr", {"Wert"}), QStringList({"v1", "v2", "v3", "v4"}));

    QVERIFY(DeleteCustomer(fx.connection, "K1"));
    QCOMPARE(fx.rows("Kunden", "ID", {"ID"}), QStringList{});
    QCOMPARE(fx.rows("MessInfo", "ID", {"ID"}), QStringList{});
    QCOMPARE(fx.rows("Messdaten", "ID;MWNr", {"Wert"}), QStringList{});
    QVERIFY(!DeleteCustomer(fx.connection, "K1"));
}

// Header 1 has one value, "x". Deleting it (20.03) sets LastDate to the latest remaining header,
// 12.03. Deleting header 3 (01.03) leaves 12.03, and deleting the last one clears the date.
void TestCustomerData::deleteMeasurementSetsLastDate()
{
    KundenFixture fx;
    fx.customer("K1", "Eins", {"LastDate=20.03.2023"});
    fx.header("K1", 1, 3, "20.03.2023 10:00", {"x"});
    fx.header("K1", 2, 2, "12.03.2023 10:00", {"y"});
    fx.header("K1", 3, 5, "01.03.2023 10:00", {"z"});
    QCOMPARE(MeasurementValueCount(fx.connection, 1), 1);

    DeleteMeasurement(fx.connection, 1);
    QCOMPARE(fx.lastDate("K1"), QStringLiteral("12.03.2023"));
    QCOMPARE(fx.rows("Messdaten", "ID;MWNr", {"Wert"}), QStringList({"y", "z"}));
    DeleteMeasurement(fx.connection, 3);
    QCOMPARE(fx.lastDate("K1"), QStringLiteral("12.03.2023"));
    DeleteMeasurement(fx.connection, 2);
    QCOMPARE(fx.lastDate("K1"), QString());
}

// K1 to K5 carry a stale 10.03.2023 inside the filter LastDate ≥ 01.03.2023, while their only
// headers fall in February. K6 has no header and K7 lies outside the filter, so the count of 6
// covers K1 to K6. K6's date is cleared and K7 keeps its date.
void TestCustomerData::updateLastDatesVisitsEveryCustomerShown()
{
    KundenFixture fx;
    // Stale dates inside a date filter: each new date moves the customer out of it.
    for (int i = 1; i <= 5; ++i) {
        const QString id = QStringLiteral("K%1").arg(i);
        fx.customer(id, "Kunde", {"LastDate=10.03.2023"});
        // For i from 1 to 5 this gives 01.02 to 05.02; the "0" prefix only holds for single
        // digits.
        fx.header(id, i, 2, QStringLiteral("0%1.02.2023 10:00").arg(i));
    }
    fx.customer("K6", "Ohne Messung", {"LastDate=10.03.2023"});
    fx.customer("K7", "Außerhalb", {"LastDate=01.01.2020"});
    const QList<TAdsFilterCondition> filter{{"LastDate", TAdsFilterCondition::GreaterOrEqual, KundenFixture::at("01.03.2023 00:00")}};
    QCOMPARE(UpdateLastDates(fx.connection, filter), 6);
    QCOMPARE(fx.rows("Kunden", "ID", {"ID", "LastDate"}),
             QStringList({"K1|01.02.2023", "K2|02.02.2023", "K3|03.02.2023", "K4|04.02.2023", "K5|05.02.2023", "K6|",
                          "K7|01.01.2020"}));
}

QTEST_GUILESS_MAIN(TestCustomerData)
#include "tst_customerdata.moc"
