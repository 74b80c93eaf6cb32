// The table viewer: the structure print, the index list, emptying the table, the
// grid's editing over the table's cursor, and the memo field editor.
#include "quillo/EditorStandIns.h"

#include "quillo/AdsExplorer.h"
#include "quillo/StrEditDlg.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/gui/data/DataSetModel.h"
#include "quillo/print/window/PrintForm.h"

#include "platform/MessageService.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "support/FocusTakingBoxes.h"
#include "support/GridInput.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// A program folder with the alias DATEN and three tables in its data folder.
struct Viewer
{
    // program is declared first so the folder exists before the constructor body writes into it;
    // the viewer is deleted in the destructor, before any member goes.
    ProgramFolder program;
    RecordingMessageService messages;
    ScopedMessageService scope{&messages};
    TFormPrint print;
    // A QPointer becomes null when the window is deleted elsewhere, as in focusLeavingTheGrid, so
    // the delete in the destructor then does nothing.
    QPointer<TformadsExplorer> viewer;

    Viewer()
    {
        // Ads.INI maps the alias DATEN to the folder Daten, which open uses by default.
        ProgramFolder::write(program.path("Ads.INI"), "[DataBases]\r\nDATEN=Daten;A\r\n");
        QDir().mkpath(program.path("Daten"));
        TAdsConnection c;
        c.SetConnectPath(program.path("Daten"));
        c.Connect();
        // Probe has a unique index on ID and the index NAMEN on Name then ID, whose order differs
        // from the file order Berta, Anton, Carl.
        c.CreateTable("Probe",
                      {{"ID", FieldType::AutoInc, 0, 0},
                       {"Name", FieldType::String, 40, 0},
                       {"Betrag", FieldType::BCD, 10, 2},
                       {"Menge", FieldType::Integer, 0, 0},
                       {"Notiz", FieldType::Memo, 0, 0}},
                      {{"ID", "ID", TAdsIndexDef::Unique}, {"NAMEN", "Name;ID", 0}});
        // Ohne has no index at all; Gross gets 600 records and one index.
        c.CreateTable("Ohne", {{"Text", FieldType::String, 10, 0}}, {});
        c.CreateTable("Gross", {{"Nr", FieldType::Integer, 0, 0}}, {{"NR", "Nr", 0}});
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName("Probe");
        t.Open();
        const char *names[] = {"Berta", "Anton", "Carl"};
        for (int i = 0; i < 3; ++i) {
            t.Append();
            // IDs are set to 1, 2 and 3 even though the field is auto-increment, so later tests
            // can type a duplicate ID 1.
            t.FieldByName("ID")->SetAsInteger(i + 1);
            t.FieldByName("Name")->SetAsString(QLatin1String(names[i]));
            // Only Berta has memo text; the other memos are empty, as the stored rows in
            // closingPostsThePendingEdit expect.
            t.FieldByName("Notiz")->SetAsString(i == 0 ? "eine Zeile" : "");
            t.Post();
        }
        t.Close();
        t.SetTableName("Gross");
        t.Open();
        // The 600 appends of Gross are wrapped in one transaction and committed once.
        t.BeginTransaction();
        for (int i = 1; i <= 600; ++i) {
            t.Append();
            t.FieldByName("Nr")->SetAsInteger(i);
            t.Post();
        }
        t.Commit();
        t.Close();
        // The window is built only after the tables exist, with the print form it shows structure
        // prints in.
        viewer = new TformadsExplorer(print);
    }
    ~Viewer() { delete viewer.data(); }

