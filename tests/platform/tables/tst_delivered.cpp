// The delivered tables in the program folder of the build.
#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Walks from First until Eof in the current index order, collecting ID as text. The cursor is left
// at Eof.
static QStringList idColumn(TAdsTable &t)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.FieldByName(QStringLiteral("ID"))->AsString();
    return out;
}

class TestDelivered : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formIndexesExist_data();
    void formIndexesExist();
    void modelMatchesDataFolder();
    void fuelsDelivered();
    void commandLineToolReadsTable();
    void rebuildKeepsRecordsAndOwnIndexes();
    void changedLayoutNeverEmptiesUserTable();
    void relativeFoldersCountFromWorkingFolder();

private:
    // A copy of the delivered program folder: opening a table makes its log files
    // for a moment, and other tests copy the delivered folder while this one runs.
    QTemporaryDir m_copy;
    QString dist() const { return m_copy.path(); }
};

// Copies Ads.INI and every file under Daten, subfolders included, then sets the program folder to
// the copy.
void TestDelivered::initTestCase()
{
    QVERIFY(m_copy.isValid());
    const QDir from(QStringLiteral(DIST_DIR));
    QVERIFY(QFile::copy(from.filePath(QStringLiteral("Ads.INI")), m_copy.filePath(QStringLiteral("Ads.INI"))));
    QDirIterator it(from.filePath(QStringLiteral("Daten")), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // it.next() yields the source path. Made relative to DIST_DIR, it keeps its subfolders,
        // e.g. "Daten/STRUKTUR/Kunden.adt" lands at the same place under the copy. mkpath creates
        // those folders first.
        const QString target = m_copy.filePath(from.relativeFilePath(it.next()));
        QDir().mkpath(QFileInfo(target).path());
        QVERIFY(QFile::copy(it.filePath(), target));
    }
    Paths::setProgramDir(dist());
}

void TestDelivered::formIndexesExist_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("order"); // "name:X" or key fields
    // The "name:" prefix picks an index by its name. Otherwise the text lists key fields separated
    // by semicolons.
    const QList<QPair<const char *, const char *>> orders = {
        {"Kunden", "ID"}, {"Kunden", "name:ID"},
        {"MessInfo", "name:KUNDENNR"}, {"MessInfo", "KundenNr;Zeit;TypNr"}, {"MessInfo", "ID"}, {"MessInfo", "KundenNr"},
        {"Messdaten", "ID;MWNr"}, {"Messdaten", "ID"},
        {"MAWTemp", "KundenNr;ID"},
        {"Brennstoff", "BrennstoffNr"},
        {"MessInfoTMP", "ID;Zeit;Typ"}, {"MessInfoTMP", "ID;Zeit"}, {"MessInfoTMP", "name:ID"},
        {"Sendeliste", "name:ID"},
        {"ErrorCode", "Typ;Code"},
        {"KuTmp", "ID"}, {"MessTmp", "ID"},
    };
    // Row names look like "MessInfo KundenNr;Zeit;TypNr".
    for (const auto &o : orders)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(o.first), QLatin1String(o.second))))
            << QString::fromLatin1(o.first) << QString::fromLatin1(o.second);
}

void TestDelivered::formIndexesExist()
{
    QFETCH(QString, table);
    QFETCH(QString, order);
    TAdsConnection connection;
    connection.SetAliasName(QStringLiteral("Kora")); // through the delivered alias list
    TAdsTable t;
    t.SetConnection(&connection);
    t.SetTableName(table);
    t.SetReadOnly(true);
    // mid(5) drops the five characters of "name:", so "name:KUNDENNR" becomes "KUNDENNR".
    if (order.startsWith(QLatin1String("name:")))
        t.SetIndexName(order.mid(5));
    else
        t.SetIndexFieldNames(order.toUpper()); // forms write them in any case
    t.Open();
    // A non-null current index after Open shows that a matching index exists.
    QVERIFY(t.CurrentIndex());
}

