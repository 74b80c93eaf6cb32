// The main form: command line, folders, file list, functions and the run frame.
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"
#include "platform/tables/LockWait.h"
#include "platform/tables/TmpfsMount.h"

#include "tabwick/DirEdit.h"
#include "tabwick/TableTool.h"
#include "tabwick/ops/StructureUpdate.h"
#include "tabwick/ops/TableFiles.h"

#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

#include <unistd.h>

namespace {

// These fields are shared by most tables in the form tests. The memo field is left empty by the
// records setUpForm adds.
QList<TAdsFieldDef> fields()
{
    return {{QStringLiteral("ID"), FieldType::String, 10, 0},
            {QStringLiteral("Name1"), FieldType::String, 10, 0},
            {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0}};
}

// Each list item is set to selected or not by exact text, so items not named are deselected. The
// names must be given in the list's capitalised form.
void select(TFormTableTool &form, const QStringList &items)
{
    for (int i = 0; i < form.FileListbox1->count(); ++i)
        form.FileListbox1->item(i)->setSelected(items.contains(form.FileListbox1->item(i)->text()));
}

} // namespace

class TestTableTool : public QObject
{
    Q_OBJECT

    QTemporaryDir m_program;
    RecordingMessageService m_messages;
    // Because m_scope is declared after m_messages, it is destroyed first, so the service is
    // removed before the recorder goes away.
    std::unique_ptr<ScopedMessageService> m_scope;

    // This is the folder the KORA alias names through its relative entry "Daten" in ADS.ini.
    QString dataDir() const { return m_program.filePath(QStringLiteral("Daten")); }

    // A form on the folder `folder` with `tables` (names as their files spell them).
    void setUpForm(TFormTableTool &form, TableFolder &f, const QStringList &tables)
    {
        // Each table gets two records with IDs "1" and "2". Later tests count and compare against
        // these.
        for (const QString &t : tables) {
            f.create(t, fields());
            f.append(t, {{QStringLiteral("1")}, {QStringLiteral("2")}});
        }
        form.PageControl->setCurrentWidget(form.TabReorg);
        // Setting DirEdit1 is enough to fill FileListbox1: the tests read the list straight after
        // this call.
        form.DirEdit1->SetText(f.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_program.isValid());
        Paths::setProgramDir(m_program.path());
        QDir().mkpath(dataDir());
        // KORA names the data folder relative to the program folder. SLASH names the same folder
        // as an absolute path with a trailing backslash, which must resolve to the same folder.
        QVERIFY(writeBytes(m_program.filePath(QStringLiteral("ADS.ini")),
                           "[DataBases]\r\nKORA=Daten;A\r\nSLASH=" + m_program.filePath(QStringLiteral("Daten")).toUtf8()
                               + "\\;A\r\n[DataBasesFlags]\r\nKORA=L\r\n"));
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
    }

    // The recorder outlives the individual tests, so its messages and queued answers are reset
    // before each one.
    void init()
    {
        m_messages.entries.clear();
        m_messages.answers.clear();
        m_messages.answerYes = false;
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        // When "chosen" is "-", SelectDatabase must not be called at all.
        QTest::addColumn<QString>("chosen"); // what the database selection answers; "-" not asked
        QTest::addColumn<int>("serverType");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("autoMode");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("lokal");
        QTest::addColumn<bool>("server");

        const QString data = QStringLiteral("DATA");
        QTest::newRow("alias") << QStringList{QStringLiteral("KORA")} << "-" << 0 << data << false << false << false << false;
        QTest::newRow("alias in other case") << QStringList{QStringLiteral("kora")} << "-" << 0 << data << false << false << false << false;
        // "hide" as the second and "auto" as the fourth argument set both modes.
        QTest::newRow("auto and hide") << QStringList{QStringLiteral("KORA"), QStringLiteral("hide"), QStringLiteral("x"), QStringLiteral("auto")}
                                       << "-" << 0 << data << true << true << false << false;
        // The same words in other case set neither mode, while the alias itself ("kora") is
        // matched in any case.
        QTest::newRow("AUTO in capitals") << QStringList{QStringLiteral("KORA"), QStringLiteral("AUTO"), QStringLiteral("Hide")}
                                          << "-" << 0 << data << false << false << false << false;
        // "auto" as the sixth argument is no longer looked at.
        QTest::newRow("auto past the fifth") << QStringList{QStringLiteral("KORA"), QStringLiteral("a"), QStringLiteral("b"),
                                                            QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("auto")}
                                             << "-" << 0 << data << false << false << false << false;
        QTest::newRow("folder ends in backslash") << QStringList{QStringLiteral("SLASH")} << "-" << 0 << data << false << false << false << false;
        // An unknown alias leaves every folder field empty and still asks nothing.
        QTest::newRow("unknown alias") << QStringList{QStringLiteral("NIX")} << "-" << 0 << QString() << false << false << false << false;
        // With no argument the selection is asked once. Server type 1 checks MnLokal only, 2
        // MnServer only, and 3 both.
        QTest::newRow("no alias: Local") << QStringList() << "KORA" << 1 << data << false << false << true << false;
        QTest::newRow("no alias: Remote") << QStringList() << "KORA" << 2 << data << false << false << false << true;
        QTest::newRow("no alias: Automatik") << QStringList() << "KORA" << 3 << data << false << false << true << true;
        // An empty choice that is not a cancel leaves the folder empty, and with type 1 MnLokal is
        // checked.
        QTest::newRow("no alias: closed") << QStringList() << "" << 1 << "" << false << false << true << false;
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, chosen);
        QFETCH(int, serverType);
        QFETCH(QString, folder);
        QFETCH(bool, autoMode);
        QFETCH(bool, hidden);
        QFETCH(bool, lokal);
        QFETCH(bool, server);
        if (folder == QLatin1String("DATA"))
            folder = dataDir();

