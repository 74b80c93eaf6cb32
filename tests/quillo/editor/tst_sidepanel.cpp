// The side panel: statement templates (sections, entries, what a double click
// inserts), the aliases with their tables and fields, and the printer statement.
#include "quillo/EditorStandIns.h"

#include "quillo/CommandTemplates.h"
#include "quillo/EditMain.h"
#include "quillo/ScriptEditor.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/MessageService.h"
#include "platform/tables/AdsConnection.h"

#include <QComboBox>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

// The editor with the report engine whose lists the panel shows.
struct Panel
{
    TFormEditMain form{QStringList{}};
    TFormPrint print;
    RecordingReportOutput out;
    // Members are built in declaration order, so out exists before engine takes it by reference,
    // and engine is destroyed before out.
    TFormFenwixReport engine{out};
    Panel()
    {
        // The engine and the print form are attached before the window is shown, so the first show
        // already has the engine whose lists the side panel fills from.
        form.Attach(&engine, nullptr, &print);
        form.show();
    }
};

} // namespace

// Slots with a matching _data slot run once per row that slot adds; the rest run once.
class TestSidePanel : public QObject
{
    Q_OBJECT

private slots:
    void sectionsInOrder()
    {
        const QStringList &lines = CommandTemplates::Builtin();
        // The built-in template text has 100 lines, from which the seven sections below are
        // derived.
        QCOMPARE(lines.size(), 100);
        // Sections come back in the order they appear in the lines, not sorted.
        QCOMPARE(CommandTemplates::Sections(lines),
                 (QStringList{"Allgemein", "Bilder", "Tabellen", "Text, Linien", "Bedinungen", "Systemvariablen", "Summen"}));
        // Summen is the last section, so its entries run up to the end of the list; this checks
        // that the last entry is not dropped.
        QCOMPARE(CommandTemplates::Entries(lines, "Summen"),
                 (QStringList{"Summe löschen", "Feld aufaddieren", "Summe zeigen"}));
        // A section is found by its exact name only.
        QVERIFY(CommandTemplates::Entries(lines, "summen").isEmpty());
    }

