// Text export, reindexing, emptying and the in-use check, headless.
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"
#include "platform/tables/LockWait.h"
#include "platform/tables/TmpfsMount.h"

#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/TableOps.h"

#include "platform/tables/AdsLock.h"

#include <sqlite3.h>

class TestTableOps : public QObject
{
    Q_OBJECT

private slots:
    // The expected text has a header row of the field names, and every cell, the last one
    // included, is followed by a tab before CRLF. Memo fields always print [MEMO] and blob fields
    // always print [Bytes], even when they are empty. The second record sets only ID, to "a\tb",
    // and that tab is written as it stands. So that row reads "a", "b", [MEMO], an empty integer,
    // [Bytes] and five more empty cells: one cell more than the header.
    void textExportHasOneColumnPerField()
    {
        TableFolder f;
        const QString table = QStringLiteral("Kunden");
        // There is one field of each FieldType the export handles, so a single file checks how
        // every type is written.
        f.create(table, {{QStringLiteral("ID"), FieldType::String, 10, 0},
                         {QStringLiteral("Notiz"), FieldType::Memo, 0, 0},
                         {QStringLiteral("Anzahl"), FieldType::Integer, 0, 0},
                         {QStringLiteral("Bild"), FieldType::Blob, 0, 0},
                         {QStringLiteral("Aktiv"), FieldType::Boolean, 0, 0},
                         {QStringLiteral("Betrag"), FieldType::Float, 0, 0},
                         {QStringLiteral("Tag"), FieldType::Date, 0, 0},
                         {QStringLiteral("Zeit"), FieldType::DateTime, 0, 0},
                         {QStringLiteral("Uhr"), FieldType::Time, 0, 0}});
        // Values go in as the text the export is expected to give back ("2,5", "24.12.2020"). The
        // memo value holds a CRLF, but only [MEMO] appears in the output, so its line break cannot
        // split the row.
        f.append(table, {{QStringLiteral("Grüße"), QStringLiteral("zwei\r\nZeilen"), QStringLiteral("-3"), QByteArray("xy"),
                          QStringLiteral("True"), QStringLiteral("2,5"), QStringLiteral("24.12.2020"),
                          QStringLiteral("24.12.2020 18:30:00"), QStringLiteral("07:05:00")},
                         {QStringLiteral("a\tb")}});
        // A KUNDEN.txt with other content is already there, so the export must overwrite it rather
        // than add a second file in another spelling.
        const QString old = f.file(QStringLiteral("KUNDEN.txt"));
        QVERIFY(writeBytes(old, "alt"));

        RecordingProgress p;
        // Source and target folder are the same. The table is asked for in capitals while its file
        // was created as Kunden.
        const Result<TTextExportResult> r = ExportTableToText(f.path(), f.path(), QStringLiteral("KUNDEN"), p);
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r->Records, 2);
        // The file it found, in its own spelling.
        QCOMPARE(r->File, old);
        QCOMPARE(readBytes(old),
                 QByteArray("ID\tNotiz\tAnzahl\tBild\tAktiv\tBetrag\tTag\tZeit\tUhr\t\r\n"
                            "Gr\xfc\xdf" "e\t[MEMO]\t-3\t[Bytes]\tTrue\t2,5\t24.12.2020\t24.12.2020 18:30:00\t07:05:00\t\r\n"
                            "a\tb\t[MEMO]\t\t[Bytes]\t\t\t\t\t\t\r\n"));

