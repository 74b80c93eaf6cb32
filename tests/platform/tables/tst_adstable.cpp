/*
 * Qt Test cases for the table layer: TAdsTable cursors with indexes, ranges, filters, master links
 * and transactions; TAdsField conversions; TAdsQuery report queries; and TAdsTableReader. Every
 * test builds its tables in a fresh TableFixture folder and writes through the classes under test.
 * It reads back often through a second handle or after a reopen, so values come from the file and
 * not from a buffer. The tables are SQLite files, so several tests open one with sqlite3 directly
 * to act as another program, to spoil a record or to see the stored bytes. The _data methods drive
 * each test body through many rows.
 */
#include "TableFixture.h"

#include "platform/DateValue.h"
#include "platform/MessageService.h"
#include "platform/tables/AdsQuery.h"
#include "platform/tables/AdsTableReader.h"

#include <QtTest>

#include <sqlite3.h>

#include <functional>

// Lets QTest data columns and QFETCH carry lists of filter conditions inside QVariant.
Q_DECLARE_METATYPE(TAdsFilterCondition)

class TestAdsTable : public QObject
{
    Q_OBJECT

private slots:
    void fieldTypeNames_data();
    void fieldTypeNames();
    void typeMapping_data();
    void typeMapping();
    void rejectedValues_data();
    void rejectedValues();
    void dateTimeKeyFoundAfterReopen();
    void lastSetsEof();
    void scanAcrossBlocks_data();
    void scanAcrossBlocks();
    void deleteMovesToFollowingRecord();
    void deleteWhileScanning_data();
    void deleteWhileScanning();
    void deleteRecordsTogether();
    void masterDetail();
    void rangeLeftByPostMovesOn();
    void filteredCounts_data();
    void filteredCounts();
    void otherHandlesChangesAreSeen();
    void shortReadsSeeOtherProgramsWrites_data();
    void shortReadsSeeOtherProgramsWrites();
    void editPostedInPlaceKeepsNeighbours();
    void uniqueViolationLosesNothing();
    void emptyTableKeepsIndexes();
    void failedBatchLeavesTableAsItWas();
    void descendingIndexAddedAndDropped();
    void orderByKeyFieldsNeedsIndex();
    void failedOrderOrOpenChangesNothing();
    void queryReadsTablesByName();
    void queryRejectsChanges_data();
    void queryRejectsChanges();
    void queryNamesTablesAsFiles_data();
    void queryNamesTablesAsFiles();
    void queryColumnsOfOneName();
    void queryCursorBothWays();
    void forwardOnlyQueryMovesAsACopy_data();
    void forwardOnlyQueryMovesAsACopy();
    void forwardOnlyQueryHoldsItsTablesUntilCopied();
    void queryIsMasterOfDetail();
    void runawayQueryIsStopped_data();
    void runawayQueryIsStopped();
    void forwardOnlyQueryIsBoundToo_data();
    void forwardOnlyQueryIsBoundToo();
    void failedMasterLinkChangesNothing_data();
    void failedMasterLinkChangesNothing();
    void closingMasterWithUnpostableDetailEdit();
    void missingColumnIsReportedNotRead();
    void readersThatNeverThrow();
    void textRoundTripPerType_data();
    void textRoundTripPerType();
    void rawBytes();
    void naturalOrderIsWriteOrder();
    void textsStoredAsUtf8_data();
    void textsStoredAsUtf8();
    void readerReadsAsTheCursor_data();
    void readerReadsAsTheCursor();
};

// Each row gives a raw type code, the name FieldTypeName reports for it, and the storage size of
// the type that FieldTypeFromCode maps it to. Codes 14 and 18 report Unknown as their name.
void TestAdsTable::fieldTypeNames_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("storage");
    QTest::newRow("string") << 1 << "String" << 0;
    QTest::newRow("smallint") << 2 << "SmallInt" << 2;
    QTest::newRow("boolean") << 5 << "Boolean" << 2;
    QTest::newRow("bcd") << 8 << "BCD" << 34;
    QTest::newRow("datetime") << 11 << "DateTime" << 8;
    QTest::newRow("autoinc") << 14 << "Unknown" << 4;
    QTest::newRow("memo") << 16 << "Memo" << 0;
    QTest::newRow("graphic") << 17 << "Graphic" << 0;
    QTest::newRow("formatted memo") << 18 << "Unknown" << 0;
    QTest::newRow("modulo 128") << 128 + 3 << "Integer" << 4;
}

void TestAdsTable::fieldTypeNames()
{
    QFETCH(int, code);
    QFETCH(QString, name);
    QFETCH(int, storage);
    // The name is looked up from the code as given, the size from the code modulo 128. In the last
    // row, 131 must name Integer, and 131 % 128 = 3 must map to a type of storage size 4.
    QCOMPARE(FieldTypeName(quint8(code)), name);
    QCOMPARE(FieldStorageSize(FieldTypeFromCode(code % 128)), storage);
}

void TestAdsTable::typeMapping_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("stored"); // as the file holds it
    QTest::addColumn<QString>("display");

    // dt is 31.03.2024 at 02:30:05.007 as a date number, and the DateTime row must keep its
    // milliseconds.
    const double dt = DateValue::fromDate(QDate(2024, 3, 31)) + DateValue::encodeTime(2, 30, 5, 7);
    // String rows of size 5. ABCDEFG is cut to ABCDE. Size counts a surrogate pair as one
    // character, so abcd plus a character outside the BMP fits exactly and the x after it is cut,
    // while abcde already fills the size and the pair after it is dropped whole, not split.
    QTest::newRow("char cut to size") << int(FieldType::String) << 5 << QVariant(QStringLiteral("ABCDEFG")) << QVariant(QStringLiteral("ABCDE")) << "ABCDE";
    QTest::newRow("char trailing blanks") << int(FieldType::String) << 10 << QVariant(QStringLiteral(" ab  ")) << QVariant(QStringLiteral(" ab")) << " ab";
    QTest::newRow("char cut after a pair") << int(FieldType::String) << 5 << QVariant(QStringLiteral("abcd\U0001F600x")) << QVariant(QStringLiteral("abcd\U0001F600")) << QStringLiteral("abcd\U0001F600");
    QTest::newRow("char cut before a pair") << int(FieldType::String) << 5 << QVariant(QStringLiteral("abcde\U0001F600")) << QVariant(QStringLiteral("abcde")) << "abcde";
    QTest::newRow("char blanks only is null") << int(FieldType::String) << 10 << QVariant(QStringLiteral("   ")) << QVariant() << "";
    // A memo keeps trailing blanks and its line break, and it displays as the fixed text (MEMO),
    // as a blob displays (BLOB).
    QTest::newRow("memo keeps blanks") << int(FieldType::Memo) << 0 << QVariant(QStringLiteral("a\r\nb  ")) << QVariant(QStringLiteral("a\r\nb  ")) << "(MEMO)";
    // A date drops its time part of 0.75 and is stored as ISO text; a year before 1900 works too.
    // A DateTime at midnight displays without the time but stores 00:00:00.
    QTest::newRow("date") << int(FieldType::Date) << 0 << QVariant(DateValue::fromDate(QDate(1999, 12, 31)) + 0.75) << QVariant(QStringLiteral("1999-12-31")) << "31.12.1999";
    QTest::newRow("date before epoch") << int(FieldType::Date) << 0 << QVariant(QStringLiteral("01.01.1800")) << QVariant(QStringLiteral("1800-01-01")) << "01.01.1800";
    QTest::newRow("datetime ms") << int(FieldType::DateTime) << 0 << QVariant(dt) << QVariant(QStringLiteral("2024-03-31 02:30:05.007")) << "31.03.2024 02:30:05";
    QTest::newRow("datetime midnight") << int(FieldType::DateTime) << 0 << QVariant(QStringLiteral("1.2.2024")) << QVariant(QStringLiteral("2024-02-01 00:00:00")) << "01.02.2024";
    // Input text follows German conventions: f reads as false, and 1234,5 has a decimal comma.
    // -32768, the lowest SmallInt, is accepted.
    QTest::newRow("logical") << int(FieldType::Boolean) << 0 << QVariant(QStringLiteral("f")) << QVariant(qint64(0)) << "False";
    QTest::newRow("smallint edge") << int(FieldType::SmallInt) << 0 << QVariant(-32768) << QVariant(qint64(-32768)) << "-32768";
    QTest::newRow("float german") << int(FieldType::Float) << 0 << QVariant(QStringLiteral("1234,5")) << QVariant(1234.5) << "1234,5";
    QTest::newRow("blob") << int(FieldType::Blob) << 0 << QVariant(QByteArray("\x00\x81\xff", 3)) << QVariant(QByteArray("\x00\x81\xff", 3)) << "(BLOB)";
}

void TestAdsTable::typeMapping()
{
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(QVariant, input);
    QFETCH(QVariant, stored);
    QFETCH(QString, display);

    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("T"), {{QStringLiteral("F"), FieldType(type), size, 0},
                                                    {QStringLiteral("L"), FieldType::Boolean, 0, 0}}, {});
    double written = 0;
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("T"));
        t.Append();
        TAdsField *f = t.FieldByName(QStringLiteral("f")); // names without regard to case
        // Text input goes through SetAsString and anything else through SetValue, so both ways
        // into a field are covered.
        if (input.typeId() == QMetaType::QString)
            f->SetAsString(input.toString());
        else
            f->SetValue(input);
        // For strings, AdsValue::toStorage on the field's definition must give the stored value of
        // the row by itself, with the same cut and trim as the field applies.
        if (FieldType(type) == FieldType::String) // SetValue cuts the same way
            QCOMPARE(AdsValue::toStorage(f->Def(), input), stored);
        // The DateTime value is read before the post, so the comparison after the reopen checks
        // the whole value kept by the file.
        if (FieldType(type) == FieldType::DateTime)
            written = f->AsDateTime();
        t.Post();
    }
    // A new handle reads the record from the file. The first handle closed at the end of its
    // block.
    TAdsTable t;
    fx.open(t, QStringLiteral("T"));
    QCOMPARE(t.RecordCount(), 1);
    TAdsField *f = t.FieldByName(QStringLiteral("F"));
    QCOMPARE(f->DisplayText(), display);
    QCOMPARE(f->IsNull(), !stored.isValid());
    if (FieldType(type) == FieldType::DateTime)
        QCOMPARE(f->AsDateTime(), written); // exact round trip, milliseconds included
    // A logical field that was never set stays null and reads False.
    QVERIFY(t.FieldByName(QStringLiteral("L"))->IsNull());
    QCOMPARE(t.FieldByName(QStringLiteral("L"))->AsBoolean(), false);

    // The stored form, as report queries and the command-line tool see it.
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT typeof(F) AS kind, CAST(F AS TEXT) AS v FROM T"));
    q.Open();
    const QString kind = q.FieldByName(QStringLiteral("kind"))->AsString();
    // The SQLite storage class follows from the expected stored QVariant: invalid is null, QString
    // is text, double is real, QByteArray is blob, and anything else is integer. The logical row,
    // stored as qint64 0, must therefore be integer.
    const QString expectedKind = !stored.isValid()                          ? QStringLiteral("null")
        : stored.typeId() == QMetaType::QString    ? QStringLiteral("text")
        : stored.typeId() == QMetaType::Double     ? QStringLiteral("real")
        : stored.typeId() == QMetaType::QByteArray ? QStringLiteral("blob")
                                                   : QStringLiteral("integer");
    QCOMPARE(kind, expectedKind);
    if (stored.typeId() == QMetaType::QString)
        QCOMPARE(q.FieldByName(QStringLiteral("v"))->AsString(), stored.toString());
}

