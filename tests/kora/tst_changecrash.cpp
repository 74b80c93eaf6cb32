// Kora's changes of several tables (rename, delete of a customer and of a
// measurement, the CSV import, the emptying) killed (SIGKILL) in a child process before each of
// its commits, at each write to the table files and at each call that writes,
// syncs, renames or removes the journal: once the journal is put right, as at the
// next start, the tables are as before the change or as after it uninterrupted,
// and an import that was undone can be repeated. A journal that cannot be put right
// (write-protected folder, full disk) stays until it can; one of a change still
// running is left to it. A rename whose new number another customer took meanwhile
// is undone, and the user told; one whose customer cannot be told moves nothing.
#include "KundenFixture.h"
#include "../platform/tables/Holder.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/CustomerData.h"
#include "platform/MessageService.h"
#include "platform/tables/AdsSqlite.h"
#include "platform/tables/TmpfsMount.h"
#include "support/KillAtCall.h"

#include <QProcess>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// K0001 with seven measurements of eight values, K0002 with one of two, K0003
// without any (and without a date of last measurement).
void prepare(KundenFixture &fx)
{
    fx.customer("K0001", "Anna Alt", {"LastDate=07.03.2023"});
    fx.customer("K0002", "Bert Bau", {"LastDate=01.02.2023"});
    fx.customer("K0003", "Cora Dach");
    for (int id = 1; id <= 7; ++id) {
        QStringList values;
        for (int v = 1; v <= 8; ++v)
            values << QStringLiteral("%1.%2").arg(id).arg(v);
        fx.header("K0001", id, 2, QStringLiteral("0%1.03.2023 10:00").arg(id), values);
    }
    fx.header("K0002", 8, 3, "01.02.2023 09:00", {"8.1", "8.2"});
}

// The prepared tables put in place of the fixture's (no program has them open).
void copyTables(const QString &from, KundenFixture &fx)
{
    for (const QString &f : QDir(from).entryList({QStringLiteral("*.adt*")}, QDir::Files)) {
        QFile::remove(fx.dir.filePath(f));
        QVERIFY(QFile::copy(from + QLatin1Char('/') + f, fx.dir.filePath(f)));
    }
}

QStringList dump(KundenFixture &fx)
{
    QStringList out;
    for (const QString &r : fx.rows("Kunden", "ID", {"ID", "Name1", "LastDate"}))
        out << "Kunden " + r;
    for (const QString &r : fx.rows("MessInfo", "ID", {"ID", "KundenNr", "TypNr", "Zeit"}))
        out << "MessInfo " + r;
    for (const QString &r : fx.rows("Messdaten", "ID;MWNr", {"ID", "MWNr", "Wert"}))
        out << "Messdaten " + r;
    return out;
}

// What differs from `expected`, in a few words.
QString difference(const QStringList &got, const QStringList &expected)
{
    QStringList missing, extra;
    for (const QString &r : expected)
        if (!got.contains(r))
            missing << r;
    for (const QString &r : got)
        if (!expected.contains(r))
            extra << r;
    return QStringLiteral("missing %1, extra %2").arg(missing.mid(0, 4).join(", "), extra.mid(0, 4).join(", "));
}

// The logs of the customer and measurement tables, where the engine puts every commit.
QStringList tableLogs(const QString &folder)
{
    QStringList logs;
    for (const char *table : {"Kunden", "MessInfo", "Messdaten"})
        logs << folder + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".adt-wal");
    return logs;
}

// The journal, its copy before the rename and the folder whose entries it syncs.
QStringList journalFiles(const QString &folder)
{
    const QString journal = TChangeJournal::FilePath(folder + QLatin1Char('/'));
    return {journal, journal + QStringLiteral(".neu"), QFileInfo(folder).canonicalFilePath()};
}

// The calls that write, sync, rename and remove the journal, each of which a crash
// may come before.
const QStringList kJournalCalls{"openat", "write", "fdatasync", "rename", "fsync", "unlink"};

// Where a traced child is killed: before the n-th `call` on the table logs or, with
// `journal`, on the journal's files.
struct Trace
{
    QString call;
    bool journal = false;
    int n = 0;
    QStringList paths(const QString &folder) const { return journal ? journalFiles(folder) : tableLogs(folder); }
};

struct ChildRun
{
    QByteArray out;
    bool killed = false; // ended by SIGKILL
    bool failed = false; // ended otherwise than killed or with status 0
};

