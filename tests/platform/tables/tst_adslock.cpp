#include "TableFixture.h"

#include "platform/tables/AdsQuery.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtTest>

class TestAdsLock : public QObject
{
    Q_OBJECT

private slots:
    void handlesOfOneProcess_data();
    void handlesOfOneProcess();
    void helperProcessHoldsTable();
    void helperHoldsExclusive();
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

QTEST_GUILESS_MAIN(TestAdsLock)
#include "tst_adslock.moc"