void TestAdsTable::rejectedValues_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("input"); // a text goes through SetAsString
    // 32768 is one above the SmallInt range, and 2147483648 is one above a 32-bit Integer. -1 is
    // refused for Word, 12a is no number, and there is no 31.02. A point is no decimal sign here,
    // and ja is not accepted as a logical value.
    QTest::newRow("smallint over") << int(FieldType::SmallInt) << QVariant(QStringLiteral("32768"));
    QTest::newRow("integer over") << int(FieldType::Integer) << QVariant(QStringLiteral("2147483648"));
    QTest::newRow("word negative") << int(FieldType::Word) << QVariant(QStringLiteral("-1"));
    QTest::newRow("integer text") << int(FieldType::Integer) << QVariant(QStringLiteral("12a"));
    QTest::newRow("date invalid") << int(FieldType::Date) << QVariant(QStringLiteral("31.02.2024"));
    QTest::newRow("float with point") << int(FieldType::Float) << QVariant(QStringLiteral("1.5"));
    QTest::newRow("logical") << int(FieldType::Boolean) << QVariant(QStringLiteral("ja"));
    // Outside 01.01.0001 to 31.12.9999 the stored form cannot hold the date.
    QTest::newRow("date after 9999") << int(FieldType::Date) << QVariant(3e6);
    QTest::newRow("date-time after 9999") << int(FieldType::DateTime) << QVariant(QDate(10000, 1, 1));
    QTest::newRow("date-time before year 1") << int(FieldType::DateTime) << QVariant(-700000.0);
    QTest::newRow("date far out") << int(FieldType::Date) << QVariant(1e300);
}

void TestAdsTable::rejectedValues()
{
    QFETCH(int, type);
    QFETCH(QVariant, input);
    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("T"), {{QStringLiteral("F"), FieldType(type), 0, 0}}, {});
    TAdsTable t;
    fx.open(t, QStringLiteral("T"));
    t.Append();
    // The field is set to null first, so the check at the end shows that a refused value leaves
    // the field as it was, not half set.
    t.FieldByName(QStringLiteral("F"))->SetAsString(QString());
    try {
        if (input.typeId() == QMetaType::QString)
            t.FieldByName(QStringLiteral("F"))->SetAsString(input.toString());
        else
            t.FieldByName(QStringLiteral("F"))->SetValue(input);
        QFAIL("accepted");
    } catch (const EAdsError &e) {
        // Every refusal must be of kind Conversion, whichever path raised it, SetAsString or
        // SetValue.
        QCOMPARE(e.kind(), EAdsError::Conversion);
    }
    QVERIFY(t.FieldByName(QStringLiteral("F"))->IsNull());
}

void TestAdsTable::dateTimeKeyFoundAfterReopen()
{
    TableFixture fx;
    fx.createHeaders();
    // The time is one millisecond before a full hour, 02:59:59.999. A key that lost its
    // milliseconds in storage would no longer be found exactly.
    const double zeit = DateValue::fromDate(QDate(2023, 10, 29)) + DateValue::encodeTime(2, 59, 59, 999);
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("MessInfo"));
        // Record 1 lies a day earlier. Records 2 and 3 share customer and time and differ only in
        // TypNr, 3 and 2.
        TableFixture::addHeader(t, QStringLiteral("K1"), 1, zeit - 1);
        TableFixture::addHeader(t, QStringLiteral("K1"), 2, zeit, 3);
        TableFixture::addHeader(t, QStringLiteral("K1"), 3, zeit, 2);
    }
    TAdsTable t;
    t.SetIndexFieldNames(QStringLiteral("KUNDENNR;ZEIT;TYPNR"));
    fx.open(t, QStringLiteral("MessInfo"));
    QVERIFY(t.FindKey({QStringLiteral("K1"), zeit, 3}));
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 2);
    // With two of the three key fields given, FindKey lands on the first matching record in index
    // order.
    QVERIFY(t.FindKey({QStringLiteral("K1"), zeit}));
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 3); // TypNr 2 sorts first
    // 1 / 86400000 of a day is one millisecond, so a time that differs only in that step must not
    // match.
    QVERIFY(!t.FindKey({QStringLiteral("K1"), zeit + 1.0 / 86400000.0}));
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsInteger(), 3); // not found: stays put
    QVERIFY(!t.FindKey({QStringLiteral("K")}));                    // exact, no prefix match
}

void TestAdsTable::lastSetsEof()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TAdsTable t;
    t.SetIndexName(QStringLiteral("id"));
    // Index and table names match without regard to case, and a table may be named by its file
    // name with extension.
    fx.open(t, QStringLiteral("kunden.ADT"));
    QVERIFY(t.Bof() && !t.Eof());
    // Last stands on the final record and sets Eof at the same time. Prior clears Eof, and a Next
    // from the final record sets it again without moving off C.
    t.Last();
    QVERIFY(t.Eof());
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("C"));
    t.Prior();
    QVERIFY(!t.Eof());
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("B"));
    t.Next();
    t.Next();
    QVERIFY(t.Eof());
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("C"));

    TableFixture empty;
    empty.createCustomers();
    TAdsTable e;
    empty.open(e, QStringLiteral("Kunden"));
    // On an empty table, Last sets Eof and Bof together.
    e.Last();
    QVERIFY(e.Eof() && e.Bof() && e.IsEmpty());
}

void TestAdsTable::scanAcrossBlocks_data()
{
    QTest::addColumn<bool>("descending");
    QTest::newRow("ascending") << false;
    QTest::newRow("descending") << true;
}

void TestAdsTable::scanAcrossBlocks()
{
    // More records than one read block, duplicate keys and missing values.
    QFETCH(bool, descending);
    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("T"),
                              {{QStringLiteral("K"), FieldType::Integer, 0, 0}, {QStringLiteral("N"), FieldType::Integer, 0, 0}},
                              {{QStringLiteral("K"), QStringLiteral("K"), descending ? TAdsIndexDef::Descending : 0}});
    QList<QPair<int, int>> expected; // (K or -1 for null, N)
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("T"));
        t.BeginTransaction();
        for (int n = 0; n < 700; ++n) {
            t.Append();
            // K = (n * 7919) % 300 spreads 700 records over 300 keys, so keys repeat; n = 1 gives
            // 119. Every 50th record, n = 0, 50, … 650, leaves K null, which the expected list
            // writes as -1.
            const int k = (n * 7919) % 300;
            if (n % 50 != 0)
                t.FieldByName(QStringLiteral("K"))->SetAsInteger(k);
            t.FieldByName(QStringLiteral("N"))->SetAsInteger(n);
            t.Post();
            expected << qMakePair(n % 50 != 0 ? k : -1, n);
        }
        t.Commit();
    }
    // Sorting the pairs puts nulls first and equal keys in write order N. The descending index
    // must give the exact reverse: nulls last, equal keys newest first.
    std::sort(expected.begin(), expected.end());
    if (descending)
        std::reverse(expected.begin(), expected.end());
    TAdsTable t;
    t.SetIndexName(QStringLiteral("K"));
    fx.open(t, QStringLiteral("T"));
    QCOMPARE(t.RecordCount(), 700);
    QList<QPair<int, int>> forward;
    for (t.First(); !t.Eof(); t.Next())
        forward << qMakePair(t.FieldByName(QStringLiteral("K"))->IsNull() ? -1 : t.FieldByName(QStringLiteral("K"))->AsInteger(),
                             t.FieldByName(QStringLiteral("N"))->AsInteger());
    QCOMPARE(forward, expected);
    QList<QPair<int, int>> backward;
    // The backward walk prepends each record, so reading from Last to Bof must give the same list
    // as the forward walk.
    for (t.Last(); !t.Bof(); t.Prior())
        backward.prepend(qMakePair(t.FieldByName(QStringLiteral("K"))->IsNull() ? -1 : t.FieldByName(QStringLiteral("K"))->AsInteger(),
                                   t.FieldByName(QStringLiteral("N"))->AsInteger()));
    QCOMPARE(backward, expected);
}

void TestAdsTable::deleteMovesToFollowingRecord()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TAdsTable t;
    t.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    QVERIFY(t.FindKey({QStringLiteral("B")}));
    // Deleting B moves the cursor to C, the record after it in ID order, and Eof stays false.
    t.Delete();
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("C"));
    QVERIFY(!t.Eof());
    t.Delete(); // the last one: the new last record, end of data
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("A"));
    QVERIFY(t.Eof());
    // Deleting the only record left gives an empty table with Eof and Bof both set.
    t.Delete();
    QVERIFY(t.IsEmpty() && t.Eof() && t.Bof());
    QCOMPARE(t.RecordCount(), 0);
}

// Deleting every second record of a range while walking it: the cursor stands on
// the following record as the file holds it, also when another handle changed it
// after the rows were read.
void TestAdsTable::deleteWhileScanning_data()
{
    QTest::addColumn<bool>("otherWrites");
    QTest::newRow("alone") << false;
    QTest::newRow("another handle writes") << true;
}

