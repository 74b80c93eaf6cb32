// The structure update killed (SIGKILL) at many moments, or with a sync failing:
// afterwards the table is as before or as after, with every record, and the next run
// completes the update.
#include "TabwickFixture.h"
#include "support/KillAtCall.h"

#include "tabwick/ops/StructureUpdate.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kRecords = 100000;

TAdsFieldDef text(const char *name, int size) { return {QString::fromLatin1(name), FieldType::String, size, 0}; }

QList<TAdsFieldDef> oldLayout() { return {text("ID", 10), text("Name1", 30), text("Alt", 10)}; }
QList<TAdsFieldDef> newLayout()
{
    return {text("ID", 10), text("Name1", 40), {QStringLiteral("Neu"), FieldType::Date, 0, 0}};
}
QList<TAdsIndexDef> idIndex() { return {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}}; }

void copyFolder(const QString &from, const QString &to)
{
    for (const QString &f : QDir(from).entryList(QDir::Files | QDir::Hidden))
        QVERIFY(QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f));
}

} // namespace

class TestUpdateCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_template; // the data folder before the update
    TableFolder m_model;

    // "before" or "after" when the table is whole in one of the layouts; a
    // description of what is wrong otherwise.
    static QString state(const QString &folder, int records)
    {
        try {
            TAdsConnection c;
            c.SetConnectPath(folder);
            c.Connect();
            TAdsTable t;
            t.SetConnection(&c);
            t.SetTableName(QStringLiteral("Kunden"));
            t.Open();
            const QString layout = t.FieldDefs() == oldLayout() ? QStringLiteral("before")
                                 : t.FieldDefs() == newLayout() ? QStringLiteral("after")
                                                                : QStringLiteral("other layout");
            if (t.RecordCount() != records)
                return QStringLiteral("%1 with %2 records").arg(layout).arg(t.RecordCount());
            // The first and the last record come through with their values.
            t.First();
            if (t.FieldByName(QStringLiteral("Name1"))->AsString() != QLatin1String("Kunde 1"))
                return QStringLiteral("first record lost");
            t.Last();
            if (t.FieldByName(QStringLiteral("ID"))->AsString() != QStringLiteral("%1").arg(records, 6, 10, QLatin1Char('0')))
                return QStringLiteral("last record lost");
            return layout;
        } catch (const EPlatformError &e) {
            return e.message();
        }
    }

    // Runs the update again in this process and checks that it completes.
    void completeAndCheck(const QString &data, int records, const QString &after)
    {
        const QString found = state(data, records);
        QVERIFY2(found == QLatin1String("before") || found == QLatin1String("after"),
                 qPrintable(after + QStringLiteral(": ") + found));
        TRunProgress progress;
        TStructureUpdate again(data, m_model.path(), progress);
        again.AutoMode = true;
        const Result<> r = again.Run();
        QVERIFY2(r, qPrintable(after + QStringLiteral(": ") + r.error()));
        QCOMPARE(state(data, records), QStringLiteral("after"));
        QVERIFY(!QFileInfo::exists(UpdateWorkFolder(data)));
    }

    static void fill(const QString &folder, int records)
    {
        TAdsConnection c;
        c.SetConnectPath(folder);
        c.Connect();
        c.CreateTable(QStringLiteral("Kunden"), oldLayout(), idIndex());
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Kunden"));
        t.SetExclusive(true);
        t.Open();
        t.BeginTransaction();
        for (int i = 1; i <= records; ++i) {
            t.Append();
            t.Fields(0)->SetAsString(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
            t.Fields(1)->SetAsString(QStringLiteral("Kunde %1").arg(i));
            t.Fields(2)->SetAsString(QStringLiteral("alt"));
            t.Post();
        }
        t.Commit();
    }

private slots:
    void initTestCase()
    {
        fill(m_template.path(), kRecords);
        m_model.create(QStringLiteral("Kunden"), newLayout(), idIndex());
    }

    void killedAtMomentsOfALargeUpdate()
    {
        // A whole run first: how long it takes decides the moments.
        QTemporaryDir whole;
        copyFolder(m_template.path(), whole.path());
        QElapsedTimer timer;
        timer.start();
        QProcess child;
        child.start(QStringLiteral(UPDATE_CHILD_EXE), {whole.path(), m_model.path()});
        QVERIFY(child.waitForFinished(240000));
        const qint64 duration = timer.elapsed();
        QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
        QCOMPARE(state(whole.path(), kRecords), QStringLiteral("after"));

        for (int tenth = 1; tenth <= 9; ++tenth) {
            QTemporaryDir data;
            copyFolder(m_template.path(), data.path());
            QProcess p;
            p.start(QStringLiteral(UPDATE_CHILD_EXE), {data.path(), m_model.path()});
            QVERIFY(p.waitForStarted());
            QTest::qWait(int(duration * tenth / 10));
            // A child that has ended has no id; kill(0) would hit this process group.
            if (const qint64 pid = p.processId(); pid > 0 && p.state() == QProcess::Running)
                ::kill(pid_t(pid), SIGKILL);
            QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
            completeAndCheck(data.path(), kRecords, QStringLiteral("killed at %1 %").arg(tenth * 10));
        }
    }

    void killedAtEveryFileStep()
    {
        // Every file operation of a run, on a smaller table: the swap itself is a
        // handful of renames.
        constexpr int records = 2000;
        QTemporaryDir small;
        fill(small.path(), records);
        QTemporaryDir whole;
        copyFolder(small.path(), whole.path());
        QProcess child;
        child.start(QStringLiteral(UPDATE_CHILD_EXE), {whole.path(), m_model.path()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY2(child.exitCode() == 0, out.constData());
        const int ops = out.split('\n').first().mid(4).toInt();
        QVERIFY2(ops >= 4, out.constData());
        for (int n = 1; n <= ops; ++n) {
            QTemporaryDir data;
            copyFolder(small.path(), data.path());
            QProcess p;
            p.start(QStringLiteral(UPDATE_CHILD_EXE), {data.path(), m_model.path(), QString::number(n)});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);
            completeAndCheck(data.path(), records, QStringLiteral("killed before file step %1").arg(n));
        }
    }

    void killedAtWritesIntoTheLiveFile()
    {
        // The new content goes into the live file as one transaction of it: killed
        // on a write into the file or its log (while the transaction is written, and
        // while the log is written back), the table is whole, old or new.
        if (!KillAtCall::traceable())
            QSKIP("strace cannot trace here");
        constexpr int records = 2000;
        QTemporaryDir small;
        fill(small.path(), records);
        const auto liveFiles = [](const QString &folder) {
            const QString live = QFileInfo(folder + QStringLiteral("/Kunden.adt")).canonicalFilePath();
            return QStringList{live, live + QStringLiteral("-wal")};
        };
        QTemporaryDir whole;
        copyFolder(small.path(), whole.path());
        QByteArray out;
        const int writes = KillAtCall::count(QStringLiteral(UPDATE_CHILD_EXE), {whole.path(), m_model.path()},
                                             QStringLiteral("pwrite64"), liveFiles(whole.path()), &out);
        QVERIFY2(writes >= 0 && out.contains("\nok"), out.constData());
        QCOMPARE(state(whole.path(), records), QStringLiteral("after"));
        QVERIFY2(writes >= 4, qPrintable(QString::number(writes)));
        // About twenty of them, spread, the first and the last among them.
        QList<int> moments;
        const int wanted = 20;
        for (int i = 0; i < wanted; ++i)
            moments << 1 + int(qint64(i) * (writes - 1) / (wanted - 1));
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());

        QSet<QString> seen;
        for (const int n : std::as_const(moments)) {
            QTemporaryDir data;
            copyFolder(small.path(), data.path());
            bool failed = false;
            const bool killed = KillAtCall::run(QStringLiteral(UPDATE_CHILD_EXE), {data.path(), m_model.path()},
                                                QStringLiteral("pwrite64"), n, &failed, liveFiles(data.path()), &out);
            QVERIFY2(killed, qPrintable(QStringLiteral("not killed at write %1: ").arg(n) + QString::fromUtf8(out)));
            const QString found = state(data.path(), records);
            seen << found;
            // The next run tells which.
            const Result<QStringList> recovered = RecoverInterruptedUpdate(data.path());
            QVERIFY2(recovered && recovered->size() == 1, qPrintable(found));
            QVERIFY2(recovered->first().contains(found == QLatin1String("after") ? QStringLiteral("war schon vollständig")
                                                                                 : QStringLiteral("zurückgenommen")),
                     qPrintable(found + QStringLiteral(": ") + recovered->first()));
            completeAndCheck(data.path(), records, QStringLiteral("killed at write %1").arg(n));
        }
        // The kills fell on both sides of the commit.
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("before"), QStringLiteral("after")}));
    }

    // A sync that fails (an I/O error of the disk) ends the run with its reason:
    // before the new content goes in, with the old table whole; after a new table
    // took its place, saying that the update is done but not safe on the disk; in the
    // run after a killed one, once it has resolved what that left.
    void failedSyncIsReported_data()
    {
        QTest::addColumn<int>("killedAt");   // a run killed before its nth file step comes first (0: none)
        QTest::addColumn<QString>("on");     // what is synced, in the data folder
        QTest::addColumn<int>("nth");        // its nth fsync fails
        QTest::addColumn<QString>("said");   // %1: the data folder
        QTest::addColumn<QString>("layout"); // of "Kunden" afterwards
        QTest::addColumn<bool>("added");     // "Neu" put in
        const QString folder = QStringLiteral("Das Verzeichnis %1 kann nicht auf den Datenträger geschrieben werden: ");
        // The first sync of the backup folder is the dump's own, that of the work
        // folder the journal's.
        QTest::newRow("backup folder") << 0 << "BAK001" << 2 << folder.arg(QStringLiteral("%1/BAK001")) << "before" << false;
        QTest::newRow("data folder") << 0 << "" << 1 << folder << "before" << false;
        QTest::newRow("work folder") << 0 << ".tabwick-neu" << 2 << folder.arg(QStringLiteral("%1/.tabwick-neu")) << "before"
                                     << false;
        QTest::newRow("copy of the model") << 0 << ".tabwick-neu/Kunden.adt" << 1
                                           << "Die Datei %1/.tabwick-neu/Kunden.adt kann nicht geschrieben werden: " << "before"
                                           << false;
        QTest::newRow("data folder after a new table is in place")
            << 0 << "" << 2
            << QStringLiteral("Das Strukturupdate der Tabelle Neu.adt wurde ausgeführt, aber nicht sicher auf den "
                              "Datenträger geschrieben: ")
                   + folder
            << "after" << true;
        // The file steps of a run: the old table's copy into the backup, the model into
        // the work folder, after the swap the work folder cleared.
        QTest::newRow("data folder, after a run killed before the swap")
            << 1 << "" << 1
            << QStringLiteral("Eine unvollständig aufgebaute neue Tabelle eines unterbrochenen Strukturupdates wurde "
                              "gelöscht; die Tabellen sind wie vorher.\n")
                   + folder
            << "before" << false;
        QTest::newRow("data folder, after a run killed after the swap")
            << 3 << "" << 1
            << QStringLiteral("Das unterbrochene Strukturupdate der Tabelle Kunden.adt war schon vollständig; die alte "
                              "Tabelle liegt in %1/BAK001.\n")
                   + folder
            << "after" << false;
    }

    void failedSyncIsReported()
    {
        QFETCH(int, killedAt);
        QFETCH(QString, on);
        QFETCH(int, nth);
        QFETCH(QString, said);
        QFETCH(QString, layout);
        QFETCH(bool, added);
        if (!KillAtCall::traceable())
            QSKIP("strace cannot trace here");
        constexpr int records = 200;
        QTemporaryDir dir;
        const QString data = QFileInfo(dir.path()).canonicalFilePath();
        fill(data, records);
        // "Kunden" is rebuilt, then "Neu" put in.
        TableFolder model;
        model.create(QStringLiteral("Kunden"), newLayout(), idIndex());
        model.create(QStringLiteral("Neu"), {text("X", 5)});
        if (killedAt > 0) {
            QProcess killed;
            killed.start(QStringLiteral(UPDATE_CHILD_EXE), {data, model.path(), QString::number(killedAt)});
            QVERIFY(killed.waitForFinished(60000));
            QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
            QVERIFY(QFileInfo::exists(UpdateWorkFolder(data)));
        }
        QByteArray out;
        const int status = KillAtCall::runFailing(QStringLiteral(UPDATE_CHILD_EXE), {data, model.path()}, QStringLiteral("fsync"),
                                                  QStringLiteral("EIO"), &out,
                                                  {on.isEmpty() ? data : data + QLatin1Char('/') + on},
                                                  QProcessEnvironment::systemEnvironment(), nth);
        const QString text = QString::fromUtf8(out);
        QVERIFY2(status == 1, qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nerror ") + said.arg(data) + qt_error_string(EIO)), qPrintable(text));
        QCOMPARE(state(data, records), layout);
        QCOMPARE(QFileInfo::exists(data + QStringLiteral("/Neu.adt")), added);
        QVERIFY(!QFileInfo::exists(UpdateWorkFolder(data)));
    }
};

QTEST_GUILESS_MAIN(TestUpdateCrash)
#include "tst_updatecrash.moc"