    void open(const QString &table, const QString &alias = "DATEN")
    {
        // The alias and table name are set first; the Öffnen handler then opens the table into the
        // grid.
        viewer->ShowTableViewer(alias, table);
        viewer->BtOeffnenClick();
    }
    TAdsTableModel *model() const { return viewer->Model(); }
    TAdsTable &table() const { return viewer->Table1; }
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }
    // Every record of Probe as "ID|Name|Notiz", in the order of the file.
    QStringList probe() const
    {
        // A separate connection and table read what is stored on disk, so an edit still pending in
        // the viewer does not show here.
        TAdsConnection c;
        c.SetConnectPath(program.path("Daten"));
        c.Connect();
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName("Probe");
        t.Open();
        QStringList rows;
        // No index is set, so the records come in file order.
        for (t.First(); !t.Eof(); t.Next())
            rows << QStringList{t.FieldByName("ID")->AsString(), t.FieldByName("Name")->AsString(),
                                t.FieldByName("Notiz")->AsString()}
                        .join('|');
        return rows;
    }
    // Answers the memo dialog that the grid's double click opens.
    void editMemo(const QString &text, bool ok)
    {
        // The dialog runs a modal loop inside DBGrid1DblClick; the queued call fires within that
        // loop and finds the dialog as the active modal widget. If no dialog opens, it finds none
        // and does nothing.
        QTimer::singleShot(0, [=] {
            if (auto *dialog = qobject_cast<TStrEditDlg *>(QApplication::activeModalWidget())) {
                dialog->Memo->setPlainText(text);
                (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
            }
        });
        viewer->DBGrid1DblClick();
    }
    // Closes the table one of the user's ways (or, "index", orders it anew); false when
    // the table stayed open with its edit.
    bool close(const QString &way)
    {
        // Each way returns whether it succeeded: for the true closing ways, that the table is no
        // longer active.
        if (way == "Schließen") {
            viewer->BtSchliessen->click();
        } else if (way == "menu Schließen") {
            for (QAction *menu : viewer->menuBar()->actions())
                if (menu->text() == "Tabellenbetrachter")
                    menu->menu()->actions().first()->trigger();
        } else if (way == "window closed") {
            // A refused close keeps the window; only an accepted close with the table closed
            // counts.
            if (!viewer->close())
                return false;
            return !table().Active();
        } else if (way == "table field") {
            // Typing another table name into the box closes the shown table without opening the
            // new one.
            viewer->cboxTables->setEditText("Gross");
        } else if (way == "index") {
            // Choosing another index reorders but keeps the table open, so success means the
            // pending edit was posted and the table is back in Browse.
            viewer->CBIndex->setCurrentIndex(2);
            viewer->CBIndexChange();
            return table().State() == TDataSetState::Browse;
        } else {
            // Any other way is Öffnen, which reopens the table; success again means Browse.
            viewer->BtOeffnen->click();
            return table().State() == TDataSetState::Browse;
        }
        return !table().Active();
    }
    int records(const QString &name) const
    {
        // The count comes from a fresh connection, so it reflects only posted records.
        TAdsConnection c;
        c.SetConnectPath(program.path("Daten"));
        c.Connect();
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(name);
        t.Open();
        return t.RecordCount();
    }
};

// Six ways, shared by the data of closingPostsThePendingEdit and closingWithAFailingPost.
const char *const kClosingWays[] = {"Schließen", "menu Schließen", "window closed", "table field", "index", "Öffnen"};

} // namespace

class TestTableViewer : public QObject
{
    Q_OBJECT

private slots:
    // The lines of the structure print, with the storage sizes, the BCD decimals, the
    // fields of the current index and the index list.
    void structureLines()
    {
        Viewer v;
        v.open("Probe");
        // The index Name;ID covers both ID and Name, so those two fields carry the "(index)"
        // marker below.
        v.viewer->CBIndex->setCurrentIndex(2); // "Name;ID"
        v.viewer->CBIndexChange();
        // Each field yields nine tokens: the row rule, name, type, storage size, a gap, decimals,
        // the index marker, a closing rule and a new line.
        const auto field = [](const QString &name, const QString &type, int size, const QString &dec, bool index) {
            return QStringList{"LV000", "TL060" + name, "TL020" + type, "TR020" + QString::number(size), "X+003",
                               "TL027" + dec, "TL020" + QString(index ? "(index)" : ""), "LV000", "NL"};
        };
        QStringList expected{"TITabellenstruktur", "NL", "T+Tabelle : Probe", "NL", "Y+001", "LH150"};
        // The auto-increment field prints as Unknown with size 4; the BCD field 10,2 takes 34
        // bytes and shows ":2"; the memo has size 0.
        expected << field("ID", "Unknown", 4, "", true) << field("Name", "String", 40, "", true)
                 << field("Betrag", "BCD", 34, ":2", false) << field("Menge", "Integer", 4, "", false)
                 << field("Notiz", "Memo", 0, "", false) << "LH150"
                 << QStringList{"LV000", "TL050ID", "TL090ID", "XX150", "LV000", "NL"}
                 << QStringList{"LV000", "TL050NAMEN", "TL090Name;ID", "XX150", "LV000", "NL"} << "LH150" << "NL";
        QCOMPARE(TableStructureLines(v.table()), expected);

        // The same lines go to the print form, which is shown with the title from the TI line.
        v.viewer->PrintTableStructure();
        QVERIFY(v.print.isVisible());
        QCOMPARE(v.print.Output().Title(), "Tabellenstruktur");
    }

