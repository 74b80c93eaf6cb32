/*
 * Tests how TAdsTable and TAdsQuery opens react to a lock on a table file. The lock is held by
 * another handle of this process, by a helper program run through QProcess, or not at all, as with
 * a read-only file, a read-only tmpfs mount or a full one. Each test builds its tables in a fresh
 * TableFixture folder, takes the lock in one place, checks the EAdsError kind of the open that
 * fails, and then checks that the open succeeds once the holder closes or exits. A LockWait object
 * in scope gives each test its wait: short where a failure is expected, long where the open must
 * outlast the helper. The last tests count descriptors, through /proc/self/fd and
 * AdsTableLock::openDescriptors, to show that closing and disconnecting release the file.
 */
#include "Holder.h"
#include "LockWait.h"
#include "TableFixture.h"
#include "TmpfsMount.h"

#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// QtTest runs these private slots in the order declared, and each _data slot runs before the test
// of the same name, once per row.
class TestAdsLock : public QObject
{
    Q_OBJECT

private slots:
    void handlesOfOneProcess_data();
    void handlesOfOneProcess();
    void helperProcessHoldsTable();
    void helperHoldsExclusive();
    void markOfAnotherProgramIsWaitedFor_data();
    void markOfAnotherProgramIsWaitedFor();
    void readOnlyFileIsNotInUse();
    void writeProtectedFolderIsRead();
    void fullDiskIsNotInUse();
    void noDescriptorOutlivesItsLastUser();
};

// Opens the fixture's Kunden table and turns any EAdsError into false, so a test can compare the
// outcome directly. Only errors of a kind other than InUse are logged with their message: an
// unexpected cause shows in the output, while an expected lock conflict stays quiet. Exceptions of
// other types pass through.
static bool opens(TableFixture &fx, TAdsTable &t, bool exclusive)
{
    try {
        fx.open(t, QStringLiteral("Kunden"), exclusive);
        return true;
    } catch (const EAdsError &e) {
        if (e.kind() != EAdsError::InUse)
            qWarning() << e.message();
        return false;
    }
}

// Each row opens one handle and then a second handle in the same process. Only two shared handles
// may coexist; an exclusive request on either side makes the second open fail.
void TestAdsLock::handlesOfOneProcess_data()
{
    QTest::addColumn<bool>("firstExclusive");
    QTest::addColumn<bool>("secondExclusive");
    QTest::addColumn<bool>("secondOpens");
    QTest::newRow("shared, shared") << false << false << true;
    QTest::newRow("shared, exclusive") << false << true << false;
    QTest::newRow("exclusive, shared") << true << false << false;
    QTest::newRow("exclusive, exclusive") << true << true << false;
}

void TestAdsLock::handlesOfOneProcess()
{
    QFETCH(bool, firstExclusive);
    QFETCH(bool, secondExclusive);
    QFETCH(bool, secondOpens);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    TAdsTable first, second;
    QVERIFY(opens(fx, first, firstExclusive));
    // A mark of this process is never waited for: it cannot end while we wait.
    LockWait wait(60000);
    // The clock bounds how long the second open may take. 30000 ms is half of the LockWait set
    // above, so an open that waited out its whole bound fails this check even when its result is
    // right.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(opens(fx, second, secondExclusive), secondOpens);
    QVERIFY2(clock.elapsed() < 30000, "waited for a mark of its own process");
    first.Close();
    second.Close();
    // Released on close, also by the handle that failed.
    TAdsTable third;
    // Exclusive is the strictest request, so this open succeeds only if nothing of the two earlier
    // handles still holds the file.
    QVERIFY(opens(fx, third, true));
}

// Hashes the whole file with SHA-256 at the moment of the call, so a test can show that a failed
// open left every byte unchanged.
static QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Starts HOLDER_EXE with the folder, the table name KUNDEN and a mode: the tests pass shared or
// exclusive. It returns once the helper has printed its first line, which must be ready. The tests
// treat that line as the point from which the helper holds the table. The helper gets 10 seconds
// to start answering, and it runs until it reads quit or its input is closed.
static void startHolder(QProcess &p, const QString &folder, const char *mode)
{
    p.start(QStringLiteral(HOLDER_EXE), {folder, QStringLiteral("KUNDEN"), QString::fromLatin1(mode)});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(10000));
    QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
}

