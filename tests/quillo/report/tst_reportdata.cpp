// The report data module: time accounts, alias translation and the editor's lists.
#include "ReportFixture.h"

#include <QtTest>

// Calls Tdatamodul helpers and TranslateAlias directly, on the fixture's tables, without starting
// a report run.
class TestReportData : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs six raw bytes with the double that Real48 must return for them.
    void real48_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("value");
        QTest::newRow("1.0") << QByteArray::fromHex("810000000000") << 1.0;
        QTest::newRow("0.5") << QByteArray::fromHex("800000000000") << 0.5;
        QTest::newRow("210") << QByteArray::fromHex("880000000052") << 210.0;
        QTest::newRow("-1.5") << QByteArray::fromHex("8100000000c0") << -1.5;
        QTest::newRow("exponent 0 is 0") << QByteArray::fromHex("00ffffffffff") << 0.0;
        QTest::newRow("lowest fraction bit") << QByteArray::fromHex("810100000000") << 1.0 + std::ldexp(1.0, -39);
    }

    void real48()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, value);
        // Real48 reads its six bytes through the pointer, and the fetched QByteArray keeps them
        // alive for the call.
        QCOMPARE(Tdatamodul::Real48(reinterpret_cast<const uchar *>(bytes.constData())), value);
    }

    // Konten1 shorter than its 240 bytes leaves the rest of its half zero, so account
    // 41 still comes from the start of Konten2.
    void timeAccountsOfShortFields()
    {
        ReportFixture fx;
        Tdatamodul dm;
        // Dataset 1 is bound to alias DATEN before its SQL is set and opened.
        QVERIFY(dm.BindQuery(QStringLiteral("DATEN"), 1));
        dm.Query(1)->SetSQL(QStringLiteral("SELECT * FROM Kunden WHERE ID = '1'"));
        dm.Query(1)->Open();
        // A name "#n" reads time account n from the Konten fields, not a column of that name.
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("#1")), 24.0);
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("#3")), 5040.0);
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("#40")), 0.0);
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("#41")), 12.0);
        bool bad = false;
        // Account 0 lies outside the range, so the call returns 0 and reports the failure through
        // the optional flag instead of throwing.
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("#0"), &bad), 0.0);
        QVERIFY(bad);
        // Field names match regardless of case: "name1" finds Name1.
        QCOMPARE(dm.FieldAsText(1, QStringLiteral("name1")), QStringLiteral("Müller GmbH"));
        QCOMPARE(dm.FieldAsBool(1, QStringLiteral("Aktiv")), true);
        QCOMPARE(dm.FieldAsFloat(1, QStringLiteral("Name1")), 0.0); // not a number: 0, no throw
        QCOMPARE(dm.FieldAsDate(1, QStringLiteral("Name1")), 0.0);
        // A dataset number that is not bound reads as "?".
        QCOMPARE(dm.FieldAsText(14, QStringLiteral("ID")), QStringLiteral("?"));
        // Closes the datasets before resetting the connections they use.
        dm.CloseDatasets();
        dm.ResetConnections();
    }

    // Alias lines take the form name;alias. The given name is compared with each line's name after
    // folding (upper case, umlauts as AE, UE). The first match wins and its alias comes back
    // folded. With no match the name comes back as given, so "kunden" never matches, a trailing
    // blank keeps "KUNDEN " apart from "KUNDEN", and an empty list changes nothing.
    void translateAlias_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("alias");
        QTest::newRow("first match wins, result folded") << QStringList{"Kunden;daten2", "KUNDEN;X"} << "KUNDEN" << "DATEN2";
        QTest::newRow("umlauts folded") << QStringList{"Kü;Bäder"} << "KUE" << "BAEDER";
        QTest::newRow("the name is not folded") << QStringList{"kunden;daten2"} << "kunden" << "kunden";
        QTest::newRow("blanks belong to the words") << QStringList{"KUNDEN ;DATEN2"} << "KUNDEN" << "KUNDEN";
        QTest::newRow("no line") << QStringList{} << "KUNDEN" << "KUNDEN";
    }

    void translateAlias()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QString, alias);
        QCOMPARE(TranslateAlias(name, lines), alias);
    }

    void editorLists()
    {
        ReportFixture fx;
        Tdatamodul dm;
        QStringList list{QStringLiteral("alt")};
        // ListAliases replaces the list's contents, so "alt" is gone, and fills it with the
        // fixture's aliases in order.
        dm.ListAliases(list);
        QCOMPARE(list, (QStringList{"DATEN", "D2", "D3", "D4", "WEG"}));
        dm.ListTables(QStringLiteral("DATEN"), list);
        QCOMPARE(list, (QStringList{"Kunden.adt", "Messungen.adt"}));
        // D2 has no flags: the table list allows no server kind.
        dm.ListTables(QStringLiteral("D2"), list);
        // ListTables for D2 leaves both server kinds switched off.
        QCOMPARE(dm.AdsConnection.ServerTypes().local, false);
        QCOMPARE(dm.AdsConnection.ServerTypes().remote, false);
        // An alias whose folder is missing gives an empty list.
        dm.ListTables(QStringLiteral("WEG"), list);
        QVERIFY(list.isEmpty());
        dm.ListTableFields(QStringLiteral("DATEN"), QStringLiteral("Messungen"), list);
        // Each field comes as its name, three blanks and a type letter in brackets. A type without
        // a letter shows "?", as the last Kunden field does.
        QCOMPARE(list, (QStringList{"KundenNr   (S)", "Nr   (I)", "Wert   (F)"}));
        dm.ListTableFields(QStringLiteral("DATEN"), QStringLiteral("Kunden"), list);
        QCOMPARE(list.mid(5, 4), (QStringList{"Datum   (D)", "Notiz   (M)", "Aktiv   (L)", "EMail   (S)"}));
        QCOMPARE(list.last(), QStringLiteral("Konten2   (?)"));
        // A missing table, or an empty alias as below, also empties the list, and the connection
        // is closed again after the calls.
        dm.ListTableFields(QStringLiteral("DATEN"), QStringLiteral("Fehlt"), list);
        QVERIFY(list.isEmpty());
        dm.ListTableFields(QString(), QStringLiteral("Kunden"), list);
        QVERIFY(list.isEmpty());
        QVERIFY(!dm.AdsConnection.IsConnected());
    }
};

QTEST_MAIN(TestReportData)
#include "tst_reportdata.moc"
