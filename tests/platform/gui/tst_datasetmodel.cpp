// The grid model over a large table: it reads the rows up to the cursor and on to the
// end of a block, more as the view scrolls, and its current row follows the table's cursor
// wherever the cursor goes.
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRecords = 10000;
constexpr int kBlock = TAdsTableModel::kBlock;

struct LargeTable
{
    QTemporaryDir dir;
    TAdsConnection connection;
    TAdsTable table;

    LargeTable()
    {
        connection.SetConnectPath(dir.path());
        connection.Connect();
        connection.CreateTable("Gross", {{"Nr", FieldType::Integer, 0, 0}, {"Name", FieldType::String, 20, 0}},
                               {{"NR", "Nr", 0}});
        table.SetConnection(&connection);
        table.SetTableName("Gross");
        table.SetIndexName("NR");
        table.Open();
        table.BeginTransaction();
        for (int i = 1; i <= kRecords; ++i) {
            table.Append();
            table.FieldByName("Nr")->SetAsInteger(i);
            table.FieldByName("Name")->SetAsString(QStringLiteral("Kunde %1").arg(i));
            table.Post();
        }
        table.Commit();
        table.First();
    }
    int nr() { return table.FieldByName("Nr")->AsInteger(); }
};

} // namespace

class TestDataSetModel : public QObject
{
    Q_OBJECT

private slots:
    // Up to the cursor's record and on to the end of a block; fetching adds a block
    // and leaves the cursor where it stood.
    void readsUpToTheCursorAndABlock_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::newRow("first") << 1;
        QTest::newRow("last of a block") << kBlock;
        QTest::newRow("middle") << 5000;
        QTest::newRow("near the end") << kRecords - 10;
    }
    void readsUpToTheCursorAndABlock()
    {
        QFETCH(int, cursor);
        LargeTable t;
        QVERIFY(t.table.Locate("Nr", {cursor}));
        TAdsTableModel model(&t.table, {"Nr", "Name"});
        const int expected = qMin(kRecords, (cursor / kBlock + 1) * kBlock);
        QCOMPARE(model.rowCount(), expected);
        QCOMPARE(model.Complete(), expected == kRecords);
        QCOMPARE(model.CurrentRow(), cursor - 1);
        QCOMPARE(t.nr(), cursor);
        QCOMPARE(model.index(expected - 1, 1).data().toString(), QStringLiteral("Kunde %1").arg(expected));
        QCOMPARE(model.canFetchMore({}), expected < kRecords);
        model.fetchMore({});
        QCOMPARE(model.rowCount(), qMin(kRecords, expected + kBlock));
        QCOMPARE(model.index(model.rowCount() - 1, 0).data().toString(), QString::number(model.rowCount()));
        QCOMPARE(t.nr(), cursor);
        QCOMPARE(model.CurrentRow(), cursor - 1);
    }

    // The cursor moved through the table, not through the grid: a step past the rows
    // read adds the rows up to it; a jump far beyond them reads up to it.
    void currentRowFollowsTheCursorBeyondTheRowsRead()
    {
        LargeTable t;
        TAdsTableModel model(&t.table, {"Nr", "Name"});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        for (int i = 0; i < kBlock + 3; ++i)
            t.table.Next();
        QCOMPARE(model.CurrentRow(), kBlock + 3);
        QCOMPARE(model.rowCount(), kBlock + 4);
        QCOMPARE(model.index(kBlock + 3, 0).data().toString(), QString::number(kBlock + 4));
        QCOMPARE(resets.count(), 0);
        t.table.Last();
        QCOMPARE(model.CurrentRow(), kRecords - 1);
        QCOMPARE(model.rowCount(), kRecords);
        QVERIFY(model.Complete());
        QCOMPARE(model.index(kRecords - 1, 1).data().toString(), QStringLiteral("Kunde %1").arg(kRecords));
        // And back through the grid.
        model.MoveTo(42);
        QCOMPARE(t.nr(), 43);
    }

    // A grid on the screen asks only for the rows it shows.
    void gridReadsOnlyWhatItShows()
    {
        LargeTable t;
        TAdsTableModel model(&t.table, {"Nr", "Name"});
        TDBGrid grid("Grid");
        grid.SetTableModel(&model);
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(model.rowCount(), kBlock);
        grid.scrollToBottom();
        QTRY_COMPARE(model.rowCount(), 2 * kBlock);
        QCOMPARE(t.nr(), 1);
        QCOMPARE(grid.currentIndex().row(), 0);
    }

    // Commands on every row of the grid reach the records not read yet.
    void wholeTableCommandsReadTheRest()
    {
        LargeTable t;
        TAdsTableModel model(&t.table, {"Nr", "Name"});
        TDBGrid grid("Grid");
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
        grid.SetTableModel(&model);
        grid.selectAll();
        QCOMPARE(grid.selectionModel()->selectedRows().size(), kRecords);
        grid.clearSelection();
        model.MoveTo(0);
        QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(model.CurrentRow(), kRecords - 1);
        QCOMPARE(t.nr(), kRecords);
    }
};

QTEST_MAIN(TestDataSetModel)
#include "tst_datasetmodel.moc"