    void indexList_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("error");
        // The first entry of the index box is always the empty one, for file order, followed by
        // one entry per index expression.
        QTest::newRow("two indexes") << "DATEN" << "Probe" << QStringList{"", "ID", "Name;ID"} << false;
        QTest::newRow("no index") << "DATEN" << "Ohne" << QStringList{""} << false;
        // A missing alias or table gives one message, no open table, no index entries and a
        // disabled structure menu.
        QTest::newRow("no alias") << "" << "Probe" << QStringList{} << true;
        QTest::newRow("no such table") << "DATEN" << "Fehlt" << QStringList{} << true;
    }
    void indexList()
    {
        QFETCH(QString, alias);
        QFETCH(QString, table);
        QFETCH(QStringList, entries);
        QFETCH(bool, error);
        Viewer v;
        v.open(table, alias);
        QStringList listed;
        for (int i = 0; i < v.viewer->CBIndex->count(); ++i)
            listed << v.viewer->CBIndex->itemText(i);
        QCOMPARE(listed, entries);
        QCOMPARE(v.messages.entries.size(), error ? 1 : 0);
        QCOMPARE(v.table().Active(), !error);
        // The wait cursor set while opening is removed again, also when opening fails.
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(v.viewer->MnStrukturDrucken->isEnabled(), !error);
        v.viewer->PrintTableStructure(); // without a table: nothing
        QCOMPARE(v.print.isVisible(), !error);
    }

    // Two questions; only Yes to both empties, and only the table the window shows.
    void emptyTable_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("left");
        // A No to the first question stops there; the second question is only asked after a Yes.
        QTest::newRow("No") << QList<bool>{false} << 1 << 3;
        QTest::newRow("Yes, No") << QList<bool>{true, false} << 2 << 3;
        QTest::newRow("Yes, Yes") << QList<bool>{true, true} << 2 << 0;
    }
    void emptyTable()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(int, questions);
        QFETCH(int, left);
        Viewer v;
        v.open("Probe");
        v.messages.answers = answers;
        // The answers are used in order, one per question asked.
        v.viewer->TabelleLeerenClick();
        QCOMPARE(v.messages.texts(),
                 QStringList({"Tabelle wirklich leeren ?", "2. Abfrage: Tabelle wirklich leeren ?"}).mid(0, questions));
        QCOMPARE(v.records("Probe"), left);
        // After emptying, the table is open again and not held exclusively, and the grid shows the
        // rows that are left.
        QVERIFY(v.table().Active());
        QVERIFY(!v.table().Exclusive());
        QCOMPARE(v.model()->rowCount(), left);
    }

    void emptyOnlyTheShownTable()
    {
        Viewer v;
        // Emptying is disabled while no table is open.
        QVERIFY(!v.viewer->MnTabelleLeeren->isEnabled());
        v.open("Probe");
        QVERIFY(v.viewer->MnTabelleLeeren->isEnabled());
        // Another name typed: the table closes and cannot be emptied any more.
        v.viewer->cboxTables->setEditText("Gross");
        QVERIFY(!v.table().Active());
        QVERIFY(!v.viewer->MnTabelleLeeren->isEnabled());
        // Had the question been asked, it would have been answered Yes; no question is asked at
        // all.
        v.messages.answerYes = true;
        v.viewer->TabelleLeerenClick();
        QVERIFY(v.messages.entries.isEmpty());
        QCOMPARE(v.records("Probe"), 3);
        // Neither the table that was shown nor the one that was typed is touched.
        QCOMPARE(v.records("Gross"), 600);
    }

    // Typing changes the record; moving away posts it; an inserted record that was
    // never changed goes when it is left; deleting asks.
    void gridEditing()
    {
        Viewer v;
        v.open("Probe");
        TAdsTableModel *m = v.model();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(v.cell(0, 1), "Berta");
        // Setting a cell puts the table into Edit without posting.
        QVERIFY(m->setData(m->index(0, 1), "Bruno"));
        QCOMPARE(v.table().State(), TDataSetState::Edit);
        // Memo cells are not edited in place; they use the dialog.
        QVERIFY(!(m->flags(m->index(0, 4)) & Qt::ItemIsEditable)); // the memo
        // Moving to another row posts the edit first, then the table cursor stands on Carl.
        QVERIFY(m->MoveTo(2));
        QCOMPARE(v.table().State(), TDataSetState::Browse);
        QCOMPARE(v.cell(0, 1), "Bruno");
        QCOMPARE(v.table().FieldByName("Name")->AsString(), "Carl");

        // The insert row appears at the cursor's row, 2, pushing Carl to row 3.
        m->Insert();
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->InsertRow(), 2);
        // Leaving an insert in which nothing was set drops it, so nothing is stored.
        QVERIFY(m->MoveTo(0));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(v.table().FieldByName("Name")->AsString(), "Bruno");
        QCOMPARE(v.records("Probe"), 3);

        m->Insert();
        QVERIFY(m->setData(m->index(m->InsertRow(), 0), "7"));
        QVERIFY(m->setData(m->index(m->InsertRow(), 1), "Dora"));
        // The move posts Dora; the table then stands on the new record rather than on row 1, and
        // the return value of MoveTo is not checked.
        m->MoveTo(1);
        QCOMPARE(v.records("Probe"), 4);
        QCOMPARE(v.table().FieldByName("Name")->AsString(), "Dora");
        QCOMPARE(v.cell(m->CurrentRow(), 1), "Dora");

        // The No answer keeps the record; the Yes answer deletes it, each delete asking once.
        v.messages.answers = {false};
        m->Delete(true);
        QCOMPARE(v.records("Probe"), 4);
        v.messages.answers = {true};
        m->Delete(true);
        QCOMPARE(v.messages.texts(), (QStringList{"Datensatz löschen?", "Datensatz löschen?"}));
        QCOMPARE(v.records("Probe"), 3);
        QCOMPARE(m->rowCount(), 3);
        // After the delete the model's current row and the table cursor show the same record.
        QCOMPARE(v.cell(m->CurrentRow(), 0), v.table().FieldByName("ID")->DisplayText());
    }

    // The navigator acts through the model: its insert shows at the cursor's row and
    // posts the model's way, its buttons follow the model's row, and a delete asks once.
    void navigatorThroughTheModel()
    {
        Viewer v;
        v.open("Probe");
        TAdsTableModel *m = v.model();
        TDBNavigator *nav = v.viewer->DBNavigator1;
        const auto enabled = [nav](TDBNavigator::Button b) { return nav->ButtonWidget(b)->isEnabled(); };
        QCOMPARE(m->CurrentRow(), 0);
        // At row 0 First is disabled and Last enabled; Post is disabled while nothing is pending.
        QVERIFY(!enabled(TDBNavigator::First));
        QVERIFY(enabled(TDBNavigator::Last));
        QVERIFY(!enabled(TDBNavigator::Post));

        nav->ButtonWidget(TDBNavigator::Last)->click();
        QCOMPARE(m->CurrentRow(), 2);
        QVERIFY(enabled(TDBNavigator::First));

        // The navigator's insert goes through the model, so it appears at the cursor's row 2 like
        // the model's own insert.
        nav->ButtonWidget(TDBNavigator::Insert)->click();
        QCOMPARE(m->InsertRow(), 2);
        QCOMPARE(m->rowCount(), 4);
        QVERIFY(enabled(TDBNavigator::Post));
        // First stays enabled during an insert because a move posts before it leaves the row; Edit
        // is disabled since the record is already being edited.
        QVERIFY(enabled(TDBNavigator::First)); // a move posts first
        QVERIFY(!enabled(TDBNavigator::Edit));
        QVERIFY(m->setData(m->index(m->InsertRow(), 0), "7"));
        QVERIFY(m->setData(m->index(m->InsertRow(), 1), "Dora"));
        // Post stores the record and leaves the grid on it.
        nav->ButtonWidget(TDBNavigator::Post)->click();
        QCOMPARE(v.table().State(), TDataSetState::Browse);
        QCOMPARE(v.records("Probe"), 4);
        QCOMPARE(v.cell(m->CurrentRow(), 1), "Dora");

        nav->ButtonWidget(TDBNavigator::Insert)->click();
        // Moving first with an untouched insert drops it, so rows and stored records stay at four.
        nav->ButtonWidget(TDBNavigator::First)->click(); // an unchanged insert is dropped
        QCOMPARE(m->rowCount(), 4);
        QCOMPARE(m->CurrentRow(), 0);
        QCOMPARE(v.records("Probe"), 4);

        v.messages.answers = {true};
        // One confirmation only, though the delete passes from navigator to model.
        nav->ButtonWidget(TDBNavigator::Delete)->click();
        QCOMPARE(v.messages.texts(), QStringList{"Datensatz löschen?"});
        QCOMPARE(v.records("Probe"), 3);
        QCOMPARE(m->rowCount(), 3);
    }

    // Leaving the grid drops an inserted record that was never changed; the window
    // goes (as with the editor) while the focus is in its grid.
    void focusLeavingTheGrid()
    {
        Viewer v;
        v.open("Probe");
        v.viewer->show();
        v.viewer->activateWindow();
        // The window must be active for setFocus to move the focus, so the slot waits for that
        // first.
        QVERIFY(QTest::qWaitForWindowActive(v.viewer));
        v.viewer->DBGrid1->setFocus();
        QTRY_VERIFY(v.viewer->DBGrid1->hasFocus());
        v.model()->Insert();
        QCOMPARE(v.model()->rowCount(), 4);
        v.viewer->cboxTables->setFocus();
        // Focus-out is handled through events, so the row count is retried until the untouched
        // insert is dropped.
        QTRY_COMPARE(v.model()->rowCount(), 3);
        QCOMPARE(v.table().State(), TDataSetState::Browse);
        v.viewer->DBGrid1->setFocus();
        QTRY_VERIFY(v.viewer->DBGrid1->hasFocus());
        // Deleting the window while its grid has the focus must clear ViewerOpen.
        delete v.viewer.data();
        QVERIFY(!ViewerOpen);
    }

    // However the table closes (or changes its order), a pending edit is posted first:
    // the text of a cell still open, of a cell closed by Enter, a memo taken by OK, a
    // new record's cells. A new record nothing was typed into goes.
    void closingPostsThePendingEdit_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QStringList>("stored");
        const QStringList before{"1|Berta|eine Zeile", "2|Anton|", "3|Carl|"};
        const QList<std::pair<const char *, QStringList>> pendings{
            {"open cell", {"1|Zora|eine Zeile", "2|Anton|", "3|Carl|"}},
            {"cell closed by Enter", {"1|Zora|eine Zeile", "2|Anton|", "3|Carl|"}},
            {"memo taken by OK", {"1|Berta|neu", "2|Anton|", "3|Carl|"}},
            {"new record", before + QStringList{"7|Dora|"}},
            {"new record, nothing typed", before},
        };
        // Every closing way is paired with every pending edit: six times five rows.
        for (const char *way : kClosingWays)
            for (const auto &[pending, stored] : pendings)
                QTest::addRow("%s, %s", way, pending) << QString::fromUtf8(way) << QString(pending) << stored;
    }
    void closingPostsThePendingEdit()
    {
        QFETCH(QString, way);
        QFETCH(QString, pending);
        QFETCH(QStringList, stored);
        Viewer v;
        v.open("Probe");
        v.viewer->show();
        TDBGrid *grid = v.viewer->DBGrid1;
        if (pending.startsWith("new record")) {
            v.viewer->DBNavigator1->ButtonWidget(TDBNavigator::Insert)->click();
            if (pending == "new record") {
                // Tab commits the ID cell and moves on; the Name cell gets no key and stays open.
                QVERIFY(GridInput::Type(grid, v.model()->InsertRow(), 0, "7", Qt::Key_Tab));
                QVERIFY(GridInput::Type(grid, v.model()->InsertRow(), 1, "Dora"));
            }
        } else if (pending == "memo taken by OK") {
            grid->setCurrentIndex(v.model()->index(0, 4));
            v.editMemo("neu", true);
            // After OK the row header shows "I" and the memo is pending, not yet stored.
            QCOMPARE(v.model()->headerData(0, Qt::Vertical).toString(), "I");
        } else {
            // Key 0 leaves the cell editor open; Return closes it, so both kinds of pending text
            // are covered.
            QVERIFY(GridInput::Type(grid, 0, 1, "Zora", pending == "open cell" ? 0 : Qt::Key_Return));
        }
        // Every way must succeed here, since no pending edit can fail.
        QVERIFY(v.close(way));
        QCOMPARE(v.probe(), stored);
        QVERIFY(v.messages.entries.isEmpty());
        // Only reordering and Öffnen leave the table open afterwards.
        QCOMPARE(v.table().Active(), way == "index" || way == "Öffnen");
    }

    // A post that fails (a number the unique index has) is told; the table stays open
    // with the edit, and the window with it.
    void closingWithAFailingPost_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : kClosingWays)
            QTest::newRow(way) << QString::fromUtf8(way);
    }
    void closingWithAFailingPost()
    {
        QFETCH(QString, way);
        Viewer v;
        v.open("Probe");
        v.viewer->show();
        const QStringList before = v.probe();
        v.viewer->DBNavigator1->ButtonWidget(TDBNavigator::Insert)->click();
        // ID 1 already belongs to Berta, so the unique index rejects the post that any closing way
        // attempts.
        QVERIFY(GridInput::Type(v.viewer->DBGrid1, 0, 0, "1", Qt::Key_Tab));
        QVERIFY(GridInput::Type(v.viewer->DBGrid1, 0, 1, "Doppelt"));
        // The close must fail and raise exactly one error message.
        QVERIFY(!v.close(way));
        QCOMPARE(v.messages.entries.size(), 1);
        QCOMPARE(v.messages.entries.first().kind, MessageService::Kind::Error);
        // The window is neither deleted nor hidden, and the record stays in Insert with its typed
        // name.
        QVERIFY(v.viewer && v.viewer->isVisible());
        QVERIFY(v.table().Active());
        QCOMPARE(v.table().TableName(), "Probe");
        QCOMPARE(v.table().State(), TDataSetState::Insert);
        QCOMPARE(v.table().FieldByName("Name")->AsString(), "Doppelt");
        QCOMPARE(v.probe(), before);
    }

    // A cell whose text the field refuses, still open when the edit is left: the error
    // box, which takes the focus from the cell, is the only one; the record stays in
    // edit on its row with the cell's text, and nothing is stored.
    void refusedCellToldOnce_data()
    {
        QTest::addColumn<QString>("way");
        // Four ways leave the record and two try to close the window; each must meet the refused
        // cell.
        for (const char *way : {"Post", "Next", "window closed", "Schließen", "another row", "Down"})
            QTest::newRow(way) << QString::fromUtf8(way);
    }
    void refusedCellToldOnce()
    {
        QFETCH(QString, way);
        Viewer v;
        FocusTakingBoxes boxes;
        ScopedMessageService scope(&boxes);
        v.open("Probe");
        v.viewer->show();
        v.viewer->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(v.viewer));
        const QStringList before = v.probe();
        TDBGrid *grid = v.viewer->DBGrid1;
        // The Name cell is committed by Return, putting the record in Edit before the refused
        // cell.
        QVERIFY(GridInput::Type(grid, 0, 1, "Zora", Qt::Key_Return));
        // Column 3 is the integer field Menge, so "abc" is text it refuses; the editor is left
        // open with the focus.
        QVERIFY(GridInput::Type(grid, 0, 3, "abc"));
        QVERIFY(GridInput::OpenEditor(grid)->hasFocus());

        TDBNavigator *nav = v.viewer->DBNavigator1;
        if (way == "Post")
            nav->ButtonWidget(TDBNavigator::Post)->click();
        else if (way == "Next")
            nav->ButtonWidget(TDBNavigator::Next)->click();
        else if (way == "window closed")
            QVERIFY(!v.viewer->close());
        else if (way == "another row")
            GridInput::Click(grid, 2, 1);
        else if (way == "Down")
            QTest::keyClick(GridInput::OpenEditor(grid), Qt::Key_Down);
        else
            v.viewer->BtSchliessen->click();
        // The error box takes the focus from the cell; had that focus loss tried the cell again, a
        // second box would appear.
        QCOMPARE(boxes.entries.size(), 1);
        QCOMPARE(boxes.entries.first().kind, MessageService::Kind::Error);
        QVERIFY(v.viewer && v.viewer->isVisible());
        QCOMPARE(v.table().State(), TDataSetState::Edit);
        QCOMPARE(v.model()->CurrentRow(), 0);
        QCOMPARE(v.probe(), before);
        // The focus returns to the cell after the box, through events, so the current index is
        // retried.
        QTRY_COMPARE(grid->currentIndex(), v.model()->index(0, 3));
        auto *editor = qobject_cast<QLineEdit *>(GridInput::OpenEditor(grid));
        QVERIFY(editor);
        QCOMPARE(editor->text(), "abc");
        // Counted again after the wait, so no box came up while the focus went back to the cell.
        QCOMPARE(boxes.entries.size(), 1);
    }

    // A post that reorders: the cursor follows the record to its new row.
    void postInIndexOrder()
    {
        Viewer v;
        v.open("Probe");
        v.viewer->CBIndex->setCurrentIndex(2); // "Name;ID": Anton, Berta, Carl
        v.viewer->CBIndexChange();
        TAdsTableModel *m = v.model();
        QCOMPARE(v.cell(0, 1), "Anton");
        QCOMPARE(m->CurrentRow(), 1); // the cursor kept its record
        QVERIFY(m->MoveTo(0));
        QVERIFY(m->setData(m->index(0, 1), "Zacharias"));
        // The post moves Zacharias to the end of the index order, so the move to row 1 does not
        // happen and the model follows the record to row 2.
        QVERIFY(!m->MoveTo(1));
        QCOMPARE(m->CurrentRow(), 2);
        QCOMPARE(v.cell(2, 1), "Zacharias");
        QCOMPARE(v.table().FieldByName("Name")->AsString(), "Zacharias");
    }

    // Through the grid: after a post that reorders, the grid stands on the model's
    // record; Insert adds a record and Escape drops it.
    void gridFollowsTheModel()
    {
        Viewer v;
        v.open("Probe");
        v.viewer->CBIndex->setCurrentIndex(2); // "Name;ID": Anton, Berta, Carl
        v.viewer->CBIndexChange();
        TAdsTableModel *m = v.model();
        TDBGrid *grid = v.viewer->DBGrid1;
        grid->setCurrentIndex(m->index(0, 1));
        QCOMPARE(m->CurrentRow(), 0);
        QVERIFY(m->setData(m->index(0, 1), "Zacharias"));
        // Selecting row 1 in the grid posts the edit; the model then stands on row 2.
        grid->setCurrentIndex(m->index(1, 1));
        QCOMPARE(m->CurrentRow(), 2);
        // The grid's selection follows the model through events, hence the retry.
        QTRY_COMPARE(grid->currentIndex().row(), 2);

        // The Insert key adds an insert row; Escape cancels it with no message.
        QTest::keyClick(grid, Qt::Key_Insert);
        QCOMPARE(v.table().State(), TDataSetState::Insert);
        QCOMPARE(m->rowCount(), 4);
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(v.table().State(), TDataSetState::Browse);
        QCOMPARE(m->rowCount(), 3);
        QVERIFY(v.messages.entries.isEmpty());
    }

    // The grid reads a block at a time; the cursor and the rows stay in step.
    void largeTableReadInBlocks()
    {
        Viewer v;
        v.open("Gross");
        TAdsTableModel *m = v.model();
        // Whole blocks, as many as the grid asked for, not the whole table.
        const int first = m->rowCount();
        // The first read is a whole number of blocks, at least one block and fewer than all 600
        // records.
        QVERIFY(first >= TAdsTableModel::kBlock && first < 600 && first % TAdsTableModel::kBlock == 0);
        QVERIFY(m->canFetchMore({}));
        // With no index, row r holds Nr r + 1, as appended.
        QCOMPARE(v.cell(255, 0), "256");
        // One more block is read, capped at the 600 records.
        m->fetchMore({});
        QCOMPARE(m->rowCount(), qMin(600, first + TAdsTableModel::kBlock));
        // Reading rows does not move the table cursor, which stays on Nr 1.
        QCOMPARE(v.table().FieldByName("Nr")->AsInteger(), 1);
        // Last loads every remaining block and moves the cursor to row 599.
        m->Last();
        QCOMPARE(m->rowCount(), 600);
        QVERIFY(!m->canFetchMore({}));
        QCOMPARE(m->CurrentRow(), 599);
        QCOMPARE(v.table().FieldByName("Nr")->AsInteger(), 600);
        // Rows map back to records: row 300 holds Nr 301, the prior row Nr 300.
        QVERIFY(m->MoveTo(300));
        QCOMPARE(v.table().FieldByName("Nr")->AsInteger(), 301);
        m->Prior();
        QCOMPARE(v.table().FieldByName("Nr")->AsInteger(), 300);
        m->First();
        QCOMPARE(v.table().FieldByName("Nr")->AsInteger(), 1);
    }

    void memoLineCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("empty") << "" << "0 Lines";
        QTest::newRow("one line") << "eine Zeile" << "1 Line";
        // A line break at the end does not start another line; zero lines uses the plural form.
        QTest::newRow("line break at the end") << "eine Zeile\r\n" << "1 Line";
        QTest::newRow("two lines") << "a\r\nb" << "2 Lines";
    }
    void memoLineCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        Viewer v;
        v.open("Probe");
        // The memo is stored before the dialog is built, since the label is checked right after
        // construction.
        v.table().Edit();
        v.table().FieldByName("Notiz")->SetAsString(text);
        v.table().Post();
        TStrEditDlg dialog(v.table(), "Notiz");
        QCOMPARE(dialog.LineCount->text(), label);
        QCOMPARE(dialog.windowTitle(), "Field: Notiz");
        QVERIFY(dialog.TextOnly->isChecked());
    }

    // A double click on a memo column opens the dialog; OK writes the typed text,
    // Cancel does not; other columns open nothing.
    void memoDialogFromTheGrid_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored");
        // The dialog's "\n" is stored as "\r\n"; Cancel keeps the old text, and a non-memo column
        // opens no dialog.
        QTest::newRow("OK") << 4 << true << "neu\r\nzwei";
        QTest::newRow("Cancel") << 4 << false << "eine Zeile";
        QTest::newRow("not a memo") << 1 << true << "eine Zeile";
    }
    void memoDialogFromTheGrid()
    {
        QFETCH(int, column);
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        Viewer v;
        v.open("Probe");
        v.viewer->show();
        v.viewer->DBGrid1->setCurrentIndex(v.model()->index(0, column));
        bool opened = false;
        // The queued check runs inside the dialog's modal loop; with no dialog it returns without
        // setting opened.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TStrEditDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            // The count starts from the stored one-line memo and updates as the text is replaced.
            QCOMPARE(dialog->LineCount->text(), "1 Line");
            dialog->Memo->setPlainText("neu\nzwei");
            QCOMPARE(dialog->LineCount->text(), "2 Lines");
            (ok ? dialog->OKBtn : dialog->CancelBtn)->click();
        });
        v.viewer->DBGrid1DblClick();
        QCOMPARE(opened, column == 4);
        // OK leaves the memo pending, so the record is posted before the stored text is compared.
        v.model()->Post();
        QCOMPARE(v.table().FieldByName("Notiz")->AsString(), stored);
    }
};

QTEST_MAIN(TestTableViewer)
#include "tst_tableviewer.moc"