// Daten and Daten/STRUKTUR must list the same ten tables with equal field and index definitions.
// The ID index of Kunden, Sendeliste and MessInfo must also be unique.
void TestDelivered::modelMatchesDataFolder()
{
    TAdsConnection data, model;
    data.SetConnectPath(dist() + QStringLiteral("/Daten"));
    model.SetConnectPath(dist() + QStringLiteral("/Daten/STRUKTUR"));
    data.Connect();
    model.Connect();
    QCOMPARE(data.TableNames(), model.TableNames());
    QCOMPARE(data.TableNames().size(), 10);
    for (const QString &name : data.TableNames()) {
        TAdsTable a, b;
        // Both tables are opened the same way, one on each connection.
        for (auto [t, c] : {std::pair{&a, &data}, std::pair{&b, &model}}) {
            t->SetConnection(c);
            t->SetTableName(name);
            t->SetReadOnly(true);
            t->Open();
        }
        QCOMPARE(a.FieldDefs(), b.FieldDefs());
        QCOMPARE(a.IndexDefs(), b.IndexDefs());
    }
    // One table object is reused. Close after each pass lets the next SetTableName and
    // SetIndexName take effect on the next Open.
    TAdsTable unique;
    unique.SetConnection(&data);
    for (const char *name : {"Kunden", "Sendeliste", "MessInfo"}) {
        unique.SetTableName(QString::fromLatin1(name));
        unique.SetReadOnly(true);
        unique.SetIndexName(QStringLiteral("ID"));
        unique.Open();
        // The message is the table name, so a failure says which table lacks the unique index.
        QVERIFY2(unique.CurrentIndex()->unique(), name);
        unique.Close();
    }
}

void TestDelivered::fuelsDelivered()
{
    TAdsConnection connection;
    connection.SetAliasName(QStringLiteral("Kora"));
    TAdsTable t;
    t.SetConnection(&connection);
    t.SetTableName(QStringLiteral("Brennstoff"));
    t.SetIndexFieldNames(QStringLiteral("BRENNSTOFFNR"));
    t.SetReadOnly(true);
    t.Open();
    QVERIFY(t.RecordCount() >= 4);
    int expected = 1;
    // expected rises with each Next, so the fuel numbers must run 1, 2, 3… with no gap or repeat.
    // Each fuel needs text in all four languages.
    for (t.First(); !t.Eof(); t.Next(), ++expected) {
        QCOMPARE(t.FieldByName(QStringLiteral("BrennstoffNr"))->AsInteger(), expected);
        for (const char *lang : {"German", "English", "Swedish", "Italian"})
            QVERIFY(!t.FieldByName(QString::fromLatin1(lang))->AsString().isEmpty());
    }
    // FindKey searches the BRENNSTOFFNR order set above, so {1} finds fuel number 1.
    QVERIFY(t.FindKey({1}));
    QCOMPARE(t.FieldByName(QStringLiteral("German"))->AsString(), QStringLiteral("Heizöl EL"));
    TAdsTable errors;
    errors.SetConnection(&connection);
    errors.SetTableName(QStringLiteral("ErrorCode"));
    errors.SetReadOnly(true);
    errors.Open();
    QCOMPARE(errors.RecordCount(), 0);
}

void TestDelivered::commandLineToolReadsTable()
{
    QProcess p;
    // The table file is read straight by the sqlite3 tool, from a "records" table. -readonly
    // leaves the copy unchanged.
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-readonly"), dist() + QStringLiteral("/Daten/Brennstoff.adt"),
             QStringLiteral("SELECT German FROM records WHERE BrennstoffNr = 1")});
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("Heizöl EL"));
}

// The generator runs twice with the same arguments. Between runs a record and a descending index
// Tag1 are added. Afterwards the record must remain, along with two indexes: KUNDENNR from the
// definition and Tag1.
void TestDelivered::rebuildKeepsRecordsAndOwnIndexes()
{
    // The customer form adds its own index Tag1; a later build must not wipe the table.
    QTemporaryDir dir;
    const QString def = dir.filePath(QStringLiteral("MessInfo.tdef"));
    {
        QFile f(def);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Each definition line is either "field name type [size]" or "index name keyfields".
        f.write("field KundenNr character 40\nfield Zeit datetime\nindex KUNDENNR KundenNr;Zeit\n");
    }
    const QString data = dir.filePath(QStringLiteral("Daten"));
    const QStringList args = {QStringLiteral("--data"), data, QStringLiteral("--model"),
                              dir.filePath(QStringLiteral("Daten/STRUKTUR")), def};
    QCOMPARE(QProcess::execute(QStringLiteral(TABLEGEN_EXE), args), 0);
    TAdsConnection connection;
    connection.SetConnectPath(data);
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName(QStringLiteral("MessInfo"));
        t.SetExclusive(true);
        t.Open();
        t.Append();
        t.FieldByName(QStringLiteral("KundenNr"))->SetAsString(QStringLiteral("K1"));
        t.Post();
        t.AddIndex({QStringLiteral("Tag1"), QStringLiteral("KundenNr;Zeit"), TAdsIndexDef::Descending});
    }
    QCOMPARE(QProcess::execute(QStringLiteral(TABLEGEN_EXE), args), 0);
    TAdsTable t;
    t.SetConnection(&connection);
    t.SetTableName(QStringLiteral("MessInfo"));
    t.Open();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.IndexDefs().size(), 2);
}

