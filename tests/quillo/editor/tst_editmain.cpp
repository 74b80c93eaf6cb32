// The script editor: its tabs, saving, search and replace, the printer set-up file of
// a report, and the start of the active or the main report.
#include "quillo/EditorStandIns.h"

#include "quillo/AdsExplorer.h"
#include "quillo/EditMain.h"
#include "quillo/RepStart.h"
#include "quillo/ScriptEditor.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/print/window/PrinterSetupFile.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/MessageService.h"
#include "platform/gui/data/DataSetModel.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include "quillo/EditorDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QStandardPaths>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

namespace {

using Kind = MessageService::Kind;

// Bundles one editor form with its test doubles. Members are built in declaration order and
// destroyed in reverse. The program folder and the message scope therefore exist before the form
// and outlive it, so the form only ever sees the temporary folder and the recording service.
struct Editor
{
    ProgramFolder program;
    RecordingMessageService messages;
    // For the Editor's lifetime, messages go to the recorder. Tests then set its choices or
    // answers lists to reply to the form's questions in order.
    ScopedMessageService scope{&messages};
    ScriptedEditorDialogs dialogs;
    TFormEditMain form{QStringList{}};

    Editor() { form.SetDialogs(&dialogs); }

    // The report engine and the start dialog, recording the run's output.
    struct Run
    {
        TFormPrint print;
        RecordingReportOutput out;
        TFormFenwixReport engine{out};
        TFormRepStart start;
        explicit Run(TFormEditMain &form) : start(engine, form.AliasLines) { form.Attach(&engine, &start, &print); }
    };
    // Stays null until attachRun, so tests that never start a report build no engine.
    std::unique_ptr<Run> run;
    RecordingReportOutput &attachRun()
    {
        // A second call replaces the previous run and destroys its engine; the returned reference
        // is valid only until then.
        run = std::make_unique<Run>(form);
        return run->out;
    }

    QString file(const QString &name, const QByteArray &bytes = QByteArray())
    {
        const QString path = program.path(name);
        ProgramFolder::write(path, bytes);
        return path;
    }
    TScriptEditor *editor() const { return form.ActiveEditor(); }
    // Tests read panel 0 as "line : column", 1 as the modified mark, 3 as the current slot and 4
    // as the file path.
    QString status(int panel) const { return form.StatusPanels[panel]->text(); }
};

// Types a text as key presses, letters beyond ASCII included.
void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        // ASCII characters go through keyClick, which maps them to key codes. Other letters have
        // no key code, so a press and a release carrying only the text are sent, and the editor
        // inserts that text.
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Each slot builds its own Editor, so tests share no form, folder or settings. The _data slots
// feed one run per row to the slot of the same name.
class TestEditMain : public QObject
{
    Q_OBJECT

private slots:
    void eleventhFile()
    {
        Editor e;
        // Each of the kSlots opens must succeed so that every slot is taken before the extra file
        // is tried.
        for (int i = 1; i <= TFormEditMain::kSlots; ++i)
            QVERIFY(e.form.OpenScriptTab(e.file(QStringLiteral("r%1.qvr").arg(i))));
        const QString eleventh = e.file(QStringLiteral("elf.qvr"));
        QVERIFY(!e.form.OpenScriptTab(eleventh));
        // The refused open reports exactly one error and opens no tab.
        QCOMPARE(e.messages.entries, (QList<RecordingMessageService::Entry>{{Kind::Error, "Kein weiters Fenster möglich"}}));
        QCOMPARE(e.form.Pages->count(), TFormEditMain::kSlots);
        // The refused file still goes to the front of the recent list, which is expected to hold
        // 10 entries after kSlots plus one opens.
        QCOMPARE(e.form.RecentFiles().first(), eleventh);
        QCOMPARE(e.form.RecentFiles().size(), 10);
    }

