// The fuel table window.
#include "kora/Brennstoffe.h"
#include "kora/MInfo.h"
#include "kora/Main.h"
#include "kora/MainServices.h"
#include "kora/core/FormGlobal.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/Lang.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "ProgramDir.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "support/GridInput.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The fuel window opened from the main window, as the user opens it.
struct MainWithFuels
{
    // Each instance has its own temporary folder as the connection path, so every test creates a
    // fresh fuel table.
    QTemporaryDir dir;
    RecordingMessageService messages;
    ScopedMessageService scoped{&messages};
    TFormGlobal global;
    TFormMInfo progress;
    TMainServices services;
    // Created only by open(), after the test has created the fuel table.
    std::unique_ptr<TFormMain> main;
    // A guarded pointer that becomes null when a close destroys the fuel window.
    QPointer<TFormBrennstoff> form;

    // The settings are shared with the test class; the services pass the globals, the settings and
    // the progress form to the main window that open() builds.
    explicit MainWithFuels(TKoraSettings &settings) : global(settings)
    {
        global.AdsConnection1->SetConnectPath(dir.path());
        services.Global = &global;
        services.Settings = &settings;
        services.Progress = &progress;
    }
    void open()
    {
        main = std::make_unique<TFormMain>(services);
        main->show();
        main->BrennstoffeClick();
        form = main->BrennstoffForm();
    }
    TDBGrid *grid() const { return form->DBGridBrennstoff; }
    // The file's fuels, "BrennstoffNr|German|English", in number order.
    QStringList stored()
    {
        TAdsTable t;
        t.SetConnection(global.AdsConnection1);
        t.SetTableName(QStringLiteral("Brennstoff"));
        // Ordering by the BrennstoffNr index puts a new fuel 3 last, so it can be compared with an
        // appended expected row.
        t.SetIndexFieldNames(QStringLiteral("BrennstoffNr"));
        t.Open();
        QStringList rows;
        for (t.First(); !t.Eof(); t.Next())
            rows << QStringList{t.FieldByName(QStringLiteral("BrennstoffNr"))->AsString(),
                                t.FieldByName(QStringLiteral("German"))->AsString(),
                                t.FieldByName(QStringLiteral("English"))->AsString()}
                        .join(QLatin1Char('|'));
        return rows;
    }
    // Leaves the record one of the ways the windows offer; false when the windows
    // stayed open.
    bool leave(const QString &way)
    {
        if (way == QLatin1String("Post")) {
            form->DBNBrennstoff->ButtonWidget(TDBNavigator::Post)->click();
        } else if (way == QLatin1String("another row")) {
            // Clicking row 0 moves the grid off the edited record, which leaves it.
            GridInput::Click(grid(), 0, 1);
        } else if (way == QLatin1String("Ende")) {
            form->BtExit->trigger();
            // The result is whether the form was hidden, not whether a close was accepted.
            return !form->isVisible();
        } else if (way == QLatin1String("window closed")) {
            // Closes the MDI sub-window that frames the form; close() returns false when the close
            // is refused.
            return qobject_cast<QMdiSubWindow *>(form->parentWidget())->close();
        } else if (way == QLatin1String("main ENDE")) {
            main->BtExit->trigger();
            return !main->isVisible();
        } else {
            // The remaining way, "main closed", closes the main window directly.
            return main->close();
        }
        // Post and "another row" leave the windows open, so they always count as left.
        return true;
    }
};

// refusedNumberKeepsTheWindowsOpen takes these from index 2 on, the four ways that close a window.
const QStringList kLeavingWays{QStringLiteral("Post"),         QStringLiteral("another row"),
                               QStringLiteral("Ende"),         QStringLiteral("window closed"),
                               QStringLiteral("main ENDE"),    QStringLiteral("main closed")};

} // namespace

