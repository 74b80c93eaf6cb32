// The structure update, headless: backup folders, change codes, the rebuild with
// its reload by field name, the answers, and the way back when a step fails.
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"
#include "platform/tables/LockWait.h"

#include "tabwick/ops/StructureUpdate.h"
#include "platform/tables/AdsSqlite.h"

#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

using Fields = QList<TAdsFieldDef>;
using Indexes = QList<TAdsIndexDef>;

TAdsFieldDef text(const char *name, int size) { return {QString::fromLatin1(name), FieldType::String, size, 0}; }
TAdsFieldDef of(const char *name, FieldType type) { return {QString::fromLatin1(name), type, 0, 0}; }

// The data table "Kunden" of the tests and its model: the model drops "Alt", widens
// Name1, adds "Neu" and an index.
Fields oldKunden() { return {text("ID", 10), text("Name1", 20), text("Alt", 10), of("Bemerkung", FieldType::Memo)}; }
Fields newKunden() { return {text("ID", 10), text("Name1", 40), of("Bemerkung", FieldType::Memo), of("Neu", FieldType::Date)}; }

QList<QVariantList> kundenRecords(int n)
{
    QList<QVariantList> out;
    for (int i = 1; i <= n; ++i)
        out << QVariantList{QStringLiteral("K%1").arg(i), QStringLiteral("Müller %1").arg(i), QStringLiteral("weg"),
                            i % 2 ? QVariant(QStringLiteral("Zeile 1\r\nZeile %1\r\n").arg(i)) : QVariant()};
    return out;
}

// Fails the calls of the operations listed as "Op:n" (the n-th call of Op, counted
// from 1); Copy can also write a file that is no table.
struct FailingFiles : TFileOps
{
    QStringList failures;
    bool garbageCopy = false;
    QMap<QString, int> calls;

