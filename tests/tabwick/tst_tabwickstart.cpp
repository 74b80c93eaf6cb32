// The real program, offscreen, on a copy of the delivered program folder: start,
// DTX export of the delivered tables, emptying and reloading a copy, checked with
// the sqlite3 tool.
#include "kora/KoraFixture.h"
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"

#include "tabwick/ops/Dtx.h"

#include "platform/IniFile.h"
#include "platform/tables/AdsSqlite.h"
#include "support/KillAtCall.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cerrno>

namespace {

// Path of the built program that every test starts as a separate process; initTestCase skips the
// whole test case when no file is there.
const QString kTabwick = QStringLiteral(DIST_DIR "/Tabwick");

// Outcome of one run; exitCode stays -1 when the run timed out or did not end normally, so a
// comparison with 0 or 1 fails instead of passing by accident.
struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program with the folder's environment plus the extra pairs, where a pair replaces any
// variable of the same name, and collects its status and both output streams once it ends.
RunResult runTabwick(const KoraFolder &folder, const QStringList &args, const QList<std::pair<QString, QString>> &extra)
{
    QProcess p;
    QProcessEnvironment env = folder.environment();
    for (const auto &[k, v] : extra)
        env.insert(k, v);
    p.setProcessEnvironment(env);
    p.start(kTabwick, args);
    RunResult r;
    // After 120 s the run is killed and waited for, so no process keeps running once QProcess goes
    // out of scope; the result then has exitCode -1 and empty output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode is meaningful only after a normal exit; a crash maps to -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Every record of a table file as the sqlite3 tool lists it (SQL literals, so types show).
QByteArray sqliteDump(const QString &file)
{
    // Quote mode prints values as SQL literals, so a text '1' and a number 1 differ, and ORDER BY
    // rowid keeps the record order fixed, which lets two dumps be compared byte for byte.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".mode quote"),
                                        file, QStringLiteral("SELECT * FROM records ORDER BY rowid")});
    // On failure the error text is returned with the prefix "sqlite3 failed", which
    // dumpEmptyAndReload checks for; a table without records gives empty output.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "sqlite3 failed: " + p.readAllStandardError();
    return p.readAllStandardOutput();
}