void TestAdsTable::deleteWhileScanning()
{
    QFETCH(bool, otherWrites);
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << QStringLiteral("K%1").arg(i);
    TableFixture fx;
    fx.createCustomers(ids);
    TAdsTable t, other;
    t.SetIndexName(QStringLiteral("ID"));
    other.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    fx.open(other, QStringLiteral("Kunden"));
    // The range holds K2 to K6. Even numbers are deleted and odd ones read and passed with Next.
    // Deleting K2 lands on K3, deleting K4 lands on K5, and deleting K6, the last of the range,
    // lands on K5 with Eof set, which ends the loop.
    t.SetRange({QStringLiteral("K2")}, {QStringLiteral("K6")});
    QStringList seen;
    while (!t.Eof()) {
        const QString id = t.FieldByName(QStringLiteral("ID"))->AsString();
        const int n = id.mid(1).toInt();
        if (n % 2 == 1) {
            seen << id + QLatin1Char('=') + t.FieldByName(QStringLiteral("Name1"))->AsString();
            t.Next();
            continue;
        }
        // Before each delete, the other handle renames K(n+1), so the record the cursor lands on
        // must show the name now in the file. For n = 6 this changes K7, which lies outside the
        // range.
        if (otherWrites && n + 1 < 10) {
            QVERIFY(other.FindKey({QStringLiteral("K%1").arg(n + 1)}));
            other.Edit();
            other.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("changed"));
            other.Post();
        }
        t.Delete();
        if (n == 6) {
            // The last one: the new last record of the range, end of data.
            QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K5"));
            QVERIFY(t.Eof());
        }
    }
    // Fixture names are Name K followed by the number. With the other handle writing, both kept
    // records must show changed.
    const QString name = otherWrites ? QStringLiteral("changed") : QStringLiteral("Name K%1");
    QCOMPARE(seen, QStringList({QStringLiteral("K3=") + name.arg(3), QStringLiteral("K5=") + name.arg(5)}));
    // With the range lifted, only K2, K4 and K6 are gone.
    t.CancelRange();
    QStringList left;
    for (t.First(); !t.Eof(); t.Next())
        left << t.FieldByName(QStringLiteral("ID"))->AsString();
    QCOMPARE(left, QStringList({"K0", "K1", "K3", "K5", "K7", "K8", "K9"}));
}

void TestAdsTable::deleteRecordsTogether()
{
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << QStringLiteral("K%1").arg(i);
    TableFixture fx;
    fx.createCustomers(ids);
    TAdsTable t, other;
    fx.open(t, QStringLiteral("Kunden"));
    other.SetIndexName(QStringLiteral("ID"));
    fx.open(other, QStringLiteral("Kunden"));
    QVERIFY(other.FindKey({QStringLiteral("K4")}));
    // The record ids of K1, K4 and K9 are gathered in natural order. None may be 0, the id an
    // appended record reports before it is posted.
    QList<qint64> going;
    for (t.First(); !t.Eof(); t.Next())
        if (QStringList({QStringLiteral("K1"), QStringLiteral("K4"), QStringLiteral("K9")}).contains(t.FieldByName(QStringLiteral("ID"))->AsString()))
            going << t.RecordId();
    QCOMPARE(going.size(), 3);
    QVERIFY(!going.contains(0));

    // Inside a transaction the delete counts three records, and Rollback brings all ten back.
    t.BeginTransaction();
    QCOMPARE(t.DeleteRecords(going), 3);
    t.Rollback();
    QCOMPARE(t.RecordCount(), 10);

    // After the batch delete the cursor stands on the first record, K0, with Bof set, wherever it
    // stood before.
    t.Next();
    QCOMPARE(t.DeleteRecords(going), 3);
    QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K0"));
    QVERIFY(t.Bof());
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")),
             QStringList({QStringLiteral("K0"), QStringLiteral("K2"), QStringLiteral("K3"), QStringLiteral("K5"),
                          QStringLiteral("K6"), QStringLiteral("K7"), QStringLiteral("K8")}));
    // Ids of records gone are passed over; another handle reads on past them.
    QCOMPARE(t.DeleteRecords(going + QList<qint64>{t.RecordId() + 1000}), 0);
    // other stood on K4, which the batch removed, and its Next reaches K5, the record after it.
    other.Next();
    QCOMPARE(other.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K5"));

    t.Append();
    QCOMPARE(t.RecordId(), 0);
    t.Cancel();

    // A read-only handle refuses DeleteRecords with an EAdsError, and all seven records stay.
    TAdsTable readOnly;
    readOnly.SetReadOnly(true);
    fx.open(readOnly, QStringLiteral("Kunden"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, readOnly.DeleteRecords({readOnly.RecordId()}));
    QCOMPARE(readOnly.RecordCount(), 7);
    readOnly.Close();

    // More ids than one statement takes.
    t.BeginTransaction();
    // N0 to N1299 are added in one transaction. The 650 with even numbers are deleted in one call,
    // and every other record must keep its natural order.
    for (int i = 0; i < 1300; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("N%1").arg(i));
        t.Post();
    }
    t.Commit();
    going.clear();
    QStringList kept;
    for (t.First(); !t.Eof(); t.Next()) {
        const QString id = t.FieldByName(QStringLiteral("ID"))->AsString();
        if (id.startsWith(QLatin1Char('N')) && id.mid(1).toInt() % 2 == 0)
            going << t.RecordId();
        else
            kept << id;
    }
    QCOMPARE(t.DeleteRecords(going), 650);
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), kept);
}

void TestAdsTable::masterDetail()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")});
    // The two headers of K1 are written later time first. K10 begins with K1 but must never show
    // as a detail of K1.
    fx.createHeaders({{QStringLiteral("K1"), 2, 45000.5},
                      {QStringLiteral("K1"), 1, 45000.25},
                      {QStringLiteral("K3"), 3, 45001},
                      {QStringLiteral("K10"), 4, 45001}});
    TAdsTable master;
    master.SetIndexFieldNames(QStringLiteral("ID"));
    fx.open(master, QStringLiteral("Kunden"));
    TAdsTable detail;
    detail.SetIndexName(QStringLiteral("KUNDENNR"));
    detail.SetMasterSource(&master, QStringLiteral("ID"));
    fx.open(detail, QStringLiteral("MessInfo"));

    // For K1 the detail shows ID 1 before ID 2. It follows the times inside the KUNDENNR index,
    // not the order of writing.
    QCOMPARE(TableFixture::column(detail, QStringLiteral("ID")), QStringList({"1", "2"}));
    QCOMPARE(detail.RecordCount(), 2);
    master.Next(); // K2: no measurements
    QVERIFY(detail.IsEmpty());
    QCOMPARE(detail.RecordCount(), 0);
    master.Next();
    QCOMPARE(TableFixture::column(detail, QStringLiteral("ID")), QStringList({"3"}));
    // A new detail record takes the master's key.
    detail.Append();
    detail.FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    detail.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(45002);
    detail.Post();
    QCOMPARE(detail.FieldByName(QStringLiteral("KundenNr"))->AsString(), QStringLiteral("K3"));
    QCOMPARE(detail.RecordCount(), 2);
    detail.Last();
    QCOMPARE(detail.FieldByName(QStringLiteral("ID"))->AsInteger(), 5); // latest last
    // Closing the master leaves the detail empty rather than showing every record.
    master.Close();
    QVERIFY(detail.IsEmpty());
}

void TestAdsTable::rangeLeftByPostMovesOn()
{
    // Renaming a customer: edit each header of the range; each post moves it out.
    TableFixture fx;
    fx.createHeaders();
    TAdsTable t;
    t.SetIndexName(QStringLiteral("KUNDENNR"));
    fx.open(t, QStringLiteral("MessInfo"));
    TableFixture::addHeader(t, QStringLiteral("OLD"), 1, 45000);
    TableFixture::addHeader(t, QStringLiteral("OLD"), 2, 45001);
    TableFixture::addHeader(t, QStringLiteral("OLD"), 3, 45002);
    TableFixture::addHeader(t, QStringLiteral("OTHER"), 4, 45000);
    t.SetRange({QStringLiteral("OLD")}, {QStringLiteral("OLD")});
    QCOMPARE(t.RecordCount(), 3);
    // guard++ runs only when the cursor is neither at Eof nor in an empty range, so it counts the
    // edits. After the third post the range is empty, and guard stays at 3. The cap of 10 stops a
    // loop whose posts do not move the cursor on.
    int guard = 0;
    while (!t.Eof() && !t.IsEmpty() && guard++ < 10) {
        t.Edit();
        t.FieldByName(QStringLiteral("KundenNr"))->SetAsString(QStringLiteral("NEW"));
        t.Post();
    }
    QCOMPARE(guard, 3);
    QCOMPARE(t.RecordCount(), 0);
    t.CancelRange();
    QCOMPARE(TableFixture::column(t, QStringLiteral("KundenNr")), QStringList({"NEW", "NEW", "NEW", "OTHER"}));
}

void TestAdsTable::filteredCounts_data()
{
    QTest::addColumn<QList<TAdsFilterCondition>>("filter");
    QTest::addColumn<QStringList>("ids");
    using C = TAdsFilterCondition;
    // Rows: ID 1 O"Neil' with PLZ 123, ID 2 Müller, and ID 3 MÜLLER-ß without a date. Contains
    // without case treats Ü and ü alike, so mÜl finds 2 and 3, but ul finds nothing: the plain
    // letter does not match the umlaut.
    QTest::newRow("contains any case") << QList<C>{{QStringLiteral("Name1"), C::Contains, QStringLiteral("mÜl"), true}} << QStringList{"2", "3"};
    QTest::newRow("contains any case, plain text beside umlauts") << QList<C>{{QStringLiteral("Name1"), C::Contains, QStringLiteral("lLeR"), true}} << QStringList{"2", "3"};
    QTest::newRow("contains any case, umlaut against plain text") << QList<C>{{QStringLiteral("Name1"), C::Contains, QStringLiteral("ul"), true}} << QStringList{};
    QTest::newRow("contains exact case") << QList<C>{{QStringLiteral("Name1"), C::Contains, QStringLiteral("Mül"), false}} << QStringList{"2"};
    // Equal compares the whole value, so 123 finds ID 1 and not the 12345 of the others.
    QTest::newRow("equal is exact") << QList<C>{{QStringLiteral("PLZ"), C::Equal, QStringLiteral("123")}} << QStringList{"1"};
    QTest::newRow("date from") << QList<C>{{QStringLiteral("LastDate"), C::GreaterOrEqual, QStringLiteral("01.06.2024")}} << QStringList{"2"};
    // A LessOrEqual date bound also takes records without a date: 31.05.2024 gives ID 1 and the
    // empty ID 3.
    QTest::newRow("date until takes empty") << QList<C>{{QStringLiteral("LastDate"), C::LessOrEqual, QStringLiteral("31.05.2024")}} << QStringList{"1", "3"};
    // Conditions are combined with and: only ID 3 contains both MÜL and ß.
    QTest::newRow("two conditions") << QList<C>{{QStringLiteral("Name1"), C::Contains, QStringLiteral("MÜL"), true},
                                                {QStringLiteral("Name1"), C::Contains, QStringLiteral("ß"), true}} << QStringList{"3"};
    QTest::newRow("quote in value") << QList<C>{{QStringLiteral("Name1"), C::Equal, QStringLiteral("O\"Neil'")}} << QStringList{"1"};
}