class TestBrennstoff : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    TKoraSettings m_settings;

    // Creates the Brennstoff table with a SmallInt number, seven 30-character name columns and an
    // index on the number, then appends one record per number with German set to "Stoff n".
    void createFuels(TAdsConnection &c, const QList<int> &numbers)
    {
        QList<TAdsFieldDef> fields{{QStringLiteral("BrennstoffNr"), FieldType::SmallInt, 0, 0}};
        for (const char *name : {"German", "English", "Swedish", "Italian", "BrennstoffLang4", "BrennstoffLang5", "BrennstoffLang6"})
            fields.append({QString::fromLatin1(name), FieldType::String, 30, 0});
        c.CreateTable(QStringLiteral("Brennstoff"), fields,
                      {{QStringLiteral("BRENNSTOFFNR"), QStringLiteral("BrennstoffNr"), 0}});
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Brennstoff"));
        t.Open();
        for (int n : numbers) {
            t.Append();
            t.FieldByName(QStringLiteral("BrennstoffNr"))->SetAsInteger(n);
            t.FieldByName(QStringLiteral("German"))->SetAsString(QStringLiteral("Stoff %1").arg(n));
            t.Post();
        }
    }

private slots:
    void initTestCase() { m_dir.setUp(); }

    void init() { TestProgramDir::resetState(); }

    void newProposesTheNextNumber_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("proposed"); // 0: refused
        QTest::newRow("empty table") << QList<int>{} << 1;
        // The proposal is one above the highest number, not the first gap: with 7 present it is 8,
        // although 3 is free.
        QTest::newRow("1, 2 and 7") << QList<int>{7, 1, 2} << 8;
        // 32767 is the largest SmallInt value, so no next number exists; "Neu" is refused with a
        // message naming that number.
        QTest::newRow("highest number taken") << QList<int>{3, 32767} << 0;
    }
    void newProposesTheNextNumber()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, proposed);
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, numbers);
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        TFormBrennstoff form(&c, m_settings);
        form.show();
        // The model has one row per stored record before anything happens.
        QCOMPARE(form.Model->rowCount(), numbers.size());
        form.BtNeuClick();
        if (proposed == 0) {
            QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
            QCOMPARE(messages.entries.size(), 1);
            QVERIFY(messages.texts().at(0).contains(QStringLiteral("32767")));
            QVERIFY(!form.DBGridBrennstoff->Editing());
            return;
        }
        // With a free number the table goes into insert mode and the grid opens for editing.
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Insert);
        QVERIFY(form.DBGridBrennstoff->Editing());
        const int row = form.Model->rowCount() - 1;
        // The new record is appended as the grid's last row, with the proposed number in column 0.
        QCOMPARE(row, numbers.size());
        QCOMPARE(form.Model->data(form.Model->index(row, 0)).toString(), QString::number(proposed));
        // The user types the name; Enter posts and the grid is read-only again.
        QVERIFY(form.Model->setData(form.Model->index(row, 1), QStringLiteral("Holz")));
        form.GridEnter();
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QVERIFY(!form.DBGridBrennstoff->Editing());
        // Once browsing resumes, column 1 of row 0 can no longer be edited.
        QVERIFY(!(form.Model->flags(form.Model->index(0, 1)) & Qt::ItemIsEditable));
        QCOMPARE(form.TableBrennstoff->RecordCount(), numbers.size() + 1);
        QVERIFY(form.TableBrennstoff->Locate(QStringLiteral("BrennstoffNr"), {proposed}));
        QCOMPARE(form.TableBrennstoff->FieldByName(QStringLiteral("German"))->AsString(), QStringLiteral("Holz"));
        QVERIFY(messages.entries.isEmpty());
    }

    void enterWhileBrowsingPostsNothing()
    {
        TAdsConnection c;
        c.SetConnectPath(m_dir.dir.path());
        createFuels(c, {1, 2});
        TFormBrennstoff form(&c, m_settings);
        form.show();
        QTest::keyClick(form.DBGridBrennstoff, Qt::Key_Return);
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QCOMPARE(form.TableBrennstoff->RecordCount(), 2);
        // Editing a name and pressing Enter posts it.
        form.DBGridBrennstoff->setCurrentIndex(form.Model->index(1, 1));
        // Selecting row 1 moves the table's cursor to fuel 2, so the edit applies to that record.
        QCOMPARE(form.TableBrennstoff->FieldByName(QStringLiteral("BrennstoffNr"))->AsInteger(), 2);
        form.BtEditClick();
        QVERIFY(form.Model->setData(form.Model->index(1, 1), QStringLiteral("Gas")));
        QTest::keyClick(form.DBGridBrennstoff, Qt::Key_Return);
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QCOMPARE(form.Model->data(form.Model->index(1, 1)).toString(), QStringLiteral("Gas"));
        form.close();
    }

    // Typing into the grid's cells and Enter: the record is posted with what the cell
    // editors hold, as the navigator's post does.
    void enterPostsWhatIsTyped_data()
    {
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<QStringList>("typed"); // one text per cell, Tab between them
        QTest::addColumn<QString>("stored");
        QTest::newRow("new, one cell") << true << QStringList{QStringLiteral("Holz")} << QStringLiteral("3|Holz|");
        QTest::newRow("new, Tab, second cell") << true << QStringList{QStringLiteral("Holz"), QStringLiteral("Wood")}
                                               << QStringLiteral("3|Holz|Wood");
        QTest::newRow("edit, Tab, second cell") << false << QStringList{QStringLiteral("Holz"), QStringLiteral("Wood")}
                                                << QStringLiteral("2|Holz|Wood");
    }
    void enterPostsWhatIsTyped()
    {
        QFETCH(bool, newRecord);
        QFETCH(QStringList, typed);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {1, 2});
        RecordingMessageService messages;
        ScopedMessageService scoped(&messages);
        // Any Qt warning mentioning commitData fails the test, so the cell editors must hand over
        // their text without causing it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("commitData")));
        TFormBrennstoff form(&c, m_settings);
        form.show();
        TDBGrid *grid = form.DBGridBrennstoff;
        if (newRecord) {
            form.BtNeu->trigger();
        } else {
            grid->setCurrentIndex(form.Model->index(1, 1));
            form.BtEdit->trigger();
        }
        // Both Neu and Ändern put the current cell in the first name column.
        QCOMPARE(grid->currentIndex().column(), 1);
        const int row = grid->currentIndex().row();
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // The first key opens the cell's editor; Tab opens the next cell's.
            if (i > 0)
                QVERIFY(GridInput::OpenEditor(grid));
            // Only the last cell ends with Return, which posts; the others end with Tab.
            const bool last = i + 1 == typed.size();
            QVERIFY(GridInput::Type(grid, row, 1 + int(i), typed.at(i), last ? Qt::Key_Return : Qt::Key_Tab));
        }
        // Pending events are processed before the table's state is checked.
        QCoreApplication::processEvents();
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QVERIFY(!grid->Editing());
        QVERIFY(form.TableBrennstoff->Locate(QStringLiteral("BrennstoffNr"), {stored.section(QLatin1Char('|'), 0, 0).toInt()}));
        QStringList got;
        for (const char *f : {"BrennstoffNr", "German", "English"})
            got << form.TableBrennstoff->FieldByName(QString::fromLatin1(f))->AsString();
        QCOMPARE(got.join(QLatin1Char('|')), stored);
        // A new record adds a third row numbered 3, while an edit changes fuel 2 in place.
        QCOMPARE(form.TableBrennstoff->RecordCount(), newRecord ? 3 : 2);
        QVERIFY(messages.entries.isEmpty());
    }

    // "Neu" or "Ändern", a name typed, Tab, a second one typed and left open; then the
    // record is left any way the windows offer: what was typed is stored. A new fuel
    // nothing was typed into goes, unless it is posted on purpose.
    void typedTextIsKept_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("record"); // as stored; empty: nothing changed
        for (const QString &way : kLeavingWays) {
            QTest::addRow("edit, %s", qPrintable(way)) << way << false << true << QStringLiteral("2|Holz|Wood");
            QTest::addRow("new, %s", qPrintable(way)) << way << true << true << QStringLiteral("3|Holz|Wood");
            // Only Post stores an empty new fuel, as "3||"; every other way drops it.
            QTest::addRow("new, nothing typed, %s", qPrintable(way))
                << way << true << false << (way == QLatin1String("Post") ? QStringLiteral("3||") : QString());
        }
    }
    void typedTextIsKept()
    {
        QFETCH(QString, way);
        QFETCH(bool, newRecord);
        QFETCH(bool, typed);
        QFETCH(QString, record);
        MainWithFuels m(m_settings);
        createFuels(*m.global.AdsConnection1, {1, 2});
        m.open();
        QVERIFY(m.form);
        // The rows before the change; the expected result is these rows plus the new record, or
        // with row 1 replaced by the edited fuel 2.
        QStringList expected = m.stored();
        if (newRecord) {
            m.form->BtNeu->trigger();
        } else {
            GridInput::Click(m.grid(), 1, 1);
            m.form->BtEdit->trigger();
        }
        const int row = m.grid()->currentIndex().row();
        if (typed) {
            QVERIFY(GridInput::Type(m.grid(), row, 1, QStringLiteral("Holz"), Qt::Key_Tab));
            // The second text is typed without a closing key, so its editor is still open when the
            // record is left.
            QVERIFY(GridInput::Type(m.grid(), row, 2, QStringLiteral("Wood")));
        }
        QVERIFY(m.leave(way));
        if (newRecord && !record.isEmpty())
            expected << record;
        else if (!record.isEmpty())
            expected[1] = record;
        QCOMPARE(m.stored(), expected);
        QVERIFY(m.messages.entries.isEmpty());
    }

    // A fuel number the field refuses: the closing windows stay open with the edit
    // and the user is told.
    void refusedNumberKeepsTheWindowsOpen_data()
    {
        QTest::addColumn<QString>("way");
        // Post and "another row" are left out because they close no window.
        for (const QString &way : kLeavingWays.mid(2))
            QTest::newRow(qPrintable(way)) << way;
    }
    void refusedNumberKeepsTheWindowsOpen()
    {
        QFETCH(QString, way);
        MainWithFuels m(m_settings);
        createFuels(*m.global.AdsConnection1, {1, 2});
        m.open();
        const QStringList before = m.stored();
        m.form->BtNeu->trigger();
        const int row = m.grid()->currentIndex().row();
        QVERIFY(GridInput::Type(m.grid(), row, 1, QStringLiteral("Holz"), Qt::Key_Tab));
        // Back in column 0, the number field gets text it refuses, typed into an editor left open
        // when leave is tried.
        QVERIFY(GridInput::Type(m.grid(), row, 0, QStringLiteral("drei")));
        QVERIFY(!m.leave(way));
        QCoreApplication::processEvents();
        QCOMPARE(m.messages.entries.size(), 1);
        QVERIFY(m.form && m.form->isVisible());
        QVERIFY(m.main->isVisible());
        QCOMPARE(m.form->TableBrennstoff->State(), TDataSetState::Insert);
        // Reopening the editor shows that the refused text is kept for correction.
        auto *editor = qobject_cast<QLineEdit *>(GridInput::OpenEditor(m.grid()));
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("drei"));
        // Nothing of the new record reaches the file.
        QCOMPARE(m.stored(), before);
    }

    // Escape in a cell drops that cell's typing; a second Escape drops the record's
    // edit (a new fuel goes) and the grid is read-only again. Then another row.
    void escape_data()
    {
        QTest::addColumn<bool>("newRecord");
        QTest::addColumn<int>("escapes");
        QTest::addColumn<QStringList>("stored");
        const QStringList before{QStringLiteral("1|Stoff 1|"), QStringLiteral("2|Stoff 2|")};
        QTest::newRow("new, Escape once") << true << 1 << before;
        QTest::newRow("new, Escape twice") << true << 2 << before;
        QTest::newRow("edit, Escape once") << false << 1
                                           << QStringList{QStringLiteral("1|Stoff 1|"), QStringLiteral("2|Holz|")};
        QTest::newRow("edit, Escape twice") << false << 2 << before;
    }
    void escape()
    {
        QFETCH(bool, newRecord);
        QFETCH(int, escapes);
        QFETCH(QStringList, stored);
        MainWithFuels m(m_settings);
        createFuels(*m.global.AdsConnection1, {1, 2});
        m.open();
        if (newRecord) {
            m.form->BtNeu->trigger();
            // The new record is row 2, after fuels 1 and 2.
            QVERIFY(GridInput::Type(m.grid(), 2, 1, QStringLiteral("Holz")));
        } else {
            GridInput::Click(m.grid(), 1, 1);
            m.form->BtEdit->trigger();
            QVERIFY(GridInput::Type(m.grid(), 1, 1, QStringLiteral("Holz"), Qt::Key_Tab));
            QVERIFY(GridInput::Type(m.grid(), 1, 2, QStringLiteral("Wood")));
        }
        for (int i = 0; i < escapes; ++i)
            QTest::keyClick(i == 0 ? GridInput::OpenEditor(m.grid()) : static_cast<QWidget *>(m.grid()), Qt::Key_Escape);
        QVERIFY(!GridInput::OpenEditor(m.grid()));
        // After one Escape the record is still being edited; after two the grid is read-only.
        QCOMPARE(m.grid()->Editing(), escapes == 1);
        // A new record's row disappears only with the second Escape.
        QCOMPARE(m.form->Model->rowCount(), escapes == 1 && newRecord ? 3 : 2);
        // Moving to row 0 leaves the record and posts what one Escape kept: for an edit, Holz from
        // the finished first cell but not the dropped Wood.
        GridInput::Click(m.grid(), 0, 1);
        QCOMPARE(m.stored(), stored);
        QCOMPARE(m.form->TableBrennstoff->State(), TDataSetState::Browse);
        QVERIFY(m.messages.entries.isEmpty());
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("questions");
        // The Löschen button deletes the current record without a question; Ctrl+Delete asks, and
        // No keeps both records.
        QTest::newRow("button asks nothing") << false << false << 1 << 0;
        QTest::newRow("keyboard, answered No") << true << false << 2 << 1;
        QTest::newRow("keyboard, answered Yes") << true << true << 1 << 1;
    }
    void deleting()
    {
        QFETCH(bool, keyboard);
        QFETCH(bool, answer);
        QFETCH(int, left);
        QFETCH(int, questions);
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {1, 2});
        RecordingMessageService messages;
        messages.answerYes = answer;
        ScopedMessageService scoped(&messages);
        TFormBrennstoff form(&c, m_settings);
        form.show();
        if (keyboard)
            QTest::keyClick(form.DBGridBrennstoff, Qt::Key_Delete, Qt::ControlModifier);
        else
            form.BtLoeschen->trigger();
        // The table's record count and the model's row count must agree.
        QCOMPARE(form.TableBrennstoff->RecordCount(), left);
        QCOMPARE(form.Model->rowCount(), left);
        QCOMPARE(messages.entries.size(), questions);
    }

    void closingKeepsWhatWasTyped()
    {
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {1});
        auto *form = new TFormBrennstoff(&c, m_settings);
        form->show();
        // Starts a new fuel as row 1 after the single record and writes a name straight into the
        // model.
        form->BtNeuClick();
        form->Model->setData(form->Model->index(1, 1), QStringLiteral("Pellets"));
        QVERIFY(form->close());
        // Closing the form closes its table.
        QVERIFY(!form->TableBrennstoff->Active());
        delete form;
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Brennstoff"));
        t.Open();
        // A new table reads back two records, so the typed fuel was stored by the close.
        QCOMPARE(t.RecordCount(), 2);
    }

    void endTakesTheFrame()
    {
        // In the main window's area "Ende" closes the sub-window, not only the form.
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {1});
        QMdiArea area;
        auto *form = new TFormBrennstoff(&c, m_settings);
        QMdiSubWindow *sub = area.addSubWindow(form);
        // The sub-window deletes itself when closed, so the area's list empties only if Ende
        // closed the frame.
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        form->BtExit->trigger();
        // QTRY_VERIFY waits because a widget with WA_DeleteOnClose is deleted later through the
        // event loop.
        QTRY_VERIFY(area.subWindowList().isEmpty());
    }

    void gridTitlesAreTranslatable()
    {
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {});
        // Marks the language as loaded and gives the FormBrennstoff section a single entry that
        // retitles grid column 1.
        Language().Loaded = true;
        Language().File.Sections = {{QStringLiteral("FormBrennstoff"), {QStringLiteral("DBGridBrennstoff.Title[1]=Deutsch")}}};
        TFormBrennstoff form(&c, m_settings);
        form.show();
        QCOMPARE(form.Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Deutsch"));
        // Column 0 has no entry and keeps the field name as its title.
        QCOMPARE(form.Model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("BrennstoffNr"));
    }
};

QTEST_MAIN(TestBrennstoff)
#include "tst_brennstoff.moc"
