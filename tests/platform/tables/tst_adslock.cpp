#include "TableFixture.h"

#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

class TestAdsLock : public QObject
{
    Q_OBJECT

private slots:
    void handlesOfOneProcess_data();
    void handlesOfOneProcess();
    void helperProcessHoldsTable();
    void helperHoldsExclusive();
    void readOnlyFileIsNotInUse();
    void noDescriptorOutlivesItsLastUser();
};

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
    QCOMPARE(opens(fx, second, secondExclusive), secondOpens);
    first.Close();
    second.Close();
    // Released on close, also by the handle that failed.
    TAdsTable third;
    QVERIFY(opens(fx, third, true));
}

static QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

static void startHolder(QProcess &p, const QString &folder, const char *mode)
{
    p.start(QStringLiteral(HOLDER_EXE), {folder, QStringLiteral("KUNDEN"), QString::fromLatin1(mode)});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(10000));
    QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
}

void TestAdsLock::helperProcessHoldsTable()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A"), QStringLiteral("B")});
    const QString path = fx.connection.TablePath(QStringLiteral("Kunden"));
    QProcess holder;
    startHolder(holder, fx.dir.path(), "shared");
    const QByteArray before = fileHash(path);

    TAdsTable t;
    QVERIFY(!opens(fx, t, true));
    QVERIFY(!t.Active());
    QCOMPARE(fileHash(path), before);
    TAdsTable shared; // sharing is fine
    QVERIFY(opens(fx, shared, false));
    shared.Close();

    holder.write("quit\n");
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(opens(fx, t, true));
    t.EmptyTable();
    QCOMPARE(t.RecordCount(), 0);
}

void TestAdsLock::helperHoldsExclusive()
{
    TableFixture fx;
    fx.createCustomers({QStringLiteral("A")});
    QProcess holder;
    startHolder(holder, fx.dir.path(), "exclusive");
    TAdsTable t;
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
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QVERIFY(opens(fx, t, false));
    QCOMPARE(t.RecordCount(), 1);
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
}

// Makes a file read-only for this process: write permission off, and for root,
// which ignores it, the immutable attribute. False when neither holds.
static bool makeReadOnly(const QString &path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return true;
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

// Descriptors of this process that name the file, including replaced ones.
static int descriptorsOf(const QString &path)
{
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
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
    const QString path = QFileInfo(fx.connection.TablePath(QStringLiteral("Kunden"))).canonicalFilePath();
    {
        // A table that was open, replaced three times: no descriptor keeps an old file.
        for (int i = 0; i < 3; ++i) {
            TAdsTable t;
            fx.open(t, QStringLiteral("Kunden"));
            t.Close();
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
    b.Append();
    b.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("B"));
    b.Post();
    QCOMPARE(b.RecordCount(), 1);
    fx.connection.Disconnect();
    QVERIFY(!b.Active());
    QCOMPARE(descriptorsOf(path), 0);
    QCOMPARE(AdsTableLock::openDescriptors(), 0);
}

QTEST_GUILESS_MAIN(TestAdsLock)
#include "tst_adslock.moc"