// A failing QVERIFY here returns only from this helper, not from the calling test.
static void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// A missing or unreadable file gives an empty array, which can never equal "not a table".
static QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestDelivered::changedLayoutNeverEmptiesUserTable()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Kunden.tdef")), "field ID character 10\nfield Name1 character 20\nindex ID ID unique\n");
    // The "row 1" line gives Fuel one record whose Nr is 1.
    writeFile(dir.filePath(QStringLiteral("Fuel.tdef")), "field Nr shortint\nrow 1\n");
    QProcess gen;
    auto run = [&] {
        gen.start(QStringLiteral(TABLEGEN_EXE), {QStringLiteral("--data"), dir.filePath(QStringLiteral("Daten")),
                                                  QStringLiteral("--model"), dir.filePath(QStringLiteral("Daten/STRUKTUR")),
                                                  dir.filePath(QStringLiteral("Kunden.tdef")), dir.filePath(QStringLiteral("Fuel.tdef"))});
        // Success requires finishing within 60 s, a normal exit and exit code 0. QVERIFY2 prints
        // the generator's stderr on failure.
        return gen.waitForFinished(60000) && gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0;
    };
    QVERIFY2(run(), gen.readAllStandardError().constData());
    TAdsConnection data, model;
    data.SetConnectPath(dir.filePath(QStringLiteral("Daten")));
    model.SetConnectPath(dir.filePath(QStringLiteral("Daten/STRUKTUR")));
    {
        TAdsTable t;
        t.SetConnection(&data);
        t.SetTableName(QStringLiteral("Kunden"));
        t.Open();
        for (const char *id : {"K1", "K2", "K3"}) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(QString::fromLatin1(id));
            t.Post();
        }
    }
    // The definition gains a field; a user table that cannot be read stays as it is.
    writeFile(dir.filePath(QStringLiteral("Kunden.tdef")),
              "field ID character 10\nfield Name1 character 20\nfield Mobil character 15\nindex ID ID unique\n");
    // Fuel.adt is overwritten with bytes that are not a table, to see whether a build replaces it.
    const QString fuel = dir.filePath(QStringLiteral("Daten/Fuel.adt"));
    writeFile(fuel, "not a table");
    // Two builds after the change must both succeed, so the second build must not empty what the
    // first one kept.
    for (int build = 0; build < 2; ++build)
        QVERIFY2(run(), gen.readAllStandardError().constData());

    TAdsTable t;
    t.SetConnection(&data);
    t.SetTableName(QStringLiteral("Kunden"));
    t.SetIndexName(QStringLiteral("ID"));
    t.Open();
    QCOMPARE(idColumn(t), QStringList({"K1", "K2", "K3"}));
    // The user table keeps its old two fields, without Mobil. The model in STRUKTUR gets the new
    // layout and holds no records.
    QCOMPARE(t.FieldCount(), 2);
    TAdsTable m;
    m.SetConnection(&model);
    m.SetTableName(QStringLiteral("Kunden"));
    m.Open();
    QCOMPARE(m.FieldNames(), QStringList({"ID", "Name1", "Mobil"}));
    QCOMPARE(m.RecordCount(), 0);
    // The unreadable file must be left byte for byte as written.
    QCOMPARE(readFile(fuel), QByteArray("not a table"));
}

void TestDelivered::relativeFoldersCountFromWorkingFolder()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("Fuel.tdef")), "field Nr shortint\nrow 7\n");
    QProcess gen;
    // --data and --model are relative, so they resolve against this working folder, not the test's
    // own.
    gen.setWorkingDirectory(dir.path());
    gen.start(QStringLiteral(TABLEGEN_EXE), {QStringLiteral("--data"), QStringLiteral("Daten"), QStringLiteral("--model"),
                                              QStringLiteral("Daten/STRUKTUR"), QStringLiteral("Fuel.tdef")});
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitCode(), 0);
    for (const char *folder : {"Daten", "Daten/STRUKTUR"}) {
        TAdsConnection c;
        c.SetConnectPath(dir.filePath(QString::fromLatin1(folder)));
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Fuel"));
        t.Open();
        // After Open the current record is the first, and Fuel's only row holds 7, in both
        // folders.
        QCOMPARE(t.FieldByName(QStringLiteral("Nr"))->AsInteger(), 7);
    }
}

QTEST_GUILESS_MAIN(TestDelivered)
#include "tst_delivered.moc"
