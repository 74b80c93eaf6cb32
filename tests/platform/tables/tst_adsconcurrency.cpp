// Several programs on one table: the helper program (holder.cpp) is the other one.
#include "Holder.h"
#include "TableFixture.h"

#include "platform/tables/AdsQuery.h"
#include "platform/tables/AdsSqlite.h"

#include <QFile>
#include <QtTest>

class TestAdsConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void readsAndPostsWhileAnotherAppends();
    void threeWritersLoseNothing();
    void postWaitsForAnotherProgramsTransaction();
    void lockHeldPastTheWaitIsInUse();
    void crashedWriterIsRecoveredByAnyOpen();
    void replacedTableTakesNoOldJournal();
};

// Opens Kunden afresh on each call; readOnly is set before the open.
static int countRecords(TableFixture &fx, bool readOnly = false)
{
    TAdsTable t;
    t.SetReadOnly(readOnly);
    fx.open(t, QStringLiteral("Kunden"));
    return t.RecordCount();
}

// Counts through SQL, a second reading path beside the table open.
static int queryCount(TableFixture &fx)
{
    TAdsQuery q;
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM Kunden"));
    q.Open();
    return q.FieldByName(QStringLiteral("n"))->AsInteger();
}

void TestAdsConcurrency::readsAndPostsWhileAnotherAppends()
{
    TableFixture fx;
    fx.createCustomers();
    // Each helper is told to append 1000 records with 3000-byte memos; send does not wait, so both
    // write while the loop below runs.
    Holder writers[2];
    for (int w = 0; w < 2; ++w) {
        QCOMPARE(writers[w].start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        writers[w].send(QStringLiteral("appendmany 1000 W%1_ 3000").arg(w).toLatin1());
    }
    // Opens, reads and posts for as long as the others write, at least 60 times.
    QStringList failures;
    int own = 0;
    // At least 60 rounds, then on until both helpers have answered their appendmany;
    // waitForReadyRead(0) pulls their output into the buffer without blocking, as no event loop
    // runs here.
    for (int i = 0; i < 60 || !writers[0].process.canReadLine() || !writers[1].process.canReadLine(); ++i) {
        writers[0].process.waitForReadyRead(0);
        writers[1].process.waitForReadyRead(0);
        try {
            TAdsTable t;
            t.SetIndexName(QStringLiteral("ID"));
            fx.open(t, QStringLiteral("Kunden"));
            t.RecordCount();
            for (int k = 0; k < 20 && !t.Eof(); ++k)
                t.Next();
            queryCount(fx);
            // Every fifth round posts a record of its own; own counts them, e.g. 60 rounds give
            // 12, for the final total 2000 + own.
            if (i % 5 == 0) {
                t.Append();
                t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("T%1").arg(i));
                t.Post();
                ++own;
            }
        } catch (const EAdsError &e) {
            // Collected rather than fatal, so the loop keeps going and all messages show in one
            // comparison.
            failures << e.message();
        }
    }
    QCOMPARE(failures, QStringList());
    for (Holder &w : writers) {
        QCOMPARE(w.reply(), QByteArray("ok"));
        QVERIFY(w.quit());
    }
    QCOMPARE(countRecords(fx), 2000 + own);
}