QString customerId(int n)
{
    // Zero-pads to four digits: 7 gives "K0007", 40 gives "K0040" (checked in
    // refusedOrFailedImportChangesNothing); 10000 or more would give five digits.
    return QStringLiteral("K%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Appends `count` customers to "Kunden" of `folder`: umlauts, ";", a memo of lines
// for every other one, dates.
void openKunden(TAdsConnection &c, TAdsTable &t, const QString &folder)
{
    // The table keeps a pointer to the connection, so the caller owns both and must keep the
    // connection alive for as long as the table is used.
    c.SetConnectPath(folder);
    c.Connect();
    t.SetConnection(&c);
    t.SetTableName(QStringLiteral("Kunden"));
    t.Open();
}

// All appends run in one transaction that is committed once at the end, so the records only count
// as written after Commit.
void appendCustomers(const QString &folder, int count)
{
    TAdsConnection c;
    TAdsTable t;
    openKunden(c, t, folder);
    t.BeginTransaction();
    for (int i = 1; i <= count; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(customerId(i));
        t.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Müller; Söhne %1").arg(i));
        t.FieldByName(QStringLiteral("Ort"))->SetAsString(QStringLiteral("Görlitz"));
        // Only odd customers get a memo with CR LF line ends and a euro sign; even ones leave
        // Bemerkung empty, which autoStructureUpdate checks on read-back.
        if (i % 2)
            t.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("Zeile 1\r\nZeile 2 € %1\r\n").arg(i));
        // Day is i % 28 + 1: i = 1 gives "2.03.2024", i = 27 gives "28.03.2024", i = 28 gives
        // "1.03.2024"; the engine gives these back with two-digit days.
        t.FieldByName(QStringLiteral("LastDate"))->SetAsString(QStringLiteral("%1.03.2024").arg(i % 28 + 1));
        t.Post();
    }
    t.Commit();
}

// A load to try: `dumped` customers in "Daten", dumped to "Dump" (alias DUMP), and
// "Kunden" with `kept` customers of its own in `target`. The dump file, or nothing
// when the set-up failed.
QString dumpAndTarget(const KoraFolder &folder, int dumped, const QString &target, int kept)
{
    // Builds a load to try. It registers alias DUMP as "Dump;A" under DataBases in Ads.INI, fills
    // Daten, exports Kunden to DTX, copies the STRUKTUR layout file into target, and then adds the
    // target's own customers. Any failed step returns an empty string, which the callers verify
    // against.
    const QString data = folder.programDir() + QStringLiteral("/Daten");
    const QString dump = folder.programDir() + QStringLiteral("/Dump");
    IniFile ads(folder.programDir() + QStringLiteral("/Ads.INI"));
    if (!QDir().mkpath(dump) || !QDir().mkpath(target)
        || !ads.writeString(QStringLiteral("DataBases"), QStringLiteral("DUMP"), QStringLiteral("Dump;A")))
        return QString();
    // The customers go in before the export, so the dump carries them.
    appendCustomers(data, dumped);
    TRunProgress progress;
    // The layout file is copied only after the export succeeded, so an empty result always means
    // that no load should be attempted.
    if (!ExportTableToDtx(data, dump, QStringLiteral("Kunden"), progress)
        || !QFile::copy(data + QStringLiteral("/STRUKTUR/Kunden.adt"), target + QStringLiteral("/Kunden.adt")))
        return QString();
    // The kept customers are what a refused or failed load must leave untouched; their IDs K0001
    // and up are the same as the first IDs in the dump.
    appendCustomers(target, kept);
    return dump + QStringLiteral("/Kunden.dtx");
}

QStringList tableFiles(const QString &dir)
{
    // Gives only file names, sorted by name, so the same list serves for the data folder and its
    // copy.
    return QDir(dir).entryList({QStringLiteral("*.adt")}, QDir::Files, QDir::Name);
}

} // namespace

// Each test builds its own KoraFolder and starts the program as a child process, steering
// unattended runs through TABWICK_* environment variables and checking the status, stderr and the
// tables afterwards.
class TestTabwickStart : public QObject
{
    Q_OBJECT

private slots:
    // A QSKIP here skips every test of the case, since all of them need the program and most
    // compare tables with sqlite3.
    void initTestCase()
    {
        if (!QFileInfo::exists(kTabwick))
            QSKIP("Tabwick is not built");
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("the sqlite3 tool is not installed (scripts/setup.sh installs it)");
    }

