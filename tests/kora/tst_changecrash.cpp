// Kora's changes of several tables (rename, delete of a customer and of a
// measurement, the CSV import, the emptying) killed (SIGKILL) in a child process before each of
// its commits and at each write to the table files: once the journal is put right,
// as at the next start, the tables are as before the change or as after it
// uninterrupted, and an import that was undone can be repeated. A journal that
// cannot be put right (write-protected folder, full disk) stays until it can.
#include "KundenFixture.h"

#include "kora/core/ChangeJournal.h"
#include "platform/tables/TmpfsMount.h"
#include "support/KillAtCall.h"

#include <QProcess>
#include <QtTest>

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

// The child's run; its standard output. Through strace when `write` > 0: killed at
// the write-th write to the logs of the customer and measurement tables (pwrite64,
// where the engine puts every commit; `killed` says whether strace did), or with
// `count` set, counting those writes.
QByteArray runChild(const QString &folder, int killAt, const QStringList &change, int write = 0, int *count = nullptr,
                    bool *killed = nullptr)
{
    const QString child = QStringLiteral(CHANGE_CHILD_EXE);
    const QStringList childArgs = QStringList{folder, QString::number(killAt)} + change;
    QStringList logs;
    for (const char *table : {"Kunden", "MessInfo", "Messdaten"})
        logs << folder + QLatin1Char('/') + QLatin1String(table) + QStringLiteral(".adt-wal");
    QByteArray out;
    if (count) {
        *count = KillAtCall::count(child, childArgs, QStringLiteral("pwrite64"), logs, &out);
    } else if (write > 0) {
        bool failed = false;
        const bool kill = KillAtCall::run(child, childArgs, QStringLiteral("pwrite64"), write, &failed, logs, &out);
        if (killed)
            *killed = kill && !failed;
    } else {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(child, childArgs);
        p.waitForFinished(60000);
        out = p.readAll();
    }
    return out;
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
    const QByteArray exported = runChild(source.dir.path(), 0, {"export", m_import});
    QVERIFY2(steps(exported) >= 0, exported.constData());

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
    QTest::newRow("rename") << QStringList{"rename", "K0001", "K0001N"};
    QTest::newRow("delete customer") << QStringList{"deleteCustomer", "K0001"};
    QTest::newRow("delete measurement") << QStringList{"deleteMeasurement", "7"};
    QTest::newRow("import") << QStringList{"import", m_import};
    QTest::newRow("empty measurements") << QStringList{"empty", "measurements"};
    QTest::newRow("empty all") << QStringList{"empty", "all"};
}

void TestChangeCrash::killedAtEachMoment()
{
    if (!KillAtCall::traceable())
        QSKIP("strace cannot trace here (scripts/setup.sh installs it)");
    QFETCH(QStringList, change);
    const bool import = change.first() == QLatin1String("import");
    QStringList before, after;
    int commits = 0, writes = 0;
    {
        KundenFixture fx;
        start(fx);
        before = dump(fx);
        const QByteArray out = runChild(fx.dir.path(), 0, change, 0, &writes);
        commits = steps(out);
        QVERIFY2(commits >= 3, out.constData());
        after = dump(fx);
        QVERIFY(after != before);
        QVERIFY(!journalLeft(fx));
    }
    QVERIFY(writes > 0);

    // Before each commit and before the journal's removal, then at every other write
    // to the logs: a page goes out as two writes (its frame's header, then itself),
    // and a kill at either leaves the same.
    QList<std::pair<int, int>> moments;
    for (int n = 1; n <= commits; ++n)
        moments.append({n, 0});
    for (int w = 1; w <= writes; w += 2)
        moments.append({0, w});
    int undone = 0;
    for (const auto &[commit, write] : std::as_const(moments)) {
        const QString moment = commit ? QStringLiteral("killed before commit %1").arg(commit)
                                      : QStringLiteral("killed at write %1").arg(write);
        KundenFixture fx;
        start(fx);
        // A run that strace could not trace is no kill either.
        bool killed = false;
        const QByteArray out = runChild(fx.dir.path(), commit, change, write, nullptr, &killed);
        QVERIFY2(steps(out) < 0 && (commit > 0 || killed), qPrintable(moment + ": not killed " + out));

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
            const QByteArray again = runChild(fx.dir.path(), 0, change);
            QVERIFY2(steps(again) >= 0 && !again.contains("vorhanden"), qPrintable(moment + ": " + again));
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
    QVERIFY(steps(runChild(fx.dir.path(), 2, change)) < 0);
    QVERIFY(journalLeft(fx));
    const QByteArray again = runChild(fx.dir.path(), 0, change);
    QVERIFY2(steps(again) >= 0, again.constData());
    QVERIFY(!journalLeft(fx));

    KundenFixture whole;
    start(whole);
    QVERIFY(steps(runChild(whole.dir.path(), 0, change)) >= 0);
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
    QVERIFY(steps(runChild(fx.dir.path(), 2, change)) < 0);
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

QTEST_GUILESS_MAIN(TestChangeCrash)
#include "tst_changecrash.moc"