void TestAdsConcurrency::threeWritersLoseNothing()
{
    TableFixture fx;
    fx.createCustomers();
    // Two rounds with new helpers; the prefixes R<round>W<w>_ keep every ID distinct for the
    // unique index, giving 2 * 3 * 200 = 1200.
    for (int round = 0; round < 2; ++round) {
        // Each writer opens while the ones before it are writing.
        Holder writers[3];
        for (int w = 0; w < 3; ++w) {
            QCOMPARE(writers[w].start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
            writers[w].send(QStringLiteral("appendmany 200 R%1W%2_").arg(round).arg(w).toLatin1());
        }
        for (Holder &w : writers) {
            QCOMPARE(w.reply(), QByteArray("ok"));
            QVERIFY(w.quit());
        }
    }
    QCOMPARE(countRecords(fx), 2 * 3 * 200);
}

void TestAdsConcurrency::postWaitsForAnotherProgramsTransaction()
{
    // Another program imports in one transaction for a few seconds: a post here
    // waits for it instead of failing, and reading goes on meanwhile.
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    Holder importer;
    QCOMPARE(importer.start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
    // The 100 records appended next stay uncommitted until the commit sent below.
    QCOMPARE(importer.command("begin"), QByteArray("ok"));
    QCOMPARE(importer.command("appendmany 100 I"), QByteArray("ok"));
    // Sleep and commit are sent without waiting, so the helper holds its transaction for about 4 s
    // while this side reads and posts.
    importer.send("sleep 4000");
    importer.send("commit");
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"));
    // Only the committed "A" is seen while the import is open.
    QCOMPARE(queryCount(fx), 1);
    t.Append();
    t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("B"));
    // Must wait through the helper's sleep rather than fail.
    t.Post();
    // The two answers are for sleep and commit.
    QCOMPARE(importer.reply(), QByteArray("ok"));
    QCOMPARE(importer.reply(), QByteArray("ok"));
    // 1 + 100 + 1 = 102.
    QCOMPARE(t.RecordCount(), 102);
    QVERIFY(importer.quit());
}

void TestAdsConcurrency::lockHeldPastTheWaitIsInUse()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    const int wait = Sql::lockWaitMs();
    // Waits shortened to 200 ms so refused posts return quickly; the guard restores the value even
    // when a check leaves early.
    Sql::setLockWaitMs(200);
    auto restore = qScopeGuard([wait] { Sql::setLockWaitMs(wait); });

    // A writer in the middle of its transaction: reading goes on, writing waits and
    // then reports the other program; the record typed stays.
    {
        Holder writer;
        QCOMPARE(writer.start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        QCOMPARE(writer.command("begin"), QByteArray("ok"));
        TAdsTable t;
        fx.open(t, QStringLiteral("Kunden"));
        QCOMPARE(t.RecordCount(), 1);
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("B"));
        try {
            t.Post();
            QFAIL("posted while another program writes");
        } catch (const EAdsError &e) {
            QCOMPARE(e.kind(), EAdsError::InUse);
            QVERIFY2(e.message().contains(QLatin1String("von einem anderen Programm benutzt")), qPrintable(e.message()));
        }
        // The refused post keeps the typed record in Insert state, so after the commit it posts
        // without typing it again.
        QCOMPARE(t.State(), TDataSetState::Insert);
        QCOMPARE(writer.command("commit"), QByteArray("ok"));
        t.Post();
        QCOMPARE(t.RecordCount(), 2);
    }

    // A program that keeps even readers out: opens and queries say so.
    Holder locker;
    // lockall keeps even readers out until the helper quits.
    QCOMPARE(locker.start(fx.dir.path(), QStringLiteral("Kunden"), "lockall"), QByteArray("ready"));
    // Both the table open and the SQL query must report InUse.
    for (bool query : {false, true}) {
        try {
            if (query)
                queryCount(fx);
            else
                countRecords(fx);
            QFAIL("read a table another program holds");
        } catch (const EAdsError &e) {
            QCOMPARE(e.kind(), EAdsError::InUse);
            QVERIFY2(e.message().contains(QLatin1String("von einem anderen Programm benutzt")), qPrintable(e.message()));
        }
    }
    QVERIFY(locker.quit());
    // With the locker gone the table reads again, still holding A and B.
    QCOMPARE(countRecords(fx), 2);
}

// Another program writes `committed` records, then dies in the middle of a
// transaction large enough to have spilled into the file.
static void leaveCrashedWriter(TableFixture &fx, int committed)
{
    // Commits `committed` records, then opens a transaction of 3000 records with 4000-byte memos
    // (about 12 MB) and is killed before committing.
    Holder writer;
    QCOMPARE(writer.start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
    QCOMPARE(writer.command(QByteArray("appendmany ") + QByteArray::number(committed) + " C"), QByteArray("ok"));
    QCOMPARE(writer.command("begin"), QByteArray("ok"));
    QCOMPARE(writer.command("appendmany 3000 X 4000"), QByteArray("ok"));
    writer.kill();
}

void TestAdsConcurrency::crashedWriterIsRecoveredByAnyOpen()
{
    TableFixture fx;
    fx.createCustomers();
    leaveCrashedWriter(fx, 5);
    // The first to come is a report: it sees what was committed.
    QCOMPARE(queryCount(fx), 5);
    // A read-only open and a normal open also see only the committed five.
    QCOMPARE(countRecords(fx, true), 5);
    QCOMPARE(countRecords(fx), 5);
}

void TestAdsConcurrency::replacedTableTakesNoOldJournal()
{
    TableFixture fx;
    fx.createCustomers();
    // Taken before the crash so the companion files can be checked by name afterwards.
    const QString path = fx.connection.TablePath(QStringLiteral("Kunden"));
    leaveCrashedWriter(fx, 20);

    const QList<TAdsFieldDef> layout = {{QStringLiteral("Nr"), FieldType::Integer, 0, 0},
                                        {QStringLiteral("Text"), FieldType::Memo, 0, 0}};
    // Replaces Kunden while the crashed writer's companion files lie beside it; none of them may
    // remain next to the new table.
    fx.connection.CreateTable(QStringLiteral("Kunden"), layout, {});
    for (const char *companion : {"-journal", "-wal", "-shm"})
        QVERIFY2(!QFile::exists(path + QLatin1String(companion)), companion);
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"));
    // The new layout comes back with no records from the old table.
    QCOMPARE(t.FieldDefs(), layout);
    QCOMPARE(t.RecordCount(), 0);
}

QTEST_GUILESS_MAIN(TestAdsConcurrency)
#include "tst_adsconcurrency.moc"
