// The structure update, headless: backup folders, change codes, the rebuild with
// its reload by field name, the answers, and the way back when a step fails.
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"
#include "platform/tables/LockWait.h"

#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/StructureUpdate.h"
#include "platform/tables/AdsSqlite.h"

#include <QElapsedTimer>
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

// The layout and record count of "Kunden" in `folder`.
QPair<Fields, int> tableIn(const QString &folder)
{
    TOpenTable t;
    t.table.SetReadOnly(true);
    t.open(folder, QStringLiteral("Kunden"), false);
    return {t.table.FieldDefs(), t.table.RecordCount()};
}

// The engine's own check of a table file and its page size, by a connection of
// its own (as any other program would open it).
QPair<QString, int> engineCheck(const QString &file)
{
    SqlDb db(file, SqlDb::Mode::ReadOnly);
    SqlStmt check(db.get(), QStringLiteral("PRAGMA integrity_check"));
    const QString result = check.step() ? check.columnText(0) : QStringLiteral("no answer");
    SqlStmt size(db.get(), QStringLiteral("PRAGMA page_size"));
    return {result, size.step() ? int(size.columnInt64(0)) : 0};
}

// A progress that runs `at` once, at the first report after `watched` appeared.
struct MomentProgress : RecordingProgress
{
    QString watched;
    std::function<void()> at;
    bool fired = false;

    void check()
    {
        if (!fired && QFileInfo::exists(watched)) {
            fired = true;
            at();
        }
    }
    void ShowTable(const QString &t) override
    {
        RecordingProgress::ShowTable(t);
        check();
    }
    void ShowAction(const QString &t) override
    {
        RecordingProgress::ShowAction(t);
        check();
    }
    bool Aborted() override
    {
        check();
        return RecordingProgress::Aborted();
    }
};

// Another program writing to a table: the sqlite3 shell, waiting up to a minute for
// locks. Its steps are told by marker files, since its output reaches a pipe only
// when it ends.
struct OutsideWriter
{
    QProcess process;
    QString markers;