void TestAdsTable::filteredCounts()
{
    QFETCH(QList<TAdsFilterCondition>, filter);
    QFETCH(QStringList, ids);
    TableFixture fx;
    fx.createCustomers();
    TAdsTable t;
    t.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    const QList<QStringList> rows = {{"1", "O\"Neil'", "123", "01.01.2024"},
                                     {"2", "Müller", "12345", "01.06.2024"},
                                     {"3", "MÜLLER-ß", "12345", ""}};
    for (const QStringList &r : rows) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(r[0]);
        t.FieldByName(QStringLiteral("Name1"))->SetAsString(r[1]);
        t.FieldByName(QStringLiteral("PLZ"))->SetAsString(r[2]);
        t.FieldByName(QStringLiteral("LastDate"))->SetAsString(r[3]);
        t.Post();
    }
    // The filter is set after the rows are posted. RecordCount must count only matching records,
    // and ClearFilter brings all three back.
    t.SetFilter(filter);
    QVERIFY(t.IsFiltered());
    QCOMPARE(t.RecordCount(), int(ids.size()));
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), ids);
    t.ClearFilter();
    QCOMPARE(t.RecordCount(), 3);
}

void TestAdsTable::otherHandlesChangesAreSeen()
{
    QStringList ids;
    for (int i = 0; i < 10; ++i)
        ids << QStringLiteral("K%1").arg(i);
    TableFixture fx;
    fx.createCustomers(ids);
    TAdsTable a, b;
    a.SetIndexName(QStringLiteral("ID"));
    b.SetIndexName(QStringLiteral("ID"));
    fx.open(a, QStringLiteral("Kunden"));
    fx.open(b, QStringLiteral("Kunden"));
    a.Next(); // K1, block buffered
    QVERIFY(b.FindKey({QStringLiteral("K2")}));
    b.Delete();
    QVERIFY(b.FindKey({QStringLiteral("K3")}));
    b.Edit();
    b.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("changed"));
    b.Post();
    // a's next read must not reuse the block it buffered before b's delete and edit. It skips the
    // deleted K2 and lands on K3 with b's new name.
    a.Next();
    QCOMPARE(a.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K3"));
    QCOMPARE(a.FieldByName(QStringLiteral("Name1"))->AsString(), QStringLiteral("changed"));
}

void TestAdsTable::shortReadsSeeOtherProgramsWrites_data()
{
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("reached");
    // Each row names a cursor position, the ID another program adds, and the ID the next move must
    // reach. Each runs with and without a filter. K2 falls between K1 and K3, K7 after K5, and K0
    // before K1.
    for (bool filtered : {false, true}) {
        const char *f = filtered ? "filtered, " : "";
        QTest::addRow("%sfirst block again", f) << filtered << "first" << "K2" << "K2";
        QTest::addRow("%spast a short block's end", f) << filtered << "end" << "K7" << "K7";
        QTest::addRow("%son from the end", f) << filtered << "eof" << "K7" << "K7";
        QTest::addRow("%sbefore a short block's start", f) << filtered << "start" << "K0" << "K0";
    }
}

// Reads that a short block showed complete are reused only while nothing changed,
// including writes of other programs that this process's counter does not see.
void TestAdsTable::shortReadsSeeOtherProgramsWrites()
{
    QFETCH(bool, filtered);
    QFETCH(QString, move);
    QFETCH(QString, added);
    QFETCH(QString, reached);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K3"), QStringLiteral("K5")});
    TAdsTable t;
    t.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    // The filter matches every fixture name and the added NAME alike, so the filtered runs expect
    // the same IDs.
    if (filtered)
        t.SetFilter({{QStringLiteral("Name1"), TAdsFilterCondition::Contains, QStringLiteral("name"), true}});
    auto id = [&] { return t.FieldByName(QStringLiteral("ID"))->AsString(); };
    // For start, Last and two Priors reach K1. Otherwise First, and for end and eof two Nexts to
    // K5, with one more Next for eof to set Eof.
    if (move == QLatin1String("start")) {
        t.Last();
        t.Prior();
        t.Prior();
        QCOMPARE(id(), QStringLiteral("K1"));
    } else {
        t.First();
        if (move != QLatin1String("first")) {
            t.Next();
            t.Next();
            QCOMPARE(id(), QStringLiteral("K5"));
            if (move == QLatin1String("eof")) {
                t.Next();
                QVERIFY(t.Eof());
            }
        }
    }
    // A separate SQLite connection inserts straight into the records table, as another program
    // would, and the handle under test is not told.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(fx.connection.TablePath(QStringLiteral("Kunden")).toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray insert = "INSERT INTO records (\"ID\", \"Name1\") VALUES ('" + added.toUtf8() + "', 'NAME')";
    QCOMPARE(sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // first reads again from the start, and its Next must find K2. For start, Prior must find K0
    // rather than report Bof. end and eof must move on to K7 rather than stay at the end.
    if (move == QLatin1String("first")) {
        t.First();
        t.Next();
    } else if (move == QLatin1String("start")) {
        t.Prior();
        QVERIFY(!t.Bof());
    } else {
        t.Next();
        QVERIFY(!t.Eof());
    }
    QCOMPARE(id(), reached);
}

// A posted edit that keeps the record's place keeps the rows read around it; a write
// of another handle in the meantime still makes the next move read anew.
void TestAdsTable::editPostedInPlaceKeepsNeighbours()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K3"), QStringLiteral("K5")});
    TAdsTable a, b;
    a.SetIndexName(QStringLiteral("ID"));
    fx.open(a, QStringLiteral("Kunden"));
    fx.open(b, QStringLiteral("Kunden"));
    auto id = [&a] { return a.FieldByName(QStringLiteral("ID"))->AsString(); };
    auto edit = [&a](const QString &name) {
        a.Edit();
        a.FieldByName(QStringLiteral("Name1"))->SetAsString(name);
        a.Post();
    };
    // Renaming K1 keeps its place in ID order. Next and Prior move over rows read before, and
    // Prior shows the posted name.
    edit(QStringLiteral("erster"));
    a.Next();
    QCOMPARE(id(), QStringLiteral("K3"));
    a.Prior();
    QCOMPARE(a.FieldByName(QStringLiteral("Name1"))->AsString(), QStringLiteral("erster"));

    // b adds K2 between K1 and K3. a then edits K1 in place, and its next move must still read
    // anew and find K2.
    b.Append();
    b.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K2"));
    b.Post();
    edit(QStringLiteral("zweiter"));
    a.Next();
    QCOMPARE(id(), QStringLiteral("K2"));
    // A changed key moves the record: the order follows it.
    a.Edit();
    a.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K4"));
    a.Post();
    QCOMPARE(id(), QStringLiteral("K4"));
    // With K2 now K4, the order is K1, K3, K4, K5: Next from K4 gives K5, and two Priors reach K3.
    a.Next();
    QCOMPARE(id(), QStringLiteral("K5"));
    a.Prior();
    a.Prior();
    QCOMPARE(id(), QStringLiteral("K3"));
}

void TestAdsTable::uniqueViolationLosesNothing()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B")});
    TAdsTable t;
    t.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    t.Append();
    t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("A"));
    t.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("new"));
    // A second A breaks the unique ID index, so the Post must throw KeyViolation and write
    // nothing.
    try {
        t.Post();
        QFAIL("duplicate key accepted");
    } catch (const EAdsError &e) {
        QCOMPARE(e.kind(), EAdsError::KeyViolation);
    }
    // Still inserting, the typed values kept; a free key then posts.
    QCOMPARE(t.State(), TDataSetState::Insert);
    QCOMPARE(t.FieldByName(QStringLiteral("Name1"))->AsString(), QStringLiteral("new"));
    t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("C"));
    t.Post();
    // Changing B to A on edit fails the same way, and Cancel restores B with its name.
    QVERIFY(t.FindKey({QStringLiteral("B")}));
    t.Edit();
    t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("A"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.Post());
    t.Cancel();
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"A", "B", "C"}));
    QCOMPARE(TableFixture::column(t, QStringLiteral("Name1")), QStringList({"Name A", "Name B", "new"}));
}

void TestAdsTable::emptyTableKeepsIndexes()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B")});
    TAdsTable shared;
    fx.open(shared, QStringLiteral("Kunden"));
    // EmptyTable needs an exclusive handle. On a shared one it throws and both records stay.
    QVERIFY_THROWS_EXCEPTION(EAdsError, shared.EmptyTable());
    QCOMPARE(shared.RecordCount(), 2);
    shared.Close();

    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"), true);
    t.EmptyTable();
    QCOMPARE(t.RecordCount(), 0);
    // Only records go: the table's one index stays, and after a reopen it still refuses a second
    // X.
    QCOMPARE(t.IndexDefs().size(), 1);
    t.Close();
    TAdsTable again;
    again.SetIndexName(QStringLiteral("ID"));
    fx.open(again, QStringLiteral("Kunden"));
    again.Append();
    again.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("X"));
    again.Post();
    again.Append();
    again.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("X"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, again.Post()); // the unique index is still there
    again.Cancel();
}

void TestAdsTable::failedBatchLeavesTableAsItWas()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("M")});
    TAdsTable t;
    t.SetIndexName(QStringLiteral("ID"));
    fx.open(t, QStringLiteral("Kunden"));
    t.BeginTransaction();
    try {
        // B and C post inside the transaction. Then M breaks the unique index and its Post throws,
        // so N is never tried. Rollback must take B and C out again, as a second handle confirms.
        for (const char *id : {"B", "C", "M", "N"}) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(QString::fromLatin1(id));
            t.Post();
        }
        t.Commit();
        QFAIL("batch with a duplicate key committed");
    } catch (const EAdsError &) {
        t.Rollback();
    }
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"A", "M"}));
    TAdsTable other;
    fx.open(other, QStringLiteral("Kunden"));
    QCOMPARE(other.RecordCount(), 2);
}