// The child's run; killed before its killAt-th commit, or, traced, at `trace`.
ChildRun runChild(const QString &folder, int killAt, const QStringList &change, const Trace &trace = {})
{
    const QString child = QStringLiteral(CHANGE_CHILD_EXE);
    const QStringList childArgs = QStringList{folder, QString::number(killAt)} + change;
    ChildRun r;
    if (trace.n > 0) {
        r.killed = KillAtCall::run(child, childArgs, trace.call, trace.n, &r.failed, trace.paths(folder), &r.out);
    } else {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(child, childArgs);
        const bool finished = p.waitForFinished(60000);
        r.out = p.readAll();
        r.killed = finished && p.exitStatus() == QProcess::CrashExit;
        r.failed = !finished || (!r.killed && p.exitCode() != 0);
    }
    return r;
}

// How often an uninterrupted run makes `trace.call`; -1 when it did not end well.
int countCalls(const QString &folder, const QStringList &change, const Trace &trace, QByteArray *out = nullptr)
{
    return KillAtCall::count(QStringLiteral(CHANGE_CHILD_EXE), QStringList{folder, QStringLiteral("0")} + change,
                             trace.call, trace.paths(folder), out);
}

int steps(const QByteArray &out)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^steps (\\d+)$"), QRegularExpression::MultilineOption)
                                          .match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool journalLeft(KundenFixture &fx)
{
    return QFile::exists(TChangeJournal::FilePath(fx.folder()));
}

// Another program's change of a customer's field.
void setCustomerField(KundenFixture &fx, const QString &number, const QString &field, const QString &value)
{
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"), QStringLiteral("ID"));
    QVERIFY(t.FindKey({number}));
    t.Edit();
    t.FieldByName(field)->SetAsString(value);
    t.Post();
}

qint64 recordOf(KundenFixture &fx, const QString &number)
{
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"), QStringLiteral("ID"));
    return t.FindKey({number}) ? t.RecordId() : 0;
}

// The customers emptied and loaded again, as a reload of a dump does, with the
// customer `first` loaded first: the record numbers change hands.
void reloadCustomers(KundenFixture &fx, const QString &first)
{
    TAdsTable t;
    fx.open(t, QStringLiteral("Kunden"), QStringLiteral("ID"));
    QList<QVariantList> rows;
    QList<qint64> records;
    for (t.First(); !t.Eof(); t.Next()) {
        QVariantList row;
        for (int f = 0; f < t.FieldCount(); ++f)
            row << t.Fields(f)->Value();
        t.FieldByName(QStringLiteral("ID"))->AsString() == first ? rows.prepend(row) : rows.append(row);
        records << t.RecordId();
    }
    t.DeleteRecords(records);
    for (const QVariantList &row : std::as_const(rows)) {
        t.Append();
        for (int f = 0; f < t.FieldCount(); ++f)
            t.Fields(f)->SetValue(row.at(f));
        t.Post();
    }
}

} // namespace

class TestChangeCrash : public QObject
{
    Q_OBJECT

    QTemporaryDir m_csv;
    QString m_import; // the customer file of the import's three files
    QTemporaryDir m_prepared; // the tables of prepare(), each test's start

    void start(KundenFixture &fx) { copyTables(m_prepared.path(), fx); }

private slots:
    void initTestCase();
    void killedAtEachMoment_data();
    void killedAtEachMoment();
    void importRepeatedAfterCrashWithoutRestart();
    void journalKeptWhileItCannotBeCompleted_data();
    void journalKeptWhileItCannotBeCompleted();
    void journalNotSyncedRefusesTheChange_data();
    void journalNotSyncedRefusesTheChange();
    void runningChangeLeftToItsProgram();
    void numberTakenWhileTheRenameWaits();
    void renameWhoseNumberWasTakenMeanwhile_data();
    void renameWhoseNumberWasTakenMeanwhile();
    void renamedCustomerFoundAgain_data();
    void renamedCustomerFoundAgain();
    void undoneChangeToldWithTheFolderFree_data();
    void undoneChangeToldWithTheFolderFree();
    void renameJournalOfAnEarlierBuild_data();
    void renameJournalOfAnEarlierBuild();
};

// Six new customers, five measurements (three of them of new customers, one of
// K0002, one of K0003, whose date the import sets) with two values each.
void TestChangeCrash::initTestCase()
{
    KundenFixture source;
    for (int c = 1; c <= 6; ++c)
        source.customer(QStringLiteral("K100%1").arg(c), QStringLiteral("Neu %1").arg(c));
    const QStringList owners{"K1001", "K1002", "K1003", "K0002", "K0003"};
    for (int h = 0; h < owners.size(); ++h)
        source.header(owners.at(h), 101 + h, 2, QStringLiteral("1%1.04.2023 08:00").arg(h), {"n1", "n2"});
    m_import = m_csv.filePath(QStringLiteral("NEU.CSV"));
    const ChildRun exported = runChild(source.dir.path(), 0, {"export", m_import});
    QVERIFY2(!exported.killed && !exported.failed, exported.out.constData());

    // Made once: every moment starts from a copy.
    KundenFixture fx;
    prepare(fx);
    fx.connection.Disconnect();
    for (const QString &f : QDir(fx.dir.path()).entryList({QStringLiteral("*.adt*")}, QDir::Files))
        QVERIFY(QFile::copy(fx.dir.filePath(f), m_prepared.filePath(f)));
}