        TFormTableTool form;
        form.SetArguments(args);
        int asked = 0;
        // The counter shows whether FormShow asked for a database at all.
        form.SelectDatabase = [&] {
            ++asked;
            return TSelectDbResult{chosen, serverType, false};
        };
        form.FormShow();
        QCOMPARE(asked, chosen == QLatin1String("-") ? 0 : 1);
        QCOMPARE(form.EditDatenpfad->Text(), folder);
        QCOMPARE(form.DirEdit1->Text(), folder);
        QCOMPARE(form.DirEdit2->Text(), folder);
        // The update folder is always the data folder plus "/STRUKTUR", so with an empty folder it
        // is just "/STRUKTUR".
        QCOMPARE(form.EditUpdate->Text(), folder + QStringLiteral("/STRUKTUR"));
        QCOMPARE(form.AutoMode, autoMode);
        QCOMPARE(form.HiddenMode, hidden);
        QCOMPARE(form.MnLokal->isChecked(), lokal);
        QCOMPARE(form.MnServer->isChecked(), server);
        QVERIFY(!form.EndRequested());
        QCOMPARE(form.Panelinfo->text(), QStringLiteral("Tabellen Versionsprüfung und Strukturupdate durchführen"));
    }

    void interruptedUpdateIsResolvedAtStart_data()
    {
        QTest::addColumn<bool>("swapping"); // the journal of a swap, the old file moved aside
        QTest::newRow("new table half built") << false;
        QTest::newRow("during the swap") << true;
    }

    void interruptedUpdateIsResolvedAtStart()
    {
        // Whatever mode the program starts in, what a killed update left is resolved
        // as soon as the data folder is known, and the user is told.
        QFETCH(bool, swapping);
        const QString data = dataDir();
        // The work folder is created inside the data folder that KORA names, so FormShow with that
        // alias finds it.
        const QString work = UpdateWorkFolder(data);
        TAdsConnection c;
        c.SetConnectPath(data);
        c.Connect();
        c.CreateTable(QStringLiteral("Kunden"), fields(), {});
        c.Disconnect();
        const QByteArray before = readBytes(data + QStringLiteral("/Kunden.adt"));
        QVERIFY(QDir().mkpath(work));
        // A leftover half-built table file sits in the work folder.
        QVERIFY(writeBytes(work + QStringLiteral("/Kunden.adt"), "halb"));
        // In the swap case the original table has already been moved to BAK001. The journal
        // TAUSCH.TXT holds a header line, the file name, the backup folder and "move".
        if (swapping) {
            QVERIFY(QDir().mkpath(data + QStringLiteral("/BAK001")));
            QVERIFY(QFile::rename(data + QStringLiteral("/Kunden.adt"), data + QStringLiteral("/BAK001/Kunden.adt")));
            QVERIFY(writeBytes(work + QStringLiteral("/TAUSCH.TXT"),
                               "Tabwick-Strukturupdate\nKunden.adt\n" + (data + QStringLiteral("/BAK001")).toUtf8() + "\nmove\n"));
        }
        TFormTableTool form;
        form.SetArguments({QStringLiteral("KORA")});
        form.FormShow();
        // In both cases the data folder ends up with the original table bytes again, and the work
        // folder is gone.
        QCOMPARE(readBytes(data + QStringLiteral("/Kunden.adt")), before);
        QVERIFY(!QFileInfo::exists(work));
        QCOMPARE(m_messages.entries.size(), 1);
        QCOMPARE(m_messages.entries[0].kind, MessageService::Kind::Information);
        // Exactly one information message is shown. It says "zurückgenommen" when a swap was
        // rolled back and "gelöscht" when only the half-built file was removed.
        QVERIFY2(m_messages.entries[0].text.contains(swapping ? QStringLiteral("zurückgenommen") : QStringLiteral("gelöscht")),
                 qPrintable(m_messages.entries[0].text));
        // The data folder is shared by every test in this case, so the table and backup folder are
        // removed before the next test.
        QVERIFY(QFile::remove(data + QStringLiteral("/Kunden.adt")));
        QDir(data + QStringLiteral("/BAK001")).removeRecursively();
    }

    void cancelledSelectionEndsTheProgram()
    {
        TFormTableTool form;
        // The third field of TSelectDbResult, set here, makes the program end even without any
        // arguments.
        form.SelectDatabase = [] { return TSelectDbResult{QString(), 1, true}; };
        form.FormShow();
        QVERIFY(form.EndRequested());
        // Also from the menu while the window is up: the window closes.
        TFormTableTool shown;
        shown.SetArguments({QStringLiteral("KORA")});
        shown.FormShow();
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        // SelectDatabase is set only after FormShow, because with an alias FormShow does not ask.
        // The menu action is what calls it.
        shown.SelectDatabase = [] { return TSelectDbResult{QString(), 1, true}; };
        shown.MnDatenbank->trigger();
        QVERIFY(shown.EndRequested());
        QVERIFY(!shown.isVisible());
    }

    void functionChoice()
    {
        TableFolder f;
        TFormTableTool form;
        setUpForm(form, f, {QStringLiteral("Kunden"), QStringLiteral("messInfo")});
        // These files must not appear while the default function lists tables.
        QVERIFY(writeBytes(f.file(QStringLiteral("Kunden.dtx")), "x"));
        QVERIFY(writeBytes(f.file(QStringLiteral("Größe.Dtx")), "x"));
        QVERIFY(writeBytes(f.file(QStringLiteral("Notiz.txt")), "x"));
        // Mixed-case files are listed in capitals; the log files of a table are not tables.
        auto items = [&] {
            QStringList out;
            for (int i = 0; i < form.FileListbox1->count(); ++i)
                out << form.FileListbox1->item(i)->text();
            return out;
        };
        // Only .ADT files are listed, in capitals, and the dtx and txt files beside them are left
        // out.
        QCOMPARE(items(), QStringList({QStringLiteral("KUNDEN.ADT"), QStringLiteral("MESSINFO.ADT")}));
        // The list has a current row, but nothing is selected and Start stays disabled until a
        // function is chosen.
        QCOMPARE(form.FileListbox1->currentRow(), 0);
        QVERIFY(form.SelectedItems().isEmpty());
        QCOMPARE(form.Panelinfo->text(), QStringLiteral("Bitte wählen Sie eine Funktion"));
        QVERIFY(!form.ButtonStart->isEnabled());

        // The destination options are changed first, so the switch to DTX import can be seen to
        // reset them.
        form.CheckBoxDest->setEnabled(true);
        form.CheckBoxDest->click();
        form.DirEdit2->SetText(QStringLiteral("/anderswo"));
        form.CBoxLeeren->setChecked(false);
        form.EditMode->setCurrentIndex(TFormTableTool::DtxImport);
        // The DTX import lists the .dtx files in capitals, whatever their case on disk, and resets
        // the options. Emptying is checked and enabled, the target box is unchecked, and DirEdit2
        // is disabled and shows the source folder again.
        QCOMPARE(items(), QStringList({QStringLiteral("GRÖßE.DTX"), QStringLiteral("KUNDEN.DTX")}));
        QVERIFY(form.CBoxLeeren->isChecked());
        QVERIFY(form.CBoxLeeren->isEnabled());
        QVERIFY(!form.CheckBoxDest->isChecked());
        QVERIFY(form.CheckBoxDest->isEnabled());
        QVERIFY(!form.DirEdit2->isEnabled());
        QCOMPARE(form.DirEdit2->Text(), f.path());
        QCOMPARE(form.Panelinfo->text(), QStringLiteral("Gewählte DTX-Dateien in Tabellen laden"));

        // Emptying lists tables again and disables both options. Start is enabled even though
        // nothing is selected.
        form.EditMode->setCurrentIndex(TFormTableTool::Empty);
        QCOMPARE(items(), QStringList({QStringLiteral("KUNDEN.ADT"), QStringLiteral("MESSINFO.ADT")}));
        QVERIFY(!form.CBoxLeeren->isEnabled());
        QVERIFY(!form.CheckBoxDest->isEnabled());
        QVERIFY(form.ButtonStart->isEnabled());
        // A function without a run cannot be started.
        form.EditMode->setCurrentIndex(TFormTableTool::Reduce);
        QCOMPARE(form.Panelinfo->text(), QStringLiteral("Gewählte Tabellen Verkleinern"));
        QVERIFY(form.ButtonStart->isEnabled());
        // Start is only re-evaluated on a function change. After the run is removed, the test
        // switches away and back again to see Start disabled.
        form.FunctionRuns[TFormTableTool::Reduce] = nullptr;
        form.EditMode->setCurrentIndex(TFormTableTool::Empty);
        form.EditMode->setCurrentIndex(TFormTableTool::Reduce);
        QVERIFY(!form.ButtonStart->isEnabled());
        form.PageControl->setCurrentWidget(form.TabAuto);
        QCOMPARE(form.Panelinfo->text(), QStringLiteral("Automatisches täglich Erzeugen von DTX-Tabellen"));

        // BtAlle selects both items and BtKeiner clears the selection.
        form.BtAlle->click();
        QCOMPARE(form.SelectedItems().size(), 2);
        form.BtKeiner->click();
        QVERIFY(form.SelectedItems().isEmpty());
    }

    void emptyAsksTwice()
    {
        TableFolder f;
        TFormTableTool form;
        setUpForm(form, f, {QStringLiteral("Kunden"), QStringLiteral("Sendeliste")});
        form.EditMode->setCurrentIndex(TFormTableTool::Empty);
        form.BtAlle->click();

        // "No" to the second question changes nothing.
        m_messages.answers = {true, false};
        form.ButtonStartClick();
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Tabellen in %1 wirklich leeren ?").arg(f.path()),
                                                  QStringLiteral("2. Abfrage : Tabellen in  %1 wirklich leeren ?").arg(f.path())}));
        QCOMPARE(f.count(QStringLiteral("Kunden")), 2);
        QCOMPARE(form.SelectedItems().size(), 2);
        // After refusing, records and selection are unchanged and no run was started, so
        // LabelAktion is still empty.
        QVERIFY(form.LabelAktion->text().isEmpty());

        // Both answered Yes: emptied, the real files processed, the items deselected.
        m_messages.answers = {true, true};
        form.ButtonStartClick();
        QCOMPARE(f.count(QStringLiteral("Kunden")), 0);
        QCOMPARE(f.count(QStringLiteral("Sendeliste")), 0);
        QVERIFY(form.SelectedItems().isEmpty());
        QCOMPARE(form.LabelAktion->text(), QStringLiteral("Fertig"));
        QVERIFY(form.LabelVorgang->text().isEmpty());
        QVERIFY(form.BtAbbruch->isHidden());
    }

    void abortLeavesTheRestSelected()
    {
        TableFolder f;
        TFormTableTool form;
        // The list is sorted: DREI, EINS, ZWEI. DREI is done first, and its deselection is the
        // first change the handler sees.
        setUpForm(form, f, {QStringLiteral("Eins"), QStringLiteral("Drei"), QStringLiteral("Zwei")});
        form.EditMode->setCurrentIndex(TFormTableTool::Reindex);
        form.show();
        form.BtAlle->click();
        // Once the first table is done the user presses "Abbruch", tries to close the
        // window and confirms the abort.
        bool checked = false;
        // The flag lets only the first selection change act. Later deselections during the same
        // run would otherwise press Abbruch again.
        connect(form.FileListbox1, &QListWidget::itemSelectionChanged, &form, [&] {
            if (checked)
                return;
            checked = true;
            QVERIFY(form.Running());
            QVERIFY(!form.ButtonStart->isEnabled());
            QVERIFY(!form.EditMode->isEnabled());
            QVERIFY(form.BtAbbruch->isVisible());
            QCOMPARE(form.LabelVorgang->text(), QStringLiteral("Tabellen indizieren"));
            form.BtAbbruch->click();
        });
        // answerYes answers both the question before the run and "Wirklich abbrechen ?".
        m_messages.answerYes = true;
        form.ButtonStartClick();
        QVERIFY(checked);
        // Only DREI was processed and deselected. EINS and ZWEI stay selected for a later run.
        QCOMPARE(form.SelectedItems(), QStringList({QStringLiteral("EINS.ADT"), QStringLiteral("ZWEI.ADT")}));
        QVERIFY(m_messages.texts().contains(QStringLiteral("Wirklich abbrechen ?")));
        QCOMPARE(form.LabelAktion->text(), QStringLiteral("Fertig"));
        QVERIFY(form.ButtonStart->isEnabled());

        // A close during a run stops it and closes the window after it.
        checked = false;
        // The abort handler is removed before the close handler is connected, so that only one of
        // them reacts.
        disconnect(form.FileListbox1, nullptr, &form, nullptr);
        connect(form.FileListbox1, &QListWidget::itemSelectionChanged, &form, [&] {
            if (checked)
                return;
            checked = true;
            // A close during the run is refused at first and the window stays up. The run stops
            // after EINS, and the window is hidden only afterwards, which QTRY_VERIFY waits for.
            QVERIFY(!form.close());
            QVERIFY(form.isVisible());
        });
        form.ButtonStartClick();
        QVERIFY(checked);
        QCOMPARE(form.SelectedItems(), QStringList({QStringLiteral("ZWEI.ADT")}));
        QTRY_VERIFY(!form.isVisible());
    }

    void tablesInUseStopTheRun_data()
    {
        QTest::addColumn<int>("function");
        QTest::addColumn<QString>("question");
        QTest::newRow("pack") << int(TFormTableTool::PackReindex) << "Tabellen in %1 wirklich packen und indizieren ?";
        QTest::newRow("reindex") << int(TFormTableTool::Reindex) << "Tabellen in %1 wirklich neu indizieren ?";
        QTest::newRow("dtx import") << int(TFormTableTool::DtxImport) << "Tabellen in %1 wirklich laden ?";
    }

    void tablesInUseStopTheRun()
    {
        QFETCH(int, function);
        QFETCH(QString, question);
        LockWait wait(300);
        TableFolder f;
        TFormTableTool form;
        setUpForm(form, f, {QStringLiteral("Kunden"), QStringLiteral("MessInfo"), QStringLiteral("Frei")});
        // Each table gets a dump, so the DTX import has the same three items as the other
        // functions.
        for (const char *name : {"Kunden.dtx", "MessInfo.dtx", "Frei.dtx"})
            QVERIFY(writeBytes(f.file(QString::fromLatin1(name)), "FID\r\n>9;\r\n"));
        Holder a, b;
        QCOMPARE(a.start(f.path(), QStringLiteral("Kunden"), "shared"), QByteArray("ready"));
        QCOMPARE(b.start(f.path(), QStringLiteral("MessInfo"), "shared"), QByteArray("ready"));
        const QByteArray before = readBytes(f.file(QStringLiteral("Frei.adt")));
        form.EditMode->setCurrentIndex(function);
        form.BtAlle->click();
        m_messages.answerYes = true;
        form.ButtonStartClick();
        // After the question comes the busy report, as an information message. The whole run
        // stops: Frei is free, yet its file and records are unchanged and all three items stay
        // selected.
        QCOMPARE(m_messages.texts(), QStringList({question.arg(f.path()),
                                                  QStringLiteral("Tabellen in Benutzung :\nKUNDEN\nMESSINFO")}));
        QCOMPARE(m_messages.entries.last().kind, MessageService::Kind::Information);
        QCOMPARE(readBytes(f.file(QStringLiteral("Frei.adt"))), before);
        QCOMPARE(f.column(QStringLiteral("Frei"), QStringLiteral("ID")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(form.SelectedItems().size(), 3);
        QVERIFY(a.quit());
        QVERIFY(b.quit());
    }

    void folderMissingIsSaid_data()
    {
        // Each function on a folder that is not there: the error names it, nothing is
        // asked first (the daily export asks its own question, which names no folder).
        QTest::addColumn<int>("function"); // -1 the structure update, -2 the daily export
        QTest::addColumn<QString>("folder"); // "FILE": a file, else below a temporary folder
        QTest::addColumn<QString>("error");
        const QString missing = QStringLiteral("Das Datenverzeichnis %1 existiert nicht");
        // Every function index from 0 to FunctionCount - 1 is tried on a folder named "weg" that
        // is never created.
        for (int f = 0; f < TFormTableTool::FunctionCount; ++f)
            QTest::addRow("function %d", f) << f << "weg" << missing;
        QTest::newRow("function on a file") << int(TFormTableTool::DtxExport) << "FILE" << missing;
        // With no folder at all, the message asks for a database first.
        QTest::newRow("function without folder") << int(TFormTableTool::Empty) << ""
                                                 << "Kein Datenpfad angegeben: bitte wählen Sie zuerst eine Datenbank";
        QTest::newRow("structure update") << -1 << "weg" << missing;
        QTest::newRow("structure update on a file") << -1 << "FILE" << missing;
        // The daily export's message adds which output was skipped.
        QTest::newRow("daily export") << -2 << "weg" << missing + QStringLiteral(": die Ausgabe 1 wurde übersprungen");
    }

    void folderMissingIsSaid()
    {
        QFETCH(int, function);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        QTemporaryDir dir;
        if (folder == QLatin1String("FILE")) {
            folder = dir.filePath(QStringLiteral("Kunden.adt"));
            QVERIFY(writeBytes(folder, "x"));
        } else if (!folder.isEmpty()) {
            folder = dir.filePath(folder);
        }
        TFormTableTool form;
        form.DirEdit1->SetText(folder);
        form.EditDatenpfad->SetText(folder);
        m_messages.answerYes = true;
        // For the message without %1, arg() returns the text unchanged, so the same line serves
        // every row.
        QStringList expected{error.arg(folder)};
        // Negative rows press the structure update's button (-1) or the daily export's test button
        // (-2). The latter asks its own question first, which is why that question heads the
        // expected list.
        if (function >= 0) {
            form.EditMode->setCurrentIndex(function);
            form.ButtonStartClick();
        } else if (function == -1) {
            form.BtCheck->click();
        } else {
            form.EditAutoPfad->SetText(folder);
            form.EditAutoZiel->SetText(dir.path());
            form.BtTest->click();
            expected.prepend(QStringLiteral("Ausgabe in das DTX-Format von Hand starten ?"));
        }
        QCOMPARE(m_messages.texts(), expected);
        QCOMPARE(m_messages.entries.last().kind, MessageService::Kind::Error);
    }

    void folderThatCannotBeListed()
    {
        TableFolder f;
        f.create(QStringLiteral("Kunden"), fields());
        QVERIFY(TableFiles::CanList(f.path()));
        QVERIFY(TableFiles::CheckDataFolder(f.path()));
        // The injected predicate makes CheckDataFolder fail on an existing folder, so its error
        // text can be checked without changing permissions.
        const Result<> fake = TableFiles::CheckDataFolder(f.path(), [](const QString &) { return false; });
        QVERIFY(!fake);
        QCOMPARE(fake.error(), QStringLiteral("Das Datenverzeichnis %1 kann nicht gelesen werden").arg(f.path()));

        // The permissions themselves stop only a user other than root.
        if (::geteuid() == 0)
            QSKIP("root reads every folder");
        const auto permissions = QFile::permissions(f.path());
        // The guard puts the permissions back on every way out, so the temporary folder can still
        // be cleared afterwards.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(f.path(), permissions); });
        // Both no rights at all and read/write without the owner's execute right make the folder
        // count as not listable.
        for (const auto mode : {QFileDevice::Permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner}) {
            QVERIFY(QFile::setPermissions(f.path(), mode));
            QVERIFY(!TableFiles::CanList(f.path()));
        }
        TFormTableTool form;
        form.DirEdit1->SetText(f.path());
        form.EditMode->setCurrentIndex(TFormTableTool::Reindex);
        m_messages.answerYes = true;
        // The error is the only message: no confirmation question comes before it.
        form.ButtonStartClick();
        QCOMPARE(m_messages.texts(), QStringList{fake.error()});
    }

    // The same functions and questions as the in-use test are reused.
    void writeProtectedFolderStopsTheRun_data() { tablesInUseStopTheRun_data(); }

    void writeProtectedFolderStopsTheRun()
    {
        // The check tells a write-protected folder from tables in use.
        QFETCH(int, function);
        QFETCH(QString, question);
        TableFolder f;
        TFormTableTool form;
        setUpForm(form, f, {QStringLiteral("Kunden"), QStringLiteral("Frei")});
        for (const char *name : {"Kunden.dtx", "Frei.dtx"})
            QVERIFY(writeBytes(f.file(QString::fromLatin1(name)), "FID\r\n>9;\r\n"));
        TmpfsMount mount;
        if (!mount.mount(f.path()))
            QSKIP("mounting a tmpfs is not permitted here");
        QVERIFY(mount.remountReadOnly());
        form.EditMode->setCurrentIndex(function);
        form.BtAlle->click();
        m_messages.answerYes = true;
        form.ButtonStartClick();
        // Here the second message is the write-protection error, shown as an Error, where tables
        // in use would give an information report. Both items stay selected.
        QCOMPARE(m_messages.texts(), QStringList({question.arg(f.path()),
                                                  QStringLiteral("Das Verzeichnis %1 ist schreibgeschützt").arg(f.path())}));
        QCOMPARE(m_messages.entries.last().kind, MessageService::Kind::Error);
        QCOMPARE(form.SelectedItems().size(), 2);
    }

    void dtxRunsThroughTheForm()
    {
        // Export with a target folder, then load the dumps back into the emptied
        // tables; a record that cannot be read is reported at the end.
        TableFolder f, target;
        TFormTableTool form;
        setUpForm(form, f, {QStringLiteral("Kunden"), QStringLiteral("Sendeliste")});
        form.EditMode->setCurrentIndex(TFormTableTool::DtxExport);
        // Clicking the box turns on the separate target folder, and the dumps go there under the
        // tables' own spelling.
        form.CheckBoxDest->click();
        form.DirEdit2->SetText(target.path());
        form.BtAlle->click();
        m_messages.answerYes = true;
        form.ButtonStartClick();
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Tabellen aus %1 als DTX-Format kopieren ?").arg(f.path())}));
        QVERIFY(QFile::exists(target.file(QStringLiteral("Kunden.dtx"))));
        QVERIFY(QFile::exists(target.file(QStringLiteral("Sendeliste.dtx"))));

        // The folders are swapped for the import: the dumps are read from target and loaded into
        // the tables in f.
        form.DirEdit1->SetText(target.path());
        form.EditMode->setCurrentIndex(TFormTableTool::DtxImport);
        form.CheckBoxDest->click();
        form.DirEdit2->SetText(f.path());
        select(form, {QStringLiteral("KUNDEN.DTX")});
        TAdsTable t;
        f.open(t, QStringLiteral("Kunden"), true);
        t.EmptyTable();
        t.Close();
        m_messages.entries.clear();
        form.ButtonStartClick();
        // A clean load shows nothing beyond the question, and the emptied table has its two
        // records back.
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Tabellen in %1 wirklich laden ?").arg(f.path())}));
        QCOMPARE(f.column(QStringLiteral("Kunden"), QStringLiteral("ID")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(form.LabelAktion->text(), QStringLiteral("Fertig"));

        // A value the field cannot take: the error is shown at the end, the record kept.
        f.create(QStringLiteral("Kunden"), {{QStringLiteral("ID"), FieldType::Integer, 0, 0}});
        select(form, {QStringLiteral("KUNDEN.DTX")});
        QVERIFY(writeBytes(target.file(QStringLiteral("Kunden.dtx")), "* Kunden\r\nFID\r\n>eins;\r\n>2;\r\n"));
        m_messages.entries.clear();
        form.ButtonStartClick();
        QCOMPARE(m_messages.entries.size(), 2);
        QCOMPARE(m_messages.entries[1].kind, MessageService::Kind::Error);
        QVERIFY(m_messages.entries[1].text.startsWith(QStringLiteral("KUNDEN: 1 Werte konnten nicht übernommen werden")));
        QVERIFY(form.LabelError->text().startsWith(QLatin1String("KUNDEN: Zeile 3: ID: ")));
        QCOMPARE(f.column(QStringLiteral("Kunden"), QStringLiteral("ID")), QStringList({QString(), QStringLiteral("2")}));

        // A dump that reads as UTF-8 is asked about through the form's questions; No
        // refuses it and the table stays as it was.
        f.create(QStringLiteral("Namen"), {{QStringLiteral("Name"), FieldType::String, 20, 0}});
        f.append(QStringLiteral("Namen"), {{QStringLiteral("Jäger")}});
        QVERIFY(writeBytes(target.file(QStringLiteral("Namen.dtx")), "* Namen\r\nFName\r\n>M\xc3\xbcller;\r\n"));
        // Namen.dtx was written after the list was filled, so the list is filled again before it
        // is selected.
        form.FillFileList();
        select(form, {QStringLiteral("NAMEN.DTX")});
        m_messages.entries.clear();
        // Yes to the run and No to the UTF-8 question. The third message is the resulting error,
        // and Namen keeps "Jäger".
        m_messages.answers = {true, false};
        form.ButtonStartClick();
        QCOMPARE(m_messages.entries.size(), 3);
        QCOMPARE(m_messages.entries[1].kind, MessageService::Kind::Confirmation);
        QVERIFY(m_messages.entries[1].text.startsWith(QStringLiteral("Die Datei %1 ist offenbar im Zeichensatz UTF-8")
                                                          .arg(target.file(QStringLiteral("Namen.dtx")))));
        QCOMPARE(m_messages.entries[2].kind, MessageService::Kind::Error);
        QCOMPARE(f.column(QStringLiteral("Namen"), QStringLiteral("Name")), QStringList({QStringLiteral("Jäger")}));
    }

    void ownDumpsLoadUnasked_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("asked") << false;
        QTest::newRow("unattended") << true;
    }

    void ownDumpsLoadUnasked()
    {
        // The tables' own dumps, one of a name with a blank ("* ALTE KUNDEN : exportiert
        // ..."): loaded without a question, and the run goes on to the next table.
        QFETCH(bool, unattended);
        TableFolder f;
        TFormTableTool form;
        const QStringList tables{QStringLiteral("Alte Kunden"), QStringLiteral("Kunden")};
        setUpForm(form, f, tables);
        // With AskLoadAnyway cleared, the run has no way to ask about a dump. Loading the tables'
        // own dumps must still work.
        if (unattended)
            form.AskLoadAnyway = nullptr;
        form.EditMode->setCurrentIndex(TFormTableTool::DtxExport);
        form.BtAlle->click();
        m_messages.answerYes = true;
        form.ButtonStartClick();
        // The tables are emptied after the export, so the records found at the end can only come
        // from the load.
        for (const QString &t : tables) {
            TAdsTable table;
            f.open(table, t, true);
            table.EmptyTable();
        }

        form.EditMode->setCurrentIndex(TFormTableTool::DtxImport);
        QCOMPARE(form.FileListbox1->count(), 2);
        form.BtAlle->click();
        m_messages.entries.clear();
        // Only the run's question gets Yes, and any further question would be answered No. The
        // full rows for both tables show none was asked.
        m_messages.answers = {true};
        m_messages.answerYes = false;
        form.ButtonStartClick();
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Tabellen in %1 wirklich laden ?").arg(f.path())}));
        for (const QString &t : tables)
            QCOMPARE(f.column(t, QStringLiteral("ID")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    }

    void doubtfulDumpIsAskedWithNeinAsDefault_data()
    {
        QTest::addColumn<QByteArray>("dump");
        QTest::addColumn<QString>("question"); // how it begins after the file's name
        // The dump's header names another table than the one its file name leads to.
        QTest::newRow("another table") << QByteArray("* Sendeliste : exportiert 01.01.2024 00:00:00\r\nFName\r\n>M\xfcller;\r\n")
                                       << "enthält die Tabelle Sendeliste, nicht NAMEN";
        QTest::newRow("UTF-8") << QByteArray("* Namen : exportiert 01.01.2024 00:00:00\r\nFName\r\n>M\xc3\xbcller;\r\n")
                               << "ist offenbar im Zeichensatz UTF-8";
    }

    void doubtfulDumpIsAskedWithNeinAsDefault()
    {
        // Enter must not put the rows of another table in place of this one's.
        QFETCH(QByteArray, dump);
        QFETCH(QString, question);
        TableFolder f;
        TFormTableTool form;
        // The tab is set and the table created by hand here, since Namen has other fields than
        // setUpForm gives.
        form.PageControl->setCurrentWidget(form.TabReorg);
        f.create(QStringLiteral("Namen"), {{QStringLiteral("Name"), FieldType::String, 20, 0}});
        f.append(QStringLiteral("Namen"), {{QStringLiteral("Jäger")}});
        QVERIFY(writeBytes(f.file(QStringLiteral("Namen.dtx")), dump));
        form.DirEdit1->SetText(f.path());
        form.EditMode->setCurrentIndex(TFormTableTool::DtxImport);
        form.BtAlle->click();
        m_messages.answers = {true, false};
        form.ButtonStartClick();
        QCOMPARE(m_messages.entries.size(), 3);
        QCOMPARE(m_messages.entries[0].text, QStringLiteral("Tabellen in %1 wirklich laden ?").arg(f.path()));
        // The run's own question keeps Yes as default. Only the question about the doubtful dump
        // defaults to No.
        QVERIFY(!m_messages.entries[0].defaultNo);
        QCOMPARE(m_messages.entries[1].kind, MessageService::Kind::Confirmation);
        QVERIFY2(m_messages.entries[1].text.startsWith(QStringLiteral("Die Datei %1 %2").arg(f.file(QStringLiteral("Namen.dtx")), question)),
                 qPrintable(m_messages.entries[1].text));
        QVERIFY(m_messages.entries[1].defaultNo);
        QCOMPARE(m_messages.entries[2].kind, MessageService::Kind::Error);
        QCOMPARE(f.column(QStringLiteral("Namen"), QStringLiteral("Name")), QStringList({QStringLiteral("Jäger")}));
    }
};

// QTEST_MAIN sets up a full QApplication, which the form's widgets need.
QTEST_MAIN(TestTableTool)
#include "tst_tabletool.moc"