void TestAdsLock::helperProcessHoldsTable()
{
    // The short wait of 200 keeps quick the opens that are expected to fail against the helper's
    // shared hold.
    LockWait wait(200);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B")});
    const QString path = fx.connection.TablePath(QStringLiteral("Kunden"));
    QProcess holder;
    startHolder(holder, fx.dir.path(), "shared");
    // The hash is taken after the helper reported ready. It therefore covers the file as the
    // helper left it, and the comparison below catches any write made by the failed exclusive
    // open.
    const QByteArray before = fileHash(path);

    TAdsTable t;
    // An exclusive open against a shared hold must fail as InUse, since opens would log any other
    // kind. It must also leave the handle inactive and the file byte for byte as it was. A shared
    // open beside the helper still succeeds.
    QVERIFY(!opens(fx, t, true));
    QVERIFY(!t.Active());
    QCOMPARE(fileHash(path), before);
    TAdsTable shared; // sharing is fine
    QVERIFY(opens(fx, shared, false));
    shared.Close();

    // The helper ends on the quit line with exit code 0. Only then is the exclusive open expected
    // to go through, and EmptyTable on that handle clears both records.
    holder.write("quit\n");
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(opens(fx, t, true));
    t.EmptyTable();
    QCOMPARE(t.RecordCount(), 0);
}

void TestAdsLock::helperHoldsExclusive()
{
    LockWait wait(200);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    QProcess holder;
    startHolder(holder, fx.dir.path(), "exclusive");
    TAdsTable t;
    // Against the helper's exclusive hold a shared open fails, and so does a report query that
    // only reads, with the kind InUse rather than some SQL error.
    QVERIFY(!opens(fx, t, false));
    TAdsQuery q; // a report query reads the file as well
    q.SetConnection(&fx.connection);
    q.SetSQL(QStringLiteral("SELECT * FROM Kunden"));
    try {
        q.Open();
        QFAIL("query read a table held exclusively");
    } catch (const EAdsError &e) {
        QCOMPARE(e.kind(), EAdsError::InUse);
    }
    // Closing the helper's input ends it without a quit command. Afterwards the table handle and
    // the very query object that failed before both open and read the one record.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(opens(fx, t, false));
    QCOMPARE(t.RecordCount(), 1);
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
}

void TestAdsLock::markOfAnotherProgramIsWaitedFor_data()
{
    QTest::addColumn<QByteArray>("holderMode");
    QTest::addColumn<QString>("open");
    QTest::newRow("exclusive open, table in use") << QByteArray("shared") << QStringLiteral("exclusive");
    QTest::newRow("open, table used exclusively") << QByteArray("exclusive") << QStringLiteral("shared");
    QTest::newRow("report query, table used exclusively") << QByteArray("exclusive") << QStringLiteral("query");
}

// Another program's mark that ends within the wait (a pack, a short exclusive use)
// lets the open through; it does not fail at once.
void TestAdsLock::markOfAnotherProgramIsWaitedFor()
{
    QFETCH(QByteArray, holderMode);
    QFETCH(QString, open);
    LockWait wait(60000);
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    // Holder drives the helper here: start returns the helper's first line, and send passes one
    // command. sleep is queued before quit, so the helper keeps its mark for a while and then
    // exits by itself while the open below is already waiting inside the 60000 set by LockWait.
    Holder holder;
    QCOMPARE(holder.start(fx.dir.path(), QStringLiteral("Kunden"), holderMode.constData()), QByteArray("ready"));
    holder.send("sleep 300");
    holder.send("quit");
    TAdsTable t;
    TAdsQuery q;
    // Each variant must succeed and read the one record. An EAdsError of any kind, InUse included,
    // fails the row with its message, so an open that gives up at once instead of waiting shows up
    // here.
    try {
        if (open == QLatin1String("query")) {
            q.SetConnection(&fx.connection);
            q.SetSQL(QStringLiteral("SELECT * FROM Kunden"));
            q.Open();
            QCOMPARE(q.RecordCount(), 1);
        } else {
            fx.open(t, QStringLiteral("Kunden"), open == QLatin1String("exclusive"));
            QCOMPARE(t.RecordCount(), 1);
        }
    } catch (const EAdsError &e) {
        QFAIL(qPrintable(e.message()));
    }
    // The helper must also have finished within 30 seconds, so no process outlives the row.
    QVERIFY(holder.process.waitForFinished(30000));
}

// Makes a file read-only for this process: write permission off, and for root,
// which ignores it, the immutable attribute. False when neither holds.
static bool makeReadOnly(const QString &path)
{
    // Only the permission bits are changed first. access with W_OK asks whether this process may
    // still write, and if it may not, the file is already read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return true;
    // When the file is still writable, as it is for root, chattr +i is tried without checking its
    // result. The O_RDWR open that follows decides: a failed open means the file is now read-only,
    // and a descriptor that did open is closed at once.
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
    if (fd >= 0)
        ::close(fd);
    return fd < 0;
}

