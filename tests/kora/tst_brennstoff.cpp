// The fuel table window.
#include "kora/Brennstoffe.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/Lang.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include "ProgramDir.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QtTest>

class TestBrennstoff : public QObject
{
    Q_OBJECT

    TestProgramDir m_dir;
    TKoraSettings m_settings;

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
        QTest::newRow("1, 2 and 7") << QList<int>{7, 1, 2} << 8;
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
        QCOMPARE(form.Model->rowCount(), numbers.size());
        form.BtNeuClick();
        if (proposed == 0) {
            QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
            QCOMPARE(messages.entries.size(), 1);
            QVERIFY(messages.texts().at(0).contains(QStringLiteral("32767")));
            QVERIFY(!form.DBGridBrennstoff->Editing());
            return;
        }
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Insert);
        QVERIFY(form.DBGridBrennstoff->Editing());
        const int row = form.Model->rowCount() - 1;
        QCOMPARE(row, numbers.size());
        QCOMPARE(form.Model->data(form.Model->index(row, 0)).toString(), QString::number(proposed));
        // The user types the name; Enter posts and the grid is read-only again.
        QVERIFY(form.Model->setData(form.Model->index(row, 1), QStringLiteral("Holz")));
        form.GridEnter();
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QVERIFY(!form.DBGridBrennstoff->Editing());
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
        QCOMPARE(grid->currentIndex().column(), 1);
        QWidget *editor = nullptr;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            QString text = typed.at(i);
            if (i == 0) {
                // The first key opens the cell's editor, the rest goes into it.
                QTest::keyClick(grid, text.at(0).toLatin1());
                text.remove(0, 1);
            } else {
                // Tab opens the next cell's editor.
                QTest::keyClick(editor, Qt::Key_Tab);
            }
            editor = grid->indexWidget(grid->currentIndex());
            QVERIFY(editor);
            QTest::keyClicks(editor, text);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(form.TableBrennstoff->State(), TDataSetState::Browse);
        QVERIFY(!grid->Editing());
        QVERIFY(form.TableBrennstoff->Locate(QStringLiteral("BrennstoffNr"), {stored.section(QLatin1Char('|'), 0, 0).toInt()}));
        QStringList got;
        for (const char *f : {"BrennstoffNr", "German", "English"})
            got << form.TableBrennstoff->FieldByName(QString::fromLatin1(f))->AsString();
        QCOMPARE(got.join(QLatin1Char('|')), stored);
        QCOMPARE(form.TableBrennstoff->RecordCount(), newRecord ? 3 : 2);
        QVERIFY(messages.entries.isEmpty());
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("questions");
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
        form->BtNeuClick();
        form->Model->setData(form->Model->index(1, 1), QStringLiteral("Pellets"));
        QVERIFY(form->close());
        QVERIFY(!form->TableBrennstoff->Active());
        delete form;
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName(QStringLiteral("Brennstoff"));
        t.Open();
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
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->show();
        form->BtExit->trigger();
        QTRY_VERIFY(area.subWindowList().isEmpty());
    }

    void gridTitlesAreTranslatable()
    {
        QTemporaryDir dir;
        TAdsConnection c;
        c.SetConnectPath(dir.path());
        createFuels(c, {});
        Language().Loaded = true;
        Language().File.Sections = {{QStringLiteral("FormBrennstoff"), {QStringLiteral("DBGridBrennstoff.Title[1]=Deutsch")}}};
        TFormBrennstoff form(&c, m_settings);
        form.show();
        QCOMPARE(form.Model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Deutsch"));
        QCOMPARE(form.Model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("BrennstoffNr"));
    }
};

QTEST_MAIN(TestBrennstoff)
#include "tst_brennstoff.moc"