void TestAdsTable::descendingIndexAddedAndDropped()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1")});
    fx.createHeaders();
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("MessInfo"));
        // TypNr is 2, 1 and 3 for IDs 1, 2 and 3.
        TableFixture::addHeader(t, QStringLiteral("K1"), 1, 45000, 2);
        TableFixture::addHeader(t, QStringLiteral("K1"), 2, 45002, 1);
        TableFixture::addHeader(t, QStringLiteral("K1"), 3, 45001, 3);
        // Adding an index needs an exclusive handle.
        QVERIFY_THROWS_EXCEPTION(EAdsError, t.AddIndex({QStringLiteral("Tag1"), QStringLiteral("KundenNr;ZEIT;TypNr"),
                                                        TAdsIndexDef::Descending}));
    }
    TAdsTable t;
    fx.open(t, QStringLiteral("MessInfo"), true);
    t.AddIndex({QStringLiteral("Tag1"), QStringLiteral("KundenNr;ZEIT;TypNr"), TAdsIndexDef::Descending});
    // The second Tag1 replaces the first, so the count is three: the two indexes the table came
    // with, plus Tag1.
    t.AddIndex({QStringLiteral("Tag1"), QStringLiteral("KundenNr;TypNr"), TAdsIndexDef::Descending}); // replaces
    QCOMPARE(t.IndexDefs().size(), 3);
    // An unknown field fails. So does a unique index over KundenNr, whose three records share K1.
    // That index would replace the existing ID index, which must survive.
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.AddIndex({QStringLiteral("Bad"), QStringLiteral("KundenNr;Nope"), 0}));
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.AddIndex({QStringLiteral("ID"), QStringLiteral("KundenNr"), TAdsIndexDef::Unique}));
    QCOMPARE(t.IndexDefs().size(), 3);
    t.Close();
    t.SetExclusive(false);
    t.SetIndexName(QStringLiteral("TAG1"));
    // The table is reopened shared under TAG1, the name in another case. The index is descending
    // over KundenNr;TypNr, and with one customer that means TypNr 3, 2, 1, so the IDs come as 3,
    // 1, 2.
    t.Open();
    QCOMPARE(t.CurrentIndex()->expression, QStringLiteral("KundenNr;TypNr"));
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"3", "1", "2"}));
    t.SetIndexName(QStringLiteral("ID")); // the failed unique index left the old one
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"1", "2", "3"}));
    t.Close();
    t.SetExclusive(true);
    t.Open();
    // Dropping an index needs an exclusive handle again and matches the name without case.
    t.DeleteIndex(QStringLiteral("tag1"));
    QCOMPARE(t.IndexDefs().size(), 2);
}

void TestAdsTable::orderByKeyFieldsNeedsIndex()
{
    TableFixture fx;
    fx.createHeaders();
    TAdsTable t;
    // No index of MessInfo begins with Zeit. The open fails as NotFound rather than sorting some
    // other way, and the table stays closed.
    t.SetIndexFieldNames(QStringLiteral("Zeit"));
    t.SetConnection(&fx.connection);
    t.SetTableName(QStringLiteral("MessInfo"));
    try {
        t.Open();
        QFAIL("opened without a matching index");
    } catch (const EAdsError &e) {
        QCOMPARE(e.kind(), EAdsError::NotFound);
    }
    QVERIFY(!t.Active());
    TAdsTable missing;
    missing.SetConnection(&fx.connection);
    // A table name that leaves the folder is refused.
    missing.SetTableName(QStringLiteral("../MessInfo"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, missing.Open());
}

void TestAdsTable::failedOrderOrOpenChangesNothing()
{
    // A failed choice on an open table keeps the order in use.
    TableFixture fx;
    fx.createHeaders();
    TAdsTable t;
    t.SetIndexName(QStringLiteral("KUNDENNR"));
    fx.open(t, QStringLiteral("MessInfo"));
    TableFixture::addHeader(t, QStringLiteral("B"), 1, 45000);
    TableFixture::addHeader(t, QStringLiteral("A"), 2, 45001);
    // MessInfo has no index Tag1 and none that begins with Zeit. Both calls throw on the open
    // table and keep KUNDENNR, and with it the order A before B, also after a reopen.
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.SetIndexName(QStringLiteral("Tag1")));
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.SetIndexFieldNames(QStringLiteral("Zeit")));
    QCOMPARE(t.IndexName(), QStringLiteral("KUNDENNR"));
    QVERIFY(t.CurrentIndex());
    QCOMPARE(t.CurrentIndex()->name, QStringLiteral("KUNDENNR"));
    QCOMPARE(TableFixture::column(t, QStringLiteral("KundenNr")), QStringList({"A", "B"}));
    t.Close();
    t.Open();
    QCOMPARE(t.CurrentIndex()->name, QStringLiteral("KUNDENNR"));
    t.Close();

    // An open that fails on its first read leaves the table closed and free.
    TAdsTable master;
    fx.open(master, QStringLiteral("MessInfo"));
    // A master field that does not exist makes the open fail on its first read.
    t.SetMasterSource(&master, QStringLiteral("Nope"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.Open());
    QVERIFY(!t.Active());
    master.Close();
    // This exclusive open succeeds only if the failed open left no hold on the file.
    TAdsTable exclusive;
    fx.open(exclusive, QStringLiteral("MessInfo"), true);
}

void TestAdsTable::queryReadsTablesByName()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2")});
    fx.createHeaders();
    {
        TAdsTable h;
        fx.open(h, QStringLiteral("MessInfo"));
        TableFixture::addHeader(h, QStringLiteral("K2"), 7, DateValue::fromDate(QDate(2024, 5, 6)) + 0.5);
    }
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    // Table names differ in case from the files, and one is quoted with its extension; a trailing
    // semicolon and a line comment are accepted. Zeit is typed DateTime, so it displays with date
    // and time.
    q.SetSQL(QStringLiteral("select k.ID, k.Name1, m.Zeit, m.ID AS Nr from KUNDEN k "
                            "join \"messinfo.adt\" m on m.KundenNr = k.ID where k.ID = 'K2';  -- done"));
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("zeit"))->DataType(), FieldType::DateTime);
    QCOMPARE(q.FieldByName(QStringLiteral("Zeit"))->DisplayText(), QStringLiteral("06.05.2024 12:00:00"));
    QCOMPARE(q.FieldByName(QStringLiteral("Nr"))->AsInteger(), 7);
    // Query fields are read-only, and setting one throws.
    QVERIFY_THROWS_EXCEPTION(EAdsError, q.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("x")));
    // The copy holds no lock: the table can be opened exclusively while browsing.
    TAdsTable ex;
    fx.open(ex, QStringLiteral("Kunden"), true);
    q.Next();
    QVERIFY(q.Eof());
}

void TestAdsTable::queryRejectsChanges_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("update") << "UPDATE Kunden SET Name1 = 'x'";
    QTest::newRow("delete") << "DELETE FROM Kunden";
    QTest::newRow("two statements") << "SELECT * FROM Kunden; DELETE FROM Kunden";
    QTest::newRow("attach") << "ATTACH DATABASE 'x.db' AS x";
    QTest::newRow("pragma") << "PRAGMA writable_schema = 1";
    QTest::newRow("missing table") << "SELECT * FROM Nirgends";
    QTest::newRow("outside folder") << "SELECT * FROM \"../Kunden\"";
}

void TestAdsTable::queryRejectsChanges()
{
    QFETCH(QString, sql);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1")});
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(sql);
    // Open throws, the query stays closed, and the customer still has the fixture's name Name K1.
    QVERIFY_THROWS_EXCEPTION(EAdsError, q.Open());
    QVERIFY(!q.Active());
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"));
    QCOMPARE(TableFixture::column(t, QStringLiteral("Name1")), QStringList({"Name K1"}));
}

void TestAdsTable::queryNamesTablesAsFiles_data()
{
    QTest::addColumn<QString>("from");
    // Each row is a FROM clause that spells the customer table as a name or a file name: in other
    // case, quoted, with spaces around the dot, or twice in a self join on ID, which still counts
    // 2.
    QTest::newRow("bare name") << "Kunden";
    QTest::newRow("file name") << "Kunden.adt";
    QTest::newRow("file name, other case") << "kunden.ADT";
    QTest::newRow("quoted file name") << "\"KUNDEN.adt\"";
    QTest::newRow("both spellings joined") << "Kunden.adt k JOIN \"kunden.adt\" k2 ON k2.ID = k.ID";
    QTest::newRow("file name with alias and spaces") << "Kunden . Adt AS k";
}

void TestAdsTable::queryNamesTablesAsFiles()
{
    QFETCH(QString, from);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2")});
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    // A string that looks like a file name stays a string.
    q.SetSQL(QStringLiteral("SELECT 'Kunden.adt' AS t, COUNT(*) AS n FROM %1").arg(from));
    q.Open();
    // COUNT(*) must be 2 for every spelling, and the selected literal must come back letter for
    // letter.
    QCOMPARE(q.FieldByName(QStringLiteral("n"))->AsInteger(), 2);
    QCOMPARE(q.FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("Kunden.adt"));
}

void TestAdsTable::queryColumnsOfOneName()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1")});
    fx.createHeaders({{QStringLiteral("K1"), 7, 45000}});
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT k.ID, m.ID, k.Name1 FROM Kunden k JOIN MessInfo m ON m.KundenNr = k.ID"));
    q.Open();
    // Both tables give a column ID. FieldByName ignores case and returns the first. The second
    // keeps the name ID and MessInfo's Integer type and value 7.
    QCOMPARE(q.FieldCount(), 3);
    QCOMPARE(q.FieldByName(QStringLiteral("id")), q.Fields(0));
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K1"));
    QCOMPARE(q.Fields(1)->FieldName(), QStringLiteral("ID"));
    QCOMPARE(q.Fields(1)->AsInteger(), 7);
    QCOMPARE(q.Fields(1)->DataType(), FieldType::Integer);
}