void TestChangeCrash::killedAtEachMoment_data()
{
    QTest::addColumn<QStringList>("change");
    // The journal's own calls are the same for every change: three kinds suffice.
    QTest::addColumn<bool>("journalCalls");
    QTest::newRow("rename") << QStringList{"rename", "K0001", "K0001N"} << true;
    QTest::newRow("delete customer") << QStringList{"deleteCustomer", "K0001"} << false;
    QTest::newRow("delete measurement") << QStringList{"deleteMeasurement", "7"} << false;
    QTest::newRow("import") << QStringList{"import", m_import} << true;
    QTest::newRow("empty measurements") << QStringList{"empty", "measurements"} << false;
    QTest::newRow("empty all") << QStringList{"empty", "all"} << true;
}

void TestChangeCrash::killedAtEachMoment()
{
    if (!KillAtCall::traceable())
        QSKIP("strace cannot trace here (scripts/setup.sh installs it)");
    QFETCH(QStringList, change);
    QFETCH(bool, journalCalls);
    const bool import = change.first() == QLatin1String("import");
    QStringList before, after;
    int commits = 0;
    // Before each commit and before the journal's removal, then at every other write
    // to the logs: a page goes out as two writes (its frame's header, then itself),
    // and a kill at either leaves the same. Then at each of the journal's own calls.
    QList<std::pair<int, Trace>> moments;
    {
        KundenFixture fx;
        start(fx);
        before = dump(fx);
        QByteArray out;
        const int writes = countCalls(fx.dir.path(), change, {QStringLiteral("pwrite64")}, &out);
        commits = steps(out);
        QVERIFY2(writes > 0 && commits >= 3, out.constData());
        after = dump(fx);
        QVERIFY(after != before);
        QVERIFY(!journalLeft(fx));
        for (int n = 1; n <= commits; ++n)
            moments.append({n, Trace()});
        for (int w = 1; w <= writes; w += 2)
            moments.append({0, {QStringLiteral("pwrite64"), false, w}});
        for (const QString &call : kJournalCalls) {
            if (!journalCalls)
                break;
            KundenFixture fresh;
            start(fresh);
            const int calls = countCalls(fresh.dir.path(), change, {call, true});
            // Each is made at least once: a journal written, synced, renamed into
            // place, the folder synced, the journal removed.
            QVERIFY2(calls >= 1, qPrintable(call));
            for (int n = 1; n <= calls; ++n)
                moments.append({0, {call, true, n}});
        }
    }

    int undone = 0;
    for (const auto &[commit, trace] : std::as_const(moments)) {
        const QString moment = commit       ? QStringLiteral("killed before commit %1").arg(commit)
                               : trace.journal ? QStringLiteral("killed at the journal's %1 %2").arg(trace.call).arg(trace.n)
                                               : QStringLiteral("killed at write %1").arg(trace.n);
        KundenFixture fx;
        start(fx);
        const ChildRun run = runChild(fx.dir.path(), commit, change, trace);
        // Every planned kill lands: a run that ends otherwise proves nothing.
        QVERIFY2(run.killed && !run.failed, qPrintable(moment + ": not killed " + run.out));

        // What the next start finds once it has put the journal right.
        try {
            TChangeJournal::Recover(fx.connection);
        } catch (const EPlatformError &e) {
            QFAIL(qPrintable(moment + ": " + e.message()));
        }
        QVERIFY2(!journalLeft(fx), qPrintable(moment));
        const QStringList got = dump(fx);
        QVERIFY2(got == before || got == after, qPrintable(moment + ": " + difference(got, after)));
        if (import && got == before) {
            ++undone;
            // Undone whole: the same files are taken again.
            const ChildRun again = runChild(fx.dir.path(), 0, change);
            QVERIFY2(!again.failed && !again.killed && !again.out.contains("vorhanden"),
                     qPrintable(moment + ": " + again.out));
            QVERIFY2(dump(fx) == after, qPrintable(moment + ": " + difference(dump(fx), after)));
        }
    }
    // An import killed after its first commit is undone, and then repeated.
    if (import)
        QVERIFY(undone >= commits);
}