    // The program is started once with the KORA alias as its argument and once with no argument at
    // all.
    void showsItsFirstWindow_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("delivered alias") << QStringList{QStringLiteral("KORA")};
        QTest::newRow("database selection") << QStringList();
    }

    void showsItsFirstWindow()
    {
        QFETCH(QStringList, args);
        KoraFolder folder;
        QVERIFY(folder.setUp());
        // With this variable set, the test expects the run to end by itself with status 0 and to
        // print "shown" to stdout.
        const RunResult r = runTabwick(folder, args, {{QStringLiteral("HEATSERVICE_CLOSE_WHEN_SHOWN"), QStringLiteral("1")}});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("shown"));
    }

    void refusedOrFailedImportChangesNothing_data()
    {
        // fault picks how the dump or the disk is spoiled; said is text that stderr must contain.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("dump cut in a record line") << "record" << QByteArray("wird nicht geladen: sie ist unvollständig");
        QTest::newRow("dump cut in a memo block") << "memo" << QByteArray("wird nicht geladen: sie ist unvollständig (der Memo-Block");
        // Nobody is there to say whether it should be loaded anyway.
        QTest::newRow("empty dump of another table") << "other"
                                                     << QByteArray("wird nicht geladen: sie enthält die Tabelle Sendeliste, nicht KUNDEN");
        // Only this row needs a small mounted disk; the others run in the fixture's folder.
        QTest::newRow("full disk") << "disk" << QByteArray("Nicht genug Speicherplatz");
    }

    void refusedOrFailedImportChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QByteArray, said);
        const bool fullDisk = fault == QLatin1String("disk");
        // SmallDisk is built for every row, but only the full-disk row skips when it could not be
        // mounted.
        SmallDisk disk;
        if (fullDisk && !disk.mounted)
            QSKIP("no tmpfs can be mounted here (needs root)");
        KoraFolder folder;
        QVERIFY(folder.setUp());
        // For the full-disk row the target lies on the small disk, so the load writes there.
        const QString target = fullDisk ? disk.path() : folder.programDir() + QStringLiteral("/Ziel");
        // A dump of 6000 customers is loaded into a table of 40; each fault must leave those 40
        // unchanged.
        const QString dtxFile = dumpAndTarget(folder, 6000, target, 40);
        QVERIFY(!dtxFile.isEmpty());
        const QByteArray before = sqliteDump(target + QStringLiteral("/Kunden.adt"));
        // The SQL literal 'K0040' proves that the kept customers are in the snapshot taken before
        // the load.
        QVERIFY(before.contains("'K0040'"));
        QByteArray bytes = readBytes(dtxFile);
        if (fault == QLatin1String("disk")) {
            // The disk is filled only now, after the dump and the target are in place, so the
            // set-up had room; 262144 bytes stay free.
            QVERIFY(disk.leaveFree(256 * 1024));
        } else if (fault == QLatin1String("record")) {
            // Record lines start with CR LF and '>'; keeping 8 bytes from the first such mark past
            // the middle keeps CR LF, '>' and five more bytes. A match at offset 1000, for
            // example, gives a file of 1008 bytes that ends inside a record.
            bytes.truncate(bytes.indexOf("\r\n>", bytes.size() / 2) + 8);
            QVERIFY(writeBytes(dtxFile, bytes));
        } else if (fault == QLatin1String("memo")) {
            // Right after a memo line: the file still ends with CR LF.
            bytes.truncate(bytes.indexOf("\r\n", bytes.indexOf("\r\n!", bytes.size() / 2) + 2) + 2);
            // Searching back from size - 3 skips the final CR LF, so this finds the start of the
            // last line and checks that it is a memo line.
            QVERIFY(bytes.endsWith("\r\n") && bytes.sliced(bytes.lastIndexOf("\r\n", bytes.size() - 3) + 2).startsWith('!'));
            QVERIFY(writeBytes(dtxFile, bytes));
        } else {
            // The dump of another table is written into the program folder and then renamed over
            // Kunden.dtx, so the import finds a file of the expected name with the wrong content.
            TRunProgress progress;
            const Result<TDtxExportResult> other = ExportTableToDtx(folder.programDir() + QStringLiteral("/Daten"),
                                                                    folder.programDir(), QStringLiteral("Sendeliste"), progress);
            QVERIFY(other);
            QVERIFY(QFile::remove(dtxFile));
            QVERIFY(QFile::rename(other->File, dtxFile));
        }

        // DUMP is the source alias, TABWICK_RUN names the function, and TABWICK_TARGET names the
        // folder to load into.
        const RunResult r = runTabwick(folder, {QStringLiteral("DUMP")},
                                       {{QStringLiteral("TABWICK_RUN"), QStringLiteral("DTX importieren")},
                                        {QStringLiteral("TABWICK_TARGET"), target}});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said), r.err.constData());
        // An unattended run may not offer to load anyway; "Trotzdem laden" would be that question.
        QVERIFY2(!r.err.contains("Trotzdem laden"), r.err.constData());
        // The ballast that filled the disk is removed before the final comparison.
        if (fullDisk)
            QVERIFY(QFile::remove(disk.ballast()));
        // The byte-for-byte sqlite3 output is the proof that nothing changed.
        QCOMPARE(sqliteDump(target + QStringLiteral("/Kunden.adt")), before);
    }

    void tablesInUseEndWithStatus1_data()
    {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("alias");
        // The import runs through DUMP into Ziel; the pack row uses alias ZIEL, which points at
        // the same folder.
        QTest::newRow("DTX importieren") << "DTX importieren" << "DUMP";
        QTest::newRow("Packen und neu indizieren") << "Packen und neu indizieren" << "ZIEL";
    }

    void tablesInUseEndWithStatus1()
    {
        // The function stops at the list of tables in use and changes nothing: the
        // unattended run tells its caller so.
        QFETCH(QString, function);
        QFETCH(QString, alias);
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString target = folder.programDir() + QStringLiteral("/Ziel");
        // 40 customers are dumped and 5 are kept in the target.
        QVERIFY(!dumpAndTarget(folder, 40, target, 5).isEmpty());
        IniFile ads(folder.programDir() + QStringLiteral("/Ads.INI"));
        QVERIFY(ads.writeString(QStringLiteral("DataBases"), QStringLiteral("ZIEL"), QStringLiteral("Ziel;A")));
        const QByteArray before = sqliteDump(target + QStringLiteral("/Kunden.adt"));

        // Another process holds Kunden of the target open in shared mode; start answers "ready"
        // once it holds it.
        Holder holder;
        QCOMPARE(holder.start(target, QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        const RunResult r = runTabwick(folder, {alias},
                                       {{QStringLiteral("TABWICK_RUN"), function},
                                        {QStringLiteral("TABWICK_TARGET"), alias == QLatin1String("DUMP") ? target : QString()},
                                        {QString::fromLatin1(Sql::kLockWaitEnv), QStringLiteral("300")}});
        QVERIFY(holder.quit());
        QVERIFY2(r.exitCode == 1, r.err.constData());
        // The in-use list follows the label and a newline; for these functions the table appears
        // as KUNDEN.
        QVERIFY2(r.err.contains("Information: Tabellen in Benutzung :\nKUNDEN"), r.err.constData());
        // Tables in use are reported as information, not as an error, yet the status is still 1.
        QVERIFY2(!r.err.contains("Fehler:"), r.err.constData());
        QCOMPARE(sqliteDump(target + QStringLiteral("/Kunden.adt")), before);
    }

    // Round trip: export every table of Daten, empty a copy in Kopie, load the dumps into it, and
    // compare each table with the original through sqlite3.
    void dumpEmptyAndReload()
    {
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        const QString dump = folder.programDir() + QStringLiteral("/Dump");
        const QString copy = folder.programDir() + QStringLiteral("/Kopie");
        QVERIFY(QDir().mkpath(dump));
        QVERIFY(QDir().mkpath(copy));
        IniFile ads(folder.programDir() + QStringLiteral("/Ads.INI"));
        QVERIFY(ads.writeString(QStringLiteral("DataBases"), QStringLiteral("KOPIE"), QStringLiteral("Kopie;A")));
        QVERIFY(ads.writeString(QStringLiteral("DataBases"), QStringLiteral("DUMP"), QStringLiteral("Dump;A")));

        // Customers with what a dump must carry: umlauts, ";", a memo of lines, dates.
        appendCustomers(data, 40);
        // The copy is made after the customers are added, so emptying has records to remove.
        for (const QString &name : tableFiles(data))
            QVERIFY(QFile::copy(data + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));
        const QStringList tables = tableFiles(data);
        QVERIFY(tables.contains(QStringLiteral("Kunden.adt")));

        RunResult r = runTabwick(folder, {QStringLiteral("KORA")},
                                 {{QStringLiteral("TABWICK_RUN"), QStringLiteral("DTX exportieren")},
                                  {QStringLiteral("TABWICK_TARGET"), dump}});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (const QString &name : tables)
            QVERIFY2(QFile::exists(dump + QLatin1Char('/') + tableOf(name) + QStringLiteral(".dtx")), qPrintable(name));
        // The name of customer 1 must appear in the dump as exactly these bytes, which are not
        // UTF-8, so this check depends on the dump's encoding of umlauts and ';'.
        QVERIFY(readBytes(dump + QStringLiteral("/Kunden.dtx")).contains(">M\xfcller\xb8 S\xf6hne 1;"));

        // Leeren works on the alias given as the argument and needs no target.
        r = runTabwick(folder, {QStringLiteral("KOPIE")}, {{QStringLiteral("TABWICK_RUN"), QStringLiteral("Leeren")}});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (const QString &name : tables)
            QCOMPARE(sqliteDump(copy + QLatin1Char('/') + name), QByteArray());

        r = runTabwick(folder, {QStringLiteral("DUMP")},
                       {{QStringLiteral("TABWICK_RUN"), QStringLiteral("DTX importieren")},
                        {QStringLiteral("TABWICK_TARGET"), copy}});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (const QString &name : tables) {
            const QByteArray original = sqliteDump(data + QLatin1Char('/') + name);
            // Without this, two failed dumps would compare equal and pass.
            QVERIFY(!original.startsWith("sqlite3 failed"));
            QCOMPARE(sqliteDump(copy + QLatin1Char('/') + name), original);
        }
        // Customer 1 is odd, so it has a memo; its CR LF line ends and euro sign must survive
        // export and import.
        QVERIFY(sqliteDump(copy + QStringLiteral("/Kunden.adt")).contains("'Zeile 1\r\nZeile 2 € 1\r\n'"));
    }

    // An export whose dump cannot be synced (an I/O error of the disk) ends with the
    // error, and the dumps made before stay as they were.
    void unsyncedExportKeepsThePreviousDumps()
    {
        // KillAtCall needs strace to intercept system calls.
        if (!KillAtCall::traceable())
            QSKIP("strace is missing or cannot trace here");
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString dump = folder.programDir() + QStringLiteral("/Dump");
        QVERIFY(QDir().mkpath(dump));
        const QList<std::pair<QString, QString>> run{{QStringLiteral("TABWICK_RUN"), QStringLiteral("DTX exportieren")},
                                                     {QStringLiteral("TABWICK_TARGET"), dump}};
        // A first, undisturbed export provides the dumps that the failing run must keep.
        const RunResult first = runTabwick(folder, {QStringLiteral("KORA")}, run);
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QMap<QString, QByteArray> before;
        // Hidden files are listed too, so a hidden temporary file left by the failing run would
        // make the maps differ.
        for (const QString &name : QDir(dump).entryList(QDir::Files | QDir::Hidden))
            before.insert(name, readBytes(dump + QLatin1Char('/') + name));
        QVERIFY(before.contains(QStringLiteral("Kunden.dtx")));

        QProcessEnvironment env = folder.environment();
        for (const auto &[k, v] : run)
            env.insert(k, v);
        QByteArray out;
        // fdatasync is made to fail with EIO during a second export into the same folder; the
        // output arrives in out.
        const int status = KillAtCall::runFailing(kTabwick, {QStringLiteral("KORA")}, QStringLiteral("fdatasync"),
                                                  QStringLiteral("EIO"), &out, {}, env);
        QVERIFY2(status == 1, out.constData());
        const QString said = QString::fromUtf8(out);
        // The message must name a file under the dump folder and carry the system's text for EIO,
        // which qt_error_string gives.
        QVERIFY2(said.contains(QStringLiteral("Fehler: Die Datei %1/").arg(dump)) && said.contains(qt_error_string(EIO)),
                 qPrintable(said));
        QMap<QString, QByteArray> after;
        for (const QString &name : QDir(dump).entryList(QDir::Files | QDir::Hidden))
            after.insert(name, readBytes(dump + QLatin1Char('/') + name));
        // Equal maps mean the same file names with the same bytes.
        QCOMPARE(after, before);
    }

    void ioErrorNamesTheTable_data()
    {
        // The disk fails one read of the table file while the run opens the table (an
        // open of the small table reads it six times: header, schema, definitions,
        // first records; the runs that check for tables in use open it once before),
        // or the sync of the table's log.
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("nth"); // of the calls on the file; 0: every one
        // nth is read for runs without the in-use check and 6 + read for runs with it, e.g. "Neu
        // Indizieren", read 1 gives 7, the first read of the second open.
        constexpr int readsOfAnOpen = 6;
        const struct
        {
            const char *function;
            bool checksInUse;
            bool writes;
        } runs[] = {{"DTX exportieren", false, false},
                    {"Text exportieren", false, false},
                    {"Leeren", false, true},
                    {"Packen und neu indizieren", true, true},
                    {"Neu Indizieren", true, true}};
        // Five runs with six read rows each, plus a log-sync row for the three writing runs: 33
        // rows.
        for (const auto &run : runs) {
            for (int read = 1; read <= readsOfAnOpen; ++read)
                QTest::addRow("%s, read %d of the open", run.function, read)
                    << run.function << "pread64" << (run.checksInUse ? readsOfAnOpen : 0) + read;
            if (run.writes)
                QTest::addRow("%s, sync of the log", run.function) << run.function << "fdatasync" << 0;
        }
    }

    void ioErrorNamesTheTable()
    {
        // The run stops naming the table, which stays as it was.
        QFETCH(QString, function);
        QFETCH(QString, call);
        QFETCH(int, nth);
        if (!KillAtCall::traceable())
            QSKIP("strace is missing or cannot trace here");
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        // 40 customers make the table non-empty, so the unchanged check compares real records.
        appendCustomers(data, 40);
        const QString file = data + QStringLiteral("/Kunden.adt");
        const QByteArray before = sqliteDump(file);
        QProcessEnvironment env = folder.environment();
        env.insert(QStringLiteral("TABWICK_RUN"), function);
        QByteArray out;
        const int status = KillAtCall::runFailing(kTabwick, {QStringLiteral("KORA")}, call, QStringLiteral("EIO"), &out,
                                                  {call == QLatin1String("pread64") ? file : file + QStringLiteral("-wal")},
                                                  env, nth);
        QVERIFY2(status == 1, out.constData());
        // The engine's text follows: a read error of the disk reads as a damaged file.
        const QRegularExpression named(
            QStringLiteral("Fehler: (Die Datei ist keine lesbare Tabelle: )?(Datenbankfehler bei Tabelle Kunden"
                           "|Die Tabelle %1 kann nicht geöffnet werden): (disk I/O error|database disk image is malformed)")
                .arg(QRegularExpression::escape(file)));
        QVERIFY2(named.match(QString::fromUtf8(out)).hasMatch(), out.constData());
        QCOMPARE(sqliteDump(file), before);
    }

    void tableNamedTwiceEndsWithStatus1_data()
    {
        QTest::addColumn<QStringList>("args");
        // Rows with an empty function set TABWICK_MESSAGES instead of TABWICK_RUN.
        QTest::addColumn<QString>("function"); // empty: the unattended structure update
        QTest::newRow("DTX exportieren") << QStringList{QStringLiteral("KORA")} << "DTX exportieren";
        QTest::newRow("auto") << QStringList{QStringLiteral("KORA"), QStringLiteral("auto")} << "";
    }

    void tableNamedTwiceEndsWithStatus1()
    {
        // The customers of another machine copied in beside the own, in capitals: the
        // run refuses the table, naming both files, and tells its caller.
        QFETCH(QStringList, args);
        QFETCH(QString, function);
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        appendCustomers(data, 40);
        // A second file whose name differs only in case now exists beside Kunden.adt.
        QVERIFY(QFile::copy(data + QStringLiteral("/Kunden.adt"), data + QStringLiteral("/KUNDEN.ADT")));
        const QByteArray before = sqliteDump(data + QStringLiteral("/Kunden.adt"));
        const RunResult r = runTabwick(folder, args,
                                       {function.isEmpty() ? std::pair(QStringLiteral("TABWICK_MESSAGES"), QStringLiteral("yes"))
                                                           : std::pair(QStringLiteral("TABWICK_RUN"), function)});
        QVERIFY2(r.exitCode == 1, r.err.constData());
        // Both files are named, the capitalized one first.
        QVERIFY2(r.err.contains(QStringLiteral("Fehler: Die Dateien %1/KUNDEN.ADT und %1/Kunden.adt").arg(data).toUtf8()),
                 r.err.constData());
        // Name filters match without regard to case here, so any spelling of a Kunden dump would
        // be found; the run also made no backup folder.
        QVERIFY(QDir(data).entryList({QStringLiteral("kunden.dtx")}).isEmpty());
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/BAK001")));
        QCOMPARE(sqliteDump(data + QStringLiteral("/Kunden.adt")), before);
    }

    void missingFolderEndsWithAnError()
    {
        // An alias whose folder is gone: the run says so and ends with status 1.
        KoraFolder folder;
        QVERIFY(folder.setUp());
        IniFile ads(folder.programDir() + QStringLiteral("/Ads.INI"));
        // Alias WEG points at a folder Weg that this test never creates.
        QVERIFY(ads.writeString(QStringLiteral("DataBases"), QStringLiteral("WEG"), QStringLiteral("Weg;A")));
        const RunResult r = runTabwick(folder, {QStringLiteral("WEG")}, {{QStringLiteral("TABWICK_RUN"), QStringLiteral("Leeren")}});
        QVERIFY2(r.exitCode == 1, r.err.constData());
        QVERIFY2(r.err.contains(QStringLiteral("Das Datenverzeichnis %1/Weg existiert nicht").arg(folder.programDir()).toUtf8()),
                 r.err.constData());
        // The unattended run must not ask for a confirmation.
        QVERIFY2(!r.err.contains("Bestätigen"), r.err.constData());
    }

    void autoStructureUpdate()
    {
        // "Kunden" lacks the model's last field and holds 1,000 records.
        KoraFolder folder;
        QVERIFY(folder.setUp());
        const QString data = folder.programDir() + QStringLiteral("/Daten");
        QList<TAdsFieldDef> model;
        QList<TAdsIndexDef> indexes;
        {
            TAdsConnection c;
            TAdsTable t;
            // Field and index definitions are read from the layout copy in STRUKTUR and closed
            // again when the scope ends.
            openKunden(c, t, data + QStringLiteral("/STRUKTUR"));
            model = t.FieldDefs();
            indexes = t.IndexDefs();
        }
        // The model's last field is dropped, and Kunden in Daten is built without it.
        const TAdsFieldDef missing = model.takeLast();
        {
            TAdsConnection c;
            c.SetConnectPath(data);
            c.Connect();
            c.CreateTable(QStringLiteral("Kunden"), model, indexes);
        }
        appendCustomers(data, 1000);
        // Sendeliste is not touched by the update; its bytes are compared afterwards.
        const QByteArray other = readBytes(data + QStringLiteral("/Sendeliste.adt"));
        const QList<std::pair<QString, QString>> env{{QStringLiteral("TABWICK_MESSAGES"), QStringLiteral("yes")},
                                                     {QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("hs.*=true")}};

        RunResult r = runTabwick(folder, {QStringLiteral("KORA"), QStringLiteral("auto")}, env);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY2(!r.err.contains("Fehler:"), r.err.constData());
        {
            TAdsConnection c;
            TAdsTable t;
            openKunden(c, t, data);
            // The missing field must now come last; the indexes must stay as they were.
            QCOMPARE(t.FieldDefs(), model + QList<TAdsFieldDef>{missing});
            QCOMPARE(t.IndexDefs(), indexes);
            QCOMPARE(t.RecordCount(), 1000);
            int n = 0;
            // With no index the records come in append order, which the ID check against
            // customerId(n) relies on.
            t.SetIndexName(QString());
            for (t.First(); !t.Eof(); t.Next()) {
                ++n;
                QCOMPARE(t.FieldByName(QStringLiteral("ID"))->AsString(), customerId(n));
                QCOMPARE(t.FieldByName(QStringLiteral("Name1"))->AsString(), QStringLiteral("Müller; Söhne %1").arg(n));
                QCOMPARE(t.FieldByName(QStringLiteral("Ort"))->AsString(), QStringLiteral("Görlitz"));
                // The day comes back with two digits, e.g. n = 1 gives "02.03.2024".
                QCOMPARE(t.FieldByName(QStringLiteral("LastDate"))->AsString(), QStringLiteral("%1.03.2024").arg(n % 28 + 1, 2, 10, QLatin1Char('0')));
                QCOMPARE(t.FieldByName(QStringLiteral("Bemerkung"))->AsString(),
                         n % 2 ? QStringLiteral("Zeile 1\r\nZeile 2 € %1\r\n").arg(n) : QString());
                // Records that existed before have an empty value in the added field.
                QVERIFY(t.FieldByName(missing.name)->AsString().isEmpty());
            }
            QCOMPARE(n, 1000);
        }
        const QString backup = data + QStringLiteral("/BAK001");
        // BAK001 holds exactly the old table and its dump.
        QCOMPARE(QDir(backup).entryList(QDir::Files, QDir::Name), QStringList({QStringLiteral("Kunden.adt"), QStringLiteral("Kunden.dtx")}));
        QCOMPARE(readBytes(data + QStringLiteral("/Sendeliste.adt")), other);

        // The next run changes nothing and leaves no backup folder: daily runs do not
        // pile up empty ones.
        const QByteArray updated = readBytes(data + QStringLiteral("/Kunden.adt"));
        // A run with nothing to change makes no BAK002 and leaves Kunden's bytes as they were.
        r = runTabwick(folder, {QStringLiteral("KORA"), QStringLiteral("auto")}, env);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/BAK002")));
        QCOMPARE(QDir(backup).entryList(QDir::Files, QDir::Name), QStringList({QStringLiteral("Kunden.adt"), QStringLiteral("Kunden.dtx")}));
        QCOMPARE(readBytes(data + QStringLiteral("/Kunden.adt")), updated);

        // A table held by another program: listed, nothing changed, no backup folder.
        Holder holder;
        // MessInfo is held open in shared mode by another process during the run.
        QCOMPARE(holder.start(data, QStringLiteral("MessInfo"), "shared"), QByteArray("ready"));
        const QByteArray messInfo = readBytes(data + QStringLiteral("/MessInfo.adt"));
        QList<std::pair<QString, QString>> shortWait = env;
        // The shared environment is copied so that only this run gets the short lock wait.
        shortWait.append({QString::fromLatin1(Sql::kLockWaitEnv), QStringLiteral("300")});
        r = runTabwick(folder, {QStringLiteral("KORA"), QStringLiteral("auto")}, shortWait);
        QVERIFY(holder.quit());
        // The scheduler that started it learns that the update was not done.
        QVERIFY2(r.exitCode == 1, r.err.constData());
        // In this run the held table is listed by its file name.
        QVERIFY2(r.err.contains("Information: Tabellen in Benutzung :\nMessInfo.adt"), r.err.constData());
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/BAK002")));
        QCOMPARE(readBytes(data + QStringLiteral("/MessInfo.adt")), messInfo);
    }

private:
    // Cuts the name at its first dot; a name without a dot comes back whole, since left() with -1
    // returns the entire string.
    static QString tableOf(const QString &file) { return file.left(file.indexOf(QLatin1Char('.'))); }
};

// The test process needs no GUI application, since the program under test runs as its own process;
// the moc include is required because the class with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestTabwickStart)
#include "tst_tabwickstart.moc"