void TestAdsTable::queryCursorBothWays()
{
    TableFixture fx;
    QStringList ids;
    // Numbers are padded to three digits, K000 to K599, so text order equals number order.
    for (int i = 0; i < 600; ++i) // more than one read block
        ids << QStringLiteral("K%1").arg(i, 3, 10, QLatin1Char('0'));
    fx.createCustomers(ids);
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT ID, Name1, LastDate FROM Kunden ORDER BY ID"));
    q.Open();
    // The table's declared type CHAR(20) carries over as size 20, and LastDate is typed Date.
    QCOMPARE(q.FieldByName(QStringLiteral("Name1"))->DeclaredType(), QStringLiteral("CHAR(20)"));
    QCOMPARE(q.FieldByName(QStringLiteral("LastDate"))->DataType(), FieldType::Date);
    QCOMPARE(q.FieldByName(QStringLiteral("Name1"))->Size(), 20);
    // As with tables, Last sets Eof on the final record. The backward walk ends with Bof on K000,
    // and Next from there gives K001.
    q.Last();
    QVERIFY(q.Eof() && !q.Bof());
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K599"));
    QStringList backward;
    for (; !q.Bof(); q.Prior())
        backward.prepend(q.FieldByName(QStringLiteral("ID"))->AsString());
    QCOMPARE(backward, ids);
    q.Next();
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K001"));
}

void TestAdsTable::runawayQueryIsStopped_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("stopAtCall"); // the Interrupted call that says stop; 0: never
    QTest::addColumn<int>("kind");
    // Each row of the recursive query carries a 200-character text, and the query never ends by
    // itself.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x, printf('%.200c',65) FROM c");
    // With stopAtCall 3 the callback asks for a stop on its third call. With 0 it never asks, and
    // the space bound must end the query.
    QTest::newRow("endless recursion stopped") << endless << 3 << int(EAdsError::Interrupted);
    QTest::newRow("endless recursion outgrows its space") << endless << 0 << int(EAdsError::TooLarge);
    // Intermediate tables, not the result, hold the bytes here.
    QTest::newRow("distinct values outgrow their space")
        << QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 300000) "
                          "SELECT COUNT(DISTINCT printf('%.200c',65) || x) AS n FROM c")
        << 0 << int(EAdsError::TooLarge);
    QTest::newRow("sort outgrows its space")
        << QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 300000) "
                          "SELECT SUM(x) AS n FROM (SELECT x, printf('%.200c',65) || x AS y FROM c ORDER BY y LIMIT -1 OFFSET 1)")
        << 0 << int(EAdsError::TooLarge);
}

void TestAdsTable::runawayQueryIsStopped()
{
    QFETCH(QString, sql);
    QFETCH(int, stopAtCall);
    QFETCH(int, kind);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2")});
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    int calls = 0;
    // The callback counts its calls and returns true when the count equals stopAtCall; since
    // ++calls starts at 1, a stopAtCall of 0 never matches. 4 << 20 is 4194304, the space bound.
    q.SetLimits({[&] { return ++calls == stopAtCall; }, 4 << 20});
    q.SetSQL(sql);
    try {
        q.Open();
        QFAIL("the query was not stopped");
    } catch (const EAdsError &e) {
        QCOMPARE(int(e.kind()), kind);
        QVERIFY2(e.message().contains(kind == EAdsError::Interrupted ? QStringLiteral("abgebrochen")
                                                                     : QStringLiteral("Zwischenspeicher")),
                 qPrintable(e.message()));
    }
    QVERIFY(!q.Active());
    // Once the callback has asked to stop, it must not be called again.
    if (stopAtCall)
        QCOMPARE(calls, stopAtCall);
    // The same query object, with the same bounds, reads a query that stays within them.
    q.SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM Kunden"));
    // The same object with the same limits then reads an ordinary count.
    q.Open();
    QCOMPARE(q.FieldByName(QStringLiteral("n"))->AsInteger(), 2);
}

void TestAdsTable::forwardOnlyQueryIsBoundToo_data()
{
    QTest::addColumn<int>("stopAtCall");
    QTest::addColumn<int>("kind");
    QTest::newRow("stopped while it sorts") << 3 << int(EAdsError::Interrupted);
    QTest::newRow("its sort outgrows its space") << 0 << int(EAdsError::TooLarge);
}

// A streamed query sorts when its first row is read, after the open: the stop and
// the space bound hold there as well.
void TestAdsTable::forwardOnlyQueryIsBoundToo()
{
    QFETCH(int, stopAtCall);
    QFETCH(int, kind);
    TableFixture fx;
    // 40000 rows, each with 190 a's plus its number, give about 7.8 million characters to sort by
    // Text, far beyond the bound 1 << 20 = 1048576.
    fx.connection.CreateTable(QStringLiteral("Gross"), {{QStringLiteral("Nr"), FieldType::Integer, 0, 0},
                                                       {QStringLiteral("Text"), FieldType::String, 200, 0}},
                              {});
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("Gross"));
        t.BeginTransaction();
        for (int i = 0; i < 40000; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("Nr"))->SetAsInteger(i);
            t.FieldByName(QStringLiteral("Text"))->SetAsString(QString(190, QLatin1Char('a')) + QString::number(i));
            t.Post();
        }
        t.Commit();
    }
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetForwardOnly(true);
    int calls = 0;
    q.SetLimits({[&] { return ++calls == stopAtCall; }, 1 << 20});
    q.SetSQL(QStringLiteral("SELECT Nr, Text FROM Gross ORDER BY Text DESC"));
    // The error may come from Open or from any Next, since both lie inside the try.
    try {
        q.Open();
        while (!q.Eof())
            q.Next();
        QFAIL("the query was not stopped");
    } catch (const EAdsError &e) {
        QCOMPARE(int(e.kind()), kind);
    }
}

void TestAdsTable::forwardOnlyQueryMovesAsACopy_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("moves"); // F First, N Next, P Prior, L Last, C RecordCount
    const QString ids = QStringLiteral("SELECT ID, Name1, LastDate, Bemerkung FROM Kunden ORDER BY ID");
    // Rows cover reading past the end, going back after reading on, counting midway, Last from the
    // middle and from the end, an empty result, a computed column, and a union that mixes the
    // integer 5 with text IDs.
    QTest::newRow("forward to the end and past it") << ids << "NNNNNL";
    QTest::newRow("first again before and after moving on") << ids << "FFNFN";
    QTest::newRow("back after reading on") << ids << "NNPPPN";
    QTest::newRow("count midway") << ids << "NCNNNN";
    QTest::newRow("last with records left") << ids << "NLNF";
    QTest::newRow("last at the end") << ids << "NNNNLF";
    QTest::newRow("empty result") << "SELECT ID FROM Kunden WHERE ID = 'x'" << "FNLPCF";
    QTest::newRow("expression column") << "SELECT ID, length(Name1) AS n FROM Kunden ORDER BY ID" << "NNF";
    QTest::newRow("compound select") << "SELECT ID FROM Kunden UNION SELECT 5 ORDER BY 1" << "NNNNNF";
}

// A forward-only query shows the same records, ends and scroll signals as a copied one.
void TestAdsTable::forwardOnlyQueryMovesAsACopy()
{
    QFETCH(QString, sql);
    QFETCH(QString, moves);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3"), QStringLiteral("K4")});
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("Kunden"));
        // K1 gets a date and a two-line memo, so the traces include values of those types that are
        // not null.
        t.First();
        t.Edit();
        t.FieldByName(QStringLiteral("LastDate"))->SetAsDateTime(DateValue::fromDate(QDate(2024, 5, 6)));
        t.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("zwei\r\nZeilen"));
        t.Post();
    }
    // trace runs the moves on a new query. After the open and after each move it records the
    // record number, Eof, Bof, IsEmpty, the afterScroll count, and each field's value type and
    // display text; C adds the RecordCount.
    auto trace = [&](bool forwardOnly) {
        TAdsQuery q;
        q.SetConnection(&fx.connection);
        q.SetForwardOnly(forwardOnly);
        q.SetSQL(sql);
        int scrolls = 0;
        connect(&q, &TAdsDataSet::afterScroll, &q, [&scrolls] { ++scrolls; });
        QStringList out;
        auto state = [&] {
            QString line = QStringLiteral("%1 eof=%2 bof=%3 empty=%4 scrolls=%5:")
                               .arg(q.RecNo())
                               .arg(q.Eof())
                               .arg(q.Bof())
                               .arg(q.IsEmpty())
                               .arg(scrolls);
            for (int i = 0; i < q.FieldCount(); ++i)
                line += QLatin1Char(' ') + QString::fromLatin1(q.Fields(i)->Value().typeName()) + QLatin1Char('=')
                        + q.Fields(i)->DisplayText();
            out << line;
        };
        q.Open();
        state();
        for (const QChar m : moves) {
            switch (m.toLatin1()) {
            case 'F': q.First(); break;
            case 'N': q.Next(); break;
            case 'P': q.Prior(); break;
            case 'L': q.Last(); break;
            case 'C': out << QString::number(q.RecordCount()); break;
            }
            state();
        }
        return out;
    };
    // A forward-only query and a copied one must give the same trace, line for line.
    QCOMPARE(trace(true), trace(false));
}

void TestAdsTable::forwardOnlyQueryHoldsItsTablesUntilCopied()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2")});
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetForwardOnly(true);
    q.SetSQL(QStringLiteral("SELECT ID FROM Kunden ORDER BY ID"));
    // While the forward-only result streams, the table is held, so an exclusive open fails as
    // InUse.
    q.Open();
    TAdsTable ex;
    try {
        fx.open(ex, QStringLiteral("Kunden"), true);
        QFAIL("opened exclusively a table a forward-only query reads");
    } catch (const EAdsError &e) {
        QCOMPARE(e.kind(), EAdsError::InUse);
    }
    q.Next();
    q.First(); // a move back: the result is copied, the table free
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K1"));
    // The result was copied on the move back, so the exclusive open succeeds, and the query still
    // reads on to K2.
    fx.open(ex, QStringLiteral("Kunden"), true);
    q.Next();
    QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("K2"));
    ex.Close();
    // Closing frees it too.
    q.Close();
    // A new Open streams again and holds the table until Close.
    q.Open();
    QVERIFY_THROWS_EXCEPTION(EAdsError, fx.open(ex, QStringLiteral("Kunden"), true));
    q.Close();
    fx.open(ex, QStringLiteral("Kunden"), true);
}