    void fileAlreadyOpen_data()
    {
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("opens");
        // The rows differ only in how the path is spelled. The first three lead to the open c.qvr,
        // and the last names a separate file.
        QTest::newRow("same name") << "c.qvr" << false;
        QTest::newRow("through . and ..") << "./sub/../c.qvr" << false;
        QTest::newRow("through a link") << "link.qvr" << false;
        QTest::newRow("other letter case") << "C.qvr" << true;
    }
    void fileAlreadyOpen()
    {
        QFETCH(QString, again);
        QFETCH(bool, opens);
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("a.qvr")));
        QVERIFY(e.form.OpenScriptTab(e.file("b.qvr")));
        QVERIFY(e.form.OpenScriptTab(e.file("c.qvr")));
        // sub must exist for ./sub/../c.qvr to resolve on disk to c.qvr.
        QDir().mkpath(e.program.path("sub"));
        e.file("C.qvr");
        QVERIFY(QFile::link(e.program.path("c.qvr"), e.program.path("link.qvr")));
        // Closes slot 2 (b) and leaves c open in slot 3. This keeps c open for the duplicate check
        // and leaves a gap that a new tab must fill.
        QVERIFY(e.form.CloseTab(2));
        QCOMPARE(e.form.OpenScriptTab(e.program.path(again)), opens);
        QCOMPARE(e.messages.texts(), opens ? QStringList{} : QStringList{"Datei bereits offen"});
        // A refused open leaves a and c; an accepted one fills the gap, giving three tabs.
        QCOMPARE(e.form.Pages->count(), opens ? 3 : 2);
        if (opens)
            QCOMPARE(e.form.CurrentTab, 2); // the lowest free slot
    }

    // A new script has no name: "Speichern" asks for one. Its extension stays "QVR"
    // for the next dialog, whatever name it was saved under.
    void newScriptsSaveUnderAName()
    {
        Editor e;
        e.form.NewClick();
        e.form.NewClick();
        QCOMPARE(e.form.Pages->tabText(0), "Unnamed.qvr");
        QCOMPARE(e.form.Pages->tabText(1), "Unnamed.qvr");
        // Slots count from 1, so the second new tab is in slot 2.
        QCOMPARE(e.form.CurrentTab, 2);
        e.editor()->setText("TEXT V 'x';");
        const QString target = e.program.path("neu.txt");
        e.dialogs.saveAnswers << target;
        e.form.SaveClick();
        QCOMPARE(e.dialogs.saveCalls.size(), 1);
        // The dialog is offered a lower-case default name, while the tab shows "Unnamed.qvr".
        QCOMPARE(e.dialogs.saveCalls[0].path, "unnamed.qvr");
        QCOMPARE(e.dialogs.saveCalls[0].suffix, "QVR");
        QVERIFY(e.dialogs.saveCalls[0].qvrFilter);
        // The text was set without a line end; the saved file gains a final CR LF.
        QCOMPARE(ProgramFolder::read(target), QByteArray("TEXT V 'x';\r\n"));
        // The tab now refers to the chosen file, even with its .txt extension.
        QCOMPARE(e.form.Slot(2).TabPath, target);
        QCOMPARE(e.form.Pages->tabText(1), "neu.txt");
        QVERIFY(!e.editor()->isModified());
        QCOMPARE(e.status(4), target);

        e.form.SaveClick(); // a name now: no dialog
        QCOMPARE(e.dialogs.saveCalls.size(), 1);
        e.form.SaveAsClick();
        QCOMPARE(e.dialogs.saveCalls.size(), 2);
        // Save As proposes the tab's current path, while the offered extension stays QVR.
        QCOMPARE(e.dialogs.saveCalls[1].path, target);
        QCOMPARE(e.dialogs.saveCalls[1].suffix, "QVR");
        QVERIFY(e.dialogs.saveCalls[1].qvrFilter);
    }

    // "Alle schließen" asks for each modified tab, naming it; Cancel keeps that tab
    // and the next one is asked.
    void closeAllAsksForEachModifiedTab()
    {
        Editor e;
        const QString a = e.file("a.qvr", "alt a\r\n");
        const QString b = e.file("b.qvr", "alt b\r\n");
        QVERIFY(e.form.OpenScriptTab(a));
        QVERIFY(e.form.OpenScriptTab(b));
        e.form.SlotEditor(1)->setText("neu a");
        e.form.SlotEditor(2)->setText("neu b");
        // One answer per question, in tab order: Cancel for a, then Yes for b.
        e.messages.choices = {ModalResult::Cancel, ModalResult::Yes};
        e.form.CloseAllClick();
        QCOMPARE(e.messages.texts(), (QStringList{"Speichere Änderungen in " + a + "?", "Speichere Änderungen in " + b + "?"}));
        QCOMPARE(e.form.Pages->count(), 1);
        QVERIFY(e.form.SlotEditor(1));
        QVERIFY(!e.form.SlotEditor(2));
        // a keeps its old contents because its question was cancelled; b is saved with a CR LF
        // added.
        QCOMPARE(ProgramFolder::read(a), QByteArray("alt a\r\n"));
        QCOMPARE(ProgramFolder::read(b), QByteArray("neu b\r\n"));
        // The one tab left, a in slot 1, becomes current.
        QCOMPARE(e.form.CurrentTab, 1);
    }

    // Cancel while the window closes keeps it and the tabs not yet closed; No closes
    // without saving.
    void closingTheWindow()
    {
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("a.qvr", "a\r\n")));
        QVERIFY(e.form.OpenScriptTab(e.file("b.qvr", "b\r\n")));
        QVERIFY(e.form.OpenScriptTab(e.file("c.qvr", "c\r\n")));
        // Slot 1 stays unmodified, so closing it asks nothing.
        e.form.SlotEditor(2)->setText("geändert");
        e.form.SlotEditor(3)->setText("geändert");
        QSignalSpy quit(&e.form, &TFormEditMain::Quit);
        e.form.show();
        // Slot 1 closes silently, and slot 2 is asked and cancelled. The window close stops there,
        // so slot 3 is never asked and this one answer is enough.
        e.messages.choices = {ModalResult::Cancel};
        QVERIFY(!e.form.close());
        QVERIFY(e.form.isVisible());
        QCOMPARE(quit.size(), 0);
        QVERIFY(!e.form.SlotEditor(1));
        QVERIFY(e.form.SlotEditor(2) && e.form.SlotEditor(3));
        // One No for each of the two modified tabs still open.
        e.messages.choices = {ModalResult::No, ModalResult::No};
        QVERIFY(e.form.close());
        QCOMPARE(quit.size(), 1);
        // No closes without writing, so b.qvr keeps its original bytes.
        QCOMPARE(ProgramFolder::read(e.program.path("b.qvr")), QByteArray("b\r\n"));
    }

    // The table viewer's pending edit is posted before the program ends, when the
    // window closes and at the end after a job; a post that fails keeps the viewer
    // and the program.
    void viewerEditPostedAtTheEnd_data()
    {
        QTest::addColumn<bool>("afterJob");
        QTest::addColumn<bool>("fails");
        QTest::newRow("window closed") << false << false;
        QTest::newRow("end after a job") << true << false;
        QTest::newRow("window closed, post fails") << false << true;
        QTest::newRow("end after a job, post fails") << true << true;
    }
    void viewerEditPostedAtTheEnd()
    {
        QFETCH(bool, afterJob);
        QFETCH(bool, fails);
        Editor e;
        e.attachRun();
        QVERIFY(QDir().mkpath(e.program.path("Daten")));
        // Makes the DATEN alias known to the viewer, pointing at the Daten folder.
        QVERIFY(ProgramFolder::write(e.program.path("Ads.INI"), "[DataBases]\r\nDATEN=Daten;A\r\n"));
        {
            TAdsConnection c;
            c.SetConnectPath(e.program.path("Daten"));
            c.Connect();
            c.CreateTable("Probe", {{"ID", FieldType::Integer, 0, 0}, {"Name", FieldType::String, 20, 0}},
                          {{"ID", "ID", TAdsIndexDef::Unique}});
            TAdsTable t;
            t.SetConnection(&c);
            t.SetTableName("Probe");
            t.Open();
            t.Append();
            t.FieldByName("ID")->SetAsInteger(1);
            t.FieldByName("Name")->SetAsString("Berta");
            t.Post();
        }
        e.form.show();
        e.form.TableViewerClick();
        TformadsExplorer *viewer = e.form.Viewer();
        viewer->ShowTableViewer("DATEN", "Probe");
        viewer->BtOeffnenClick();
        TAdsTableModel *m = viewer->Model();
        // The failing case appends a second row with ID 1, which the unique ID index refuses when
        // posted. The other case changes Name of the only record.
        if (fails) {
            m->Insert();
            QVERIFY(m->setData(m->index(m->InsertRow(), 0), "1"));
        } else {
            QVERIFY(m->setData(m->index(0, 1), "Zora"));
        }
        QSignalSpy quit(&e.form, &TFormEditMain::Quit);
        // EndProgram is the end after a job, and close is the window being closed. Only the close
        // result can be checked directly.
        if (afterJob)
            e.form.EndProgram();
        else
            QCOMPARE(e.form.close(), !fails);
        QCOMPARE(quit.size(), fails ? 0 : 1);
        QCOMPARE(e.messages.entries.size(), fails ? 1 : 0);
        // The viewer is expected to stay visible exactly when its post failed.
        QCOMPARE(bool(e.form.Viewer()) && e.form.Viewer()->isVisible(), fails);
        // After a job the form stays visible even when the end succeeds; after a close it stays
        // only when the post failed.
        QCOMPARE(e.form.isVisible(), fails || afterJob);
        // A fresh connection reads back what actually reached the table.
        TAdsConnection c;
        c.SetConnectPath(e.program.path("Daten"));
        c.Connect();
        TAdsTable t;
        t.SetConnection(&c);
        t.SetTableName("Probe");
        t.Open();
        // One record in both cases: the duplicate row was never stored.
        QCOMPARE(t.RecordCount(), 1);
        QCOMPARE(t.FieldByName("Name")->AsString(), fails ? "Berta" : "Zora");
    }

    // A save that does not happen keeps the tab modified and open.
    void failedSaves_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("folderMissing");
        QTest::addColumn<QString>("error");
        QTest::newRow("folder gone") << "TEXT V 'a';" << true << "kann nicht gespeichert werden";
        QTest::newRow("character without a code page byte")
            << "TEXT V 'a';\nTEXT V 'Ω';" << false
            << "Zeile 2 enthält das Zeichen \"Ω\", das in Codepage 1252 nicht gespeichert werden kann.";
    }
    void failedSaves()
    {
        QFETCH(QString, text);
        QFETCH(bool, folderMissing);
        QFETCH(QString, error);
        Editor e;
        QDir().mkpath(e.program.path("ordner"));
        const QString file = e.file("ordner/r.qvr", "alt\r\n");
        QVERIFY(e.form.OpenScriptTab(file));
        e.editor()->setText(text);
        if (folderMissing)
            QVERIFY(QDir(e.program.path("ordner")).removeRecursively());
        QVERIFY(!e.form.SaveTab(1));
        QCOMPARE(e.messages.entries.size(), 1);
        QVERIFY2(e.messages.entries[0].text.contains(error), qPrintable(e.messages.entries[0].text));
        // After either failure the editor keeps the modified flag, and status panel 1 still shows
        // it.
        QVERIFY(e.editor()->isModified());
        QCOMPARE(e.status(1), "modified");
        // In the encoding case the file keeps its old bytes: the refused text is not written even
        // in part.
        if (!folderMissing)
            QCOMPARE(ProgramFolder::read(file), QByteArray("alt\r\n"));
        // Closing asks again; Yes with a save that fails keeps the tab.
        e.messages.choices = {ModalResult::Yes};
        QVERIFY(!e.form.CloseTab(1));
        QVERIFY(e.form.SlotEditor(1));
    }

    // Any line end loads; typing and saving give code page 1252 with CR LF.
    void typedTextSavedInCodePage1252()
    {
        Editor e;
        // Mixed line ends: CR LF, a lone CR, a lone LF, and no line end after "vier".
        const QString file = e.file("mix.qvr", "eins\r\nzwei\rdrei\nvier");
        QVERIFY(e.form.OpenScriptTab(file));
        TScriptEditor *ed = e.editor();
        // All three kinds become LF in the editor, and loading alone does not mark the tab
        // modified.
        QCOMPARE(ed->text(), "eins\nzwei\ndrei\nvier");
        QVERIFY(!ed->isModified());
        e.form.show();
        e.form.activateWindow();
        // Key events reach the editor only once its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&e.form));
        ed->setFocus();
        // Moves the caret to the very end, after "vier", so Return starts a new line there.
        ed->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClick(ed, Qt::Key_Return);
        TypeText(ed, "TEXT V 'Größe 5 €';");
        // Retried until status panel 1 reflects the typed change.
        QTRY_COMPARE(e.status(1), "modified");
        QTest::keyClick(ed, Qt::Key_S, Qt::ControlModifier);
        // Every line, the last included, ends in CR LF, and each letter beyond ASCII is stored as
        // a single code page 1252 byte.
        QCOMPARE(ProgramFolder::read(file),
                 QByteArray("eins\r\nzwei\r\ndrei\r\nvier\r\nTEXT V 'Gr\xf6\xdf""e 5 \x80';\r\n"));
        // Ctrl+S saved the file and cleared the modified mark.
        QCOMPARE(e.status(1), QString());
    }

    // The caret may stand beyond the end of its line, and the status counts there;
    // typing there fills the gap with blanks.
    void caretBeyondTheLineEnd()
    {
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("r.qvr", "ab\r\nx\r\n")));
        TScriptEditor *ed = e.editor();
        e.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&e.form));
        ed->setFocus();
        ed->SendScintilla(QsciScintillaBase::SCI_LINEEND);
        // After "ab" the caret stands at column 3, counting from 1.
        QTRY_COMPARE(e.status(0), "1 : 3");
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(ed, Qt::Key_Right);
        // Four more Right presses pass the line end: 3 + 4 = 7.
        QTRY_COMPARE(e.status(0), "1 : 7");
        QTest::keyClick(ed, Qt::Key_Z);
        // Typing at column 7 fills columns 3 to 6 with four blanks before the z.
        QCOMPARE(ed->text(0), "ab    z\n");
        // Insert switches to overwriting.
        ed->SendScintilla(QsciScintillaBase::SCI_HOME);
        QTest::keyClick(ed, Qt::Key_Insert);
        QTest::keyClick(ed, Qt::Key_Q);
        // In overwrite mode q replaces the a instead of being inserted before it.
        QCOMPARE(ed->text(0), "qb    z\n");
    }

    void searchAndReplace()
    {
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("r.qvr", "Alpha beta\r\nALPHA\r\n")));
        TScriptEditor *ed = e.editor();
        // The caret is after the first letter of "Alpha", so a search starting here cannot match
        // that word.
        ed->setCursorPosition(0, 1);

        // No match: no message, caret where it was.
        e.dialogs.inputAnswers << "gamma";
        e.form.SearchClick();
        QCOMPARE(e.dialogs.inputCaptions, QStringList{"Suchen"});
        QVERIFY(e.messages.entries.isEmpty());
        int line = -1, index = -1;
        ed->getCursorPosition(&line, &index);
        QCOMPARE(QPoint(index, line), QPoint(1, 0));
        // Search again repeats "gamma" and, unlike the first search, reports the miss.
        e.form.SearchAgainClick();
        QCOMPARE(e.messages.texts(), QStringList{"Kein weiters Vorkommen gefunden"});

        // From the caret on, without regard to case.
        e.messages.entries.clear();
        e.dialogs.inputAnswers << "alpha";
        e.form.SearchClick();
        QCOMPARE(ed->selectedText(), "ALPHA");

        // Replace asks; No leaves the text.
        e.dialogs.inputs = [](TInputFields &f) {
            // Field 1 holds the search text and field 2 the replacement.
            f.InputValue[1] = "beta";
            f.InputValue[2] = "B";
            return true;
        };
        ed->setCursorPosition(0, 0);
        // A single false answer declines the one replacement question.
        e.messages.answers = {false};
        e.form.ReplaceClick();
        QCOMPARE(e.messages.texts(), QStringList{"Ersetzen ?"});
        QCOMPARE(ed->text(), "Alpha beta\nALPHA\n");
        // After the refusal the match stays selected and the text is unchanged.
        QCOMPARE(ed->selectedText(), "beta");
        e.messages.entries.clear();
        e.form.SearchAgainClick(); // in replace mode it asks again
        QCOMPARE(e.messages.texts(), QStringList{"Kein weiters Vorkommen gefunden"});
        e.messages.entries.clear();
        e.form.ReplaceClick();
        // Replace starts past the only "beta", finds nothing and reports this with its own text.
        QCOMPARE(e.messages.texts(), QStringList{"Kein Vorkommen gefunden"});
    }

    // Each search continues after the inserted text, so a letter replaced by itself
    // doubled ends; what stands before the caret stays.
    void replaceAll_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("result");
        // "a ba" becomes "aa baa": each search resumes after the inserted "aa", so the new a's are
        // never matched again and the loop ends.
        QTest::newRow("a doubled") << "a" << "aa" << 0 << "aa baa\naaaa\n";
        QTest::newRow("before the caret stays") << "a" << "aa" << 3 << "a baa\naaaa\n";
        // "A" matches the lower-case a's, and an empty replacement deletes them.
        QTest::newRow("any case, removed") << "A" << "" << 0 << " b\n\n";
        // An empty search text leaves the text as loaded, with no message.
        QTest::newRow("empty search text does nothing") << "" << "x" << 0 << "a ba\naa\n";
    }
    void replaceAll()
    {
        QFETCH(QString, search);
        QFETCH(QString, replace);
        QFETCH(int, column);
        QFETCH(QString, result);
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("r.qvr", "a ba\r\naa\r\n")));
        e.editor()->setCursorPosition(0, column);
        TInputFields seen;
        e.dialogs.inputs = [&](TInputFields &f) {
            // A copy of the fields as they were offered, for checking the caption and header
            // afterwards.
            seen = f;
            f.InputValue[1] = search;
            f.InputValue[2] = replace;
            return true;
        };
        e.form.ReplaceAllClick();
        QCOMPARE(e.editor()->text(), result);
        QVERIFY(e.messages.entries.isEmpty());
        QCOMPARE(seen.CaptionText, "Text ersetzen");
        QVERIFY(seen.HeaderText.startsWith("Alle Vorkommen des Suchtextes"));
        e.form.SearchAgainClick();
    }

    // The printer set-up of the active report: created, edited and deleted; the
    // menu and the button show whether there is one.
    void printerSetupFile()
    {
        Editor e;
        const QString report = e.file("Liste.qvr", "NL;\r\n");
        QVERIFY(e.form.OpenScriptTab(report));
        QCOMPARE(e.form.MnDruckerSetup->text(), "Drucker Setup erstellen");
        QVERIFY(e.form.MnDruckerSetup->isEnabled());
        // With no set-up file, the menu offers to create one, and the button and the delete item
        // are disabled.
        QVERIFY(!e.form.BtDruckerSetup->isEnabled());
        QVERIFY(!e.form.MnDruckerSetupLoeschen->isEnabled());

        PrinterSettings offered;
        e.dialogs.printerSetup = [&](PrinterSettings *s) {
            offered = *s;
            s->OutputFile = "/tmp/liste.pdf";
            s->Duplex = 1;
            return true;
        };
        e.form.PrinterSetupClick();
        // Creating a set-up starts the dialog from default settings.
        QCOMPARE(offered, PrinterSettings{});
        // The set-up file sits beside the report, named after it with the CFG extension.
        const QString cfg = e.program.path("Liste.CFG");
        const Result<PrinterSettings> saved = PrinterSetupFile::Read(cfg);
        QVERIFY(saved);
        QCOMPARE(saved->OutputFile, "/tmp/liste.pdf");
        QCOMPARE(e.form.MnDruckerSetup->text(), "Drucker Setup bearbeiten");
        QVERIFY(e.form.BtDruckerSetup->isEnabled());
        QVERIFY(e.form.MnDruckerSetupLoeschen->isEnabled());

        // Editing starts from the saved set-up; Cancel changes nothing.
        e.dialogs.printerSetup = [&](PrinterSettings *s) {
            offered = *s;
            return false;
        };
        e.form.PrinterSetupClick();
        QCOMPARE(offered, *saved);

        // Only this report's file goes.
        const QString other = e.file("Andere.CFG", "[Printer]\r\n");
        e.form.DeletePrinterSetupClick();
        QVERIFY(!QFileInfo::exists(cfg));
        QVERIFY(QFileInfo::exists(other));
        QCOMPARE(e.form.MnDruckerSetup->text(), "Drucker Setup erstellen");
        QVERIFY(!e.form.BtDruckerSetup->isEnabled());
    }

    // The set-up dialog only stores the set-up: its button does not say "Print".
    void printerSetupDialogSaysWhatItDoes_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<QString>("accept");
        QTest::newRow("editor writes the set-up file") << true << "Speichern";
        QTest::newRow("print form takes the set-up") << false << "OK";
    }
    void printerSetupDialogSaysWhatItDoes()
    {
        QFETCH(bool, editor);
        QFETCH(QString, accept);
        QString seen;
        // Queued so that it runs inside the modal dialog's event loop. It reads the OK button's
        // text and rejects, so PrinterSetup returns.
        QTimer::singleShot(0, [&seen] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
                seen = buttons->button(QDialogButtonBox::Ok)->text();
            dialog->reject();
        });
        PrinterSettings settings;
        settings.OutputFile = QDir::temp().filePath("setup.pdf");
        QtEditorDialogs editorDialogs;
        QtPrintFormDialogs formDialogs;
        // A rejected dialog makes either PrinterSetup return false.
        QVERIFY(!(editor ? editorDialogs.PrinterSetup(nullptr, &settings) : formDialogs.PrinterSetup(nullptr, &settings)));
        QCOMPARE(seen, accept);
    }

    // Cut, copy and paste show the desktop theme's icons of these names.
    void toolbarIconsFromTheTheme()
    {
        QTemporaryDir themes;
        // Builds a minimal theme with one fixed 32-pixel actions folder holding the three icon
        // names.
        QDir(themes.path()).mkpath("probe/32x32/actions");
        ProgramFolder::write(themes.filePath("probe/index.theme"),
                             "[Icon Theme]\nName=probe\nDirectories=32x32/actions\n\n"
                             "[32x32/actions]\nSize=32\nContext=Actions\nType=Fixed\n");
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::red);
        for (const char *name : {"edit-cut", "edit-copy", "edit-paste"})
            QVERIFY(image.save(themes.filePath(QStringLiteral("probe/32x32/actions/%1.png").arg(QLatin1String(name)))));
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName("probe");
        // The destructor restores the global theme paths and name even when a check fails, since
        // QVERIFY and QCOMPARE return early.
        const struct Restore
        {
            QStringList paths;
            QString theme;
            ~Restore()
            {
                QIcon::setThemeSearchPaths(paths);
                QIcon::setThemeName(theme);
            }
        } restore{paths, theme};
        Editor e;
        for (auto [button, icon] : {std::pair{"BtAusschneiden", "edit-cut"}, {"BtKopieren", "edit-copy"}, {"BtEinfuegen", "edit-paste"}}) {
            auto *b = e.form.findChild<QToolButton *>(button);
            QVERIFY(b);
            // QIcon::name gives the theme name the icon was loaded from, so this checks which
            // theme icon was chosen, not just that some icon is shown.
            QCOMPARE(b->icon().name(), QLatin1String(icon));
        }
    }

    // A set-up written under Windows in another letter case is the report's.
    void printerSetupInAnotherCase()
    {
        Editor e;
        // The set-up file name is lower case, while the report name is upper case.
        const QString cfg = e.file("liste.cfg", "[Printer]\r\nPdfFile=/tmp/a.pdf\r\n");
        QVERIFY(e.form.OpenScriptTab(e.file("LISTE.QVR", "NL;\r\n")));
        // The menu already offers editing, so the lower-case file counts as this report's.
        QCOMPARE(e.form.MnDruckerSetup->text(), "Drucker Setup bearbeiten");
        e.dialogs.printerSetup = [](PrinterSettings *s) {
            s->OutputFile = "/tmp/b.pdf";
            return true;
        };
        e.form.PrinterSetupClick();
        QCOMPARE(PrinterSetupFile::Read(cfg)->OutputFile, "/tmp/b.pdf");
        // Saving writes into the existing lower-case file and creates no upper-case one.
        QVERIFY(!QFileInfo::exists(e.program.path("LISTE.CFG")));
        e.form.DeletePrinterSetupClick();
        QVERIFY(!QFileInfo::exists(cfg));
    }

    // "Start" runs the main report when one is set, with DEVELOP true for that run
    // only, after saving the modified tabs.
    void startRunsTheMainReport()
    {
        Editor e;
        RecordingReportOutput &out = e.attachRun();
        QVERIFY(e.form.OpenScriptTab(e.file("A.QVR", "TEXT V 'A';\r\n")));
        // Marks the active tab, A, as the main report.
        e.form.SetMainReportClick();
        QCOMPARE(e.form.MnHauptreport->text(), "Hauptreport : A.QVR");
        QVERIFY(e.form.OpenScriptTab(e.file("B.QVR", "TEXT V 'B';\r\n")));
        // Slot 1 is changed but not saved, while B in slot 2 stays active.
        e.form.SlotEditor(1)->setText("IF DEVELOP { TEXT V 'dev'; }; TEXT V 'A2';");
        QCOMPARE(e.form.CurrentTab, 2);
        e.form.StartClick();
        // Each TEXT line is recorded as "T+" plus its text. "dev" shows that DEVELOP was true
        // during the run, and "A2" shows that the edited text ran.
        QCOMPARE(out.Lines, (QStringList{"T+dev", "T+A2"}));
        // DevelopMode is false again once the run is over.
        QVERIFY(!DevelopMode);
        QVERIFY(!e.form.SlotEditor(1)->isModified());

        e.form.FreeMainReportClick();
        QCOMPARE(e.form.MnHauptreport->text(), "Hauptreport festlegen");
        out.Lines.clear();
        e.form.StartClick();
        // With the main report freed, the active tab B runs.
        QCOMPARE(out.Lines, QStringList{"T+B"});
    }

    // Closing the window while a report query runs stops the run; the window stays.
    void closingDuringARunawayQueryStopsIt()
    {
        Editor e;
        RecordingReportOutput &out = e.attachRun();
        QVERIFY(QDir().mkpath(e.program.path("Daten")));
        QVERIFY(ProgramFolder::write(e.program.path("Ads.INI"), "[DataBases]\r\nDATEN=Daten;A\r\n"));
        // The recursive query never ends, so the run stops only when it is cancelled.
        QVERIFY(e.form.OpenScriptTab(e.file("R.QVR", "TABLE 1 'DATEN' 'WITH RECURSIVE c(x) AS "
                                                      "(SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c';\r\n"
                                                      "TEXT V 'nie';\r\n")));
        e.form.show();
        bool closed = true;
        // Runs once the query lets events through.
        QTimer::singleShot(0, &e.form, [&] { closed = e.form.close(); });
        e.form.StartClick();
        // The close during the run was refused and stopped the query instead.
        QVERIFY(!closed);
        QVERIFY(e.form.isVisible());
        // The TEXT line after the query never ran, and the one message reports the cancelled
        // query.
        QVERIFY(out.Lines.isEmpty());
        QCOMPARE(e.messages.entries.size(), 1);
        QVERIFY2(e.messages.entries.first().text.endsWith("Die Abfrage wurde abgebrochen."),
                 qPrintable(e.messages.entries.first().text));
        QVERIFY(!e.run->engine.Running());
    }

    // DevelopMode never outlives the start, also when the run does not happen.
    void developModeClearedOnEveryPath_data()
    {
        QTest::addColumn<bool>("tab");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::newRow("no report") << false << "" << "Report  nicht gefunden";
        QTest::newRow("script error") << true << "TEXT X;" << "1:7 L,M,R oder V erwartet";
    }
    void developModeClearedOnEveryPath()
    {
        QFETCH(bool, tab);
        QFETCH(QString, script);
        QFETCH(QString, message);
        Editor e;
        e.attachRun();
        if (tab)
            QVERIFY(e.form.OpenScriptTab(e.file("F.QVR", script.toLatin1())));
        e.form.StartClick();
        // Checked on the failure paths too, where no report output is produced.
        QVERIFY(!DevelopMode);
        QCOMPARE(e.messages.texts(), QStringList{message});
    }

    // The help viewer's folder comes from "Verdix.ini" beside the program, else in
    // the user's settings; without it nothing happens.
    void help_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("inConfig");
        QTest::addColumn<bool>("viewer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("started");
        QTest::newRow("no settings") << QByteArray() << false << true << QStringList{} << false;
        QTest::newRow("no Path") << QByteArray("[Explorer]\r\nX=1\r\n") << false << true << QStringList{} << false;
        // Path is set, but no Helvix is written in the folder, so an error is shown.
        QTest::newRow("viewer missing") << QByteArray("[Explorer]\r\nPath=%1\r\n") << false << false
                                        << QStringList{"Anwendung nicht gefunden"} << false;
        QTest::newRow("program folder") << QByteArray("[Explorer]\r\nPath=%1\r\n") << false << true << QStringList{}
                                        << true;
        // Section and key in a different letter case still count, read from the user's settings.
        QTest::newRow("user settings") << QByteArray("[EXPLORER]\r\npath=%1\r\n") << true << true << QStringList{}
                                       << true;
    }
    void help()
    {
        QFETCH(QByteArray, ini);
        QFETCH(bool, inConfig);
        QFETCH(bool, viewer);
        QFETCH(QStringList, messages);
        QFETCH(bool, started);
        Editor e;
        const QString folder = e.program.path("hilfe");
        QDir().mkpath(folder);
        if (viewer) {
            // A shell script stands in for the viewer. It writes its working folder and arguments
            // to a temporary file and renames it only at the end, so the test never reads a partly
            // written file.
            const QString helvix = folder + "/Helvix";
            QVERIFY(ProgramFolder::write(helvix, "#!/bin/sh\npwd > gestartet.tmp\necho \"$@\" >> gestartet.tmp\n"
                                                 "mv gestartet.tmp gestartet\n"));
            // The owner execute bit lets the script be started as a program.
            QFile::setPermissions(helvix, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // The user settings file lives in the test-mode config location. It is removed before and
        // after each row so that rows never see each other's file.
        const QString config =
            Paths::withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + "verdix.INI";
        QFile::remove(config);
        if (!ini.isEmpty())
            QVERIFY(ProgramFolder::write(inConfig ? config : e.program.path("Verdix.ini"),
                                         QString::fromLatin1(ini).arg(folder).toUtf8()));
        e.form.ShowHelp();
        QFile::remove(config);
        QCOMPARE(e.messages.texts(), messages);
        if (started) {
            // The viewer runs as a separate process, so the test waits up to 20 seconds for its
            // output file.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "/gestartet"), 20000);
            // Expected: started in the help folder, with the single argument "Drelvik".
            QCOMPARE(ProgramFolder::read(folder + "/gestartet"), (folder + "\nDrelvik\n").toUtf8());
        } else {
            QVERIFY(!QFileInfo::exists(folder + "/gestartet"));
        }
    }

    // The tab pop-up acts on the active tab; the right click does not change it.
    void tabPopupKeepsTheActiveTab()
    {
        Editor e;
        QVERIFY(e.form.OpenScriptTab(e.file("a.qvr")));
        QVERIFY(e.form.OpenScriptTab(e.file("b.qvr")));
        e.form.show();
        QTabBar *bar = e.form.Pages->tabBar();
        // Right-clicks tab a, which is not the active tab.
        QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
        QCOMPARE(e.form.CurrentTab, 2);
        // Closes the pop-up the click opened, then triggers its first action directly.
        e.form.MnTabPopup->close();
        e.form.MnTabPopup->actions().at(0)->trigger(); // "Schließen"
        QVERIFY(e.form.SlotEditor(1));
        // The active tab, b in slot 2, was closed, not the tab under the click.
        QVERIFY(!e.form.SlotEditor(2));
        // Status panel 3 shows the current slot, now 1.
        QCOMPARE(e.status(3), "1");
    }
};

// Creates the QApplication that the widgets need and runs every private slot, once per data row.
QTEST_MAIN(TestEditMain)
#include "tst_editmain.moc"