    Result<> check(const char *op)
    {
        const QString name = QString::fromLatin1(op);
        if (failures.contains(QStringLiteral("%1:%2").arg(name).arg(++calls[name])))
            return ResultError(QStringLiteral("%1 fehlgeschlagen").arg(name));
        return ResultOk;
    }
    Result<> Move(const QString &from, const QString &to) override
    {
        if (Result<> r = check("Move"); !r)
            return r;
        return TFileOps::Move(from, to);
    }
    Result<> Copy(const QString &from, const QString &to) override
    {
        if (Result<> r = check("Copy"); !r)
            return r;
        if (garbageCopy)
            return writeBytes(to, QByteArray(4096, 'x')) ? Result<>(ResultOk) : Result<>(ResultError(QStringLiteral("x")));
        return TFileOps::Copy(from, to);
    }
    Result<> Link(const QString &from, const QString &to) override
    {
        if (Result<> r = check("Link"); !r)
            return r;
        return TFileOps::Link(from, to);
    }
    Result<> Remove(const QString &path) override
    {
        if (Result<> r = check("Remove"); !r)
            return r;
        return TFileOps::Remove(path);
    }
};

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestStructureUpdate : public QObject
{
    Q_OBJECT

    // A data folder with "Kunden" (old layout, `records`), "Gleich" (same layout as
    // its model) and a model folder that also holds "Neu" (missing in the data).
    struct Setup
    {
        TableFolder data;
        TableFolder model;
        explicit Setup(int records = 20)
        {
            data.create(QStringLiteral("Kunden"), oldKunden(), {{QStringLiteral("ID"), QStringLiteral("ID"), 0}});
            data.append(QStringLiteral("Kunden"), kundenRecords(records));
            data.create(QStringLiteral("Gleich"), {text("ID", 5)});
            data.append(QStringLiteral("Gleich"), {{QStringLiteral("g")}});
            model.create(QStringLiteral("Kunden"), newKunden(),
                         {{QStringLiteral("ID"), QStringLiteral("ID"), 0}, {QStringLiteral("NAME"), QStringLiteral("Name1"), 0}});
            model.create(QStringLiteral("Gleich"), {text("ID", 5)});
            model.create(QStringLiteral("Neu"), {text("X", 5)});
        }
        QByteArray kundenBytes() { return readBytes(data.file(QStringLiteral("Kunden.adt"))); }
    };

    static void checkOldKunden(Setup &s, int records)
    {
        TAdsTable t;
        s.data.open(t, QStringLiteral("Kunden"));
        QCOMPARE(t.FieldDefs(), oldKunden());
        QCOMPARE(t.RecordCount(), records);
        t.Close();
        QCOMPARE(s.data.column(QStringLiteral("Kunden"), QStringLiteral("Alt")).value(0), QStringLiteral("weg"));
    }

private slots:
    void backupFolders_data()
    {
        QTest::addColumn<QStringList>("entries"); // "f:" a file, else a folder
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << "BAK001";
        QTest::newRow("highest counts") << QStringList{"BAK001", "BAK007", "BAK003"} << "BAK008";
        QTest::newRow("past 999") << QStringList{"BAK999"} << "BAK1000";
        QTest::newRow("every digit") << QStringList{"BAK999", "BAK1000"} << "BAK1001";
        QTest::newRow("files and case count, other names not")
            << QStringList{"f:BAK004", "bak005", "BAKUP", "BAK12x", "f:BAK.txt", "BAK"} << "BAK006";
    }

    void backupFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString &e : entries) {
            if (e.startsWith(QLatin1String("f:")))
                QVERIFY(writeBytes(dir.filePath(e.mid(2)), "x"));
            else
                QVERIFY(QDir(dir.path()).mkdir(e));
        }
        const Result<QString> r = CreateBackupFolder(dir.path());
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(*r, dir.filePath(expected));
        QVERIFY(QFileInfo(*r).isDir());
    }

    void changeCodes_data()
    {
        QTest::addColumn<Fields>("data");
        QTest::addColumn<Indexes>("dataIndexes");
        QTest::addColumn<Fields>("model");
        QTest::addColumn<Indexes>("modelIndexes");
        QTest::addColumn<int>("code");
        const Fields base{text("ID", 10), text("Name", 20), of("Tag", FieldType::Date)};
        const Indexes ix{{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique},
                         {QStringLiteral("NAME"), QStringLiteral("Name;ID"), 0}};
        auto with = [](Indexes list, int i, auto change) {
            change(list[i]);
            return list;
        };
        QTest::newRow("same") << base << ix << base << ix << 0;
        QTest::newRow("field count") << base << ix << (Fields(base) << text("X", 1)) << ix << 1;
        QTest::newRow("name differs in case") << base << ix
                                              << Fields{text("ID", 10), text("NAME", 20), of("Tag", FieldType::Date)} << ix << 2;
        QTest::newRow("type of the last field")
            << base << ix << Fields{text("ID", 10), text("Nom", 20), text("Tag", 8)} << ix << 4;
        QTest::newRow("name after size") << Fields{text("ID", 10), text("Name", 20), text("Ort", 5)} << ix
                                         << Fields{text("ID", 11), text("Name", 20), text("ORT", 5)} << ix << 2;
        QTest::newRow("size after name") << Fields{text("ID", 10), text("Name", 20), text("Ort", 5)} << ix
                                         << Fields{text("ID", 10), text("Nom", 20), text("Ort", 6)} << ix << 3;
        QTest::newRow("decimals") << Fields{{QStringLiteral("B"), FieldType::BCD, 10, 2}} << Indexes()
                                  << Fields{{QStringLiteral("B"), FieldType::BCD, 10, 3}} << Indexes() << 3;
        QTest::newRow("type") << base << ix << Fields{text("ID", 10), text("Name", 20), of("Tag", FieldType::DateTime)} << ix << 4;
        QTest::newRow("model adds an index") << base << ix << base
                                             << (Indexes(ix) << TAdsIndexDef{QStringLiteral("TAG"), QStringLiteral("Tag"), 0}) << 5;
        QTest::newRow("index missing in model")
            << base << ix << base << with(ix, 1, [](TAdsIndexDef &d) { d.name = QStringLiteral("ANDERS"); }) << 6;
        QTest::newRow("index expression")
            << base << ix << base << with(ix, 1, [](TAdsIndexDef &d) { d.expression = QStringLiteral("Name; ID"); }) << 7;
        QTest::newRow("index options")
            << base << ix << base << with(ix, 0, [](TAdsIndexDef &d) { d.options = 0; }) << 8;
        QTest::newRow("index fields")
            << base << ix << base << with(ix, 1, [](TAdsIndexDef &d) { d.expression = QStringLiteral("ID;Name"); }) << 9;
        QTest::newRow("last index decides")
            << base << ix << base
            << with(with(ix, 0, [](TAdsIndexDef &d) { d.expression = QStringLiteral("ID;Name"); }), 1,
                    [](TAdsIndexDef &d) { d.options = TAdsIndexDef::Descending; })
            << 8;
        QTest::newRow("index name in other case") << base << ix << base
                                                  << with(ix, 1, [](TAdsIndexDef &d) { d.name = QStringLiteral("name"); }) << 0;
    }

    void changeCodes()
    {
        QFETCH(Fields, data);
        QFETCH(Indexes, dataIndexes);
        QFETCH(Fields, model);
        QFETCH(Indexes, modelIndexes);
        QFETCH(int, code);
        QCOMPARE(CompareDefinitions(data, dataIndexes, model, modelIndexes), code);
    }

    void rebuildKeepsTheRecordsByName()
    {
        Setup s;
        QVERIFY(writeBytes(s.data.file(QStringLiteral("Kunden.dtx")), "ein alter Dump"));
        const QByteArray gleich = readBytes(s.data.file(QStringLiteral("Gleich.adt")));
        {
            QFile neu(s.model.file(QStringLiteral("Neu.adt")));
            QVERIFY(neu.open(QIODevice::ReadWrite));
            QVERIFY(neu.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
        }
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        QStringList asked;
        u.Ask = [&](const QString &file) {
            asked << file;
            return int(AnswerUpdate);
        };
        int beeps = 0;
        u.Beep = [&] { ++beeps; };
        const Result<> r = u.Run();
        QVERIFY2(r, qPrintable(r.error()));
        QVERIFY(!u.Aborted);
        QCOMPARE(u.BackupFolder, s.data.file(QStringLiteral("BAK001")));
        QCOMPARE(asked, QStringList{QStringLiteral("Kunden.adt")});
        QCOMPARE(beeps, 1);
        QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
        QCOMPARE(u.Added, QStringList{QStringLiteral("Neu.adt")});
        QVERIFY2(u.Notes.isEmpty(), qPrintable(u.Notes.join('\n')));
        QVERIFY(p.actions.contains(QStringLiteral("Strukturänderung 4")));

        // The new layout and indexes, every record by field name, the new field empty.
        TAdsTable t;
        s.data.open(t, QStringLiteral("Kunden"));
        QCOMPARE(t.FieldDefs(), newKunden());
        QCOMPARE(t.IndexDefs().size(), 2);
        t.Close();
        const QList<QVariantList> rows = s.data.rows(QStringLiteral("Kunden"));
        QCOMPARE(rows.size(), 20);
        QCOMPARE(rows[0], (QVariantList{QStringLiteral("K1"), QStringLiteral("Müller 1"), QStringLiteral("Zeile 1\r\nZeile 1\r\n"), QVariant()}));
        QCOMPARE(rows[1][2], QVariant());
        // The old files and the dump in the backup; other files of the name stay.
        QCOMPARE(filesIn(u.BackupFolder), QStringList({QStringLiteral("Kunden.adt"), QStringLiteral("Kunden.dtx")}));
        QCOMPARE(readBytes(s.data.file(QStringLiteral("Kunden.dtx"))), QByteArray("ein alter Dump"));
        // A table of the model's layout is not touched; a missing one comes with its date.
        QCOMPARE(readBytes(s.data.file(QStringLiteral("Gleich.adt"))), gleich);
        QCOMPARE(QFileInfo(s.data.file(QStringLiteral("Neu.adt"))).lastModified(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));

        // The next run: a backup folder of its own, nothing to rebuild.
        TStructureUpdate again(s.data.path(), s.model.path(), p);
        again.Ask = [](const QString &) { return int(AnswerCancel); };
        QVERIFY(again.Run());
        QCOMPARE(again.BackupFolder, s.data.file(QStringLiteral("BAK002")));
        QVERIFY(again.Rebuilt.isEmpty());
        QVERIFY(filesIn(again.BackupFolder).isEmpty());
    }

    void reloadReportsWhatItCouldNotTake()
    {
        // A text field that becomes a number: the records come over, the values that
        // are no numbers are counted with the first error.
        TableFolder data, model;
        data.create(QStringLiteral("Mess"), {text("ID", 5), text("Anzahl", 10)});
        data.append(QStringLiteral("Mess"), {{QStringLiteral("a"), QStringLiteral("3")},
                                             {QStringLiteral("b"), QStringLiteral("drei")},
                                             {QStringLiteral("c"), QStringLiteral("vier")}});
        model.create(QStringLiteral("Mess"), {text("ID", 5), of("Anzahl", FieldType::Integer)});
        RecordingProgress p;
        TStructureUpdate u(data.path(), model.path(), p);
        QVERIFY(u.Run());
        QCOMPARE(u.Notes.size(), 1);
        QVERIFY2(u.Notes[0].startsWith(QStringLiteral("Mess: 2 Werte konnten nicht übernommen werden (Zeile 5: Anzahl: 'drei'")),
                 qPrintable(u.Notes[0]));
        QCOMPARE(data.column(QStringLiteral("Mess"), QStringLiteral("Anzahl")), QStringList({QStringLiteral("3"), QString(), QString()}));
        QCOMPARE(data.count(QStringLiteral("Mess")), 3);
    }

    void newKeyAndOddTextComeOver()
    {
        // The model brings a unique key field the old table lacks, and a value holds
        // text that reads as UTF-8 (left by an earlier import): the update's own dump
        // still loads.
        TableFolder data, model;
        data.create(QStringLiteral("Art"), {text("Name", 20)});
        data.append(QStringLiteral("Art"), {{QStringLiteral("JÃ¤ger")}, {QStringLiteral("Öl")}});
        model.create(QStringLiteral("Art"), {text("Nr", 5), text("Name", 20)},
                     {{QStringLiteral("NR"), QStringLiteral("Nr"), TAdsIndexDef::Unique}});
        RecordingProgress p;
        TStructureUpdate u(data.path(), model.path(), p);
        const Result<> r = u.Run();
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Art.adt")});
        QCOMPARE(data.column(QStringLiteral("Art"), QStringLiteral("Name")), QStringList({QStringLiteral("JÃ¤ger"), QStringLiteral("Öl")}));
    }

    void answers()
    {
        // Three changed tables: "Überspringen" for the first and "Alle" for the second
        // rebuild the second and third without a further question.
        TableFolder data, model;
        for (const char *name : {"A", "B", "C"}) {
            data.create(QString::fromLatin1(name), {text("ID", 5)});
            data.append(QString::fromLatin1(name), {{QStringLiteral("x")}});
            model.create(QString::fromLatin1(name), {text("ID", 6)});
        }
        const QByteArray a = readBytes(data.file(QStringLiteral("A.adt")));
        RecordingProgress p;
        TStructureUpdate u(data.path(), model.path(), p);
        QList<int> answers{AnswerSkip, AnswerAll};
        QStringList asked;
        u.Ask = [&](const QString &file) {
            asked << file;
            return answers.takeFirst();
        };
        QVERIFY(u.Run());
        QCOMPARE(asked, QStringList({QStringLiteral("A.adt"), QStringLiteral("B.adt")}));
        QCOMPARE(u.Rebuilt, QStringList({QStringLiteral("B.adt"), QStringLiteral("C.adt")}));
        QCOMPARE(readBytes(data.file(QStringLiteral("A.adt"))), a);
        QCOMPARE(data.column(QStringLiteral("C"), QStringLiteral("ID")), QStringList{QStringLiteral("x")});

        // "Abbrechen": nothing is rebuilt, the run counts as aborted. Unattended: no
        // question at all.
        TableFolder data2;
        data2.create(QStringLiteral("A"), {text("ID", 5)});
        TStructureUpdate cancel(data2.path(), model.path(), p);
        cancel.Ask = [](const QString &) { return int(AnswerCancel); };
        QVERIFY(cancel.Run());
        QVERIFY(cancel.Aborted);
        QVERIFY(cancel.Rebuilt.isEmpty());
        QVERIFY(!QFile::exists(data2.file(QStringLiteral("B.adt"))));
        TStructureUpdate unattended(data2.path(), model.path(), p);
        unattended.AutoMode = true;
        int pauses = 0;
        int questions = 0;
        unattended.AutoPause = [&] { ++pauses; };
        unattended.Ask = [&](const QString &) {
            ++questions;
            return int(AnswerCancel);
        };
        QVERIFY(unattended.Run());
        QCOMPARE(unattended.Rebuilt, QStringList{QStringLiteral("A.adt")});
        QCOMPARE(questions, 0);
        QCOMPARE(pauses, 1);
    }

    void noModelsNoBackupFailure()
    {
        TableFolder data;
        QTemporaryDir empty;
        RecordingProgress p;
        TStructureUpdate u(data.path(), empty.path(), p);
        QVERIFY(u.Run());
        QVERIFY(u.NoModels);
        QVERIFY(QFileInfo(data.file(QStringLiteral("BAK001"))).isDir());
    }

    void failureRestoresTheTable_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<QString>("outcome"); // "before", "after" or "backup"
        QTest::newRow("copy of the model") << QStringList{"Copy:1"} << false << "before";
        QTest::newRow("reload into a damaged copy") << QStringList() << true << "before";
        QTest::newRow("removing the damaged copy fails too") << QStringList{"Remove:1"} << true << "before";
        // Moves 1 and 2 take the held table's (empty) log and its index aside.
        QTest::newRow("moving the log aside") << QStringList{"Move:2"} << false << "before";
        QTest::newRow("renaming into place") << QStringList{"Move:3"} << false << "before";
        QTest::newRow("no hard links: moved instead") << QStringList{"Link:1"} << false << "after";
        QTest::newRow("no hard links, renaming into place fails") << QStringList{"Link:1", "Move:4"} << false << "before";
        QTest::newRow("and moving back fails") << QStringList{"Link:1", "Move:4", "Move:5"} << false << "backup";
    }

    void failureRestoresTheTable()
    {
        QFETCH(QStringList, failures);
        QFETCH(bool, garbage);
        QFETCH(QString, outcome);
        Setup s;
        const QByteArray before = s.kundenBytes();
        FailingFiles files;
        files.failures = failures;
        files.garbageCopy = garbage;
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        u.Files = &files;
        const Result<> r = u.Run();
        if (outcome == QLatin1String("after")) {
            QVERIFY2(r, qPrintable(r.error()));
            QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
            QCOMPARE(s.data.count(QStringLiteral("Kunden")), 20);
            QCOMPARE(readBytes(u.BackupFolder + QStringLiteral("/Kunden.adt")), before);
            return;
        }
        QVERIFY(!r);
        QVERIFY(u.Rebuilt.isEmpty());
        if (outcome == QLatin1String("backup")) {
            // Nothing is lost: the message names the backup that holds the old table,
            // and the next run puts it back.
            QVERIFY2(r.error().contains(u.BackupFolder), qPrintable(r.error()));
            QCOMPARE(readBytes(u.BackupFolder + QStringLiteral("/Kunden.adt")), before);
            const Result<QStringList> recovered = RecoverInterruptedUpdate(s.data.path());
            QVERIFY2(recovered, qPrintable(recovered.error()));
            QCOMPARE(recovered->size(), 1);
        }
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 20);
        // Anything left of the new table goes with the next run.
        QVERIFY2(RecoverInterruptedUpdate(s.data.path()), "recovery");
        QCOMPARE(filesIn(s.data.path()), QStringList({QStringLiteral("Gleich.adt"), QStringLiteral("Kunden.adt")}));
        QVERIFY(!QFileInfo::exists(UpdateWorkFolder(s.data.path())));
        QVERIFY(filesIn(u.BackupFolder).isEmpty() || filesIn(u.BackupFolder) == QStringList{QStringLiteral("Kunden.dtx")});
    }

    void abortDuringTheReloadRestores()
    {
        Setup s(100);
        const QByteArray before = s.kundenBytes();
        RecordingProgress p;
        // Polls 1 and 2 before the first two models, 10 while dumping 100 records, then
        // the reload.
        p.abortAtPoll = 14;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        QVERIFY(u.Run());
        QVERIFY(u.Aborted);
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 100);
        QVERIFY(!QFile::exists(s.data.file(QStringLiteral("Neu.adt"))));
    }

    void tableOpenedMeanwhileIsLeftAlone()
    {
        // Opened by another program after the check: the files cannot be taken.
        LockWait wait(300);
        Setup s;
        const QByteArray before = s.kundenBytes();
        Holder holder;
        QCOMPARE(holder.start(s.data.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QLatin1String("benutzt")), qPrintable(r.error()));
        QVERIFY(holder.quit());
        QCOMPARE(s.kundenBytes(), before);
        QVERIFY(filesIn(u.BackupFolder).isEmpty());
    }

    void updateUnderWayIsNotRecovered()
    {
        // A second copy of the tool started meanwhile leaves the work folder of a
        // running update alone, and does not start one of its own.
        Setup s;
        const QString work = UpdateWorkFolder(s.data.path());
        QVERIFY(QDir().mkpath(work));
        QVERIFY(writeBytes(work + QStringLiteral("/Kunden.adt"), "im Bau"));
        QLockFile running(work + QStringLiteral(".lock"));
        QVERIFY(running.tryLock(0));
        const Result<QStringList> r = RecoverInterruptedUpdate(s.data.path());
        QVERIFY(r && r->isEmpty());
        QCOMPARE(readBytes(work + QStringLiteral("/Kunden.adt")), QByteArray("im Bau"));
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> second = u.Run();
        QVERIFY(!second);
        QVERIFY2(second.error().contains(QLatin1String("bereits ein Strukturupdate")), qPrintable(second.error()));
        running.unlock();
        QVERIFY(RecoverInterruptedUpdate(s.data.path()));
        QVERIFY(!QFileInfo::exists(work));
    }

    void writerOutsideTheSuite_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("waited");
        QTest::newRow("waited for") << 1500 << 20000 << true;
        QTest::newRow("held past the wait") << 3000 << 300 << false;
    }

    void writerOutsideTheSuite()
    {
        // Another program (not of the suite) holds a write transaction with a new
        // record: the update waits for it, or leaves the table alone.
        QFETCH(int, holdMs);
        QFETCH(int, waitMs);
        QFETCH(bool, waited);
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed");
        Setup s;
        const QString marker = s.data.file(QStringLiteral("begonnen"));
        QProcess writer;
        writer.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("(echo 'BEGIN IMMEDIATE;'; echo \"INSERT INTO records (ID, Name1) VALUES ('X1', 'Fremd');\"; "
                                     "echo '.system touch %1'; sleep %2; echo 'COMMIT;') | sqlite3 '%3'")
                          .arg(marker, QString::number(holdMs / 1000.0), s.data.file(QStringLiteral("Kunden.adt")))});
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        const int saved = Sql::lockWaitMs();
        Sql::setLockWaitMs(waitMs);
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        Sql::setLockWaitMs(saved);
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        if (waited) {
            QVERIFY2(r, qPrintable(r.error()));
            QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
            QCOMPARE(s.data.count(QStringLiteral("Kunden")), 21);
            QVERIFY(s.data.column(QStringLiteral("Kunden"), QStringLiteral("Name1")).contains(QStringLiteral("Fremd")));
            return;
        }
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QLatin1String("anderen Programm benutzt")), qPrintable(r.error()));
        checkOldKunden(s, 21);
        QVERIFY(!QFileInfo::exists(UpdateWorkFolder(s.data.path())));
    }

    void shortenedValuesAreNamed()
    {
        TableFolder data, model;
        data.create(QStringLiteral("Ort"), {text("ID", 5), text("Name", 12)});
        data.append(QStringLiteral("Ort"), {{QStringLiteral("a"), QStringLiteral("Kurz")},
                                            {QStringLiteral("b"), QStringLiteral("Viel zu lang")},
                                            {QStringLiteral("c"), QStringLiteral("Auch zu lang")}});
        model.create(QStringLiteral("Ort"), {text("ID", 5), text("Name", 8)});
        RecordingProgress p;
        TStructureUpdate u(data.path(), model.path(), p);
        QVERIFY(u.Run());
        QCOMPARE(u.Notes, QStringList{QStringLiteral("Ort: 2 Werte im Feld Name wurden auf 8 Zeichen gekürzt (vollständig in %1)")
                                          .arg(u.BackupFolder)});
        QCOMPARE(data.column(QStringLiteral("Ort"), QStringLiteral("Name")),
                 QStringList({QStringLiteral("Kurz"), QStringLiteral("Viel zu"), QStringLiteral("Auch zu")}));
    }

    void realMoveFailure()
    {
        // An append-only data folder lets the backup folder be made but no file leave.
        if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
            QSKIP("chattr is not installed");
        Setup s;
        const QByteArray before = s.kundenBytes();
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+a"), s.data.path()}) != 0)
            QSKIP("the file system does not take the append-only attribute");
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), s.data.path()});
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QLatin1String("verschoben")), qPrintable(r.error()));
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 20);
    }
};

QTEST_GUILESS_MAIN(TestStructureUpdate)
#include "tst_structureupdate.moc"
