// Emptying a table that the caller keeps using: every record goes, or on a failure
// none, and the table is left open (or closed) in the mode the caller had it.
#include "Holder.h"
#include "LockWait.h"
#include "TableFixture.h"
#include "TmpfsMount.h"

#include "platform/tables/AdsTableOps.h"

#include <QtTest>

// empty_data lists the setups and whether the table starts open; empty runs EmptyExclusive once
// per row and checks both the outcome and that the table's own settings survive it.
class TestEmptyExclusive : public QObject
{
    Q_OBJECT

private slots:
    void empty_data();
    void empty();
};

namespace {

// Plain is an ordinary table; Disconnected drops the connection after the table is set up;
// HeldByProgram has a helper process hold the table shared; ReadOnlyOpen opens it read-only;
// WriteProtectedFolder puts the data on a tmpfs that is remounted read-only once the records
// exist.
enum class Setup { Plain, Disconnected, HeldByProgram, ReadOnlyOpen, WriteProtectedFolder };

} // namespace
Q_DECLARE_METATYPE(Setup)

void TestEmptyExclusive::empty_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<int>("error"); // EAdsError::Kind, -1 for none

    QTest::newRow("open") << Setup::Plain << true << -1;
    QTest::newRow("closed: open afterwards") << Setup::Plain << false << -1;
    // This row starts closed and expects success, so EmptyExclusive has to reconnect and open the
    // table itself.
    QTest::newRow("connection not connected yet") << Setup::Disconnected << false << -1;
    // The other program's shared hold must make the exclusive open fail with InUse, whether this
    // table was open before or not.
    QTest::newRow("held by another program") << Setup::HeldByProgram << true << int(EAdsError::InUse);
    QTest::newRow("held by another program, closed") << Setup::HeldByProgram << false << int(EAdsError::InUse);
    QTest::newRow("opened read-only") << Setup::ReadOnlyOpen << true << int(EAdsError::ReadOnly);
    QTest::newRow("write-protected folder") << Setup::WriteProtectedFolder << true << int(EAdsError::ReadOnly);
}

void TestEmptyExclusive::empty()
{
    QFETCH(Setup, setup);
    QFETCH(bool, openBefore);
    QFETCH(int, error);

    LockWait wait(200);
    TableFixture fx;
    TmpfsMount mount;
    // Only the write-protected row needs the tmpfs; where mounting is refused, that row is skipped
    // rather than failed.
    if (setup == Setup::WriteProtectedFolder && !mount.mount(fx.dir.path()))
        QSKIP("mounting a tmpfs is not permitted here");
    const QStringList ids{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    fx.createCustomers(ids);
    // The remount comes after createCustomers, so A, B and C exist in a folder that can no longer
    // be written.
    if (setup == Setup::WriteProtectedFolder)
        QVERIFY(mount.remountReadOnly());
    Holder holder;
    if (setup == Setup::HeldByProgram)
        QCOMPARE(holder.start(fx.dir.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));

    TAdsTable t;
    t.SetConnection(&fx.connection);
    t.SetTableName(QStringLiteral("Kunden"));
    t.SetReadOnly(setup == Setup::ReadOnlyOpen);
    t.SetIndexFieldNames(QStringLiteral("ID"));
    // The filter hides B, so the open table counts 2 of the 3 records; the checks after emptying
    // expect the filter to still be set.
    t.SetFilter({{QStringLiteral("ID"), TAdsFilterCondition::NotEqual, QStringLiteral("B")}});
    if (openBefore) {
        t.Open();
        QCOMPARE(t.RecordCount(), 2);
    }
    if (setup == Setup::Disconnected)
        fx.connection.Disconnect();

    // On success error must be -1; on failure the exception's kind must match the row, and its
    // message must begin with the German prefix that names the table.
    try {
        EmptyExclusive(t);
        QCOMPARE(error, -1);
    } catch (const EAdsError &e) {
        QVERIFY2(error != -1, qPrintable(e.message()));
        QCOMPARE(int(e.kind()), error);
        QVERIFY2(e.message().startsWith(QStringLiteral("Die Tabelle Kunden wurde nicht geleert: ")), qPrintable(e.message()));
    }

    // The caller's table as it had it: the mode, the order, the filter.
    QCOMPARE(t.Active(), openBefore || error == -1);
    // After success or failure alike, the exclusive mode used for emptying must not stay switched
    // on.
    QVERIFY(!t.Exclusive());
    QCOMPARE(t.ReadOnly(), setup == Setup::ReadOnlyOpen);
    QCOMPARE(t.IndexFieldNames(), QStringLiteral("ID"));
    QVERIFY(t.IsFiltered());
    if (t.Active()) {
        // After success the filtered table shows 0 records; after a failure the 2 visible records
        // are still there.
        QCOMPARE(t.RecordCount(), error == -1 ? 0 : 2);
        QVERIFY(t.CurrentIndex());
    }
    if (error == -1) {
        // Open for writing again, not exclusively.
        t.Append();
        t.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("N"));
        t.Post();
    }
    // A second table reads every ID without the filter: success leaves only N, and failure leaves
    // A, B and C untouched.
    TAdsTable other;
    fx.open(other, QStringLiteral("Kunden"));
    QCOMPARE(TableFixture::column(other, QStringLiteral("ID")), error == -1 ? QStringList{QStringLiteral("N")} : ids);
    other.Close();
    t.Close();
    if (setup == Setup::HeldByProgram)
        QVERIFY(holder.quit());
}

QTEST_GUILESS_MAIN(TestEmptyExclusive)
#include "tst_emptyexclusive.moc"