void TestAdsLock::readOnlyFileIsNotInUse()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    const QString path = fx.connection.TablePath(QStringLiteral("Kunden"));
    // The guard runs on every way out of the test, QSKIP and failed checks included. It clears the
    // immutable attribute and gives the owner write permission back, so the file is not left
    // locked down.
    auto undo = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    });
    if (!makeReadOnly(path))
        QSKIP("cannot make a file read-only here");
    TAdsTable shared; // reading a write-protected table works
    fx.open(shared, QStringLiteral("Kunden"));
    QCOMPARE(shared.RecordCount(), 1);
    shared.Close();
    // Whatever an earlier call left in errno, the answer is the file's own.
    for (int stale : {EAGAIN, EACCES, 0}) {
        TAdsTable t;
        // errno is set right before each exclusive open. Each value, two error codes and 0, must
        // give the kind ReadOnly and the German write-protection text, never InUse.
        errno = stale;
        try {
            fx.open(t, QStringLiteral("Kunden"), true);
            QFAIL("opened a write-protected table exclusively");
        } catch (const EAdsError &e) {
            QCOMPARE(e.kind(), EAdsError::ReadOnly);
            QVERIFY2(e.message().contains(QStringLiteral("schreibgeschützt")), qPrintable(e.message()));
        }
    }
}

// Appends and posts n records whose ID is the prefix plus a running number: prefix W with n 3
// gives W0, W1 and W2. No transaction is begun, so each Post writes on its own.
static void appendCustomers(TAdsTable &t, const QString &prefix, int n)
{
    for (int i = 0; i < n; ++i) {
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(prefix + QString::number(i));
        t.Post();
    }
}

// QFile::copy will not overwrite an existing file, so any old target is removed first. The result
// is the success of the copy alone.
static bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A backup medium: every table is read as it is, with what its log holds, and
// every change says the folder is write-protected, never that a table is in use.
void TestAdsLock::writeProtectedFolderIsRead()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B")});
    QTemporaryDir media;
    // The media folder becomes a tmpfs mount so that it can later be remounted read-only. Where
    // mounting is not allowed, the test is skipped.
    TmpfsMount mount;
    if (!mount.mount(media.path()))
        QSKIP("mounting a tmpfs is not permitted here");
    // Kunden closed cleanly; Offen copied while its last changes were still in
    // the log (with the log's index), Verloren with the log alone.
    QVERIFY(copyFile(fx.connection.TablePath(QStringLiteral("Kunden")), media.filePath(QStringLiteral("Kunden.adt"))));
    {
        TAdsTable t;
        fx.open(t, QStringLiteral("Kunden"));
        // Three appends join the two created records. Offen, copied with its log, must later read
        // 2 + 3 = 5 records, while Kunden, copied before the appends, reads 2. The size check
        // makes sure the appends sit in the log when the copies are made.
        appendCustomers(t, QStringLiteral("W"), 3);
        const QString path = fx.connection.TablePath(QStringLiteral("Kunden"));
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QVERIFY(copyFile(path + suffix, media.filePath(QStringLiteral("Offen.adt") + suffix)));
        for (const QString &suffix : {QString(), QStringLiteral("-wal")})
            QVERIFY(copyFile(path + suffix, media.filePath(QStringLiteral("Verloren.adt") + suffix)));
    }
    // The file list is taken after the remount. It must be unchanged at the end, so reading may
    // not create a log, a log index or any other file in the folder.
    QVERIFY(mount.remountReadOnly());
    const QStringList before = QDir(media.path()).entryList(QDir::Files);

    TAdsConnection c;
    c.SetConnectPath(media.path());
    c.Connect();
    const QString protectedFolder = QStringLiteral("Das Verzeichnis %1 ist schreibgeschützt").arg(media.path());
    // Runs a change that must throw ReadOnly with the given text in its message. A change that
    // goes through fails the test.
    auto expectReadOnly = [&](const std::function<void()> &change, const QString &text) {
        try {
            change();
            QFAIL("changed a table on a write-protected folder");
        } catch (const EAdsError &e) {
            QCOMPARE(e.kind(), EAdsError::ReadOnly);
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        }
    };
    // Both tables are checked the same way: the open and its count, the WriteProtection text given
    // before any change, three refused changes, a query count equal to the open's, and an
    // exclusive open refused as ReadOnly rather than InUse.
    for (const auto &[table, records] : {std::pair{QStringLiteral("Kunden"), 2}, std::pair{QStringLiteral("Offen"), 5}}) {
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(table);
        t.Open();
        QCOMPARE(t.RecordCount(), records);
        QCOMPARE(t.WriteProtection(), protectedFolder);
        expectReadOnly([&] { t.Append(); }, protectedFolder);
        expectReadOnly([&] { t.Delete(); }, protectedFolder);
        expectReadOnly([&] { t.BeginTransaction(); }, protectedFolder);
        t.Close();
        TAdsQuery q;
        q.SetConnection(&c);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table));
        q.Open();
        QCOMPARE(q.FieldByName(QStringLiteral("n"))->AsInteger(), records);
        TAdsTable x;
        x.SetConnection(&c);
        x.SetTableName(table);
        x.SetExclusive(true);
        expectReadOnly([&] { x.Open(); }, protectedFolder);
    }
    // A log without its index cannot be read from here: said so, not read as if empty.
    TAdsTable lost;
    lost.SetConnection(&c);
    lost.SetTableName(QStringLiteral("Verloren"));
    // For Verloren the message must name the log file itself, Verloren.adt-wal, as the file that
    // cannot be read.
    expectReadOnly([&] { lost.Open(); }, QStringLiteral("Verloren.adt-wal"));
    QCOMPARE(QDir(media.path()).entryList(QDir::Files), before);
    c.Disconnect();
    // After Disconnect, no descriptor may remain in the count AdsTableLock keeps.
    QCOMPARE(AdsTableLock::openDescriptors(), 0);
}