// The import killed between its commits and started again in the same data folder,
// without a start of the program in between: it puts its journal right first, so
// the numbers it added are not refused as already stored.
void TestChangeCrash::importRepeatedAfterCrashWithoutRestart()
{
    KundenFixture fx;
    start(fx);
    const QStringList change{"import", m_import};
    QVERIFY(runChild(fx.dir.path(), 2, change).killed);
    QVERIFY(journalLeft(fx));
    const ChildRun again = runChild(fx.dir.path(), 0, change);
    QVERIFY2(!again.failed && !again.killed, again.out.constData());
    QVERIFY(!journalLeft(fx));

    KundenFixture whole;
    start(whole);
    const ChildRun uninterrupted = runChild(whole.dir.path(), 0, change);
    QVERIFY2(!uninterrupted.failed && !uninterrupted.killed, uninterrupted.out.constData());
    QCOMPARE(dump(fx), dump(whole));
}

void TestChangeCrash::journalKeptWhileItCannotBeCompleted_data()
{
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("write-protected folder") << false;
    QTest::newRow("full disk") << true;
}

// A rename killed after the headers' commit: while the folder cannot be written the
// recovery fails and says why, and the journal stays; afterwards it completes.
void TestChangeCrash::journalKeptWhileItCannotBeCompleted()
{
    QFETCH(bool, fullDisk);
    KundenFixture fx;
    start(fx);
    TmpfsMount mount;
    if (!mount.mount(fx.dir.path(), 16384))
        QSKIP("mounting a tmpfs is not permitted here");
    const QStringList change{"rename", "K0001", "K0001N"};
    QVERIFY(runChild(fx.dir.path(), 2, change).killed);
    QVERIFY(journalLeft(fx));
    QVERIFY(fullDisk ? mount.fill() : mount.remountReadOnly());
    try {
        TChangeJournal::Recover(fx.connection);
        QFAIL("recovered on a folder that cannot be written");
    } catch (const EAdsError &e) {
        QVERIFY2(e.kind() == (fullDisk ? EAdsError::DiskFull : EAdsError::ReadOnly), qPrintable(e.message()));
    }
    fx.connection.Disconnect();
    QVERIFY(fullDisk ? QFile::remove(fx.dir.filePath("fill.bin")) : mount.remountWritable());
    QVERIFY(journalLeft(fx));
    fx.connection.Connect();
    TChangeJournal::Recover(fx.connection);
    QVERIFY(!journalLeft(fx));
    QCOMPARE(fx.rows("Kunden", "ID", {"ID"}), (QStringList{"K0001N", "K0002", "K0003"}));
    QCOMPARE(fx.rows("MessInfo", "KundenNr", {"KundenNr"}).count("K0001N"), 7);
}

void TestChangeCrash::journalNotSyncedRefusesTheChange_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("journal's sync") << "fdatasync";
    QTest::newRow("folder's sync") << "fsync";
}

// A journal that cannot be synced (an I/O error; a kill cannot show a missing sync)
// is not known to be there after a power cut: the change is refused before any
// commit, says so, and leaves no journal that a recovery would complete.
void TestChangeCrash::journalNotSyncedRefusesTheChange()
{
    if (!KillAtCall::traceable())
        QSKIP("strace cannot trace here (scripts/setup.sh installs it)");
    QFETCH(QString, call);
    KundenFixture fx;
    start(fx);
    const QStringList before = dump(fx);
    QByteArray out;
    const int status = KillAtCall::runFailing(QStringLiteral(CHANGE_CHILD_EXE),
                                              {fx.dir.path(), QStringLiteral("0"), "rename", "K0001", "K0001N"}, call,
                                              QStringLiteral("EIO"), &out, journalFiles(fx.dir.path()));
    QVERIFY2(status == 1 && out.contains("kann nicht geschrieben werden"), out.constData());
    QVERIFY(!journalLeft(fx));
    TChangeJournal::Recover(fx.connection);
    QCOMPARE(dump(fx), before);
}

