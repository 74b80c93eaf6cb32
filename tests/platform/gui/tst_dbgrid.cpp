// The grid and the navigator as a user works them: what is typed into a cell is what
// the record holds, whichever way the record is left; Escape takes back the cell, then
// the record's edit.
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/gui/data/DataSetModel.h"

#include "platform/MessageService.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "support/FocusTakingBoxes.h"
#include "support/GridInput.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QStringList kStored{"1|Anna|Berlin|", "2|Bert|Hamburg|", "3|Carla|Köln|"};

// Three customers in a grid with a navigator: editing through the model (the table
// viewer), or over the table (Kora's forms: a program puts the table into edit or
// insert mode and switches the grid's editing on).
struct Grid
{
    QTemporaryDir dir;
    TAdsConnection connection;
    TAdsTable table;
    RecordingMessageService messages;
    ScopedMessageService scope{&messages};
    QWidget window;
    TDBNavigator *nav = nullptr;
    TDBGrid *grid = nullptr;
    TAdsTableModel *model = nullptr;
    const bool throughModel;

    explicit Grid(bool through) : throughModel(through)
    {
        connection.SetConnectPath(dir.path());
        connection.Connect();
        connection.CreateTable("Kunden",
                               {{"Nr", FieldType::Integer, 0, 0},
                                {"Name1", FieldType::String, 20, 0},
                                {"Ort", FieldType::String, 20, 0},
                                {"Firma2", FieldType::String, 20, 0}},
                               {{"NR", "Nr", TAdsIndexDef::Unique}});
        table.SetConnection(&connection);
        table.SetTableName("Kunden");
        table.SetIndexName("NR");
        table.Open();
        for (const QString &row : kStored) {
            const QStringList f = row.split('|');
            table.Append();
            for (int i = 0; i < 3; ++i)
                table.Fields(i)->SetAsString(f.at(i));
            table.Post();
        }
        table.First();
        nav = new TDBNavigator("Nav", &window);
        grid = new TDBGrid("Grid", &window);
        model = new TAdsTableModel(&table, {}, grid);
        if (through) {
            model->SetEditThroughModel(true);
            grid->SetOptions(TDBGrid::SignalInsert | TDBGrid::EscapeCancels | TDBGrid::RestoreRowOnFailedMove);
            grid->SetTableModel(model);
            grid->SetEditing(true);
            nav->SetModel(model);
        } else {
            grid->SetOptions(grid->GridOptions() | TDBGrid::EscapeCancels);
            grid->SetTableModel(model);
            nav->SetDataSet(&table);
        }
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(nav);
        layout->addWidget(grid);
        window.resize(500, 300);
        window.show();
    }

    // Puts the cursor's record into edit mode (over the table, as a form's "edit"
    // button does; through the model, the first key does it).
    void edit(int row)
    {
        click(row, 1);
        if (!throughModel) {
            table.Edit();
            grid->SetEditing(true);
        }
    }
    // A new record: the navigator's insert, or a form's append with a proposed number.
    int insert(int row)
    {
        click(row, 1);
        if (throughModel) {
            nav->ButtonWidget(TDBNavigator::Insert)->click();
        } else {
            table.Append();
            table.FieldByName("Nr")->SetAsInteger(9);
            grid->SetEditing(true);
        }
        return model->InsertRow();
    }
    void click(int row, int column) { GridInput::Click(grid, row, column); }
    void type(int row, int column, const QString &text, int end = 0)
    {
        QVERIFY(GridInput::Type(grid, row, column, text, end));
    }
    QWidget *openEditor() const { return GridInput::OpenEditor(grid); }
    // The file's records, "Nr|Name1|Ort|Firma2", in number order.
    QStringList stored() const
    {
        TAdsTable t;
        t.SetConnection(const_cast<TAdsConnection *>(&connection));
        t.SetTableName("Kunden");
        t.SetIndexName("NR");
        t.Open();
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next()) {
            QStringList f;
            for (int i = 0; i < 4; ++i)
                f << t.Fields(i)->AsString();
            rows << f.join('|');
        }
        return rows;
    }
    // The grid's row of a record number, as shown.
    QString shown(const QString &nr) const
    {
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() != nr)
                continue;
            QStringList f;
            for (int c = 0; c < 4; ++c)
                f << model->index(r, c).data().toString();
            return f.join('|');
        }
        return QString();
    }
};