    bool start(const QString &file, const QString &markerFolder)
    {
        markers = markerFolder;
        process.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), file});
        return process.waitForStarted() && send(".timeout 60000");
    }
    bool send(const QByteArray &line)
    {
        process.write(line + '\n');
        return process.waitForBytesWritten(10000);
    }
    // Runs the lines, then makes the marker file `name` and waits for it.
    bool runAndMark(const QByteArray &lines, const QString &name)
    {
        const QString marker = markers + QLatin1Char('/') + name;
        if (!send(lines) || !send(".system touch '" + QFile::encodeName(marker) + "'"))
            return false;
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(marker) && t.elapsed() < 20000)
            QTest::qWait(5);
        return QFileInfo::exists(marker);
    }
    // Starts a transaction of its own with `insert` and commits it; returns once the
    // shell is at it (waiting for the table, as the update holds it).
    bool commit(const QByteArray &insert)
    {
        if (!runAndMark(QByteArray(), QStringLiteral("beginnt")))
            return false;
        const bool sent = send("BEGIN IMMEDIATE;\n" + insert + "\nCOMMIT;");
        process.closeWriteChannel();
        // Time to get into its wait; the outcome must not depend on it.
        QTest::qWait(300);
        return sent;
    }
    // True when the shell reported every statement done.
    bool finished()
    {
        return process.waitForFinished(90000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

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
        QCOMPARE(tableIn(u.BackupFolder), (QPair<Fields, int>(oldKunden(), 20)));
        QCOMPARE(readBytes(s.data.file(QStringLiteral("Kunden.dtx"))), QByteArray("ein alter Dump"));
        // A table of the model's layout is not touched; a missing one comes with its date.
        QCOMPARE(readBytes(s.data.file(QStringLiteral("Gleich.adt"))), gleich);
        QCOMPARE(QFileInfo(s.data.file(QStringLiteral("Neu.adt"))).lastModified(), QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));

        // The next run: nothing to rebuild, no backup folder; the first one stays.
        TStructureUpdate again(s.data.path(), s.model.path(), p);
        again.Ask = [](const QString &) { return int(AnswerCancel); };
        QVERIFY(again.Run());
        QVERIFY(again.Rebuilt.isEmpty());
        QVERIFY(again.BackupFolder.isEmpty());
        QVERIFY(!QFileInfo::exists(s.data.file(QStringLiteral("BAK002"))));
        QCOMPARE(filesIn(u.BackupFolder), QStringList({QStringLiteral("Kunden.adt"), QStringLiteral("Kunden.dtx")}));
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
        // The model brings a unique key field the old table lacks and drops most of
        // its fields, and a value holds text that reads as UTF-8 (left by an earlier
        // import): the update's own dump still loads, nobody asked.
        TableFolder data, model;
        data.create(QStringLiteral("Art"), {text("Name", 20), text("Farbe", 10), text("Sorte", 10)});
        data.append(QStringLiteral("Art"), {{QStringLiteral("JÃ¤ger"), QStringLiteral("rot")}, {QStringLiteral("Öl")}});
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
        QVERIFY(!QFileInfo::exists(data.file(QStringLiteral("BAK001"))));
    }

    void failureRestoresTheTable_data()
    {
        QTest::addColumn<QStringList>("failures");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("copy of the model") << QStringList{"Copy:1"} << false << false;
        QTest::newRow("reload into a damaged copy") << QStringList() << true << false;
        QTest::newRow("removing the damaged copy fails too") << QStringList{"Remove:1"} << true << false;
        QTest::newRow("the copy of the old table into the backup") << QStringList{"Move:1"} << false << false;
        // After the new content went in: the work folder and its journal stay.
        QTest::newRow("clearing the work folder") << QStringList{"Remove:1"} << false << true;
    }

    void failureRestoresTheTable()
    {
        QFETCH(QStringList, failures);
        QFETCH(bool, garbage);
        QFETCH(bool, replaced);
        Setup s;
        const QByteArray before = s.kundenBytes();
        // Kunden alone: the run's next table would take up what the failure left.
        QVERIFY(QFile::remove(s.model.file(QStringLiteral("Neu.adt"))));
        FailingFiles files;
        files.failures = failures;
        files.garbageCopy = garbage;
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        u.Files = &files;
        const Result<> r = u.Run();
        if (replaced) {
            QVERIFY2(r, qPrintable(r.error()));
            QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
            QCOMPARE(s.data.rows(QStringLiteral("Kunden")).size(), 20);
            // The next run tells what the journal left behind says, and clears it.
            const Result<QStringList> recovered = RecoverInterruptedUpdate(s.data.path());
            QVERIFY2(recovered, qPrintable(recovered.error()));
            QCOMPARE(*recovered, QStringList{QStringLiteral("Das unterbrochene Strukturupdate der Tabelle Kunden.adt war schon "
                                                            "vollständig; die alte Tabelle liegt in %1.")
                                                 .arg(u.BackupFolder)});
            QVERIFY(!QFileInfo::exists(UpdateWorkFolder(s.data.path())));
            return;
        }
        QVERIFY(!r);
        QVERIFY(u.Rebuilt.isEmpty());
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 20);
        // Anything left of the new table goes with the next run.
        QVERIFY2(RecoverInterruptedUpdate(s.data.path()), "recovery");
        QCOMPARE(filesIn(s.data.path()), QStringList({QStringLiteral("Gleich.adt"), QStringLiteral("Kunden.adt")}));
        QVERIFY(!QFileInfo::exists(UpdateWorkFolder(s.data.path())));
        // The backup holds no more than the dump and the copy of the unchanged table.
        QVERIFY(!u.BackupFolder.isEmpty());
        for (const QString &f : filesIn(u.BackupFolder))
            QVERIFY2(f == QLatin1String("Kunden.dtx") || f == QLatin1String("Kunden.adt"), qPrintable(f));
    }

    void abortRestores_data()
    {
        // Polls 1 and 2 before the first two models, 3 to 12 while dumping 100
        // records, then the reload.
        QTest::addColumn<int>("poll");
        QTest::addColumn<QStringList>("backup"); // what the backup folder keeps
        QTest::newRow("while dumping") << 5 << QStringList();
        QTest::newRow("while reloading") << 14 << QStringList{"Kunden.adt", "Kunden.dtx"};
    }

    void abortRestores()
    {
        QFETCH(int, poll);
        QFETCH(QStringList, backup);
        Setup s(100);
        const QByteArray before = s.kundenBytes();
        RecordingProgress p;
        p.abortAtPoll = poll;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        QVERIFY(u.Run());
        QVERIFY(u.Aborted);
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 100);
        QVERIFY(!QFile::exists(s.data.file(QStringLiteral("Neu.adt"))));
        // A backup folder that nothing went into is not left behind.
        const QString folder = s.data.file(QStringLiteral("BAK001"));
        QCOMPARE(QFileInfo::exists(folder), !backup.isEmpty());
        QCOMPARE(u.BackupFolder, backup.isEmpty() ? QString() : folder);
        QCOMPARE(filesIn(folder), backup);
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
        QVERIFY(u.BackupFolder.isEmpty());
        QVERIFY(!QFileInfo::exists(s.data.file(QStringLiteral("BAK001"))));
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

    void earlierBuildsSwapIsPutBack()
    {
        // Killed while an earlier build moved the files: the old table sits in the
        // backup, the new one in the work folder. The next run puts the old one back.
        Setup s;
        const QByteArray before = s.kundenBytes();
        const QString backup = s.data.file(QStringLiteral("BAK001"));
        const QString work = UpdateWorkFolder(s.data.path());
        QVERIFY(QDir().mkpath(backup) && QDir().mkpath(work));
        QVERIFY(QFile::rename(s.data.file(QStringLiteral("Kunden.adt")), backup + QStringLiteral("/Kunden.adt")));
        QVERIFY(QFile::copy(s.model.file(QStringLiteral("Kunden.adt")), work + QStringLiteral("/Kunden.adt")));
        QVERIFY(writeBytes(work + QStringLiteral("/TAUSCH.TXT"),
                           "Tabwick-Strukturupdate\nKunden.adt\n" + QFile::encodeName(backup) + "\nmove\n"));
        const Result<QStringList> r = RecoverInterruptedUpdate(s.data.path());
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(*r, QStringList{QStringLiteral("Das unterbrochene Strukturupdate der Tabelle Kunden.adt wurde zurückgenommen; "
                                                "die Tabelle ist wie vorher.")});
        QCOMPARE(s.kundenBytes(), before);
        checkOldKunden(s, 20);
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

    void outsideWriterDuringTheUpdate_data()
    {
        QTest::addColumn<QString>("moment"); // the file whose appearance starts the writer
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<QByteArray>("insert");
        QTest::addColumn<bool>("committed");
        const QByteArray insert = "INSERT INTO records (ID, Name1) VALUES ('X1', 'Fremd');";
        QTest::newRow("started when the work copy appears") << "Kunden.adt" << false << insert << true;
        QTest::newRow("started when the journal appears") << "TAUSCH.TXT" << false << insert << true;
        QTest::newRow("opened before, commits when the work copy appears") << "Kunden.adt" << true << insert << true;
        QTest::newRow("opened before, commits when the journal appears") << "TAUSCH.TXT" << true << insert << true;
        // The record comes after the new layout, which lacks the field: the writer
        // is told.
        QTest::newRow("writes a field the new layout drops")
            << "Kunden.adt" << true << QByteArray("INSERT INTO records (ID, Alt) VALUES ('X1', 'alt');") << false;
    }

    void outsideWriterDuringTheUpdate()
    {
        // Another program (not of the suite) writes to the table while it is being
        // rebuilt: its commit ends in the live table, in the new layout, or it is told
        // it failed; the old table's copy in the backup is the table before it.
        QFETCH(QString, moment);
        QFETCH(bool, openedBefore);
        QFETCH(QByteArray, insert);
        QFETCH(bool, committed);
        if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
            QSKIP("sqlite3 is not installed");
        Setup s;
        const QString live = s.data.file(QStringLiteral("Kunden.adt"));
        QTemporaryDir markers;
        OutsideWriter writer;
        if (openedBefore) {
            QVERIFY(writer.start(live, markers.path()));
            QVERIFY(writer.runAndMark("SELECT count(*) FROM records;", QStringLiteral("offen")));
        }
        MomentProgress p;
        p.watched = UpdateWorkFolder(s.data.path()) + QLatin1Char('/') + moment;
        p.at = [&] {
            if (!openedBefore)
                QVERIFY(writer.start(live, markers.path()));
            QVERIFY(writer.commit(insert));
        };
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        QVERIFY2(r, qPrintable(r.error()));
        QVERIFY(p.fired);
        QCOMPARE(writer.finished(), committed);
        QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
        QCOMPARE(tableIn(s.data.path()), (QPair<Fields, int>(newKunden(), committed ? 21 : 20)));
        QCOMPARE(s.data.column(QStringLiteral("Kunden"), QStringLiteral("Name1")).contains(QStringLiteral("Fremd")), committed);
        QCOMPARE(engineCheck(live).first, QStringLiteral("ok"));
        QCOMPARE(tableIn(u.BackupFolder), (QPair<Fields, int>(oldKunden(), 20)));
    }

    void liveFileOfAnotherPageSize()
    {
        // The new content takes the live file's page size, which its log needs.
        Setup s;
        const QString live = s.data.file(QStringLiteral("Kunden.adt"));
        {
            SqlDb db(live, SqlDb::Mode::Table);
            db.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
            db.exec(QStringLiteral("PRAGMA page_size = 8192"));
            db.exec(QStringLiteral("VACUUM"));
            db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        QCOMPARE(engineCheck(live).second, 8192);
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(tableIn(s.data.path()), (QPair<Fields, int>(newKunden(), 20)));
        QCOMPARE(engineCheck(live), (QPair<QString, int>(QStringLiteral("ok"), 8192)));
    }

    void fullDisk()
    {
        // The data folder on a small disk, filled to leave less and less room: a
        // run that finds the disk full, also while the new content goes into the
        // live file, says so and leaves the table as it was; with room again the
        // next run completes.
        Setup template_(500);
        bool replacing = false;   // a run failed after the journal was written
        bool completed = false;
        for (qint64 free = 8 * 1024; !completed && free < 3 * 1024 * 1024; free += 24 * 1024) {
            SmallDisk disk;
            if (!disk.mounted)
                QSKIP("no tmpfs can be mounted here");
            for (const QString &f : filesIn(template_.data.path()))
                QVERIFY(QFile::copy(template_.data.file(f), disk.path() + QLatin1Char('/') + f));
            QVERIFY(disk.leaveFree(free));
            MomentProgress p;
            bool journal = false;
            p.watched = UpdateWorkFolder(disk.path()) + QStringLiteral("/TAUSCH.TXT");
            p.at = [&] { journal = true; };
            TStructureUpdate u(disk.path(), template_.model.path(), p);
            const Result<> r = u.Run();
            if (r) {
                completed = true;
                QCOMPARE(tableIn(disk.path()), (QPair<Fields, int>(newKunden(), 500)));
                break;
            }
            const QString at = QStringLiteral("%1 bytes free: %2").arg(free).arg(r.error());
            if (journal) {
                replacing = true;
                QVERIFY2(r.error().contains(QLatin1String("Speicherplatz")), qPrintable(at));
            }
            // Even reading needs room for the log's index.
            QVERIFY(QFile::remove(disk.ballast()));
            QVERIFY2(tableIn(disk.path()) == (QPair<Fields, int>(oldKunden(), 500)), qPrintable(at));
            QVERIFY2(engineCheck(disk.path() + QStringLiteral("/Kunden.adt")).first == QLatin1String("ok"), qPrintable(at));
            TStructureUpdate again(disk.path(), template_.model.path(), p);
            const Result<> second = again.Run();
            QVERIFY2(second, qPrintable(at + QStringLiteral(", then: ") + second.error()));
            QCOMPARE(tableIn(disk.path()), (QPair<Fields, int>(newKunden(), 500)));
        }
        QVERIFY(completed);
        QVERIFY(replacing);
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

    void appendOnlyDataFolder()
    {
        // A data folder whose entries cannot be renamed or deleted: the update
        // still completes, as it never renames or deletes a live table's files.
        if (QStandardPaths::findExecutable(QStringLiteral("chattr")).isEmpty())
            QSKIP("chattr is not installed");
        Setup s;
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+a"), s.data.path()}) != 0)
            QSKIP("the file system does not take the append-only attribute");
        RecordingProgress p;
        TStructureUpdate u(s.data.path(), s.model.path(), p);
        const Result<> r = u.Run();
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-a"), s.data.path()});
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(u.Rebuilt, QStringList{QStringLiteral("Kunden.adt")});
        TAdsTable t;
        s.data.open(t, QStringLiteral("Kunden"));
        QCOMPARE(t.FieldDefs(), newKunden());
        QCOMPARE(t.RecordCount(), 20);
    }
};

QTEST_GUILESS_MAIN(TestStructureUpdate)
#include "tst_structureupdate.moc"