// An import stopped before its journal's removal, all its tables committed: another
// program's recovery must neither undo it nor remove its journal while it runs, since
// the import goes on to report success. The data folder's lock keeps it out.
void TestChangeCrash::runningChangeLeftToItsProgram()
{
    const QStringList change{"import", m_import};
    QStringList after;
    int commits = 0;
    {
        KundenFixture whole;
        start(whole);
        const ChildRun run = runChild(whole.dir.path(), 0, change);
        commits = steps(run.out);
        QVERIFY2(!run.failed && commits >= 3, run.out.constData());
        after = dump(whole);
    }
    KundenFixture fx;
    start(fx);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CHANGE_CHILD_EXE), QStringList{fx.dir.path(), QString::number(-commits)} + change);
    QVERIFY(child.waitForStarted());
    while (!child.canReadLine())
        QVERIFY2(child.waitForReadyRead(60000), "the import did not reach its journal's removal");
    QCOMPARE(child.readLine().trimmed(), QByteArray("paused"));
    QVERIFY(journalLeft(fx));
    QCOMPARE(dump(fx), after);

    const int wait = Sql::lockWaitMs();
    Sql::setLockWaitMs(300);
    const auto restore = qScopeGuard([wait] { Sql::setLockWaitMs(wait); });
    try {
        TChangeJournal::Recover(fx.connection);
        QFAIL("put right a change that is still running");
    } catch (const EAdsError &e) {
        QVERIFY2(e.kind() == EAdsError::InUse && e.message().contains(QLatin1String("gerade von einem anderen Programm")),
                 qPrintable(e.message()));
    }
    QVERIFY(journalLeft(fx));
    QCOMPARE(dump(fx), after);

    child.write("weiter\n");
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!journalLeft(fx));
    QCOMPARE(dump(fx), after);
}

