// The DTX dump and its reload through the table layer.
#include "TabwickFixture.h"

#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/TableOps.h"
#include "tabwick/ops/TextOut.h"

#include "platform/DateValue.h"
#include "support/KillAtCall.h"

#include <QRandomGenerator>

#include <cerrno>

#include <sqlite3.h>

namespace {

// The table name for the table built from everyType(), the fixture's list of one field per type.
const QString kAlle = QStringLiteral("Alle");

// Byte i is (start + 7 * i) & 0xFF, wrapping after 255. For example, bytesFrom(20) gives 0, 7, 14,
// …, 133, the values that the dump lines in everyTypeRoundTrips are checked against.
QByteArray bytesFrom(int count, int start = 0)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += char((start + i * 7) & 0xFF);
    return b;
}

// Nine fields, one per type. Their order fixes the column order of golden.dtx, so any change here
// must be matched in that file.
QList<TAdsFieldDef> goldenFields()
{
    return {
        {QStringLiteral("ID"), FieldType::String, 10, 0},
        {QStringLiteral("Name"), FieldType::String, 30, 0},
        {QStringLiteral("Anzahl"), FieldType::Integer, 0, 0},
        {QStringLiteral("Aktiv"), FieldType::Boolean, 0, 0},
        {QStringLiteral("Preis"), FieldType::Float, 0, 0},
        {QStringLiteral("Datum"), FieldType::Date, 0, 0},
        {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0},
        {QStringLiteral("Notiz"), FieldType::Memo, 0, 0},
        {QStringLiteral("Daten"), FieldType::Blob, 0, 0},
    };
}

// Bytes 0 to n-1, one per position. A count above 256 would wrap through char.
QByteArray bytesUpTo(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char(i);
    return b;
}

// A DTX of the given lines (code page 1252, CR LF), dumped from `table`.
QByteArray dtx(const QList<QByteArray> &lines, const QByteArray &table = "T")
{
    // The header line names the table that the import compares with. The fixed export stamp keeps
    // files built here the same from run to run.
    QByteArray out = "* " + table + " : exportiert 01.01.2000 00:00:00\r\n";
    for (const QByteArray &l : lines)
        out += l + "\r\n";
    return out;
}

// Writes the content as <table>.dtx into the folder and loads it back from that same folder.
// {emptyFirst} sets the "Vor Laden leeren" switch, which the tests elsewhere leave ticked by
// default.
Result<TDtxImportResult> load(TableFolder &f, const QString &table, const QByteArray &content, bool emptyFirst = true)
{
    RecordingProgress p;
    writeBytes(f.file(table + QStringLiteral(".dtx")), content);
    return ImportDtxIntoTable(f.path(), f.path(), table, p, {emptyFirst});
}


// The key table of the import checks: three records, a unique key ID.
const QString kKunden = QStringLiteral("Kunden");