// What the user did before the action: an edited or a new record, its last cell's
// editor left open or closed by Enter (committed, not posted), or nothing typed.
enum class Pending { OpenCell, Committed, Nothing };

QStringList withRecord(const QString &row)
{
    QStringList rows = kStored;
    if (row.isEmpty())
        return rows;
    const QString nr = row.section('|', 0, 0);
    for (QString &r : rows)
        if (r.section('|', 0, 0) == nr) {
            r = row;
            return rows;
        }
    rows << row;
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(Pending)

class TestDBGrid : public QObject
{
    Q_OBJECT

private slots:
    // Ort typed and Enter, then Firma2 typed, or a new record's
    // cells with Tab between them; then a navigator button, a click on another row or
    // the key up.
    void typedTextIsStored_data()
    {
        QTest::addColumn<bool>("through");
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<Pending>("pending");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("record"); // as stored; empty: the file is unchanged
        const QStringList modelActions{"First", "Prior",   "Next",        "Last", "Insert",
                                       "Post",  "Refresh", "another row", "Up"};
        const QList<std::pair<Pending, const char *>> pendings{{Pending::OpenCell, "open cell"},
                                                               {Pending::Committed, "committed"}};
        for (const QString &action : modelActions) {
            for (const auto &[pending, name] : pendings) {
                QTest::addRow("model, edit, %s, %s", name, qPrintable(action))
                    << true << false << pending << action << "2|Bert|Bonn|F2R2";
                QTest::addRow("model, new, %s, %s", name, qPrintable(action))
                    << true << true << pending << action << "9|Neu|Ulm|";
            }
            QTest::addRow("model, new, nothing typed, %s", qPrintable(action))
                << true << true << Pending::Nothing << action << "";
        }
        // Over the table only Post is on while a record is edited.
        for (const QString &action : {QStringLiteral("Post"), QStringLiteral("another row"), QStringLiteral("Up")}) {
            for (const auto &[pending, name] : pendings) {
                QTest::addRow("table, edit, %s, %s", name, qPrintable(action))
                    << false << false << pending << action << "2|Bert|Bonn|F2R2";
                QTest::addRow("table, new, %s, %s", name, qPrintable(action))
                    << false << true << pending << action << "9|Neu|Ulm|";
            }
        }
        // The program's proposed number alone is no change; a post asked for stores it.
        QTest::addRow("table, new, nothing typed, another row") << false << true << Pending::Nothing << "another row" << "";
        QTest::addRow("table, new, nothing typed, Up") << false << true << Pending::Nothing << "Up" << "";
        QTest::addRow("table, new, nothing typed, Post") << false << true << Pending::Nothing << "Post" << "9|||";
    }
    void typedTextIsStored()
    {
        QFETCH(bool, through);
        QFETCH(bool, inserted);
        QFETCH(Pending, pending);
        QFETCH(QString, action);
        QFETCH(QString, record);
        Grid g(through);
        const int end = pending == Pending::Committed ? Qt::Key_Return : 0;
        int row = 1;
        if (inserted) {
            row = g.insert(1);
            if (pending != Pending::Nothing) {
                if (through)
                    g.type(row, 0, "9", Qt::Key_Tab);
                g.type(row, 1, "Neu", Qt::Key_Tab);
                g.type(row, 2, "Ulm", end);
            }
        } else {
            g.edit(1);
            g.type(1, 2, "Bonn", Qt::Key_Return);
            g.type(1, 3, "F2R2", end);
        }
        QCOMPARE(g.openEditor() != nullptr, pending == Pending::OpenCell);
        if (action == "another row") {
            g.click(row == 0 ? 2 : 0, 1);
        } else if (action == "Up") {
            QTest::keyClick(g.openEditor() ? g.openEditor() : g.grid, Qt::Key_Up);
        } else {
            static const QStringList names{"First", "Prior", "Next", "Last", "Insert", "Delete", "Edit", "Post", "Cancel", "Refresh"};
            QToolButton *button = g.nav->ButtonWidget(TDBNavigator::Button(names.indexOf(action)));
            QVERIFY(button->isEnabled());
            button->click();
        }
        QCOMPARE(g.stored(), withRecord(record));
        if (!record.isEmpty())
            QCOMPARE(g.shown(record.section('|', 0, 0)), record);
        QVERIFY(g.messages.entries.isEmpty());
        if (action != "Insert")
            QCOMPARE(g.table.State(), TDataSetState::Browse);
    }

    // The first key makes the record one being edited; the navigator's Cancel then
    // takes the open cell's typing along.
    void firstKeyStartsTheEdit()
    {
        Grid g(true);
        g.click(1, 2);
        QVERIFY(!g.nav->ButtonWidget(TDBNavigator::Post)->isEnabled());
        g.type(1, 2, "B");
        QCOMPARE(g.table.State(), TDataSetState::Edit);
        QVERIFY(g.nav->ButtonWidget(TDBNavigator::Post)->isEnabled());
        QVERIFY(g.nav->ButtonWidget(TDBNavigator::Cancel)->isEnabled());
        QCOMPARE(g.model->headerData(1, Qt::Vertical).toString(), "I");
        auto *editor = qobject_cast<QLineEdit *>(g.openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), "B");

        g.nav->ButtonWidget(TDBNavigator::Cancel)->click();
        QCOMPARE(g.table.State(), TDataSetState::Browse);
        QVERIFY(!g.openEditor());
        g.click(0, 1);
        QCOMPARE(g.stored(), kStored);
        QCOMPARE(g.shown("2"), "2|Bert|Hamburg|");
    }

    // A cell whose text the field refuses stops the post: the error is told once (its
    // box takes the focus from the cell), the record stays in edit mode and the cell
    // keeps the text.
    void refusedCellStopsThePost()
    {
        Grid g(true);
        FocusTakingBoxes boxes;
        ScopedMessageService scope(&boxes);
        g.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g.window));
        g.type(1, 2, "Bonn", Qt::Key_Return);
        g.type(1, 0, "zwei");
        g.nav->ButtonWidget(TDBNavigator::Post)->click();
        QCOMPARE(boxes.entries.size(), 1);
        QCOMPARE(g.table.State(), TDataSetState::Edit);
        auto *editor = qobject_cast<QLineEdit *>(g.openEditor());
        QVERIFY(editor);
        QCOMPARE(editor->text(), "zwei");
        QCOMPARE(g.stored(), kStored);
        // Corrected, it goes.
        editor->setText("4");
        editor->setModified(true);
        g.nav->ButtonWidget(TDBNavigator::Post)->click();
        QCOMPARE(g.stored(), (QStringList{"1|Anna|Berlin|", "3|Carla|Köln|", "4|Bert|Bonn|"}));
    }

    // A refused cell left by a move to another row or cell, by Enter or by Tab: one box,
    // the cursor stays, nothing is stored, the record stays in edit and the cell open
    // with its text; trying again tells again. A new record over a table is the last
    // row, so keys go up from it.
    void refusedCellKeepsTheRow_data()
    {
        QTest::addColumn<bool>("through");
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<QString>("way");
        for (bool through : {true, false})
            for (bool inserted : {false, true}) {
                const bool last = inserted && !through;
                for (const char *way : {"another row", last ? "Up" : "Down", last ? "PageUp" : "PageDown",
                                        "another cell", "Return", "Tab"})
                    QTest::addRow("%s, %s, %s", through ? "model" : "table", inserted ? "new" : "edit", way)
                        << through << inserted << QString(way);
            }
    }
    void refusedCellKeepsTheRow()
    {
        QFETCH(bool, through);
        QFETCH(bool, inserted);
        QFETCH(QString, way);
        Grid g(through);
        FocusTakingBoxes boxes;
        ScopedMessageService scope(&boxes);
        g.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&g.window));
        int row = 1;
        if (inserted) {
            row = g.insert(1);
            g.type(row, 1, "Neu", Qt::Key_Return);
        } else {
            g.edit(1);
            g.type(1, 2, "Bonn", Qt::Key_Return);
        }
        g.type(row, 0, "abc");
        QSignalSpy enter(g.grid, &TDBGrid::EnterPressed); // a form would post on it
        static const QMap<QString, Qt::Key> keys{{"Down", Qt::Key_Down},         {"Up", Qt::Key_Up},
                                                 {"PageDown", Qt::Key_PageDown}, {"PageUp", Qt::Key_PageUp},
                                                 {"Return", Qt::Key_Return},     {"Tab", Qt::Key_Tab}};
        for (int tries = 1; tries <= 2; ++tries) {
            QWidget *editor = g.openEditor();
            QVERIFY(editor && editor->hasFocus());
            if (way == "another row")
                g.click(row == 0 ? 2 : 0, 1);
            else if (way == "another cell")
                g.click(row, 3);
            else
                QTest::keyClick(editor, keys.value(way));
            QCOMPARE(boxes.texts(), QStringList(tries, "'abc' ist kein gültiger Wert für das Feld Nr"));
            QCOMPARE(g.model->CurrentRow(), row);
            QCOMPARE(g.table.State(), inserted ? TDataSetState::Insert : TDataSetState::Edit);
            QCOMPARE(g.stored(), kStored);
            QTRY_COMPARE(g.grid->currentIndex(), g.model->index(row, 0));
            auto *line = qobject_cast<QLineEdit *>(g.openEditor());
            QVERIFY(line);
            QCOMPARE(line->text(), "abc");
            QTRY_VERIFY(line->hasFocus());
        }
        QCOMPARE(boxes.entries.size(), 2);
        QCOMPARE(enter.count(), 0);
    }

    // A post asked for at once after a refused click, before the grid is back on the
    // refused cell, still takes that cell: it is refused again and nothing is stored.
    void postRightAfterARefusedMove()
    {
        Grid g(true);
        g.type(1, 2, "Bonn", Qt::Key_Return);
        g.type(1, 0, "abc");
        g.click(0, 1);
        g.nav->ButtonWidget(TDBNavigator::Post)->click();
        QCOMPARE(g.messages.entries.size(), 2);
        QCOMPARE(g.table.State(), TDataSetState::Edit);
        QCOMPARE(g.stored(), kStored);
    }

    // The first Escape takes back the open cell's typing, the second the record's edit
    // (a new record goes); then the user clicks another row.
    void escape_data()
    {
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<int>("escapes");
        QTest::addColumn<QString>("record");
        QTest::newRow("edit, Escape once") << false << 1 << "2|Bert|Bonn|";
        QTest::newRow("edit, Escape twice") << false << 2 << "";
        QTest::newRow("new, Escape once") << true << 1 << "9|||";
        QTest::newRow("new, Escape twice") << true << 2 << "";
    }
    void escape()
    {
        QFETCH(bool, inserted);
        QFETCH(int, escapes);
        QFETCH(QString, record);
        Grid g(true);
        const int row = inserted ? g.insert(1) : 1;
        g.type(row, inserted ? 0 : 2, inserted ? "9" : "Bonn", Qt::Key_Tab);
        g.type(row, inserted ? 1 : 3, "F2R2");
        for (int i = 0; i < escapes; ++i)
            QTest::keyClick(i == 0 ? g.openEditor() : g.grid, Qt::Key_Escape);
        QVERIFY(!g.openEditor());
        QCOMPARE(g.table.State(), escapes == 2 ? TDataSetState::Browse : inserted ? TDataSetState::Insert : TDataSetState::Edit);
        QCOMPARE(g.model->rowCount(), escapes == 1 && inserted ? 4 : 3);
        g.click(0, 1);
        QCOMPARE(g.stored(), withRecord(record));
        QVERIFY(g.messages.entries.isEmpty());
    }
};

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