void TestAdsTable::queryIsMasterOfDetail()
{
    // A report's detail table follows a query; its index begins with the named field.
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")});
    fx.createHeaders({{QStringLiteral("K1"), 2, 45000.5},
                      {QStringLiteral("K1"), 1, 45000.25},
                      {QStringLiteral("K3"), 3, 45001}});
    TAdsQuery master;
    master.SetConnection(&fx.connection);
    master.SetSQL(QStringLiteral("SELECT ID AS Kunde FROM Kunden ORDER BY ID"));
    TAdsTable detail;
    detail.SetIndexFieldNames(QStringLiteral("KUNDENNR")); // index KundenNr;Zeit;TypNr
    // The link names the query's alias Kunde, and the detail's index KUNDENNR begins with
    // KundenNr.
    detail.SetMasterSource(&master, QStringLiteral("Kunde"));
    fx.open(detail, QStringLiteral("MessInfo"));
    QVERIFY(detail.IsEmpty()); // master closed
    master.Open();
    QCOMPARE(TableFixture::column(detail, QStringLiteral("ID")), QStringList({"1", "2"}));
    master.Next();
    QVERIFY(detail.IsEmpty());
    QCOMPARE(detail.RecordCount(), 0);
    // Last reaches K3 and First K1 again, and the detail follows each move.
    master.Last();
    QCOMPARE(TableFixture::column(detail, QStringLiteral("ID")), QStringList({"3"}));
    master.First();
    QCOMPARE(detail.RecordCount(), 2);
    master.Close();
    QVERIFY(detail.IsEmpty());
}

void TestAdsTable::failedMasterLinkChangesNothing_data()
{
    QTest::addColumn<QString>("kind");
    // Links that must be refused: a table as its own master, a master that would follow its own
    // detail, four fields for an index with fewer, and an unknown master field.
    QTest::newRow("itself") << "self";
    QTest::newRow("a circle") << "circle";
    QTest::newRow("more fields than the index") << "fields";
    QTest::newRow("master field missing") << "missing";
}

void TestAdsTable::failedMasterLinkChangesNothing()
{
    QFETCH(QString, kind);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1"), QStringLiteral("K2")});
    fx.createHeaders({{QStringLiteral("K1"), 1, 45000},
                      {QStringLiteral("K2"), 2, 45000}});
    TAdsTable master;
    master.SetIndexName(QStringLiteral("ID"));
    fx.open(master, QStringLiteral("Kunden"));
    TAdsTable detail;
    detail.SetIndexName(QStringLiteral("KUNDENNR"));
    detail.SetMasterSource(&master, QStringLiteral("ID"));
    fx.open(detail, QStringLiteral("MessInfo"));
    QCOMPARE(detail.RecordCount(), 1);

    TAdsTable *target = &detail;
    TAdsDataSet *newMaster = nullptr;
    QString fields = QStringLiteral("ID");
    if (kind == QLatin1String("self")) {
        newMaster = &detail;
    } else if (kind == QLatin1String("circle")) {
        target = &master; // master would follow its own detail
        newMaster = &detail;
        fields = QStringLiteral("KundenNr");
    } else if (kind == QLatin1String("fields")) {
        newMaster = &master;
        fields = QStringLiteral("ID;Name1;PLZ;LastDate");
    } else {
        newMaster = &master;
        fields = QStringLiteral("Nope");
    }
    // In every case the refused call throws and leaves both links as they were. The detail still
    // follows master by ID with one record, follows master's Next to K2, and shows both headers
    // once it has no master.
    QVERIFY_THROWS_EXCEPTION(EAdsError, target->SetMasterSource(newMaster, fields));
    QCOMPARE(detail.MasterSource(), &master);
    QCOMPARE(detail.MasterFields(), QStringLiteral("ID"));
    QCOMPARE(master.MasterSource(), nullptr);
    QCOMPARE(detail.RecordCount(), 1);
    master.Next();
    QCOMPARE(TableFixture::column(detail, QStringLiteral("ID")), QStringList({"2"}));
    detail.SetMasterSource(nullptr, QString());
    QCOMPARE(detail.RecordCount(), 2);
}

void TestAdsTable::closingMasterWithUnpostableDetailEdit()
{
    // Messages go to a recording service for this scope, so the error reported while closing can
    // be counted.
    RecordingMessageService messages;
    ScopedMessageService scope(&messages);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1")});
    fx.createHeaders({{QStringLiteral("K1"), 1, 45000}});
    {
        // The connection lives on the heap so it can be deleted while both tables are still open.
        auto *connection = new TAdsConnection;
        connection->SetConnectPath(fx.dir.path());
        TAdsTable master, detail;
        master.SetConnection(connection);
        master.SetTableName(QStringLiteral("Kunden"));
        master.Open();
        detail.SetConnection(connection);
        detail.SetTableName(QStringLiteral("MessInfo"));
        detail.SetIndexName(QStringLiteral("KUNDENNR"));
        detail.SetMasterSource(&master, QStringLiteral("ID"));
        detail.Open();
        detail.Append();
        detail.FieldByName(QStringLiteral("ID"))->SetAsInteger(1); // unique: cannot be posted
        // Moving the master posts first and fails: the master stays put.
        QVERIFY_THROWS_EXCEPTION(EAdsError, master.First());
        QCOMPARE(detail.State(), TDataSetState::Insert);
        delete connection; // closes both; nothing may escape the destructor
        QVERIFY(!master.Active() && !detail.Active());
    }
    // The unpostable record is reported exactly once, as an error saying it was not saved, and the
    // file keeps its one header.
    QCOMPARE(messages.entries.size(), 1);
    QCOMPARE(messages.entries.first().kind, MessageService::Kind::Error);
    QVERIFY(messages.entries.first().text.contains(QStringLiteral("nicht gespeichert")));
    TAdsTable h;
    fx.open(h, QStringLiteral("MessInfo"));
    QCOMPARE(h.RecordCount(), 1);
}

void TestAdsTable::missingColumnIsReportedNotRead()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("K1")});
    {
        // A damaged table: its field list names a column its records lack.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(fx.connection.TablePath(QStringLiteral("Kunden")).toUtf8().constData(), &db), SQLITE_OK);
        // A row for a field Fantom is added to adt_fields, while the records table has no such
        // column.
        QCOMPARE(sqlite3_exec(db, "INSERT INTO adt_fields VALUES (9, 'Fantom', 1, 10, 0)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    TAdsTable t;
    try {
        fx.open(t, QStringLiteral("Kunden"));
        QFAIL("opened a damaged table");
    } catch (const EAdsError &e) {
        // The error must call the table damaged and name the column.
        QVERIFY2(e.message().contains(QStringLiteral("beschädigt")) && e.message().contains(QLatin1String("Fantom")),
                 qPrintable(e.message()));
    }
    QVERIFY(!t.Active());
    // In a report a name in double quotes is a column, never a text.
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    // SQLite by default reads an unknown name in double quotes as a string literal. Both queries
    // must fail instead: the column select, and the comparison of Name1 with a quoted name.
    q.SetSQL(QStringLiteral("SELECT \"Fantom\" FROM Kunden"));
    QVERIFY_THROWS_EXCEPTION(EAdsError, q.Open());
    q.SetSQL(QStringLiteral("SELECT ID FROM Kunden WHERE Name1 = \"Name K1\""));
    QVERIFY_THROWS_EXCEPTION(EAdsError, q.Open());
}

void TestAdsTable::readersThatNeverThrow()
{
    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("T"),
                              {{QStringLiteral("Text"), FieldType::String, 10, 0},
                               {QStringLiteral("Zahl"), FieldType::Float, 0, 0},
                               {QStringLiteral("Tag"), FieldType::Date, 0, 0}}, {});
    TAdsTable t;
    fx.open(t, QStringLiteral("T"));
    t.Append();
    t.FieldByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("12,5x"));
    t.FieldByName(QStringLiteral("Zahl"))->SetAsFloat(2.5);
    t.Post();
    TAdsField *text = t.FieldByName(QStringLiteral("Text"));
    TAdsField *zahl = t.FieldByName(QStringLiteral("Zahl"));
    // The Try readers return either a value or an error text. 12,5x is not a float, a date never
    // set reads 0.0, and a Float field gives no raw bytes.
    QCOMPARE(text->TryAsString().value(), QStringLiteral("12,5x"));
    QVERIFY(!text->TryAsFloat());                  // not a number
    QVERIFY(!text->TryAsFloat().error().isEmpty());
    QCOMPARE(zahl->TryAsFloat().value(), 2.5);
    QCOMPARE(t.FieldByName(QStringLiteral("Tag"))->TryAsDateTime().value(), 0.0); // null
    QVERIFY(!zahl->TryRawBytes());

    // Closed: the field objects stay, their readers report the closed data set.
    t.Close();
    QVERIFY(!text->Bound());
    QVERIFY(!text->TryAsString());
    QVERIFY(!zahl->TryAsBoolean());
    QVERIFY_THROWS_EXCEPTION(EAdsError, text->SetAsString(QStringLiteral("x")));
    // Reopened: the same objects read the fields of those names again.
    t.Open();
    QCOMPARE(t.FieldByName(QStringLiteral("TEXT")), text);
    QCOMPARE(text->TryAsString().value(), QStringLiteral("12,5x"));

    // A layout that lacks the name: the old field object reports it.
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT Text FROM T"));
    q.Open();
    TAdsField *column = q.FieldByName(QStringLiteral("Text"));
    q.Close();
    q.SetSQL(QStringLiteral("SELECT Zahl FROM T"));
    q.Open();
    // The field object from the first SQL stays, and its reader fails once the layout has no Text
    // column.
    QVERIFY(!column->TryAsString());
    QCOMPARE(q.FieldByName(QStringLiteral("Zahl"))->TryAsFloat().value(), 2.5);
}