// The unique index makes ID the key field. Refusal messages name this field, and duplicate keys
// fail record by record.
void createKunden(TAdsConnection &c)
{
    c.CreateTable(kKunden, {{QStringLiteral("ID"), FieldType::String, 10, 0},
                            {QStringLiteral("Name"), FieldType::String, 100, 0},
                            {QStringLiteral("Notiz"), FieldType::Memo, 0, 0}},
                  {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
}

// Uses its own connection, so it also works on folders outside a TableFolder, such as the small
// disk. All records go in one transaction. IDs are zero-padded to six digits, so i = 7 gives
// K000007. Only odd numbers get a memo, ending in CR LF; even numbers leave Notiz NULL.
void appendKunden(const QString &folder, int from, int count)
{
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(kKunden);
    t.Open();
    t.BeginTransaction();
    for (int i = from; i < from + count; ++i) {
        t.Append();
        t.Fields(0)->SetAsString(QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')));
        t.Fields(1)->SetAsString(QStringLiteral("Müller %1").arg(i));
        if (i % 2)
            t.Fields(2)->SetAsString(QStringLiteral("Notiz %1\r\n").arg(i));
        t.Post();
    }
    t.Commit();
}

// Reads all rows of a table through a fresh connection. This serves folders that a TableFolder
// does not manage.
QList<QVariantList> rowsOf(const QString &folder, const QString &table)
{
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(table);
    t.Open();
    return allRows(t);
}

// A dump of `count` customers of "Kunden" as the export writes it.
QByteArray kundenDump(int count)
{
    // Each record has the ID "N<i>", a long name so the disk fills sooner, and a memo block for
    // field 2 with one line "!neu". For example, count 1 gives the record line for N0, then "M 2",
    // "!neu" and "END M".
    QByteArray out = "* Kunden : exportiert 01.01.2024 00:00:00\r\nFID\r\nFName\r\nFNotiz\r\n";
    for (int i = 0; i < count; ++i)
        out += ">N" + QByteArray::number(i) + ";Neuer Kunde mit einem recht langen Namen, damit die Platte voll wird, Nr. "
               + QByteArray::number(i) + ";[MEMO];\r\nM 2\r\n!neu\r\nEND M\r\n";
    return out;
}

} // namespace

class TestDtx : public QObject
{
    Q_OBJECT

private slots:
    // Exports from src into dst, then loads that file into dst's own copy of the table. Row 0
    // fills every field and row 1 leaves all fields NULL. Row 2 holds edge values: the smallest
    // int, 1E20, a date in year 1, an empty blob and a one-byte blob, and a memo that already ends
    // in CR LF.
    void everyTypeRoundTrips()
    {
        TableFolder src, dst;
        src.create(kAlle, everyType());
        dst.create(kAlle, everyType());
        const QString memo = QStringLiteral("Erste Zeile\r\nZweite; mit Semikolon\r\nDritte");
        src.append(kAlle, {
            {QStringLiteral("Müller; Söhne"), QStringLiteral("-5"), QStringLiteral("123456"), QStringLiteral("65535"),
             QStringLiteral("True"), QStringLiteral("1234,5"), QStringLiteral("19,99"), QStringLiteral("0,25"),
             QStringLiteral("24.12.2020"), QStringLiteral("13:45:10"), QStringLiteral("31.01.2021 08:15:30"),
             bytesFrom(20), bytesFrom(10, 3), QStringLiteral("7"), bytesFrom(5000, 1), memo, QByteArray()},
            {}, // every field NULL
            {QStringLiteral("¸ Cedille bleibt nicht"), QStringLiteral("0"), QStringLiteral("-2147483648"), QStringLiteral("0"),
             QStringLiteral("False"), QStringLiteral("-0,001"), QStringLiteral("0"), QStringLiteral("1E20"),
             QStringLiteral("01.01.0001"), QStringLiteral("00:00:00"), QStringLiteral("29.02.2024"),
             QByteArray(), bytesFrom(1, 255), QVariant(), QByteArray(), QStringLiteral("eine Zeile\r\n"), bytesFrom(300)},
        });
        // The rows as read through the table layer before the round trip. These are what the
        // loaded rows are compared against.
        const QList<QVariantList> before = src.rows(kAlle);

        RecordingProgress p;
        // The arguments are source folder, target folder, table and progress. The file must land
        // in the target folder, named after the table.
        const Result<TDtxExportResult> out = ExportTableToDtx(src.path(), dst.path(), kAlle, p);
        QVERIFY2(out, qPrintable(out.error()));
        QCOMPARE(out->Records, 3);
        QVERIFY(out->Complete());
        QCOMPARE(out->File, dst.file(QStringLiteral("Alle.dtx")));
        const QByteArray file = readBytes(out->File);
        // In the record line every value is followed by ";", and the ";" inside the name is
        // written as the cedilla byte. Blob and memo fields show only [Bytes] or [MEMO]; their
        // contents follow as blocks.
        QVERIFY(file.contains(">M\xfcller\xb8 S\xf6hne;-5;123456;65535;True;1234,5;19,99;0,25;24.12.2020;13:45:10;"
                              "31.01.2021 08:15:30;[Bytes];[Bytes];7;[Bytes];[MEMO];[Bytes];\r\n"));
        // A memo block names the 0-based field position, here 15, and writes each text line behind
        // a "!" before "END M".
        QVERIFY(file.contains("M 15\r\n!Erste Zeile\r\n!Zweite; mit Semikolon\r\n!Dritte\r\nEND M\r\n"));
        QVERIFY(file.contains("B 16\r\nEND B\r\n"));          // no bytes
        // Bytes are written three columns wide, 16 to a "#" line. The 20 bytes of field 11 give
        // one full line and one of 4: 7 * 16 = 112, then 119, 126 and 133.
        QVERIFY(file.contains("\r\nB 11\r\n#  0  7 14 21")); // 20 bytes: 16 and 4
        QVERIFY(file.contains("\r\n#112119126133\r\nEND B\r\n"));

        // Loads the file just written, from dst into dst.
        const Result<TDtxImportResult> in = ImportDtxIntoTable(dst.path(), dst.path(), kAlle, p);
        QVERIFY2(in, qPrintable(in.error()));
        QCOMPARE(in->Stored, 3);
        QCOMPARE(in->ValueErrors + in->RecordErrors, 0);
        QList<QVariantList> after = dst.rows(kAlle);
        QCOMPARE(after.size(), 3);
        // The cedilla is the separator's stand-in: it comes back as ";".
        QCOMPARE(after[2][0].toString(), QStringLiteral("; Cedille bleibt nicht"));
        // The known difference is copied over, so the field-by-field loop below checks everything
        // else.
        after[2][0] = before[2][0];
        // Memos come back with a line break after every line.
        QCOMPARE(after[0][15].toString(), memo + QStringLiteral("\r\n"));
        after[0][15] = before[0][15];
        // Row 2's memo already ends in CR LF, so no break is added and it must match as it was.
        QCOMPARE(after[2][15], before[2][15]);
        // Checks the 5000-byte blob's size separately, so a shortened block shows as such before
        // the full compare.
        QCOMPARE(after[0][14].toByteArray().size(), 5000);
        // Compares every field of every record and names the record and field that differ.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < everyType().size(); ++c)
                QVERIFY2(after[r][c] == before[r][c],
                         qPrintable(QStringLiteral("record %1 field %2: %3 / %4").arg(r).arg(everyType()[c].name,
                             after[r][c].toString(), before[r][c].toString())));
    }

    void goldenFile()
    {
        TableFolder f;
        const QString table = QStringLiteral("Golden");
        f.create(table, goldenFields());
        // Record 2 sets only its ID, so every other column in it is NULL. Record 3 puts a line
        // break into Name and a memo that starts and ends with a bare LF.
        f.append(table, {
            {QStringLiteral("1"), QStringLiteral("Müller; Söhne"), QStringLiteral("42"), QStringLiteral("True"),
             QStringLiteral("12,5"), QStringLiteral("24.12.2020"), QStringLiteral("31.01.2021 08:15:30"),
             QStringLiteral("Zeile 1\r\nZeile 2\r\nZeile 3"), bytesUpTo(20)},
            {QStringLiteral("2")},
            {QStringLiteral("3"), QStringLiteral("Zeile eins\r\nzwei"), QStringLiteral("-7"), QStringLiteral("False"),
             QStringLiteral("-0,125"), QStringLiteral("01.01.1900"), QStringLiteral("29.02.2024 00:00:00"),
             QStringLiteral("\nmit Leerzeile davor\n"), QByteArray("\xff\x00\x80", 3)},
        });
        TDtxExportOptions options;
        // The Clock option pins the header's export stamp, so the whole file can be compared byte
        // for byte. Any change to the format needs golden.dtx changed with it.
        options.Clock = [] { return DateValue::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))); };
        RecordingProgress p;
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p, options);
        QVERIFY2(out, qPrintable(out.error()));
        QCOMPARE(readBytes(out->File), readBytes(QStringLiteral(TEST_DATA_DIR "/golden.dtx")));
        // The line break of record 3 went into the value as a blank, and is reported.
        QCOMPARE(out->JoinedValues, 1);
        // The joined value gives exactly one note for the table.
        QCOMPARE(out->Notes(table).size(), 1);
    }

    void originalDumpLoads()
    {
        // Written by the original program: code page 1252, German dates and numbers,
        // field lines in other case and order, a field the table lacks, a value whose
        // line break split its record line, an empty line.
        TableFolder f;
        const QString table = QStringLiteral("Kunden");
        // The table has a field Neu that no field line of the file names.
        f.create(table, {{QStringLiteral("ID"), FieldType::String, 10, 0},
                         {QStringLiteral("Name1"), FieldType::String, 40, 0},
                         {QStringLiteral("PLZ"), FieldType::String, 10, 0},
                         {QStringLiteral("LastDate"), FieldType::Date, 0, 0},
                         {QStringLiteral("Umsatz"), FieldType::Float, 0, 0},
                         {QStringLiteral("Aktiv"), FieldType::Boolean, 0, 0},
                         {QStringLiteral("Anzahl"), FieldType::Integer, 0, 0},
                         {QStringLiteral("Geaendert"), FieldType::DateTime, 0, 0},
                         {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0},
                         {QStringLiteral("Neu"), FieldType::String, 5, 0}});
        // The file is copied under an upper-case name and the table is asked for as "KUNDEN". File
        // and table are found without regard to case.
        QVERIFY(QFile::copy(QStringLiteral(TEST_DATA_DIR "/original.dtx"), f.file(QStringLiteral("KUNDEN.DTX"))));
        RecordingProgress p;
        const Result<TDtxImportResult> in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("KUNDEN"), p);
        QVERIFY2(in, qPrintable(in.error()));
        // RecordLines is 4 even though a line break inside a value split one record's line in the
        // file.
        QCOMPARE(in->RecordLines, 4);
        QCOMPARE(in->Stored, 4);
        QCOMPARE(in->ValueErrors, 0);

        QCOMPARE(f.column(table, QStringLiteral("ID")),
                 QStringList({QStringLiteral("K-001"), QStringLiteral("K-002"), QString(), QStringLiteral("K-004")}));
        // The third record keeps only "Name mit" in Name1, and its ID, date, number and logical
        // stay empty. Its memo still arrives, as the Bemerkung check shows.
        QCOMPARE(f.column(table, QStringLiteral("Name1")),
                 QStringList({QStringLiteral("Grün & Söhne GmbH; Co"), QStringLiteral("Zweite Firma"),
                              QStringLiteral("Name mit"), QStringLiteral("€ Euro")}));
        QCOMPARE(f.column(table, QStringLiteral("LastDate")),
                 QStringList({QStringLiteral("03.02.2003"), QString(), QString(), QStringLiteral("31.12.1999")}));
        QCOMPARE(f.column(table, QStringLiteral("Umsatz")),
                 QStringList({QStringLiteral("1234,56"), QStringLiteral("0,5"), QString(), QStringLiteral("-2,5")}));
        QCOMPARE(f.column(table, QStringLiteral("Aktiv")),
                 QStringList({QStringLiteral("True"), QStringLiteral("False"), QString(), QStringLiteral("False")}));
        QCOMPARE(f.column(table, QStringLiteral("Anzahl")),
                 QStringList({QStringLiteral("1"), QStringLiteral("7"), QString(), QStringLiteral("0")}));
        // The fourth record's date-time is read back as the date alone.
        QCOMPARE(f.column(table, QStringLiteral("Geaendert")),
                 QStringList({QStringLiteral("03.02.2003 10:11:12"), QString(), QString(), QStringLiteral("31.12.1999")}));
        QCOMPARE(f.column(table, QStringLiteral("Bemerkung")),
                 QStringList({QStringLiteral("Erste Zeile\r\nÄnderung am 03.02.2003\r\n"), QString(),
                              QStringLiteral("Notiz zu drei\r\n"), QString()}));
        // Neu is named by no field line, so it stays NULL in all four records.
        QCOMPARE(f.column(table, QStringLiteral("Neu")), QStringList(4, QString()));
    }

    void fieldsMapByName()
    {
        // A dump of A, B, C loaded into C, A (the table in another layout): by name,
        // B dropped; names match in full, without regard to case and umlauts.
        TableFolder src, f;
        const QString longA = QStringLiteral("Bemerkung_zur_letzten_Wartung_der_Anlage_A");
        const QString longB = QStringLiteral("Bemerkung_zur_letzten_Wartung_der_Anlage_B");
        src.create(QStringLiteral("Ziel"), {{QStringLiteral("A"), FieldType::String, 10, 0},
                                            {QStringLiteral("B"), FieldType::String, 10, 0},
                                            {QStringLiteral("C"), FieldType::Integer, 0, 0},
                                            {QStringLiteral("Größe"), FieldType::String, 10, 0},
                                            {longA, FieldType::String, 10, 0},
                                            {longB, FieldType::String, 10, 0}});
        // The target table holds the fields in another order and case, drops B, and keeps C as an
        // integer.
        f.create(QStringLiteral("Ziel"), {{QStringLiteral("c"), FieldType::Integer, 0, 0},
                                          {QStringLiteral("a"), FieldType::String, 10, 0},
                                          {QStringLiteral("GRÖßE"), FieldType::String, 10, 0},
                                          {longB.toLower(), FieldType::String, 10, 0},
                                          {longA, FieldType::String, 10, 0}});
        src.append(QStringLiteral("Ziel"), {{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("1"),
                                             QStringLiteral("g1"), QStringLiteral("la"), QStringLiteral("lb")},
                                            {QStringLiteral("a2"), QStringLiteral("b2"), QStringLiteral("2")}});
        RecordingProgress p;
        // Exports from src into f's folder, so the dump sits next to the table with the other
        // layout.
        QVERIFY(ExportTableToDtx(src.path(), f.path(), QStringLiteral("Ziel"), p));
        // After the rename to a lower-case name with an upper-case extension, the import must
        // still find the file for "Ziel".
        QVERIFY(QFile::rename(f.file(QStringLiteral("Ziel.dtx")), f.file(QStringLiteral("ziel.DTX"))));
        const Result<TDtxImportResult> in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("Ziel"), p);
        QVERIFY2(in, qPrintable(in.error()));
        // Rows come back in the target's field order, with C as qint64 and B gone. The lower-cased
        // long B name gets "lb" and the long A name gets "la", though the two names differ only in
        // their last letter. Record 2 had no values for those fields, so they stay NULL.
        QCOMPARE(f.rows(QStringLiteral("Ziel")),
                 QList<QVariantList>({{qint64(1), QStringLiteral("a1"), QStringLiteral("g1"), QStringLiteral("lb"), QStringLiteral("la")},
                                      {qint64(2), QStringLiteral("a2"), QVariant(), QVariant(), QVariant()}}));
    }

    void valueTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // Each row loads one value of the given type into the field Wert through a two-field dump.
        QTest::addColumn<QString>("stored"); // AsString of the loaded field; "!" for a value error

        const int integer = int(FieldType::Integer), small = int(FieldType::SmallInt), logical = int(FieldType::Boolean);
        // Integer fields take the German and English words for true and false in any case, as 1
        // and 0. Any other word is a value error.
        QTest::newRow("integer WAHR") << integer << "WAHR" << "1";
        QTest::newRow("integer true") << integer << "true" << "1";
        QTest::newRow("integer Falsch") << integer << "Falsch" << "0";
        QTest::newRow("integer FaLsE") << integer << "FaLsE" << "0";
        QTest::newRow("integer number") << integer << "-42" << "-42";
        QTest::newRow("integer other text") << integer << "ja" << "!";
        QTest::newRow("smallint wahr") << small << "wahr" << "1";
        // 70000 is too large for a SmallInt, so it counts as a value error rather than being cut
        // down.
        QTest::newRow("smallint out of range") << small << "70000" << "!";
        QTest::newRow("logical 1") << logical << "1" << "True";
        QTest::newRow("logical 0") << logical << "0" << "False";
        QTest::newRow("logical True") << logical << "True" << "True";
        QTest::newRow("logical false") << logical << "false" << "False";
        QTest::newRow("logical Wahr") << logical << "Wahr" << "True";
        QTest::newRow("logical FALSCH") << logical << "FALSCH" << "False";
        // Logical fields also take the single letters t and F.
        QTest::newRow("logical t") << logical << "t" << "True";
        QTest::newRow("logical F") << logical << "F" << "False";
        QTest::newRow("logical ja") << logical << "ja" << "!";
        const int date = int(FieldType::Date), dateTime = int(FieldType::DateTime);
        QTest::newRow("date") << date << "24.12.2020" << "24.12.2020";
        // Inner and leading blanks are allowed. The two-digit year 01 becomes 2001, and day and
        // month come back zero-padded.
        QTest::newRow("date typed short") << date << " 7. 3.01" << "07.03.2001";
        // A date-time without seconds gets :00, and the two-digit year 20 becomes 2020.
        QTest::newRow("date with time") << dateTime << "24.12.20 8:05" << "24.12.2020 08:05:00";
        QTest::newRow("date of words") << date << "kein Datum" << "!";
        // A day that its month lacks is a value error; it is not carried into the next month.
        QTest::newRow("day the month lacks") << date << "31.02.2020" << "!";
    }

    void valueTexts()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        TableFolder f;
        f.create(QStringLiteral("T"), {{QStringLiteral("ID"), FieldType::String, 5, 0},
                                       {QStringLiteral("Wert"), FieldType(type), 0, 0}});
        // The field lines are FID and FWert, and the single record has ID "x" and the value
        // encoded in code page 1252.
        const Result<TDtxImportResult> in =
            load(f, QStringLiteral("T"), dtx({"FID", "FWert", ">x;" + Cp1252::encode(text) + ";"}));
        QVERIFY2(in, qPrintable(in.error()));
        // A value that cannot be stored is counted; its record is kept without it.
        QCOMPARE(in->Stored, 1);
        QCOMPARE(in->ValueErrors, stored == QLatin1String("!") ? 1 : 0);
        // On a value error the field is left empty, and the record itself is still stored.
        QCOMPARE(f.column(QStringLiteral("T"), QStringLiteral("Wert")).value(0),
                 stored == QLatin1String("!") ? QString() : stored);
    }

    void exportReportsWhatDidNotGoThrough()
    {
        // A record whose stored date another program spoilt cannot be read: it is
        // counted and shown, the export reports failure, the others are written.
        TableFolder f;
        const QString table = QStringLiteral("Kaputt");
        f.create(table, {{QStringLiteral("ID"), FieldType::String, 5, 0}, {QStringLiteral("Tag"), FieldType::Date, 0, 0}});
        f.append(table, {{QStringLiteral("1"), QStringLiteral("01.02.2003")},
                         {QStringLiteral("2"), QStringLiteral("02.02.2003")},
                         {QStringLiteral("3"), QStringLiteral("03.02.2003")}});
        // The table file is opened directly with SQLite, where the update runs on the table
        // "records", one column per field. This bypasses every check of the table layer.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(f.file(QStringLiteral("Kaputt.adt")).toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET Tag = 'kein Datum' WHERE ID = '2'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        RecordingProgress p;
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p);
        QVERIFY2(out, qPrintable(out.error()));
        // Records counts only the two records actually written.
        QCOMPARE(out->Records, 2);
        QCOMPARE(out->FailedRecords, 1);
        QVERIFY(!out->Complete());
        // LastError names the record that could not be read.
        QVERIFY(out->LastError.contains(QLatin1String("Datensatz 2")));
        QCOMPARE(p.errors.size(), 1);
        // The progress error is prefixed with the table name.
        QVERIFY(p.errors.first().startsWith(QLatin1String("Kaputt: ")));
        QVERIFY(out->Notes(table).first().contains(QStringLiteral("1 Datensätze")));
        const QByteArray file = readBytes(out->File);
        // Records 1 and 3 follow each other directly. Nothing was written for record 2.
        QVERIFY(file.contains(">1;01.02.2003;\r\n>3;03.02.2003;\r\n"));
    }

    void storedTextsAsDumped_data()
    {
        // Columns: the raw text bytes put into the file, the bytes the dump must hold, and the
        // expected LostValues and JoinedValues counts.
        QTest::addColumn<QByteArray>("stored"); // UTF-8 as the file holds it
        QTest::addColumn<QByteArray>("dumped");
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("joined");
        QTest::newRow("umlauts") << QByteArray("M\xc3\xbcller Stra\xc3\x9f" "e") << QByteArray("M\xfcller Stra\xdf" "e") << 0 << 0;
        QTest::newRow("euro, three bytes") << QByteArray("5 \xe2\x82\xac netto") << QByteArray("5 \x80 netto") << 0 << 0;
        // Characters outside the code page become "?". The value counts once in LostValues, though
        // it loses two characters.
        QTest::newRow("outside the code page") << QByteArray("\xce\xa9mega \xe4\xb8\xad") << QByteArray("?mega ?") << 1 << 0;
        QTest::newRow("four bytes") << QByteArray("a\xf0\x9f\x98\x80" "b") << QByteArray("a??b") << 1 << 0;
        QTest::newRow("malformed") << QByteArray("A\xff" "B\xc3") << QByteArray("A?B?") << 1 << 0;
        // ";" becomes the cedilla byte, and CR LF, LF and CR each become one blank. The value
        // counts once as joined.
        QTest::newRow("separator and line breaks") << QByteArray("a;b\r\nc\nd\re") << QByteArray("a\xb8" "b c d e") << 0 << 1;
        // The trailing blanks do not reach the dump, and a value of blanks alone dumps as empty.
        QTest::newRow("trailing blanks of another program") << QByteArray("abc  ") << QByteArray("abc") << 0 << 0;
        QTest::newRow("only blanks") << QByteArray("   ") << QByteArray("") << 0 << 0;
    }

    void storedTextsAsDumped()
    {
        // Texts another program wrote into the file: the dump writes what AsString reads.
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, dumped);
        QFETCH(int, lost);
        QFETCH(int, joined);
        TableFolder f;
        const QString table = QStringLiteral("Texte");
        f.create(table, {{QStringLiteral("ID"), FieldType::String, 5, 0}, {QStringLiteral("Name"), FieldType::String, 40, 0}});
        f.append(table, {{QStringLiteral("1"), QStringLiteral("x")}});
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(f.file(QStringLiteral("Texte.adt")).toUtf8().constData(), &db), SQLITE_OK);
        // CAST(X'…' AS TEXT) stores the raw bytes without any UTF-8 check, so even the malformed
        // row reaches the table layer as given.
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET Name = CAST(X'" + stored.toHex() + "' AS TEXT)", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        // The string the table layer reads from that field. Both exports must write what follows
        // from it.
        const QString asString = f.column(table, QStringLiteral("Name")).value(0);

        RecordingProgress p;
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p);
        QVERIFY2(out, qPrintable(out.error()));
        QCOMPARE(out->LostValues, lost);
        QCOMPARE(out->JoinedValues, joined);
        QVERIFY(readBytes(out->File).endsWith(">1;" + dumped + ";\r\n"));
        TextOut::Flags flags;
        QByteArray viaText;
        // TextOut::append in DtxValue mode, fed the same string, must give exactly the dumped
        // bytes, so the dump and TextOut agree.
        TextOut::append(viaText, asString, flags, TextOut::Mode::DtxValue);
        QCOMPARE(viaText, dumped);
        // The text export takes the same path, keeping separators and line breaks.
        const Result<TTextExportResult> text = ExportTableToText(f.path(), f.path(), table, p);
        QVERIFY2(text, qPrintable(text.error()));
        QByteArray plain;
        TextOut::append(plain, asString, flags);
        QVERIFY(readBytes(text->File).endsWith("1\t" + plain + "\t\r\n"));
        QCOMPARE(text->LostValues, lost);
    }

    void failedOrAbortedExportKeepsThePreviousFile()
    {
        TableFolder f;
        const QString table = QStringLiteral("Viele");
        f.create(table, {{QStringLiteral("ID"), FieldType::Integer, 0, 0}});
        QList<QVariantList> recs;
        for (int i = 0; i < 50; ++i)
            recs << QVariantList{QString::number(i)};
        f.append(table, recs);
        // An earlier dump is already there under an upper-case name.
        const QString old = f.file(QStringLiteral("VIELE.dtx"));
        QVERIFY(writeBytes(old, "alter Stand"));

        RecordingProgress p;
        // Progress is polled every ten records, so the abort comes at the second poll.
        p.abortAtPoll = 2; // at record 20
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p);
        QVERIFY(out);
        QVERIFY(out->Aborted);
        QCOMPARE(p.actions, QStringList({QStringLiteral("Datensatz 10"), QStringLiteral("Datensatz 20")}));
        // The aborted export must leave the old file as it was. The listing includes hidden files
        // and any name containing ".dtx", so a leftover temporary file would show.
        QCOMPARE(readBytes(old), QByteArray("alter Stand"));
        QCOMPARE(QDir(f.path()).entryList({QStringLiteral("*.dtx*")}, QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("VIELE.dtx")})); // no temporary file left

        // A table that cannot be read ends the export with its message.
        RecordingProgress q;
        // The table Fehlt does not exist, so the export fails and must create no file.
        const Result<TDtxExportResult> missing = ExportTableToDtx(f.path(), f.path(), QStringLiteral("Fehlt"), q);
        QVERIFY(!missing);
        QVERIFY(!QFile::exists(f.file(QStringLiteral("Fehlt.dtx"))));

        // The complete export replaces the file it found, in its own spelling.
        RecordingProgress r;
        const Result<TDtxExportResult> done = ExportTableToDtx(f.path(), f.path(), QStringLiteral("VIELE"), r);
        QVERIFY(done);
        // The complete export writes to the existing VIELE.dtx, and its header names the table as
        // it was asked for.
        QCOMPARE(done->File, old);
        QVERIFY(readBytes(old).startsWith("* VIELE : exportiert "));
    }

    void blocksGoOnlyToTheirStoredRecord()
    {
        // The second record breaks the unique key: it and its memo are dropped, and
        // the memo must not land in the first record. Memo lines are kept whole,
        // bytes blocks have no size limit.
        TableFolder f;
        f.create(QStringLiteral("T"), {{QStringLiteral("ID"), FieldType::String, 5, 0},
                                       {QStringLiteral("Notiz"), FieldType::Memo, 0, 0},
                                       {QStringLiteral("Daten"), FieldType::Blob, 0, 0}},
                 {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        // A 1000-character memo line must come back whole, not split.
        const QByteArray longLine(1000, 'x');
        QByteArray bytesLines;
        QByteArray expectedBytes;
        // Writes 313 "#" lines (5000 / 16 + 1) of 16 byte values 100 to 115, unpadded since each
        // has three digits, for 5008 bytes in all. Only the first line lacks the leading CR LF,
        // because dtx() adds the final one.
        for (int i = 0; i < 5000 / 16 + 1; ++i) {
            bytesLines += i ? "\r\n#" : "#";
            for (int k = 0; k < 16; ++k) {
                bytesLines += QByteArray::number(k + 100);
                expectedBytes += char(k + 100);
            }
        }
        // The second record repeats key 1, fails on the unique index, and its memo and bytes must
        // be dropped. After the third record, the stray "#", "!" and END lines stand outside any
        // block and must change nothing.
        const Result<TDtxImportResult> in = load(f, QStringLiteral("T"), dtx({
            "FID", "FNotiz", "FDaten",
            ">1;[MEMO];[Bytes];", "M 1", "!erste", "END M", "B 2", bytesLines, "END B",
            ">1;[MEMO];[Bytes];", "M 1", "!zweite", "END M", "B 2", "# 1 2 3", "END B",
            ">2;[MEMO];[Bytes];", "M 1", "!" + longLine, "END M",
            "#  9", "!ohne Block", "END B", "END M",
        }));
        QVERIFY2(in, qPrintable(in.error()));
        // RecordLines counts all three record lines, while Stored counts only the two kept.
        QCOMPARE(in->RecordLines, 3);
        QCOMPARE(in->Stored, 2);
        QCOMPARE(in->RecordErrors, 1);
        QVERIFY(!in->LastError.isEmpty());
        const QList<QVariantList> rows = f.rows(QStringLiteral("T"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("erste\r\n"));
        QCOMPARE(rows[0][2].toByteArray(), expectedBytes);
        QCOMPARE(rows[1][1].toString(), QString::fromLatin1(longLine) + QStringLiteral("\r\n"));
        // The third record's [Bytes] has no block, so Daten stays NULL. The stray "#  9" line does
        // not fill it.
        QVERIFY(!rows[1][2].isValid());
    }

    void loadOptionsAndEnds()
    {
        TableFolder f;
        f.create(QStringLiteral("T"), {{QStringLiteral("ID"), FieldType::Integer, 0, 0}});
        f.append(QStringLiteral("T"), {{QStringLiteral("100")}});
        // One field line, then 45 record lines holding 0 to 44.
        QList<QByteArray> lines = {"FID"};
        for (int i = 0; i < 45; ++i)
            lines << ">" + QByteArray::number(i) + ";";

        // "Vor Laden leeren" off: the loaded records join those in the table.
        Result<TDtxImportResult> in = load(f, QStringLiteral("T"), dtx(lines), false);
        QVERIFY(in);
        // The 45 loaded records plus the one already there.
        QCOMPARE(f.count(QStringLiteral("T")), 46);

        // An abort keeps the records loaded so far; the count shows every tenth line.
        RecordingProgress p;
        // Abort at the third poll.
        p.abortAtPoll = 3;
        in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("T"), p, {true});
        QVERIFY(in);
        QVERIFY(in->Aborted);
        QCOMPARE(p.actions.mid(0, 3), QStringList({QStringLiteral("Datensatz 7"), QStringLiteral("Datensatz 17"),
                                                   QStringLiteral("Datensatz 27")}));
        QCOMPARE(f.count(QStringLiteral("T")), 27);

        // No target table: nothing happens. No DTX file, or a table in use: an error.
        RecordingProgress q;
        in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("Fehlt"), q);
        // A missing target table gives a successful result marked Skipped.
        QVERIFY(in);
        QVERIFY(in->Skipped);
        f.create(QStringLiteral("OhneDatei"), {{QStringLiteral("ID"), FieldType::Integer, 0, 0}});
        in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("OhneDatei"), q);
        QVERIFY(!in);
        // The error names the dump file that was not found.
        QVERIFY(in.error().contains(QLatin1String("OhneDatei.dtx")));
        TAdsTable holder;
        // While another handle keeps T open, the import must fail.
        f.open(holder, QStringLiteral("T"));
        in = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("T"), q);
        QVERIFY(!in);
        holder.Close();
        // The failed load left the 27 records from the aborted load.
        QCOMPARE(f.count(QStringLiteral("T")), 27);
    }

    void fileThatIsNoDumpOfTheTableIsRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");

        // 4000 random bytes from the fixed seed 4711, the same on every run.
        QByteArray random(4000, '\0');
        QRandomGenerator rng(4711);
        for (char &b : random)
            b = char(rng.bounded(256));
        // The first byte is 'x', so the file cannot begin with the "*" of a header line.
        random[0] = 'x';
        const auto kunden = [](const QList<QByteArray> &lines) { return dtx(lines, "Kunden"); };
        const QByteArray complete = kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2", "!Zeile", "END M"});

        QTest::newRow("0 bytes") << QByteArray() << "sie ist leer";
        QTest::newRow("random bytes") << random << "Kopfzeile";
        QTest::newRow("header only") << kunden({}) << "keine Feldzeile nennt ein Feld der Tabelle";
        QTest::newRow("no field line names a field") << kunden({"FKunde", "FOrt", ">1;Berlin;"})
                                                     << "keine Feldzeile nennt ein Feld der Tabelle";
        QTest::newRow("no key field line") << kunden({"FName", "FNotiz", ">Meier;[MEMO];"})
                                           << "keine Feldzeile nennt das Schlüsselfeld ID";
        // The file stops inside a record line with no CR LF.
        QTest::newRow("cut in a record line") << complete + ">2;Schu" << "die letzte Zeile endet nicht mit CR LF";
        QTest::newRow("no final CR LF") << complete.chopped(2) << "die letzte Zeile endet nicht mit CR LF";
        // LF line ends alone are refused for the same reason as a cut last line.
        QTest::newRow("LF line ends") << QByteArray("* T\nFID\nFName\n>1;Meier;\n") << "die letzte Zeile endet nicht mit CR LF";
        QTest::newRow("too few values") << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", ">2;Schulze;", ">3;Lehmann;[MEMO];"})
                                        << "Zeile 6: der Datensatz hat 2 Werte, die Feldzeilen nennen 3 Felder";
        QTest::newRow("split value, too few values") << kunden({"FID", "FName", "FNotiz", ">1;Name mit", "Umbruch;"})
                                                     << "Zeile 5: der Datensatz hat 2 Werte";
        // Cut at the end of a line inside a block: the file still ends with CR LF.
        QTest::newRow("cut after a memo line") << complete + ">2;Schulze;[MEMO];\r\nM 2\r\n!erste Zeile\r\n"
                                               << "sie ist unvollständig (der Memo-Block ab Zeile 10 hat kein \"END M\")";
        QTest::newRow("cut after a memo start") << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2"})
                                                << "der Memo-Block ab Zeile 6 hat kein \"END M\"";
        // "END B" cannot close a memo block.
        QTest::newRow("memo block ended as bytes") << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2", "!a", "END B"})
                                                   << "der Memo-Block ab Zeile 6 hat kein \"END M\"";
        QTest::newRow("cut in a bytes block") << kunden({"FID", "FName", "FNotiz", ">1;Meier;[Bytes];", "B 2", "#  1  2"})
                                              << "sie ist unvollständig (der Bytes-Block ab Zeile 6 hat kein \"END B\")";
        // A block that the next record, block or field line leaves open loses its
        // content wherever it stands.
        QTest::newRow("END M missing in the middle")
            << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2", "!Zeile", ">2;Schulze;[MEMO];", "M 2", "!zwei", "END M"})
            << "sie ist unvollständig (der Memo-Block ab Zeile 6 hat kein \"END M\")";
        QTest::newRow("memo line cut, next record line follows")
            << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2", "!Erste Zeile", "!Zwe", ">2;Schulze;[MEMO];", "M 2", "END M"})
            << "sie ist unvollständig (der Memo-Block ab Zeile 6 hat kein \"END M\")";
        QTest::newRow("END B missing in the middle")
            << kunden({"FID", "FName", "FNotiz", ">1;Meier;[Bytes];", "B 2", "#  1  2", ">2;Schulze;[Bytes];", "B 2", "END B"})
            << "sie ist unvollständig (der Bytes-Block ab Zeile 6 hat kein \"END B\")";
        QTest::newRow("memo block, then a bytes block")
            << kunden({"FID", "FName", "FNotiz", ">1;Meier;[MEMO];", "M 2", "!Zeile", "B 2", "END B"})
            << "der Memo-Block ab Zeile 6 hat kein \"END M\"";
        QTest::newRow("bytes block, then field lines")
            << kunden({"FID", "FName", "FNotiz", ">1;Meier;[Bytes];", "B 2", "#  1", "FID", "FName", ">2;Schulze;"})
            << "der Bytes-Block ab Zeile 6 hat kein \"END B\"";
        // With no Confirm callback set, a dump of another table is refused outright.
        QTest::newRow("another table, nobody asked") << dtx({"FID", "FName", ">1;Meier;"}, "MESSINFO")
                                                     << "sie enthält die Tabelle MESSINFO, nicht KUNDEN.";
        // A UTF-8 file with no Confirm callback is refused in the same way.
        QTest::newRow("UTF-8, nobody asked") << kunden({"FID", "FName", ">1;J\xc3\xa4ger;"}) << "UTF-8";
    }

    void fileThatIsNoDumpOfTheTableIsRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        TableFolder f;
        createKunden(f.connection);
        // Kunden holds three records before each load.
        appendKunden(f.path(), 1, 3);
        const QList<QVariantList> before = f.rows(kKunden);

        // load() empties the table first by default, yet the check below requires the three
        // records unchanged. A refused file is rejected before anything is emptied.
        const Result<TDtxImportResult> in = load(f, kKunden, content);
        QVERIFY(!in);
        // The error begins with the file's path, then gives the reason and says the table was not
        // changed.
        QVERIFY2(in.error().startsWith(QStringLiteral("Die Datei %1 wird nicht geladen: ").arg(f.file(QStringLiteral("Kunden.dtx")))),
                 qPrintable(in.error()));
        QVERIFY2(in.error().contains(reason), qPrintable(in.error()));
        QVERIFY(in.error().contains(QStringLiteral("Die Tabelle Kunden wurde nicht geändert")));
        QCOMPARE(f.rows(kKunden), before);
    }

    void doubtfulFileIsAskedAbout_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("question"); // what the question says; empty: not asked
        const QByteArray kunden = "* Kunden : exportiert 01.01.2024 00:00:00";
        // A byte that is valid only as code page 1252 raises no question.
        QTest::newRow("code page 1252 umlaut") << kunden << QByteArray("J\xe4ger") << "";
        QTest::newRow("UTF-8 umlaut") << kunden << QByteArray("J\xc3\xa4ger") << "ist offenbar im Zeichensatz UTF-8";
        // A single byte that UTF-8 does not allow means the file is not taken as UTF-8.
        QTest::newRow("UTF-8 and a byte UTF-8 forbids") << kunden << QByteArray("J\xc3\xa4ger \xfc") << "";
        // A cut multi-byte sequence is not enough to ask.
        QTest::newRow("cut UTF-8 sequence") << kunden << QByteArray("J\xc3") << "";
        // A UTF-8 euro sign without any letter does not raise the question.
        QTest::newRow("UTF-8 sign, no letter") << kunden << QByteArray("5 \xe2\x82\xac") << "";
        QTest::newRow("own table in capitals") << QByteArray("* KUNDEN : exportiert 01.01.2024 00:00:00") << QByteArray("Meier") << "";
        QTest::newRow("another table") << QByteArray("* MessInfo : exportiert 01.01.2024 00:00:00") << QByteArray("Meier")
                                       << "enthält die Tabelle MessInfo, nicht KUNDEN. Trotzdem laden?";
        // Without " : ", the table name is taken as the word before " exportiert".
        QTest::newRow("another table, no colon") << QByteArray("* MessInfo exportiert 13.12.2026 10:28:44") << QByteArray("Meier")
                                                 << "enthält die Tabelle MessInfo, nicht KUNDEN. Trotzdem laden?";
        QTest::newRow("another table, colon at its name") << QByteArray("* MessInfo: exportiert 13.12.2026 10:28:44")
                                                          << QByteArray("Meier")
                                                          << "enthält die Tabelle MessInfo, nicht KUNDEN. Trotzdem laden?";
        QTest::newRow("own table, colon at its name") << QByteArray("* Kunden: exportiert 13.12.2026 10:28:44")
                                                      << QByteArray("Meier") << "";
        // A header that names the table's .adt file, in any case, counts as the table itself.
        QTest::newRow("own table named as its file") << QByteArray("* Kunden.adt : exportiert 13.12.2026 10:28:44")
                                                     << QByteArray("Meier") << "";
        QTest::newRow("own table's file in capitals, no colon") << QByteArray("* KUNDEN.ADT exportiert 13.12.2026 10:28:44")
                                                                << QByteArray("Meier") << "";
        QTest::newRow("another table named as its file") << QByteArray("* MessInfo.Adt : exportiert 13.12.2026 10:28:44")
                                                         << QByteArray("Meier")
                                                         << "enthält die Tabelle MessInfo, nicht KUNDEN. Trotzdem laden?";
        // Up to " : ", a name with blanks is whole: not the table whose name is its first word.
        QTest::newRow("another table, its name begins with ours") << QByteArray("* Kunden alt : exportiert 13.12.2026 10:28:44")
                                                                  << QByteArray("Meier")
                                                                  << "enthält die Tabelle Kunden alt, nicht KUNDEN. Trotzdem laden?";
        // A header that names no table raises no question.
        QTest::newRow("header naming no table") << QByteArray("*") << QByteArray("Meier") << "";
    }

    void doubtfulFileIsAskedAbout()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, value);
        QFETCH(QString, question);
        const bool asked = !question.isEmpty();
        TableFolder f;
        createKunden(f.connection);
        appendKunden(f.path(), 1, 3);
        const QList<QVariantList> before = f.rows(kKunden);
        // The header, field lines FID and FName, and one record whose Name holds the value under
        // test.
        writeBytes(f.file(QStringLiteral("Kunden.dtx")), header + "\r\nFID\r\nFName\r\n>1;" + value + ";\r\n");

        QStringList questions;
        bool answer = false;
        TDtxImportOptions options;
        // Confirm records every question and returns the current answer. A No ends the import with
        // an error and leaves the table unchanged.
        options.Confirm = [&](const QString &q) {
            questions << q;
            return answer;
        };
        RecordingProgress p;
        Result<TDtxImportResult> in = ImportDtxIntoTable(f.path(), f.path(), kKunden, p, options);
        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QVERIFY(questions.first().startsWith(QStringLiteral("Die Datei %1 ").arg(f.file(QStringLiteral("Kunden.dtx")))));
            QVERIFY2(questions.first().contains(question), qPrintable(questions.first()));
            QVERIFY(!in);
            QCOMPARE(f.rows(kKunden), before);
            // "Yes" loads the file, its bytes as code page 1252, as the format says.
            answer = true;
            in = ImportDtxIntoTable(f.path(), f.path(), kKunden, p, options);
        }
        QVERIFY2(in, qPrintable(in.error()));
        // The stored Name is the value's bytes decoded as code page 1252, UTF-8 bytes included.
        QCOMPARE(f.column(kKunden, QStringLiteral("Name")), QStringList{Cp1252::decode(value)});
    }

    void dumpOfAnotherTableIsAskedAbout_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArrayList>("fields");
        // An empty doubt means the file loads with no question asked. Otherwise the doubt text
        // appears in both the question and the refusal.
        QTest::addColumn<QString>("doubt"); // what question and refusal say; empty: loaded unasked
        const QByteArrayList messInfo = {"ID", "Datum", "AbgasTemp", "CO2", "O2", "Verlust"};
        // In the MessInfo rows only ID is a Kunden field, so 5 of the 6 field lines name fields
        // the table lacks.
        const QString messInfoFields = QStringLiteral("5 der 6 Felder der Datei fehlen in der Tabelle KUNDEN");
        QTest::newRow("MessInfo, no colon") << QByteArray("* MESSINFO exportiert 13.12.2026 10:28:44") << messInfo
                                            << "enthält die Tabelle MESSINFO, nicht KUNDEN; " + messInfoFields;
        QTest::newRow("MessInfo, colon at its name") << QByteArray("* MESSINFO: exportiert 13.12.2026 10:28:44") << messInfo
                                                     << "enthält die Tabelle MESSINFO, nicht KUNDEN; " + messInfoFields;
        // A bare header, or one naming Kunden, leaves the fields as the only ground for doubt, and
        // the message is worded differently.
        QTest::newRow("MessInfo, bare header") << QByteArray("*") << messInfo
                                               << "enthält offenbar eine andere Tabelle als KUNDEN: " + messInfoFields;
        QTest::newRow("MessInfo under the header of Kunden") << QByteArray("* Kunden : exportiert 13.12.2026 10:28:44") << messInfo
                                                             << "enthält offenbar eine andere Tabelle als KUNDEN: " + messInfoFields;
        // Two fields fewer, one more: the table in an older or newer layout.
        QTest::newRow("Kunden, other layout") << QByteArray("* KUNDEN : exportiert 13.12.2026 10:28:44")
                                              << QByteArrayList{"ID", "Name1", "Strasse", "PLZ", "Ort", "Fax"} << "";
        // Two of four unknown fields raise no doubt, and three of five below do. The file is
        // doubted only when more than half its field lines are unknown.
        QTest::newRow("half the fields unknown") << QByteArray("*") << QByteArrayList{"ID", "Name1", "Fax", "Mobil"} << "";
        QTest::newRow("most fields unknown") << QByteArray("*") << QByteArrayList{"ID", "Name1", "Fax", "Mobil", "EMail"}
                                             << "enthält offenbar eine andere Tabelle als KUNDEN: 3 der 5 Felder der Datei fehlen in der Tabelle KUNDEN";
    }

    void dumpOfAnotherTableIsAskedAbout()
    {
        QFETCH(QByteArray, header);
        QFETCH(QByteArrayList, fields);
        QFETCH(QString, doubt);
        TableFolder f;
        f.create(kKunden, {{QStringLiteral("ID"), FieldType::String, 10, 0},
                           {QStringLiteral("Name1"), FieldType::String, 40, 0},
                           {QStringLiteral("Name2"), FieldType::String, 40, 0},
                           {QStringLiteral("Strasse"), FieldType::String, 40, 0},
                           {QStringLiteral("PLZ"), FieldType::String, 10, 0},
                           {QStringLiteral("Ort"), FieldType::String, 40, 0},
                           {QStringLiteral("Telefon"), FieldType::String, 20, 0}},
                 {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        f.append(kKunden, {{QStringLiteral("K1"), QStringLiteral("Meier")}, {QStringLiteral("K2"), QStringLiteral("Schulze")}});
        const QList<QVariantList> before = f.rows(kKunden);
        // Builds the dump: the header, one "F" line per field, and three records with "N<n>" for
        // ID and "w<n>" for every other field.
        QByteArray content = header + "\r\n";
        for (const QByteArray &field : fields)
            content += "F" + field + "\r\n";
        for (const char *n : {"1", "2", "3"}) {
            content += '>';
            for (const QByteArray &field : fields)
                content += (field == "ID" ? "N" : "w") + QByteArray(n) + ';';
            content += "\r\n";
        }
        const QString file = f.file(QStringLiteral("Kunden.dtx"));
        QVERIFY(writeBytes(file, content));

        QStringList questions;
        bool answer = false;
        // canAsk false leaves Confirm unset, so a doubtful file is refused outright.
        const auto import = [&](bool canAsk) {
            TDtxImportOptions options; // "Vor Laden leeren" ticked
            if (canAsk)
                options.Confirm = [&](const QString &q) {
                    questions << q;
                    return answer;
                };
            RecordingProgress p;
            return ImportDtxIntoTable(f.path(), f.path(), kKunden, p, options);
        };
        if (!doubt.isEmpty()) {
            // Unattended, then answered No: refused before anything is emptied.
            for (const bool canAsk : {false, true}) {
                // The first run is unattended and the second is answered No. Both must be refused
                // with the table untouched, although emptying is ticked.
                const Result<TDtxImportResult> in = import(canAsk);
                QVERIFY(!in);
                QVERIFY2(in.error().contains(QStringLiteral("wird nicht geladen: sie %1.").arg(doubt)), qPrintable(in.error()));
                QCOMPARE(f.rows(kKunden), before);
            }
            // Only the run with Confirm set asked, and it asked once, in the form "Die Datei
            // <path> <doubt>. Trotzdem laden?".
            QCOMPARE(questions, QStringList{QStringLiteral("Die Datei %1 %2. Trotzdem laden?").arg(file, doubt)});
            answer = true;
        }
        // Yes, or no doubt at all: loaded, after one question at most.
        const Result<TDtxImportResult> in = import(true);
        QVERIFY2(in, qPrintable(in.error()));
        // Answering Yes adds the second question. A file with no doubt raises none.
        QCOMPARE(questions.size(), doubt.isEmpty() ? 0 : 2);
        // Emptying removed K1 and K2, leaving the three loaded records.
        QCOMPARE(f.column(kKunden, QStringLiteral("ID")),
                 QStringList({QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}));
    }

    void fullDiskLeavesTheTableAsItWas_data()
    {
        QTest::addColumn<bool>("emptyFirst");
        QTest::newRow("emptied first") << true;
        QTest::newRow("added") << false;
    }

    void fullDiskLeavesTheTableAsItWas()
    {
        QFETCH(bool, emptyFirst);
        // SmallDisk mounts a small tmpfs, which needs root. Without it the test is skipped.
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP("no tmpfs can be mounted here (needs root)");
        {
            // The connection is scoped so it is gone before appendKunden opens its own.
            TAdsConnection c;
            c.SetConnectPath(disk.path());
            c.Connect();
            createKunden(c);
        }
        // 2000 records already in the table before the load.
        appendKunden(disk.path(), 1, 2000);
        const QList<QVariantList> before = rowsOf(disk.path(), kKunden);
        // The dump lies in an ordinary folder. The import reads from there and writes into the
        // table on the small disk.
        TableFolder dump;
        // More than the engine's page cache holds, so the disk fills while the load
        // goes on, not only at its commit.
        QVERIFY(writeBytes(dump.file(QStringLiteral("Kunden.dtx")), kundenDump(40000)));
        // A ballast file leaves only 1 MiB free.
        QVERIFY(disk.leaveFree(1024 * 1024));

        RecordingProgress p;
        const Result<TDtxImportResult> in = ImportDtxIntoTable(dump.path(), disk.path(), kKunden, p, {emptyFirst});
        QVERIFY(!in);
        QVERIFY2(in.error().contains(QStringLiteral("Nicht genug Speicherplatz auf dem Datenträger (%1)").arg(disk.path())),
                 qPrintable(in.error()));
        QVERIFY(in.error().contains(QStringLiteral("Die Tabelle Kunden wurde nicht geändert")));
        // Stopped at the first failed write, not record by record to the end.
        QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join(QLatin1Char('\n'))));
        // Freeing the space again before the rows are read back.
        QVERIFY(QFile::remove(disk.ballast()));
        // Both with and without emptying first, the table must match its state before the load.
        QCOMPARE(rowsOf(disk.path(), kKunden), before);
    }

    void fullDiskOnExportKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("text");
        QTest::newRow("DTX export") << false;
        QTest::newRow("text export") << true;
    }

    void fullDiskOnExportKeepsTheOldFile()
    {
        QFETCH(bool, text);
        SmallDisk disk;
        if (!disk.mounted)
            QSKIP("no tmpfs can be mounted here (needs root)");
        TableFolder f;
        createKunden(f.connection);
        // 10,000 records in an ordinary folder, exported onto the small disk.
        appendKunden(f.path(), 1, 10000);
        // The text export's old file has an upper-case extension. The error and the kept file use
        // that spelling.
        const QString old = disk.path() + (text ? QStringLiteral("/Kunden.TXT") : QStringLiteral("/Kunden.dtx"));
        QVERIFY(writeBytes(old, "vom Vortag\r\n"));
        // Only 128 KiB are left free, far less than the export needs.
        QVERIFY(disk.leaveFree(128 * 1024));

        RecordingProgress p;
        QString error;
        if (text) {
            const Result<TTextExportResult> r = ExportTableToText(f.path(), disk.path(), kKunden, p);
            error = r ? QString() : r.error();
        } else {
            const Result<TDtxExportResult> r = ExportTableToDtx(f.path(), disk.path(), kKunden, p);
            error = r ? QString() : r.error();
        }
        // The exact message names the old file and the disk folder.
        QCOMPARE(error, QStringLiteral("Die Datei %1 kann nicht geschrieben werden: Nicht genug Speicherplatz auf dem Datenträger (%2)")
                            .arg(old, disk.path()));
        QCOMPARE(readBytes(old), QByteArray("vom Vortag\r\n"));
        // Only the ballast file and the old file remain, sorted without regard to case. No partly
        // written file is left.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
                 QStringList({QStringLiteral("ballast"), QFileInfo(old).fileName()}));
    }

    void reductionWritesAndDeletesOldRecords()
    {
        TableFolder f;
        const QString table = QStringLiteral("Mess");
        f.create(table, {{QStringLiteral("ID"), FieldType::Integer, 0, 0}, {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0}});
        QList<QVariantList> recs;
        for (int i = 1; i <= 30; ++i)
            recs << QVariantList{QString::number(i), i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("%1.01.2020").arg(i))};
        f.append(table, recs);
        TDtxExportOptions options;
        options.Reduce = true;
        // The field name is given in lower case and matched to Zeit without regard to case.
        options.ReduceDateField = QStringLiteral("zeit");
        options.ReduceCutoff = DateValue::fromDate(QDate(2020, 1, 15));
        RecordingProgress p;
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p, options);
        QVERIFY2(out, qPrintable(out.error()));
        // Dates 1..14 without the empty ones (3, 6, 9, 12).
        QCOMPARE(out->Records, 10);
        // Every written record is deleted, and no others.
        QCOMPARE(out->Deleted, 10);
        // The 20 left are the 10 dated on or after day 15 and the 10 with no date.
        QCOMPARE(f.count(table), 20);
        QCOMPARE(p.actions.first(), QStringLiteral("Datensatz: 10  gelöscht: 6"));
        const QByteArray file = readBytes(out->File);
        // Written in table order, with the NULL-dated record 3 skipped.
        QVERIFY(file.contains(">1;01.01.2020;\r\n>2;02.01.2020;\r\n>4;04.01.2020;\r\n"));
        QVERIFY(!file.contains(">15;"));

        // A dump that cannot take its place deletes nothing.
        QVERIFY(QDir().mkpath(f.file(QStringLiteral("voll/Mess.dtx/belegt"))));
        // A directory now sits where the dump Mess.dtx in folder "voll" would go. With the cutoff
        // moved to day 31, every dated record would qualify.
        options.ReduceCutoff = DateValue::fromDate(QDate(2020, 1, 31));
        const Result<TDtxExportResult> failed = ExportTableToDtx(f.path(), f.file(QStringLiteral("voll")), table, p, options);
        QVERIFY(!failed);
        // The dump could not be written, so the records that would have gone stay.
        QCOMPARE(f.count(table), 20);
        // Stopped after records were visited: no dump, and they all stay.
        RecordingProgress abort;
        // Abort at the second poll.
        abort.abortAtPoll = 2;
        const Result<TDtxExportResult> aborted = ExportTableToDtx(f.path(), f.path(), table, abort, options);
        QVERIFY(aborted && aborted->Aborted);
        QCOMPARE(f.count(table), 20);
        // The aborted run did not replace the first dump.
        QVERIFY(!readBytes(out->File).contains(">15;"));
    }

    // The records go only once their dump is on the disk to stay: the dump, the new
    // backup folder's entries and the data folder's entry of it synced. A sync that
    // fails (an I/O error) keeps every record and says why.
    void reductionDeletesNothingUnsynced_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("on");   // the failing call limited to this folder
        QTest::addColumn<QString>("said"); // what names the failed step
        // fdatasync fails on every file, so the dump's own sync fails.
        QTest::newRow("sync of the dump") << "fdatasync" << "" << "BAK001/Mess.dtx kann nicht geschrieben werden";
        // fsync fails only on the BAK001 folder.
        QTest::newRow("sync of the backup folder") << "fsync" << "BAK001" << "Das Verzeichnis %1/BAK001 kann nicht";
        // "." cleans to the data folder itself, so only its fsync fails.
        QTest::newRow("sync of the data folder") << "fsync" << "." << "Das Verzeichnis %1 kann nicht";
    }
    void reductionDeletesNothingUnsynced()
    {
        QFETCH(QString, call);
        QFETCH(QString, on);
        QFETCH(QString, said);
        // KillAtCall needs strace to make the call fail.
        if (!KillAtCall::traceable())
            QSKIP("strace is missing or cannot trace here");
        TableFolder f;
        const QString table = QStringLiteral("Mess");
        f.create(table, {{QStringLiteral("ID"), FieldType::Integer, 0, 0}, {QStringLiteral("Zeit"), FieldType::Date, 0, 0}});
        QList<QVariantList> recs;
        for (int i = 1; i <= 30; ++i)
            recs << QVariantList{QString::number(i), QStringLiteral("%1.01.2020").arg(i)};
        f.append(table, recs);
        QByteArray out;
        // An empty "on" gives no path list, so the call fails wherever it is made.
        const QStringList paths = on.isEmpty() ? QStringList() : QStringList{QDir::cleanPath(f.file(on))};
        // Runs the reducing child program on the table with cutoff day 15. The named call fails
        // with EIO on the given paths, and the program's output is captured.
        const int status = KillAtCall::runFailing(QStringLiteral(REDUCE_CHILD_EXE),
                                                  {f.path(), table, QStringLiteral("Zeit"), QStringLiteral("15.01.2020")},
                                                  call, QStringLiteral("EIO"), &out, paths);
        const QString text = QString::fromUtf8(out);
        // The child must end with status 1.
        QVERIFY2(status == 1, qPrintable(text));
        // replace() puts the folder path into "said" in place. The output must name the failed
        // step and the system text for EIO.
        QVERIFY2(text.contains(said.replace(QStringLiteral("%1"), f.path())) && text.contains(qt_error_string(EIO)), qPrintable(text));
        // All 30 records remain.
        QCOMPARE(f.count(table), 30);
    }

    void reductionKeepsWhatItCannotWrite()
    {
        // Date-times on both sides of the cutoff; a record whose date cannot be read
        // stays unwritten, and one that cannot be written stays in the table.
        TableFolder f;
        const QString table = QStringLiteral("Alt");
        f.create(table, {{QStringLiteral("ID"), FieldType::Integer, 0, 0},
                         {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0},
                         {QStringLiteral("Tag"), FieldType::Date, 0, 0}});
        // Record 4 lies exactly at the cutoff's midnight and record 5 one second before it.
        f.append(table, {{QStringLiteral("1"), QStringLiteral("01.01.2020 10:00:00"), QStringLiteral("01.01.2020")},
                         {QStringLiteral("2"), QStringLiteral("02.01.2020 10:00:00"), QStringLiteral("02.01.2020")},
                         {QStringLiteral("3"), QStringLiteral("03.01.2020 10:00:00"), QStringLiteral("03.01.2020")},
                         {QStringLiteral("4"), QStringLiteral("15.01.2020 00:00:00"), QStringLiteral("15.01.2020")},
                         {QStringLiteral("5"), QStringLiteral("14.01.2020 23:59:59"), QStringLiteral("14.01.2020")}});
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(f.file(QStringLiteral("Alt.adt")).toUtf8().constData(), &db), SQLITE_OK);
        // Tag of record 2 and Zeit of record 3 are made unreadable.
        QCOMPARE(sqlite3_exec(db, "UPDATE records SET Tag = 'kein Datum' WHERE ID = 2;"
                                  "UPDATE records SET Zeit = 'kein Datum' WHERE ID = 3",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);

        TDtxExportOptions options;
        options.Reduce = true;
        options.ReduceDateField = QStringLiteral("Zeit");
        options.ReduceCutoff = DateValue::fromDate(QDate(2020, 1, 15));
        RecordingProgress p;
        const Result<TDtxExportResult> out = ExportTableToDtx(f.path(), f.path(), table, p, options);
        QVERIFY2(out, qPrintable(out.error()));
        // Records 1 and 5 are written. Record 4, at the cutoff itself, is not older. Records 2 and
        // 3 are not written, and one failure is counted between them.
        QCOMPARE(out->Records, 2);
        QCOMPARE(out->FailedRecords, 1);
        QCOMPARE(out->Deleted, 2);
        // The records not written, 2 and 3, stay in the table, together with 4.
        QCOMPARE(f.column(table, QStringLiteral("ID")), QStringList({QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
        const QByteArray file = readBytes(out->File);
        // The file ends with records 1 and 5, in table order.
        QVERIFY(file.endsWith(">1;01.01.2020 10:00:00;01.01.2020;\r\n>5;14.01.2020 23:59:59;14.01.2020;\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestDtx)
#include "tst_dtx.moc"