// A table on a full disk cannot even be read (the log's index cannot grow): that is
// what the open says.
void TestAdsLock::fullDiskIsNotInUse()
{
    QTemporaryDir media;
    TmpfsMount mount;
    // The mount is made with a second argument of 1024 and filled only after the table exists, so
    // no room is left for anything an open would write.
    if (!mount.mount(media.path(), 1024))
        QSKIP("mounting a tmpfs is not permitted here");
    TAdsConnection c;
    c.SetConnectPath(media.path());
    c.Connect();
    c.CreateTable(QStringLiteral("Kunden"), TableFixture::customerFields(), {});
    QVERIFY(mount.fill());
    // Both a shared and an exclusive open must fail as DiskFull with the German text about storage
    // space, never as a lock conflict.
    for (bool exclusive : {false, true}) {
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Kunden"));
        t.SetExclusive(exclusive);
        try {
            t.Open();
            QFAIL("opened a table on a full disk");
        } catch (const EAdsError &e) {
            QCOMPARE(e.kind(), EAdsError::DiskFull);
            QVERIFY2(e.message().contains(QLatin1String("Speicherplatz")), qPrintable(e.message()));
        }
    }
    c.Disconnect();
    QCOMPARE(AdsTableLock::openDescriptors(), 0);
}

// Descriptors of this process that name the file, including replaced ones.
static int descriptorsOf(const QString &path)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry in /proc/self/fd is a link to what its descriptor refers to, and QDir::System is
    // needed to list such entries. Linux appends " (deleted)" to the target of a file removed or
    // replaced while open, so those entries still count. The path must be canonical for the
    // comparison to match.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target == path || target == path + QLatin1String(" (deleted)"))
            ++n;
    }
    return n;
}

void TestAdsLock::noDescriptorOutlivesItsLastUser()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    // The canonical path is used because the links in /proc/self/fd carry resolved paths.
    const QString path = QFileInfo(fx.connection.TablePath(QStringLiteral("Kunden"))).canonicalFilePath();
    {
        // A table that was open, replaced three times: no descriptor keeps an old file.
        for (int i = 0; i < 3; ++i) {
            TAdsTable t;
            fx.open(t, QStringLiteral("Kunden"));
            t.Close();
            // createCustomers without IDs makes the table anew after each close. A descriptor kept
            // for an old file would show up with a deleted target.
            fx.createCustomers();
        }
        QCOMPARE(descriptorsOf(path), 0);
    }
    // Two handles: closing one keeps the other working; disconnecting frees the file.
    TAdsTable a, b;
    fx.open(a, QStringLiteral("Kunden"));
    fx.open(b, QStringLiteral("Kunden"));
    QVERIFY(descriptorsOf(path) > 0);
    a.Close();
    // Closing a must not take away what b relies on: b still appends, posts and counts its record.
    b.Append();
    b.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("B"));
    b.Post();
    QCOMPARE(b.RecordCount(), 1);
    // Disconnecting also closes b, which is still open, and only then must both counts reach zero.
    fx.connection.Disconnect();
    QVERIFY(!b.Active());
    QCOMPARE(descriptorsOf(path), 0);
    QCOMPARE(AdsTableLock::openDescriptors(), 0);
}

QTEST_GUILESS_MAIN(TestAdsLock)
#include "tst_adslock.moc"