// Another program adds a customer under the new number while the rename, past its
// first look, waits for the tables' write locks: the rename looks again once it has
// them and refuses; nothing moves, the other customer gets none of the measurements.
void TestChangeCrash::numberTakenWhileTheRenameWaits()
{
    KundenFixture fx;
    start(fx);
    const QStringList before = dump(fx);
    Holder other;
    QCOMPARE(other.start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
    QCOMPARE(other.command("begin"), QByteArray("ok"));
    // Not committed yet: the rename's first look does not see it.
    QCOMPARE(other.command("append K0001N"), QByteArray("ok"));

    // The other program commits once the rename waits for its lock.
    CommitWhenWaitedFor observer(other);

    QCOMPARE(RenameCustomer(fx.connection, "K0001", "K0001N"), RenameOutcome::TakenMeanwhile);
    QCOMPARE(observer.waitedFor, QStringLiteral("die Tabelle Kunden.adt"));
    QCOMPARE(other.reply(), QByteArray("ok"));
    QVERIFY(other.quit());
    QVERIFY(!journalLeft(fx));
    QStringList expected = before;
    expected.insert(1, QStringLiteral("Kunden K0001N|Name K0001N|"));
    QCOMPARE(dump(fx), expected);
}

void TestChangeCrash::renameWhoseNumberWasTakenMeanwhile_data()
{
    QTest::addColumn<int>("killAt");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<bool>("undone");
    // Another program gives the new number to a customer of its own before the
    // journal is put right: the rename is undone, whether the headers had moved.
    QTest::newRow("new number taken before the first commit") << 1 << "K0001N" << true;
    QTest::newRow("new number taken between the commits") << 2 << "K0001N" << true;
    // All committed, only the journal left; then the old number is given anew.
    QTest::newRow("old number taken after the commits") << 3 << "K0001" << false;
}

// K0001 and its seven measurements are renamed K0001N; the crash leaves the journal,
// another program adds a customer under one of the two numbers with a measurement
// of its own. Each customer keeps its own measurements; an undone rename is said.
void TestChangeCrash::renameWhoseNumberWasTakenMeanwhile()
{
    QFETCH(int, killAt);
    QFETCH(QString, taken);
    QFETCH(bool, undone);
    KundenFixture fx;
    start(fx);
    QVERIFY(runChild(fx.dir.path(), killAt, {"rename", "K0001", "K0001N"}).killed);
    QVERIFY(journalLeft(fx));
    fx.customer(taken, "Fremd");
    fx.header(taken, 50, 2, "01.05.2023 10:00", {"50.1"});

    RecordingMessageService messages;
    ScopedMessageService installed(&messages);
    TChangeJournal::Recover(fx.connection);
    QVERIFY(!journalLeft(fx));
    const QString renamed = undone ? QStringLiteral("K0001") : QStringLiteral("K0001N");
    const QString first = undone ? QStringLiteral("Anna Alt") : QStringLiteral("Fremd");
    const QString second = undone ? QStringLiteral("Fremd") : QStringLiteral("Anna Alt");
    QCOMPARE(fx.rows("Kunden", "ID", {"ID", "Name1"}),
             (QStringList{"K0001|" + first, "K0001N|" + second, "K0002|Bert Bau", "K0003|Cora Dach"}));
    const QStringList owners = fx.rows("MessInfo", "ID", {"KundenNr"});
    QCOMPARE(owners.mid(0, 7), QStringList(7, renamed));
    QCOMPARE(owners.at(8), taken); // the other customer's own, id 50
    QCOMPARE(messages.entries.size(), undone ? 1 : 0);
    if (undone) {
        QCOMPARE(messages.entries.first().kind, MessageService::Kind::Information);
        QVERIFY2(messages.entries.first().text.contains(QStringLiteral("rückgängig")), qPrintable(messages.entries.first().text));
    }
}

void TestChangeCrash::renamedCustomerFoundAgain_data()
{
    QTest::addColumn<int>("killAt");
    QTest::addColumn<QStringList>("before"); // "number|field|value": set before the rename
    // Other programs after the crash, in order: "set|number|field|value" on a customer
    // ("anna": the renamed one), "delete" the renamed customer, "add|number|name" a
    // customer with a measurement of its own, "reload|number" the customers reloaded
    // with that one first, which then has the renamed customer's record.
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("endsUnder"); // the renamed customer's number at the end, "" when gone
    QTest::addColumn<QString>("owner");     // of its seven measurements at the end
    QTest::addColumn<QStringList>("told");  // what the one message says; empty: none
    const QStringList twin{"K0002|Name1|Anna Alt"};
    const QStringList emptyNames{"K0001|Name1|", "K0002|Name1|", "K0003|Name1|"};
    const QString unsure = QStringLiteral("nichts verschoben");
    const QString noCustomer = QStringLiteral("Unter der Kundennummer K0001N, die kein Kunde hat, stehen 7 Messungen");
    const QString stillThere = QStringLiteral("Unter der Kundennummer K0001N stehen 7 Messungen");

    // K0002 has the renamed customer's very name and address.
    QTest::newRow("twin, a reload") << 2 << twin << QStringList{"reload|K0002"} << "K0001N" << "K0001N" << QStringList();
    QTest::newRow("twin, the renamed one edited")
        << 2 << twin << QStringList{"set|anna|Name2|Hinterhaus"} << "K0001" << "K0001N"
        << QStringList{unsure, noCustomer, "des umbenannten Kunden (Anna Alt) hat der Kunde K0002."};
    QTest::newRow("twin, the renamed one deleted")
        << 2 << twin << QStringList{"delete"} << "" << "K0001N" << QStringList{unsure, noCustomer, "hat der Kunde K0002."};
    // Either could now be the renumbered one.
    QTest::newRow("twin, renumbered, the twin edited")
        << 2 << twin << QStringList{"set|anna|ID|K0005", "set|K0002|Name2|Vorderhaus"} << "K0005" << "K0001N"
        << QStringList{unsure, noCustomer, "des umbenannten Kunden (Anna Alt) hat der Kunde K0005."};
    QTest::newRow("the new number entered again with the same name, a reload")
        << 2 << QStringList() << QStringList{"add|K0001N|Anna Alt", "reload|K0001N"} << "K0001" << "K0001N"
        << QStringList{unsure, stillThere, "haben die Kunden K0001 und K0001N."};
    QTest::newRow("edited and renumbered, the old number given anew")
        << 2 << QStringList() << QStringList{"set|anna|Name2|Vorderhaus", "set|anna|ID|K0005", "add|K0001|Neu"} << "K0005"
        << "K0001N" << QStringList{unsure, noCustomer, "hat kein Kunde mehr"};
    QTest::newRow("finished, street corrected, the old number given anew")
        << 3 << QStringList() << QStringList{"set|anna|Strasse|Neue Str. 2", "add|K0001|Neu"} << "K0001N" << "K0001N"
        << QStringList{unsure, stillThere, "hat kein Kunde mehr"};
    // Customers without name and address are all alike: only the two numbers tell.
    QTest::newRow("empty names, a reload") << 2 << emptyNames << QStringList{"reload|K0002"} << "K0001N" << "K0001N"
                                           << QStringList();
    QTest::newRow("empty names, renumbered")
        << 2 << emptyNames << QStringList{"set|anna|ID|K0005"} << "K0005" << "K0001N"
        << QStringList{unsure, noCustomer, "Ohne Namen und Anschrift wie der umbenannte Kunde sind die Kunden K0002, K0003 und K0005."};
    // Neither number's customer has the name and address any more.
    QTest::newRow("name changed, new number taken, a reload")
        << 2 << QStringList() << QStringList{"set|anna|Name1|Anna Neu", "add|K0001N|Fremd", "reload|K0001N"} << "K0001"
        << "K0001N" << QStringList{unsure, stillThere, "des umbenannten Kunden (Anna Alt) hat kein Kunde mehr"};

    QTest::newRow("a reload") << 2 << QStringList() << QStringList{"reload|K0002"} << "K0001N" << "K0001N"
                              << QStringList();
    QTest::newRow("new number taken, a reload")
        << 2 << QStringList() << QStringList{"add|K0001N|Fremd", "reload|K0001N"} << "K0001" << "K0001"
        << QStringList{"rückgängig gemacht", "Kunde K0001 behält seine Nummer und seine Messungen."};
    QTest::newRow("finished, the old number given anew, a reload")
        << 3 << QStringList() << QStringList{"add|K0001|Fremd", "reload|K0001"} << "K0001N" << "K0001N" << QStringList();
    // No other customer had or has its name and address: it is followed.
    QTest::newRow("renumbered after the headers moved")
        << 2 << QStringList() << QStringList{"set|anna|ID|K0005"} << "K0005" << "K0005"
        << QStringList{"die Kundennummer K0005 gegeben"};
    QTest::newRow("renumbered before the first commit")
        << 1 << QStringList() << QStringList{"set|anna|ID|K0005"} << "K0005" << "K0005"
        << QStringList{"die Kundennummer K0005 gegeben"};
}

// K0001 (Anna Alt, told by a telephone number that is not part of what the journal
// records) and its seven measurements are renamed K0001N; the crash leaves the
// journal, then other programs change the customers and reload them, which
// renumbers their records. The recovery moves the measurements only to a customer
// that is surely the renamed one; otherwise it moves nothing and says where they
// stand. The other customers keep their own.
void TestChangeCrash::renamedCustomerFoundAgain()
{
    QFETCH(int, killAt);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QString, endsUnder);
    QFETCH(QString, owner);
    QFETCH(QStringList, told);
    KundenFixture fx;
    start(fx);
    setCustomerField(fx, "K0001", "Tel1", "anna");
    for (const QString &change : std::as_const(before)) {
        const QStringList c = change.split(QLatin1Char('|'));
        setCustomerField(fx, c.at(0), c.at(1), c.at(2));
    }
    const qint64 annasRecord = recordOf(fx, "K0001");
    QVERIFY(runChild(fx.dir.path(), killAt, {"rename", "K0001", "K0001N"}).killed);
    QVERIFY(journalLeft(fx));
    const auto anna = [&fx] {
        const QStringList rows = fx.rows("Kunden", "ID", {"Tel1", "ID"});
        const qsizetype at = rows.indexOf(QRegularExpression(QStringLiteral("^anna\\|.*")));
        return at < 0 ? QString() : rows.at(at).section(QLatin1Char('|'), 1);
    };
    QStringList added;
    for (const QString &change : std::as_const(after)) {
        const QStringList c = change.split(QLatin1Char('|'));
        if (c.at(0) == QLatin1String("set")) {
            setCustomerField(fx, c.at(1) == QLatin1String("anna") ? anna() : c.at(1), c.at(2), c.at(3));
        } else if (c.at(0) == QLatin1String("delete")) {
            TAdsTable t;
            fx.open(t, QStringLiteral("Kunden"), QStringLiteral("ID"));
            QVERIFY(t.FindKey({anna()}));
            t.Delete();
        } else if (c.at(0) == QLatin1String("add")) {
            fx.customer(c.at(1), c.at(2));
            fx.header(c.at(1), 50 + int(added.size()), 2, "01.05.2023 10:00", {"50.1"});
            added << c.at(1);
        } else {
            reloadCustomers(fx, c.at(1));
            QCOMPARE(recordOf(fx, c.at(1)), annasRecord);
        }
    }

    RecordingMessageService messages;
    ScopedMessageService installed(&messages);
    TChangeJournal::Recover(fx.connection);
    QVERIFY(!journalLeft(fx));
    QCOMPARE(anna(), endsUnder);
    const QStringList owners = fx.rows("MessInfo", "ID", {"ID", "KundenNr"});
    for (int id = 1; id <= 7; ++id)
        QCOMPARE(owners.at(id - 1), QStringLiteral("%1|%2").arg(id).arg(owner));
    QCOMPARE(owners.at(7), QStringLiteral("8|K0002"));
    for (int a = 0; a < added.size(); ++a)
        QCOMPARE(owners.at(8 + a), QStringLiteral("%1|%2").arg(50 + a).arg(added.at(a)));
    if (told.isEmpty()) {
        QCOMPARE(messages.texts(), QStringList());
    } else {
        QCOMPARE(messages.entries.size(), 1);
        for (const QString &part : std::as_const(told))
            QVERIFY2(messages.entries.first().text.contains(part), qPrintable(messages.entries.first().text));
    }
}