void TestAdsTable::textRoundTripPerType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text"); // as AsString gives it
    // Numbers use a decimal comma and dates day.month.year, and a DateTime at midnight is written
    // without its time.
    QTest::newRow("string") << int(FieldType::String) << "Müller; \"x\"";
    QTest::newRow("smallint") << int(FieldType::SmallInt) << "-32768";
    QTest::newRow("integer") << int(FieldType::Integer) << "2147483647";
    QTest::newRow("word") << int(FieldType::Word) << "65535";
    QTest::newRow("logical true") << int(FieldType::Boolean) << "True";
    QTest::newRow("logical false") << int(FieldType::Boolean) << "False";
    QTest::newRow("float") << int(FieldType::Float) << "-1234,5678";
    QTest::newRow("float exponent") << int(FieldType::Float) << "1,5E20";
    QTest::newRow("currency") << int(FieldType::Currency) << "12,34";
    QTest::newRow("bcd") << int(FieldType::BCD) << "0,001";
    QTest::newRow("date") << int(FieldType::Date) << "29.02.2024";
    QTest::newRow("time") << int(FieldType::Time) << "23:59:58";
    QTest::newRow("date-time") << int(FieldType::DateTime) << "31.12.1899 12:30:00";
    QTest::newRow("date-time midnight") << int(FieldType::DateTime) << "01.01.2000";
    QTest::newRow("memo") << int(FieldType::Memo) << "a\r\nb";
    QTest::newRow("empty") << int(FieldType::Integer) << "";
}

void TestAdsTable::textRoundTripPerType()
{
    // The dump writes AsString and the reload reads it back with SetAsString.
    QFETCH(int, type);
    QFETCH(QString, text);
    TableFixture fx;
    // Every field is created with size 40, enough for the longest text row.
    fx.connection.CreateTable(QStringLiteral("T"), {{QStringLiteral("F"), FieldType(type), 40, 0}}, {});
    TAdsTable t;
    fx.open(t, QStringLiteral("T"));
    t.Append();
    t.Fields(0)->SetAsString(text);
    t.Post();
    // The value after the first post is the reference. The second record, written from the dumped
    // text, must store the same value.
    const QVariant stored = t.Fields(0)->Value();
    const QString dumped = t.Fields(0)->AsString();
    QCOMPARE(dumped, text);
    t.Append();
    t.Fields(0)->SetAsString(dumped);
    t.Post();
    QCOMPARE(t.Fields(0)->Value(), stored);
}

void TestAdsTable::rawBytes()
{
    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("T"),
                              {{QStringLiteral("Konten1"), FieldType::Bytes, 6, 0},
                               {QStringLiteral("Bild"), FieldType::Blob, 0, 0},
                               {QStringLiteral("Name"), FieldType::String, 3, 0},
                               {QStringLiteral("Nr"), FieldType::Integer, 0, 0}}, {});
    TAdsTable t;
    fx.open(t, QStringLiteral("T"));
    t.Append();
    // SetRawBytes writes bytes as they are: the Bytes field of size 6 keeps six of the seven, the
    // blob all 5000, and the String field of size 3 its first three. An Integer field refuses
    // them.
    const QByteArray account("\x81\x00\x00\x00\x00\x00\xff", 7);
    t.FieldByName(QStringLiteral("Konten1"))->SetRawBytes(account); // holds 6
    t.FieldByName(QStringLiteral("Bild"))->SetRawBytes(QByteArray(5000, '\xB8'));
    t.FieldByName(QStringLiteral("Name"))->SetRawBytes("\xe4\x80xyz"); // code page 1252
    QVERIFY_THROWS_EXCEPTION(EAdsError, t.FieldByName(QStringLiteral("Nr"))->SetRawBytes("1"));
    t.Post();
    t.Close();
    t.Open();
    QCOMPARE(t.FieldByName(QStringLiteral("Konten1"))->RawBytes(), account.left(6));
    QCOMPARE(t.FieldByName(QStringLiteral("Bild"))->RawBytes(), QByteArray(5000, '\xB8'));
    QCOMPARE(t.FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("ä€x"));
    QCOMPARE(t.FieldByName(QStringLiteral("Name"))->RawBytes(), QByteArray("\xe4\x80x"));
}

void TestAdsTable::naturalOrderIsWriteOrder()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")});
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"));
    // Without an index the order is the order of writing, C, A, B, and an empty index name returns
    // to it.
    QCOMPARE(t.CurrentIndex(), nullptr);
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"C", "A", "B"}));
    t.SetIndexName(QStringLiteral("ID"));
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"A", "B", "C"}));
    t.SetIndexName(QString());
    QCOMPARE(TableFixture::column(t, QStringLiteral("ID")), QStringList({"C", "A", "B"}));
}

void TestAdsTable::textsStoredAsUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Kunde 42");
    QTest::newRow("umlauts") << QStringLiteral("Müller Straße");
    QTest::newRow("three bytes") << QStringLiteral("5 € – netto");
    QTest::newRow("surrogate pair") << (QStringLiteral("a") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("b"));
    QTest::newRow("broken surrogate") << (QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"));
    QTest::newRow("mixed") << (QStringLiteral("ä€") + QString::fromUcs4(U"\U00010348") + QStringLiteral("z"));
}

void TestAdsTable::textsStoredAsUtf8()
{
    // The file holds what Qt's UTF-8 makes of the text, whichever way it is bound;
    // a second record through the same statement keeps the first one's text.
    QFETCH(QString, text);
    TableFixture fx;
    fx.createCustomers();
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("Kunden"));
        // Record 1 gets the text under test and record 2 a short one, both through the same
        // handle.
        for (const QString &id : {QStringLiteral("1"), QStringLiteral("2")}) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(id);
            t.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(id == QLatin1String("1") ? text : QStringLiteral("kurz"));
            t.Post();
        }
    }
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(fx.connection.TablePath(QStringLiteral("Kunden")).toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // The stored bytes are read straight from SQLite as a blob and must equal QString::toUtf8 of
    // each text, byte for byte.
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT Bemerkung FROM records ORDER BY ID", -1, &st, nullptr), SQLITE_OK);
    QList<QByteArray> stored;
    while (sqlite3_step(st) == SQLITE_ROW)
        stored << QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    QCOMPARE(stored, QList<QByteArray>({text.toUtf8(), QByteArray("kurz")}));
}

void TestAdsTable::readerReadsAsTheCursor_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QList<TAdsFilterCondition>>("filter");
    QTest::addColumn<QVariantList>("range"); // start and end on the index, none when empty
    QTest::addColumn<int>("records");
    using C = TAdsFilterCondition;
    // All 1100 records are read in natural order and by NAME. PLZ equal to 0 keeps i % 3 == 0 for
    // i from 0 to 1099, which is 367 records. The ID range 0100 to 0199 holds 100.
    QTest::newRow("natural order") << QString() << QList<C>() << QVariantList() << 1100;
    QTest::newRow("by name") << QStringLiteral("NAME") << QList<C>() << QVariantList() << 1100;
    QTest::newRow("filter") << QStringLiteral("NAME") << QList<C>{{QStringLiteral("PLZ"), C::Equal, QStringLiteral("0")}}
                            << QVariantList() << 367;
    QTest::newRow("range") << QStringLiteral("ID") << QList<C>() << QVariantList{QStringLiteral("0100"), QStringLiteral("0199")}
                           << 100;
}

void TestAdsTable::readerReadsAsTheCursor()
{
    // More records than a read block of the cursor, texts with umlauts, dates, memos,
    // empty values and a date another program spoilt: the reader gives the records
    // in the cursor's order and the same values.
    QFETCH(QString, index);
    QFETCH(QList<TAdsFilterCondition>, filter);
    QFETCH(QVariantList, range);
    QFETCH(int, records);
    TableFixture fx;
    fx.connection.CreateTable(QStringLiteral("Kunden"), TableFixture::customerFields(),
                              {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique},
                               {QStringLiteral("NAME"), QStringLiteral("Name1"), 0}});
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("Kunden"));
        t.BeginTransaction();
        // IDs have four digits, 0000 to 1099. Name1 is null where i % 7 == 0, LastDate is set for
        // odd i, and every fifth record gets a two-line memo.
        for (int i = 0; i < 1100; ++i) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
            if (i % 7)
                t.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Müller %1").arg((i * 37) % 101));
            t.FieldByName(QStringLiteral("PLZ"))->SetAsString(QString::number(i % 3));
            if (i % 2)
                t.FieldByName(QStringLiteral("LastDate"))->SetAsString(QStringLiteral("%1.03.2024").arg(i % 28 + 1));
            if (i % 5 == 0)
                t.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("Zeile\r\nnoch eine %1").arg(i));
            t.Post();
        }
        t.Commit();
    }
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(fx.connection.TablePath(QStringLiteral("Kunden")).toUtf8().constData(), &db), SQLITE_OK);
    // Record 0003, which had a date, now holds a text that no date can be read from.
    QCOMPARE(sqlite3_exec(db, "UPDATE records SET LastDate = 'kein Datum' WHERE ID = '0003'", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    TAdsTable t;
    t.SetIndexName(index);
    fx.open(t, QStringLiteral("Kunden"));
    t.SetFilter(filter);
    if (!range.isEmpty())
        t.SetRange({range.at(0)}, {range.at(1)});
    // text turns an EAdsError into a line of ! followed by the message, so a value that cannot be
    // read compares as its error on both sides.
    auto text = [](const std::function<QString()> &read) {
        try {
            return read();
        } catch (const EAdsError &e) {
            return QStringLiteral("! ") + e.message();
        }
    };
    QStringList cursor;
    for (t.First(); !t.Eof(); t.Next()) {
        QString line = QString::number(t.RecordId());
        for (int i = 0; i < t.FieldCount(); ++i)
            line += QLatin1Char('|') + text([&] { return t.Fields(i)->AsString(); });
        cursor << line;
    }
    QCOMPARE(cursor.size(), records);
    QStringList read;
    // The reader walks the same table with its index, filter and range. For each field,
    // StoredAsString on the definition and the stored value must give the text that AsString gave,
    // after the same record id.
    TAdsTableReader reader(t);
    while (reader.Next()) {
        QString line = QString::number(reader.RecordId());
        for (int i = 0; i < t.FieldCount(); ++i) {
            const TAdsFieldDef &def = t.Fields(i)->Def();
            const QVariant stored = reader.Stored(i);
            const QString value = text([&] { return TAdsField::StoredAsString(def, stored); });
            line += QLatin1Char('|') + value;
            // Text values come as their stored UTF-8 too; nothing else does.
            QCOMPARE(reader.IsNull(i), !stored.isValid());
            const QByteArrayView utf8 = reader.StoredText(i);
            QCOMPARE(utf8.isNull(), stored.typeId() != QMetaType::QString);
            if (!utf8.isNull())
                QCOMPARE(QString::fromUtf8(utf8), stored.toString());
        }
        read << line;
    }
    QCOMPARE(read, cursor);
}

QTEST_GUILESS_MAIN(TestAdsTable)
#include "tst_adstable.moc"