    void bodies_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("body");
        QTest::newRow("two lines") << "Fuß" << QStringList{"Foot;", "EndFoot;"};
        // The body line keeps its trailing blank, so body lines are not trimmed.
        QTest::newRow("blank at the end kept") << "Verknüpfte Tabelle"
                                              << QStringList{"dTable 2 1 'Datenbank' 'Tabelle' 'Indexfelder' 'Masterfelder'; "};
        // The lower-case name "fuss" finds the entry "Fuß", so entry lookup folds its key, unlike
        // the exact section lookup checked above.
        QTest::newRow("key folded") << "fuss" << QStringList{"Foot;", "EndFoot;"};
        // The euro sign comes through unchanged in the body text.
        QTest::newRow("euro sign") << "Datenfeld Zahl" << QStringList{"FloatField 1 R 30 Name 2 ' €';"};
        QTest::newRow("last entry") << "Summe zeigen" << QStringList{"Sum 12 R 20 2 ' DM';"};
    }
    void bodies()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, body);
        // Body returns an empty optional for an unknown entry, so a found entry is compared as an
        // engaged optional holding the expected lines.
        QCOMPARE(CommandTemplates::Body(CommandTemplates::Builtin(), entry), std::optional<QStringList>(body));
    }

    // At the panel's default width every tab is in sight, none behind scroll arrows.
    void everyTabInSight()
    {
        Panel p;
        auto *tabs = p.form.findChild<QTabWidget *>("PageControl1");
        QVERIFY(tabs);
        // Tab geometry is only laid out once the window is exposed, so the rectangles below are
        // measured after waiting for it.
        QVERIFY(QTest::qWaitForWindowExposed(&p.form));
        QTabBar *bar = tabs->tabBar();
        QCOMPARE(bar->count(), 3);
        QCOMPARE(bar->tabText(2), QStringLiteral("Drucker"));
        // Each tab rectangle must lie fully inside the bar; a clipped tab names itself in the
        // failure text.
        for (int i = 0; i < bar->count(); ++i)
            QVERIFY2(bar->rect().contains(bar->tabRect(i)), qPrintable(bar->tabText(i)));
        // The tab bar's scroll arrows are its QToolButton children; none visible means the bar
        // needs no scrolling.
        for (QToolButton *arrow : bar->findChildren<QToolButton *>())
            QVERIFY(!arrow->isVisible());
    }

    void noSuchEntry()
    {
        // An unknown entry name gives no body.
        QVERIFY(!CommandTemplates::Body(CommandTemplates::Builtin(), "Gibt es nicht"));
        // The last line cannot open an entry.
        QVERIFY(!CommandTemplates::Body({"#S", "@Leer"}, "Leer"));
    }

    // A double click inserts the entry at the caret, over the selection, each line
    // with its line break; entries of every section are found; printers, listed once
    // their page is opened, give a PRINTER statement.
    void insertedIntoTheActiveTab()
    {
        // A temporary program folder keeps files written during this slot apart from other slots.
        ProgramFolder program;
        RecordingMessageService messages;
        // Messages go to the recorder for as long as scope lives; at the end none may have been
        // raised, including by the click without a tab.
        ScopedMessageService scope(&messages);
        RecordingPrintBackend backend;
        backend.Printers = {"Kyocera FS-1020", "PDF"};
        // The print backend is replaced by one that reports exactly these two printers.
        ScopedPrintBackend printers(&backend);
        Panel panel;
        TFormEditMain &form = panel.form;
        // Seven sections in the combo box; the first, Allgemein, is selected and lists its seven
        // entries.
        QCOMPARE(form.EditBereich->count(), 7);
        QCOMPARE(form.EditBereich->currentText(), "Allgemein");
        QCOMPARE(form.ListBoxVorlage->count(), 7);

        // No tab: nothing happens.
        form.ListBoxVorlage->setCurrentRow(4);
        // With no script tab open the double click has nothing to insert into; it must neither
        // fail nor raise a message.
        form.ListBoxVorlageDblClick();

        // An empty name opens a new tab, which becomes the active editor.
        QVERIFY(form.OpenScriptTab(QString()));
        TScriptEditor *ed = form.ActiveEditor();
        ed->setText("NL;XXX");
        ed->setSelection(0, 3, 0, 6);
        form.ListBoxVorlage->setCurrentRow(4); // "Fuß"
        form.ListBoxVorlageDblClick();
        // "NL;" stays before the caret; each body line is followed by a line break, including the
        // last.
        QCOMPARE(ed->text(), "NL;Foot;\nEndFoot;\n");

        // Changing the section refills the entry list with that section's entries.
        form.EditBereich->setCurrentIndex(2); // "Tabellen"
        QCOMPARE(form.ListBoxVorlage->item(1)->text(), "Verknüpfte Tabelle");
        form.ListBoxVorlage->setCurrentRow(1);
        form.ListBoxVorlageDblClick();
        // The body's trailing blank is kept and followed by the line break.
        QVERIFY(ed->text().endsWith("'Masterfelder'; \n"));

        // the print system is asked when the printers' page is opened
        QCOMPARE(form.ListboxPrinter->count(), 0);
        // The printer list is filled only when its page becomes current, so it is still empty just
        // before this.
        form.PageControl->setCurrentWidget(form.ListboxPrinter->parentWidget());
        QCOMPARE(form.ListboxPrinter->count(), 2);
        // Each printer is listed as its position right-aligned to two places, a colon, then its
        // name.
        QCOMPARE(form.ListboxPrinter->item(0)->text(), " 0:Kyocera FS-1020");
        QCOMPARE(form.ListboxPrinter->item(1)->text(), " 1:PDF");
        ed->setText(QString());
        form.ListboxPrinter->setCurrentRow(0);
        form.ListboxPrinterDblClick();
        // The printer name is wrapped in single quotes inside a Printer statement ending with ";"
        // and a line break.
        QCOMPARE(ed->text(), "Printer 'Kyocera FS-1020';\n");
        QVERIFY(messages.entries.isEmpty());
    }

    // The stored positions choose alias and table when they are below the counts;
    // choosing an alias lists its tables and empties the fields.
    void tablesPage_data()
    {
        QTest::addColumn<int>("aliasTag");
        QTest::addColumn<int>("tableTag");
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QStringList>("fields");
        // Positions 1 and 1 select ZWEI, the second alias in Ads.INI, and its second table; tables
        // are listed as file names, and fields as name plus type letter.
        QTest::newRow("second alias, second table") << 1 << 1 << "ZWEI" << QStringList{"Kunden.adt", "Orte.adt"}
                                                    << QStringList{"PLZ   (S)", "Ort   (S)"};
        // Table position 2 equals the two tables of ZWEI, so no table is chosen and no fields are
        // shown, while the alias is still chosen.
        QTest::newRow("table position too high") << 1 << 2 << "ZWEI" << QStringList{"Kunden.adt", "Orte.adt"}
                                                 << QStringList{};
        // Alias position 2 equals the alias count, so no alias is chosen and neither list is
        // filled.
        QTest::newRow("alias position too high") << 2 << 0 << "" << QStringList{} << QStringList{};
    }
    void tablesPage()
    {
        QFETCH(int, aliasTag);
        QFETCH(int, tableTag);
        QFETCH(QString, alias);
        QFETCH(QStringList, tables);
        QFETCH(QStringList, fields);
        ProgramFolder program;
        // Two aliases: EINS points at a folder with no tables, ZWEI at the folder holding the two
        // tables created below.
        ProgramFolder::write(program.path("Ads.INI"), "[DataBases]\r\nEINS=leer;A\r\nZWEI=Daten;A\r\n");
        QDir().mkpath(program.path("leer"));
        QDir().mkpath(program.path("Daten"));
        TAdsConnection c;
        c.SetConnectPath(program.path("Daten"));
        c.Connect();
        // Tables are made in Daten only, so EINS lists nothing.
        c.CreateTable("Kunden", {{"ID", FieldType::String, 10, 0}}, {});
        c.CreateTable("Orte", {{"PLZ", FieldType::String, 5, 0}, {"Ort", FieldType::String, 30, 0}}, {});
        NimbraSettings settings("EditMain");
        // The stored positions are written and synced before the Panel is built, because the form
        // is checked for them right after it is built.
        settings.setValue("cboxAlias.Tag", aliasTag);
        settings.setValue("editTabelle.Tag", tableTag);
        settings.sync();

        Panel panel;
        TFormEditMain &form = panel.form;
        QCOMPARE(form.cboxAlias->count(), 2);
        QCOMPARE(form.cboxAlias->currentText(), alias);
        QStringList listed;
        for (int i = 0; i < form.editTabelle->count(); ++i)
            listed << form.editTabelle->itemText(i);
        QCOMPARE(listed, tables);
        QStringList shown;
        for (int i = 0; i < form.ListBoxFelder->count(); ++i)
            shown << form.ListBoxFelder->item(i)->text();
        QCOMPARE(shown, fields);

        // Choosing EINS, whose folder has no tables, empties both lists and stores the new
        // position 0 at once.
        form.cboxAlias->setCurrentIndex(0);
        form.cboxAliasChange();
        QCOMPARE(form.editTabelle->count(), 0);
        QCOMPARE(form.ListBoxFelder->count(), 0);
        QCOMPARE(NimbraSettings("EditMain").value("cboxAlias.Tag").toInt(), 0);
    }
};

QTEST_MAIN(TestSidePanel)
#include "tst_sidepanel.moc"