void TestChangeCrash::undoneChangeToldWithTheFolderFree_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("delete") << "delete";
    QTest::newRow("rename") << "rename";
}

// A change finds a rename that has to be undone and tells it: while the box stands,
// the data folder's change lock is free for another program and for a second change
// of this one; then the first change is made.
void TestChangeCrash::undoneChangeToldWithTheFolderFree()
{
    QFETCH(QString, change);
    KundenFixture fx;
    start(fx);
    QVERIFY(runChild(fx.dir.path(), 2, {"rename", "K0001", "K0001N"}).killed);
    fx.customer("K0001N", "Fremd");

    struct SecondChangeWhileTold : RecordingMessageService
    {
        KundenFixture *fx = nullptr;
        bool folderFree = false;
        QString failed = QStringLiteral("not told");
        int showInfo(const QString &text) override
        {
            const int r = RecordingMessageService::showInfo(text);
            if (entries.size() > 1)
                return r;
            const int fd = ::open(QFile::encodeName(fx->dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            folderFree = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            try {
                failed = DeleteCustomer(fx->connection, "K0003") ? QString() : QStringLiteral("not deleted");
            } catch (const EPlatformError &e) {
                failed = e.message();
            }
            return r;
        }
    } messages;
    messages.fx = &fx;
    ScopedMessageService installed(&messages);
    if (change == QLatin1String("delete"))
        QVERIFY(DeleteCustomer(fx.connection, "K0002"));
    else
        QCOMPARE(RenameCustomer(fx.connection, "K0002", "K0002N"), RenameOutcome::Renamed);
    QVERIFY(messages.folderFree);
    QVERIFY2(messages.failed.isEmpty(), qPrintable(messages.failed));
    QCOMPARE(messages.entries.size(), 1);
    QVERIFY(messages.entries.first().text.contains(QStringLiteral("rückgängig")));
    QCOMPARE(fx.rows("Kunden", "ID", {"ID", "Name1"}),
             change == QLatin1String("delete") ? QStringList({"K0001|Anna Alt", "K0001N|Fremd"})
                                               : QStringList({"K0001|Anna Alt", "K0001N|Fremd", "K0002N|Bert Bau"}));
    QVERIFY(!journalLeft(fx));
}

void TestChangeCrash::renameJournalOfAnEarlierBuild_data()
{
    QTest::addColumn<int>("killAt");
    QTest::addColumn<bool>("taken");        // K0001N given to Fremd
    QTest::addColumn<QString>("customers"); // ID|Name1, by ID
    QTest::addColumn<QString>("owner");     // of the seven measurements
    QTest::addColumn<QString>("told");
    QTest::newRow("nothing committed, new number free") << 1 << false << "K0001N|Anna Alt" << "K0001N" << "";
    // Without the customer's name neither number's customer can be told for the
    // renamed one: nothing moves.
    QTest::newRow("headers moved, new number taken")
        << 2 << true << "K0001|Anna Alt,K0001N|Fremd" << "K0001N" << "Bitte prüfen Sie die Kunden K0001 und K0001N";
}

// A rename journal as builds before the customer's name was kept wrote it: put
// right by the numbers alone.
void TestChangeCrash::renameJournalOfAnEarlierBuild()
{
    QFETCH(int, killAt);
    QFETCH(bool, taken);
    QFETCH(QString, customers);
    QFETCH(QString, owner);
    QFETCH(QString, told);
    KundenFixture fx;
    start(fx);
    QVERIFY(runChild(fx.dir.path(), killAt, {"rename", "K0001", "K0001N"}).killed);
    QFile journal(TChangeJournal::FilePath(fx.folder()));
    QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
    journal.write(R"({"change":"rename","customer":"K0001","newCustomer":"K0001N"})" "\n");
    journal.close();
    if (taken)
        fx.customer("K0001N", "Fremd");

    RecordingMessageService messages;
    ScopedMessageService installed(&messages);
    TChangeJournal::Recover(fx.connection);
    QVERIFY(!journalLeft(fx));
    QCOMPARE(fx.rows("Kunden", "ID", {"ID", "Name1"}).mid(0, customers.count(',') + 1), customers.split(','));
    QCOMPARE(fx.rows("MessInfo", "ID", {"KundenNr"}).mid(0, 7), QStringList(7, owner));
    QCOMPARE(messages.entries.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty())
        QVERIFY2(messages.entries.first().text.contains(told), qPrintable(messages.entries.first().text));
}

QTEST_GUILESS_MAIN(TestChangeCrash)
#include "tst_changecrash.moc"