        // An aborted export leaves the file as it was.
        QList<QVariantList> more;
        // The thirty extra records give a finished second export a different last row ("29"). The
        // old last row still ending the file shows that nothing of the aborted run was kept.
        for (int i = 0; i < 30; ++i)
            more << QVariantList{QString::number(i)};
        f.append(table, more);
        RecordingProgress abort;
        // abortAtPoll is set to 1 so this run is stopped at its first progress poll rather than
        // finishing.
        abort.abortAtPoll = 1;
        const Result<TTextExportResult> aborted = ExportTableToText(f.path(), f.path(), table, abort);
        // An abort is not an error: the Result is still valid and only Aborted is set.
        QVERIFY(aborted);
        QVERIFY(aborted->Aborted);
        QVERIFY(readBytes(old).endsWith("a\tb\t[MEMO]\t\t[Bytes]\t\t\t\t\t\t\r\n"));
        // The pattern *.txt* would also match any leftover working copy beside the text file, and
        // none is expected.
        QCOMPARE(QDir(f.path()).entryList({QStringLiteral("*.txt*")}), QStringList({QStringLiteral("KUNDEN.txt")}));
    }

    void tablesInUse()
    {
        // The LockWait object is held for the whole slot, so every check below runs under its
        // value of 300.
        LockWait wait(300);
        TableFolder f;
        // Three tables are created, of which two are held by helper processes. FEHLT.ADT in the
        // item list has no file at all.
        for (const char *name : {"Kunden", "MessInfo", "Frei"})
            f.create(QString::fromLatin1(name), {{QStringLiteral("ID"), FieldType::String, 10, 0},
                                                 {QStringLiteral("Name1"), FieldType::String, 10, 0},
                                                 {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0}});
        Holder a, b;
        QCOMPARE(a.start(f.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        // The helper opens "messinfo" in lower case while the file is MessInfo, so the busy table
        // is still found whatever the spelling.
        QCOMPARE(b.start(f.path(), QStringLiteral("messinfo"), "shared"), QByteArray("ready"));

        const QStringList items = {QStringLiteral("FEHLT.ADT"), QStringLiteral("FREI.ADT"), QStringLiteral("KUNDEN.ADT"),
                                   QStringLiteral("MESSINFO.ADT")};
        RecordingProgress p;
        TTablesInUse r = CheckTablesInUse(f.path(), items, p);
        // A missing table is not reported as busy, and Frei is free. Busy holds the item names
        // without ".ADT", in list order.
        QCOMPARE(r.Busy, QStringList({QStringLiteral("KUNDEN"), QStringLiteral("MESSINFO")}));
        QCOMPARE(r.Count(), 2);
        // The report is a heading line followed by one busy table per line, joined with "\n".
        QCOMPARE(r.Report(), QStringLiteral("Tabellen in Benutzung :\nKUNDEN\nMESSINFO"));

        // An abort counts as a failed check, whatever was found before it.
        RecordingProgress abort;
        // With abortAtPoll at 2 the check stops part-way. Count() then gives -1 rather than the
        // number of tables found so far.
        abort.abortAtPoll = 2;
        r = CheckTablesInUse(f.path(), items, abort);
        QVERIFY(r.Aborted);
        QCOMPARE(r.Count(), -1);

        // Reindexing a table in use fails with the layer's message.
        RecordingProgress q;
        // The third argument true asks for a pack as well as the reindex. It runs on a table that
        // another process holds open in shared mode.
        const Result<> reindex = ReindexTable(f.path(), QStringLiteral("KUNDEN"), true, q);
        QVERIFY(!reindex);
        QVERIFY(reindex.error().contains(QLatin1String("KUNDEN")));
        // Once both holders have quit, the same check finds nothing. The earlier checks and the
        // failed reindex therefore left no lock of their own behind.
        QVERIFY(a.quit());
        QVERIFY(b.quit());
        QCOMPARE(CheckTablesInUse(f.path(), items, q).Count(), 0);
    }

    void inUseByAnotherProgramNamesTheTable_data()
    {
        // Each row combines one operation with one table. "table" is the name the file is created
        // with and "asked" is the capitalised name a file list would pass.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("table"); // as its file is named
        QTest::addColumn<QString>("asked"); // as the file list names it
        for (const char *operation : {"pack", "reindex", "empty"}) {
            QTest::addRow("%s", operation) << operation << "Kunden" << "KUNDEN";
            // The name up to the table file's extension, not to its first point.
            QTest::addRow("%s of a name with a point", operation) << operation << "Kunden.alt" << "KUNDEN.ALT";
        }
    }

    void inUseByAnotherProgramNamesTheTable()
    {
        // A program outside the suite in the middle of a write: the exclusive open
        // goes through, the change itself waits for it and then gives up.
        QFETCH(QString, operation);
        QFETCH(QString, table);
        QFETCH(QString, asked);
        LockWait wait(200);
        TableFolder f;
        f.create(table, {{QStringLiteral("ID"), FieldType::String, 10, 0}},
                 {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        f.append(table, {{QStringLiteral("1")}, {QStringLiteral("2")}});
        // The .adt file is opened directly as an SQLite database. BEGIN IMMEDIATE takes SQLite's
        // write lock and keeps it while the inserted row '3' is uncommitted, so any write by the
        // operation has to wait for it.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(f.file(table + QStringLiteral(".adt")).toUtf8().constData(), &db), SQLITE_OK);
        // The scope guard closes the connection on every way out, including a failing QCOMPARE,
        // which returns from the slot.
        const auto closeDb = qScopeGuard([db] { sqlite3_close(db); });
        QCOMPARE(sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO records (ID) VALUES ('3')", nullptr, nullptr, nullptr), SQLITE_OK);

        RecordingProgress p;
        // A pack is ReindexTable with its third argument true. Empty goes through EmptyTableFile.
        const Result<> r = operation == QLatin1String("empty")
                               ? EmptyTableFile(f.path(), asked, p)
                               : ReindexTable(f.path(), asked, operation == QLatin1String("pack"), p);
        QVERIFY(!r);
        // The message names the table in its file spelling (for example "Kunden.alt"), not the
        // capitalised name that was asked for.
        QCOMPARE(r.error(), QStringLiteral("Die Tabelle %1 wird von einem anderen Programm benutzt").arg(table));
        // After the pending '3' is rolled back, two records still being there shows the operation
        // changed nothing, not even for "empty".
        QCOMPARE(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(f.count(table), 2);
    }

    void listItemIsTheTableOfItsFile_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *operation : {"pack", "reindex", "empty", "check"})
            QTest::newRow(operation) << operation;
    }

    // The file list's KUNDEN.ALT.ADT is the table Kunden.alt: the run works on that
    // file and never on Kunden.adt beside it.
    void listItemIsTheTableOfItsFile()
    {
        QFETCH(QString, operation);
        TableFolder f;
        // Both tables have the same structure and the same two records. A run that hit the wrong
        // file would show only in the record counts.
        for (const QString table : {QStringLiteral("Kunden"), QStringLiteral("Kunden.alt")}) {
            f.create(table, {{QStringLiteral("ID"), FieldType::String, 10, 0}},
                     {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
            f.append(table, {{QStringLiteral("1")}, {QStringLiteral("2")}});
        }
        const QStringList items{QStringLiteral("KUNDEN.ALT.ADT")};
        RecordingProgress p;
        if (operation == QLatin1String("check")) {
            // Held by another program: the check names the table of the item.
            TAdsTable held;
            f.open(held, QStringLiteral("Kunden.alt"));
            LockWait wait(100);
            QCOMPARE(CheckTablesInUse(f.path(), items, p).Busy, QStringList{QStringLiteral("KUNDEN.ALT")});
            return;
        }
        QStringList worked;
        // RunOverTables passes each item to the callback without ".ADT". The test expects a valid
        // result holding true, and exactly one call, with "KUNDEN.ALT".
        const Result<bool> r = RunOverTables(items, p, [&](const QString &table) -> Result<> {
            worked << table;
            return operation == QLatin1String("empty") ? EmptyTableFile(f.path(), table, p)
                                                       : ReindexTable(f.path(), table, operation == QLatin1String("pack"), p);
        }, nullptr);
        QVERIFY(r && *r);
        QCOMPARE(worked, QStringList{QStringLiteral("KUNDEN.ALT")});
        // Kunden must keep its two records in every case. Kunden.alt loses them only for "empty",
        // because pack and reindex keep records.
        QCOMPARE(f.count(QStringLiteral("Kunden")), 2);
        QCOMPARE(f.count(QStringLiteral("Kunden.alt")), operation == QLatin1String("empty") ? 0 : 2);
    }

    void tablesFreedWithinTheWaitPassTheCheck()
    {
        // Another program's short exclusive use (a pack, a writer's import) ends
        // while the check waits: the check passes, the run goes on.
        LockWait wait(60000);
        TableFolder f;
        for (const char *name : {"Kunden", "MessInfo"})
            f.create(QString::fromLatin1(name), {{QStringLiteral("ID"), FieldType::String, 10, 0},
                                                 {QStringLiteral("Name1"), FieldType::String, 10, 0},
                                                 {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0}});
        Holder a, b;
        // One holder has the table open exclusively and the other shared. Both must be gone within
        // the check's wait for it to pass.
        QCOMPARE(a.start(f.path(), QStringLiteral("Kunden"), "exclusive"), QByteArray("ready"));
        QCOMPARE(b.start(f.path(), QStringLiteral("MessInfo"), "shared"), QByteArray("ready"));
        // The commands are only queued here. The check below starts while both tables are still
        // held.
        for (Holder *h : {&a, &b}) {
            h->send("sleep 300");
            h->send("quit");
        }
        RecordingProgress p;
        const TTablesInUse r = CheckTablesInUse(f.path(), {QStringLiteral("KUNDEN.ADT"), QStringLiteral("MESSINFO.ADT")}, p);
        QVERIFY2(r.Busy.isEmpty(), qPrintable(r.Report()));
        QCOMPARE(r.Count(), 0);
        // Both helper processes must really end, with 30000 ms allowed for each, so no holder is
        // left running after the test.
        QVERIFY(a.process.waitForFinished(30000));
        QVERIFY(b.process.waitForFinished(30000));
    }

    void writeProtectedFolder()
    {
        // A backup on read-only media: dumped to a writable target; every operation
        // that changes a table says the folder is write-protected, none "in use".
        TableFolder f, target;
        f.create(QStringLiteral("Kunden"), {{QStringLiteral("ID"), FieldType::String, 10, 0},
                                            {QStringLiteral("Notiz"), FieldType::Memo, 0, 0}},
                 {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        f.append(QStringLiteral("Kunden"), {{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("2")}});
        // A dump file is put in place so that the DTX import further down has something to read
        // and can reach the write.
        QVERIFY(writeBytes(f.file(QStringLiteral("Kunden.dtx")), "FID\r\n>9;\r\n"));
        TmpfsMount mount;
        // The tests are skipped where mounting a tmpfs is not allowed.
        if (!mount.mount(f.path()))
            QSKIP("mounting a tmpfs is not permitted here");
        QVERIFY(mount.remountReadOnly());
        // This snapshot of the file names is compared at the end: no operation may add or remove a
        // file in the protected folder.
        const QStringList files = QDir(f.path()).entryList(QDir::Files);

        RecordingProgress p;
        // Reading from the read-only folder and writing to a separate target folder both have to
        // succeed. Record 2 has no memo, yet its cell still reads [MEMO].
        const Result<TTextExportResult> text = ExportTableToText(f.path(), target.path(), QStringLiteral("KUNDEN"), p);
        QVERIFY2(text, qPrintable(text.error()));
        QCOMPARE(readBytes(text->File), QByteArray("ID\tNotiz\t\r\n1\t[MEMO]\t\r\n2\t[MEMO]\t\r\n"));
        const Result<TDtxExportResult> dtx = ExportTableToDtx(f.path(), target.path(), QStringLiteral("Kunden"), p);
        QVERIFY2(dtx, qPrintable(dtx.error()));
        QCOMPARE(dtx->Records, 2);

        const QString protectedFolder = QStringLiteral("Das Verzeichnis %1 ist schreibgeschützt").arg(f.path());
        // The check reports the protected folder in Error rather than as busy tables, and Count()
        // is -1 as it is for an abort.
        const TTablesInUse check = CheckTablesInUse(f.path(), {QStringLiteral("KUNDEN.ADT")}, p);
        QCOMPARE(check.Error, protectedFolder);
        QVERIFY(check.Busy.isEmpty());
        QCOMPARE(check.Count(), -1);
        // All four results are computed while the list is built, in this order. The immediately
        // invoked lambda turns the import's Result<TDtxImportResult> into a plain Result<> so that
        // all four fit one list.
        const QList<std::pair<const char *, Result<>>> changes = {
            {"pack", ReindexTable(f.path(), QStringLiteral("Kunden"), true, p)},
            {"reindex", ReindexTable(f.path(), QStringLiteral("Kunden"), false, p)},
            {"empty", EmptyTableFile(f.path(), QStringLiteral("Kunden"), p)},
            {"dtx import", [&]() -> Result<> {
                 const Result<TDtxImportResult> r = ImportDtxIntoTable(f.path(), f.path(), QStringLiteral("Kunden"), p);
                 return r ? Result<>(ResultOk) : Result<>(ResultError(r.error()));
             }()},
        };
        for (const auto &[what, r] : changes) {
            QVERIFY2(!r, what);
            // contains() rather than equality: the message may carry more text around the folder
            // phrase.
            QVERIFY2(r.error().contains(protectedFolder), qPrintable(r.error()));
        }
        QCOMPARE(QDir(f.path()).entryList(QDir::Files), files);
        // No lock descriptor may stay open after the failed operations.
        QCOMPARE(AdsTableLock::openDescriptors(), 0);
    }

    void fullDiskStopsTheCheck()
    {
        TableFolder f;
        TmpfsMount mount;
        // The tmpfs is mounted with a size of 1024, and fill() then uses up what is left after the
        // table is created.
        if (!mount.mount(f.path(), 1024))
            QSKIP("mounting a tmpfs is not permitted here");
        f.create(QStringLiteral("Kunden"), {{QStringLiteral("ID"), FieldType::String, 10, 0}});
        QVERIFY(mount.fill());
        RecordingProgress p;
        const TTablesInUse check = CheckTablesInUse(f.path(), {QStringLiteral("KUNDEN.ADT")}, p);
        // A full disk ends the check with an error mentioning "Speicherplatz", no busy list and
        // Count() of -1.
        QVERIFY2(check.Error.contains(QLatin1String("Speicherplatz")), qPrintable(check.Error));
        QVERIFY(check.Busy.isEmpty());
        QCOMPARE(check.Count(), -1);
    }

    void emptyKeepsIndexesAndSkipsMissingTables()
    {
        TableFolder f;
        f.create(QStringLiteral("Kunden"), {{QStringLiteral("ID"), FieldType::String, 10, 0}},
                 {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}});
        f.append(QStringLiteral("Kunden"), {{QStringLiteral("1")}, {QStringLiteral("2")}});
        RecordingProgress p;
        QVERIFY(EmptyTableFile(f.path(), QStringLiteral("KUNDEN"), p));
        // Emptying a table that has no file (FEHLT) counts as success.
        QVERIFY(EmptyTableFile(f.path(), QStringLiteral("FEHLT"), p));
        QCOMPARE(f.count(QStringLiteral("Kunden")), 0);
        TAdsTable t;
        f.open(t, QStringLiteral("Kunden"));
        // Emptying keeps the table's index definitions: the unique ID index is still there.
        QCOMPARE(t.IndexDefs().size(), 1);
        t.Close();
        // Pack and reindex leave the records as they are.
        f.append(QStringLiteral("Kunden"), {{QStringLiteral("3")}, {QStringLiteral("4")}});
        // The pack is asked with the capitalised name and the reindex with the file's spelling;
        // both must find the table.
        QVERIFY(ReindexTable(f.path(), QStringLiteral("KUNDEN"), true, p));
        QVERIFY(ReindexTable(f.path(), QStringLiteral("Kunden"), false, p));
        QCOMPARE(f.column(QStringLiteral("Kunden"), QStringLiteral("ID")), QStringList({QStringLiteral("3"), QStringLiteral("4")}));
        // The operations keep no handle of the files, so they can be moved at once.
        QCOMPARE(AdsTableLock::openDescriptors(), 0);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestTableOps)
#include "tst_tableops.moc"
