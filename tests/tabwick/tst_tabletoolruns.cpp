// The main form's structure update, data reduction, structure print, help and daily
// jobs.
#include "TabwickFixture.h"
#include "platform/tables/Holder.h"
#include "platform/tables/LockWait.h"
#include "platform/tables/TmpfsMount.h"

#include "tabwick/DirEdit.h"
#include "tabwick/ReduceForm.h"
#include "tabwick/TableTool.h"
#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/StructureUpdate.h"

#include "quillo/print/window/PrintForm.h"

#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Builds one field description for the table layouts below, converting the name from UTF-8; size
// and decimals default to 0 for types that take neither.
TAdsFieldDef field(const char *name, FieldType type, int size = 0, int decimals = 0)
{
    return {QString::fromUtf8(name), type, size, decimals};
}

// Selects exactly the list entries whose text appears in items and deselects all others; the match
// is case-sensitive, so callers pass the names the way the list shows them, which in these runs is
// upper case.
void select(TFormTableTool &form, const QStringList &items)
{
    for (int i = 0; i < form.FileListbox1->count(); ++i)
        form.FileListbox1->item(i)->setSelected(items.contains(form.FileListbox1->item(i)->text()));
}

// Gives a point in March 2024 on day d; the time must be written as hh:mm:ss, so "12:00:05" works
// but "12:00" would give an invalid time.
QDateTime day(int d, const char *time)
{
    return QDateTime(QDate(2024, 3, d), QTime::fromString(QString::fromLatin1(time), QStringLiteral("hh:mm:ss")));
}

} // namespace

// Drives the table tool's main form through whole runs, with a shared temporary program folder and
// a message service that records every question and message; the recorded texts are what most
// checks compare.
class TestTableToolRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Collects each shown message with its kind and answers questions from answerYes; init resets
    // it before every run.
    RecordingMessageService m_messages;
    // Installs m_messages for the whole test case; created in initTestCase and kept until the
    // object is destroyed.
    std::unique_ptr<ScopedMessageService> m_scope;

    // A form whose settings live in a file of the test and that never waits.
    std::unique_ptr<TFormTableTool> makeForm(const QString &settings = QString())
    {
        // The daily-job settings file defaults to Tabwick.ini in the temporary home, which init
        // deletes, so each run starts without stored jobs unless it passes its own file.
        auto form = std::make_unique<TFormTableTool>();
        form->LoadDailySettings(settings.isEmpty() ? m_home.filePath(QStringLiteral("Tabwick.ini")) : settings);
        // Replaces the form's wait with a no-op so runs that would pause return at once.
        form->Wait = [](int) {};
        return form;
    }

private slots:
    void initTestCase()
    {
        // Everything else writes into this folder, so an invalid one has to stop the case here.
        QVERIFY(m_home.isValid());
        // The form looks up program files here; trayOrTaskBar relies on this by writing Ads.INI
        // into the same folder.
        Paths::setProgramDir(m_home.path());
        m_scope = std::make_unique<ScopedMessageService>(&m_messages);
    }

    void init()
    {
        // Clears what the previous function recorded and restores the default yes answer, so
        // counts and texts compare per function.
        m_messages.entries.clear();
        m_messages.answers.clear();
        m_messages.answerYes = true;
        // Removes settings a previous function may have saved through the form, so makeForm starts
        // without daily jobs.
        QFile::remove(m_home.filePath(QStringLiteral("Tabwick.ini")));
    }

    void structureUpdateOnWriteProtectedFolder()
    {
        // A backup disk chosen as the data folder: said so, not "in use".
        TableFolder data, model;
        // The data and model tables differ by the column Neu, so the update has a table it would
        // have to rebuild.
        data.create(QStringLiteral("Kunden"), {field("ID", FieldType::String, 10)});
        model.create(QStringLiteral("Kunden"), {field("ID", FieldType::String, 10), field("Neu", FieldType::Integer)});
        TmpfsMount mount;
        // Mounting needs rights the machine may not grant; the case is skipped, not failed.
        if (!mount.mount(data.path()))
            QSKIP("mounting a tmpfs is not permitted here");
        QVERIFY(mount.remountReadOnly());
        auto form = makeForm();
        // The trailing separator is given on purpose: the expected message names data.path()
        // without it.
        form->EditDatenpfad->SetText(data.path() + QLatin1Char('/'));
        form->EditUpdate->SetText(model.path());
        // Expects the start question to be answered and then the read-only error, not the list of
        // tables in use that a failed open might suggest.
        form->BtCheck->click();
        QCOMPARE(m_messages.texts(), QStringList({QStringLiteral("Strukturupdate starten ?"),
                                                  QStringLiteral("Das Verzeichnis %1 ist schreibgeschützt").arg(data.path())}));
        QCOMPARE(m_messages.entries.last().kind, MessageService::Kind::Error);
    }

    void structureUpdate()
    {
        TableFolder data;
        // The model folder STRUKTUR lies inside the data folder itself, so the run must not treat
        // it as a table.
        const QString model = data.file(QStringLiteral("STRUKTUR"));
        QVERIFY(QDir().mkpath(model));
        data.create(QStringLiteral("Kunden"), {field("ID", FieldType::String, 10)});
        data.append(QStringLiteral("Kunden"), {{QStringLiteral("1")}, {QStringLiteral("2")}});
        data.create(QStringLiteral("Frei"), {field("ID", FieldType::String, 10)});
        {
            TAdsConnection c;
            c.SetConnectPath(model);
            c.Connect();
            c.CreateTable(QStringLiteral("Kunden"), {field("ID", FieldType::String, 10), field("Neu", FieldType::Integer)}, {});
        }
        auto form = makeForm();
        form->EditDatenpfad->SetText(data.path() + QLatin1Char('/'));
        form->EditUpdate->SetText(model);
        QStringList asked;
        // Records every table the form asks about; the returned code lets the rebuild go ahead, as
        // the later BAK001 and Neu checks show.
        form->AskStructureUpdate = [&](const QString &file) {
            asked << file;
            return 3;
        };

        // "No" changes nothing.
        m_messages.answerYes = false;
        // With the first question answered no, the run ends right after it: one message and no
        // backup folder.
        form->BtCheck->click();
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Strukturupdate starten ?")});
        QVERIFY(!QFile::exists(data.file(QStringLiteral("BAK001"))));

        // A table held by another program: listed, nothing changed.
        m_messages.entries.clear();
        m_messages.answerYes = true;
        {
            // Bounds how long a lock attempt waits while the other process holds the table.
            LockWait wait(300);
            Holder holder;
            // Another process opens Frei in shared mode; "ready" is its signal that the table is
            // held before the click.
            QCOMPARE(holder.start(data.path(), QStringLiteral("Frei"), "shared"), QByteArray("ready"));
            form->BtCheck->click();
            QVERIFY(holder.quit());
        }
        QCOMPARE(m_messages.texts(),
                 QStringList({QStringLiteral("Strukturupdate starten ?"), QStringLiteral("Tabellen in Benutzung :\nFrei.adt")}));
        QVERIFY(!QFile::exists(data.file(QStringLiteral("BAK001"))));
        QVERIFY(asked.isEmpty());

        // Free: the changed table is rebuilt with its records.
        m_messages.entries.clear();
        // With Frei free again, the same click rebuilds Kunden, asking once for it, and backs up
        // into the first numbered folder BAK001.
        form->BtCheck->click();
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Strukturupdate starten ?")});
        QCOMPARE(asked, QStringList{QStringLiteral("Kunden.adt")});
        QCOMPARE(form->BackupFolder, data.file(QStringLiteral("BAK001")));
        QCOMPARE(form->LabelVorgang->text(), QStringLiteral("Fertig"));
        // The cancel button is shown only while a run is going; after "Fertig" it must be hidden
        // again.
        QVERIFY(form->BtAbbruch->isHidden());
        // The rebuilt table keeps both records in order and adds Neu empty to each.
        QCOMPARE(data.column(QStringLiteral("Kunden"), QStringLiteral("ID")), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(data.column(QStringLiteral("Kunden"), QStringLiteral("Neu")), QStringList({QString(), QString()}));

        // "Abbrechen" at the question: the run counts as not complete.
        m_messages.entries.clear();
        {
            TAdsConnection c;
            c.SetConnectPath(model);
            c.Connect();
            // Changes the model again, a longer ID this time, so Kunden differs and the question
            // comes up once more.
            c.CreateTable(QStringLiteral("Kunden"), {field("ID", FieldType::String, 12)}, {});
        }
        // Answer code 1 stops at the question; the table keeps its previous layout and no second
        // backup folder BAK002 is made.
        form->AskStructureUpdate = [](const QString &) { return 1; };
        form->BtCheck->click();
        QCOMPARE(form->LabelVorgang->text(), QStringLiteral("Abbruch, Update nicht vollständig"));
        QCOMPARE(data.column(QStringLiteral("Kunden"), QStringLiteral("Neu")), QStringList({QString(), QString()}));
        QVERIFY(!QFile::exists(data.file(QStringLiteral("BAK002"))));

        // No models: the error, and the run ends normally.
        m_messages.entries.clear();
        // Emptied and made again so the model folder exists but holds no table.
        QVERIFY(QDir(model).removeRecursively());
        QVERIFY(QDir().mkpath(model));
        form->BtCheck->click();
        QCOMPARE(m_messages.texts(),
                 QStringList({QStringLiteral("Strukturupdate starten ?"), QStringLiteral("Keine Strukturdaten vorhanden !")}));
        // An empty model folder is an error, yet the run still ends with "Fertig", unlike the
        // cancel above.
        QCOMPARE(form->LabelVorgang->text(), QStringLiteral("Fertig"));
    }

    void structureUpdateWithoutDataFolder()
    {
        // An alias the list does not know leaves the folder empty: nothing is touched.
        const QString before = QDir::currentPath();
        QTemporaryDir cwd;
        // Runs in an empty working folder so that any file a relative path would create can be
        // found afterwards.
        QDir::setCurrent(cwd.path());
        auto form = makeForm();
        // An alias absent from the database list leaves the data folder empty.
        form->SetArguments({QStringLiteral("UNBEKANNT")});
        form->FormShow();
        // The model path is the empty data folder plus /STRUKTUR, so a run with that path would
        // work at the file system root.
        QCOMPARE(form->EditUpdate->Text(), QStringLiteral("/STRUKTUR"));
        form->BtCheck->click();
        // The working folder is restored before any check, since a failing QCOMPARE returns early
        // and would leave it changed for the cases that follow.
        QDir::setCurrent(before);
        // Said at once, without asking first.
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Kein Datenpfad angegeben: bitte wählen Sie zuerst eine Datenbank")});
        QCOMPARE(m_messages.entries[0].kind, MessageService::Kind::Error);
        // Nothing may appear in the working folder or at the root, where a backup from the empty
        // path would land.
        QVERIFY(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(!QFile::exists(QStringLiteral("/BAK001")));
    }

    void reduction()
    {
        TableFolder f;
        // Every reduced table needs the date column Datum; OhneFeld below gets only the ID.
        const QList<TAdsFieldDef> layout{field("ID", FieldType::String, 10), field("Datum", FieldType::Date)};
        // Around a cutoff of 01.01.2021: "alt" and "uralt" are older, "neu" falls on the cutoff
        // day, and "leer" has no date at all.
        const QList<QVariantList> records{{QStringLiteral("alt"), QStringLiteral("31.12.2020")},
                                          {QStringLiteral("neu"), QStringLiteral("01.01.2021")},
                                          {QStringLiteral("leer")},
                                          {QStringLiteral("uralt"), QStringLiteral("05.06.1999")}};
        // Three tables with the same layout and records; only the first two are selected and
        // listed, Andere is listed but not selected.
        for (const char *name : {"Messdaten", "Größe", "Andere"}) {
            f.create(QString::fromUtf8(name), layout);
            f.append(QString::fromUtf8(name), records);
        }
        f.create(QStringLiteral("OhneFeld"), {layout[0]});
        f.append(QStringLiteral("OhneFeld"), {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")}, {QStringLiteral("d")}});
        // The list mixes separators on purpose: several spaces, semicolons with a leading one and
        // a trailing extra word, a blank line and mixed letter case; each entry must still be
        // read.
        QVERIFY(writeBytes(f.file(QStringLiteral("reduce.cfg")), "messdaten.adt  Datum\r\n;GR\xd6\xdf" "E.ADT;Datum;egal\r\n"
                                                                 "Andere.adt Datum\r\n\r\nOhneFeld.adt Datum\r\n"));
        auto form = makeForm();
        form->PageControl->setCurrentWidget(form->TabReorg);
        form->DirEdit1->SetText(f.path());
        form->EditMode->setCurrentIndex(TFormTableTool::Reduce);
        // OhneFeld is selected and listed but has no Datum, so it must be reported and left whole.
        select(*form, {QStringLiteral("MESSDATEN.ADT"), QStringLiteral("GRÖßE.ADT"), QStringLiteral("OHNEFELD.ADT")});
        // Queued on the dialog so it runs only once ButtonStartClick has opened it and its event
        // loop turns; a direct call would find no open dialog.
        QTimer::singleShot(0, form->FormReduce, [&] {
            // The dialog loads reduce.cfg from the chosen folder by itself and shows its path.
            QCOMPARE(form->FormReduce->Labelreduce->text(), f.file(QStringLiteral("reduce.cfg")));
            form->FormReduce->EditDatum->setDate(QDate(2021, 1, 1));
            form->FormReduce->BtOk->click();
        });
        // Blocks until the dialog is closed and the run is over.
        form->ButtonStartClick();

        const QString backup = f.file(QStringLiteral("BAK001"));
        QCOMPARE(form->BackupFolder, backup);
        const QStringList texts = m_messages.texts();
        // Exactly three: the confirmation, where the dumps go, and the note for OhneFeld; the
        // selected tables that are reduced give no message of their own.
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts[0], QStringLiteral("Sind Sie sicher, daß Daten vor 01.01.2021 gelöscht werden sollen ?"));
        QCOMPARE(texts[1], QStringLiteral("Gelöschte Daten werden in %1 als DTX-Dateien gespeichert").arg(backup));
        QCOMPARE(texts[2], QStringLiteral("OHNEFELD: die Tabelle hat kein Feld \"Datum\"; es wurde nichts gelöscht"));
        // Older records are in the dump and gone; the cutoff day and empty dates stay.
        for (const char *name : {"Messdaten", "Größe"}) {
            // Of the four records only "neu" (on the cutoff) and "leer" (no date) remain, in their
            // order.
            QCOMPARE(f.column(QString::fromUtf8(name), QStringLiteral("ID")), QStringList({QStringLiteral("neu"), QStringLiteral("leer")}));
            const QByteArray dump = readBytes(backup + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".dtx"));
            // Each removed record is one line starting with '>' and fields ending with ';', in
            // table order; the name is passed so a failure shows which table.
            QVERIFY2(dump.contains("\r\n>alt;31.12.2020;\r\n>uralt;05.06.1999;\r\n"), name);
            QVERIFY(!dump.contains(">neu;"));
        }
        // Listed but not selected: untouched.
        QCOMPARE(f.count(QStringLiteral("Andere")), 4);
        QCOMPARE(f.count(QStringLiteral("OhneFeld")), 4);
        // A finished run clears the selection, so another start would need a new choice.
        QVERIFY(form->SelectedItems().isEmpty());
        QCOMPARE(form->LabelAktion->text(), QStringLiteral("Fertig"));

        // Cancelled dialog: nothing, not even a backup folder.
        m_messages.entries.clear();
        // Selects every table so that only the cancelled dialog can explain why nothing happens.
        form->BtAlle->click();
        QTimer::singleShot(0, form->FormReduce, [&] { form->FormReduce->BtAbbruch->click(); });
        form->ButtonStartClick();
        // Cancelling in the dialog comes before the confirmation, so not even that question is
        // asked.
        QVERIFY(m_messages.entries.isEmpty());
        QVERIFY(!QFile::exists(f.file(QStringLiteral("BAK002"))));
    }

    void reductionThatWritesNothingLeavesNoBackupFolder_data()
    {
        // Both rows reach the point after the backup folder is announced and before any record is
        // dumped: one by the user's stop, one by a disk without room.
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("stopped before the first table") << false;
        QTest::newRow("dump refused on a full disk") << true;
    }

    void reductionThatWritesNothingLeavesNoBackupFolder()
    {
        QFETCH(bool, fullDisk);
        SmallDisk disk;
        // The stop case needs no mount; only the full-disk row depends on it.
        if (fullDisk && !disk.mounted)
            QSKIP("no tmpfs can be mounted here");
        // Old records whose dump takes more room than a full disk has.
        TableFolder f;
        f.create(QStringLiteral("Mess"), {field("ID", FieldType::String, 10), field("Text", FieldType::String, 200),
                                          field("Datum", FieldType::Date)});
        QList<QVariantList> records;
        // 300 records each carrying 200 characters of text: the text alone is 60,000 characters,
        // more than the 48 * 1024 = 49,152 bytes left free below.
        for (int i = 1; i <= 300; ++i)
            records << QVariantList{QString::number(i), QString(200, QLatin1Char('x')), QStringLiteral("01.06.2020")};
        f.append(QStringLiteral("Mess"), records);
        const QString folder = fullDisk ? disk.path() : f.path();
        // On the small disk: room to open the table, none for its dump.
        if (fullDisk) {
            // The table is copied before the ballast fills the disk, so the file itself fits.
            QVERIFY(QFile::copy(f.file(QStringLiteral("Mess.adt")), disk.path() + QStringLiteral("/Mess.adt")));
            QVERIFY(disk.leaveFree(48 * 1024));
        }

        // The user stops the run once told where the dumps go.
        struct StopAtInfo : RecordingMessageService
        {
            std::function<void()> stop;
            // Queues the stop rather than clicking inside showInfo, then answers like the plain
            // recording service.
            int showInfo(const QString &text) override
            {
                if (stop)
                    QTimer::singleShot(0, stop);
                return RecordingMessageService::showInfo(text);
            }
        } messages;
        messages.answerYes = true;
        ScopedMessageService scope(&messages);
        auto form = makeForm();
        // Only the first row stops; on the full disk the run must fail on its own.
        if (!fullDisk)
            messages.stop = [&] { form->BtAbbruch->click(); };
        form->PageControl->setCurrentWidget(form->TabReorg);
        form->DirEdit1->SetText(folder);
        form->EditMode->setCurrentIndex(TFormTableTool::Reduce);
        // Replaces the dialog with a function that fills its list and cutoff and accepts, so no
        // window is shown.
        form->ReduceDialog = [&](const QString &) {
            form->FormReduce->Memoreduce->setPlainText(QStringLiteral("Mess.adt Datum"));
            form->FormReduce->EditDatum->setDate(QDate(2021, 1, 1));
            return true;
        };
        select(*form, {QStringLiteral("MESS.ADT")});
        form->ButtonStartClick();

        const QStringList texts = messages.texts();
        // The announcement already names BAK001 although the folder must not remain.
        QCOMPARE(texts.value(0), QStringLiteral("Gelöschte Daten werden in %1/BAK001 als DTX-Dateien gespeichert").arg(folder));
        if (fullDisk) {
            // The whole message list is printed on failure, since the disk error text is only
            // matched in part.
            QVERIFY2(texts.size() == 2 && texts[1].contains(QLatin1String("Nicht genug Speicherplatz")), qPrintable(texts.join('\n')));
            // Removes the file that fills the small disk; the call must succeed, proving it was
            // there.
            QVERIFY(QFile::remove(disk.ballast()));
        } else {
            QCOMPARE(texts.value(1), QStringLiteral("Wirklich abbrechen ?"));
        }
        // A stopped or failed run removes the backup folder it named and clears BackupFolder,
        // leaving no empty BAK001 behind.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/BAK001")));
        QVERIFY(form->BackupFolder.isEmpty());
        TOpenTable t;
        // Opened again from disk: all 300 records are still there, so nothing was deleted before
        // the dump failed or the stop came.
        t.open(folder, QStringLiteral("Mess"), false);
        QCOMPARE(t.table.RecordCount(), int(records.size()));
    }

    void reduceDialog()
    {
        TFormReduce dialog;
        // For 29.02.2024 the dialog proposes 01.01.2023, the first day of the year before.
        dialog.SetDefaultCutoff(QDate(2024, 2, 29));
        QCOMPARE(dialog.EditDatum->date(), QDate(2023, 1, 1));
        QTemporaryDir dir;
        // Without REDUCE.CFG the list stays as it was; an empty list asks for one.
        dialog.Memoreduce->clear();
        QStringList offered;
        const QString list = dir.filePath(QStringLiteral("liste.cfg"));
        QVERIFY(writeBytes(list, "Kunden.adt LastDate\r\n"));
        // Stands in for the open dialog: records the folder it is offered and returns the prepared
        // list.
        dialog.OpenFileName = [&](const QString &proposed) {
            offered << proposed;
            return list;
        };
        QTimer::singleShot(0, &dialog, [&] {
            QCOMPARE(dialog.Labelreduce->text(), QStringLiteral("Nicht geladen"));
            dialog.BtOk->click(); // empty: the error, then the open dialog
            // The second OK finds the loaded list and passes, so the dialog accepts.
            QCOMPARE(dialog.Labelreduce->text(), list);
            dialog.BtOk->click();
        });
        // Returns true as the dialog was accepted; it is given the folder that has no REDUCE.CFG.
        QVERIFY(dialog.ExecuteReduceDialog(dir.path()));
        // The open dialog starts in the folder given to ExecuteReduceDialog.
        QCOMPARE(offered, QStringList{dir.path()});
        QCOMPARE(m_messages.texts(),
                 QStringList({QStringLiteral("Bitte laden Sie die Tabellenliste für Datenverkleinerung"),
                              QStringLiteral("Sind Sie sicher, daß Daten vor 01.01.2023 gelöscht werden sollen ?")}));
        QCOMPARE(dialog.Lines(), QStringList{QStringLiteral("Kunden.adt LastDate")});
        // Saved in code page 1252 with CR LF.
        dialog.Memoreduce->setPlainText(QStringLiteral("Größe.adt Tag\nB.adt X"));
        const QString saved = dir.filePath(QStringLiteral("REDUCE.CFG"));
        // Stands in for the save dialog so the file is written to a known path.
        dialog.SaveFileName = [&](const QString &) { return saved; };
        dialog.BtReduceSave->click();
        QCOMPARE(readBytes(saved), QByteArray("Gr\xf6\xdf" "e.adt Tag\r\nB.adt X\r\n"));
        // After saving, the label names the saved file just as it does after loading.
        QCOMPARE(dialog.Labelreduce->text(), saved);
    }

    void structurePrint()
    {
        TableFolder f;
        f.create(QStringLiteral("Preise"),
                 {field("Name", FieldType::String, 30), field("Betrag", FieldType::BCD, 10, 2), field("Faktor", FieldType::Float),
                  field("Summe", FieldType::Currency), field("Notiz", FieldType::Memo)},
                 {{QStringLiteral("NAME"), QStringLiteral("Name;Faktor"), TAdsIndexDef::Unique}});
        // A second table that is not selected; the print must not contain it.
        f.create(QStringLiteral("Leer"), {field("X", FieldType::Integer)});
        TFormPrint print(PrintVariant::Tabwick);
        auto form = makeForm();
        form->FormPrint = &print;
        // A fixed clock so the date and time in the header and the "Stand" line are known.
        form->Clock = [] { return day(9, "14:05:30"); };
        form->PageControl->setCurrentWidget(form->TabReorg);
        form->DirEdit1->SetText(f.path());
        form->EditMode->setCurrentIndex(TFormTableTool::StructurePrint);
        select(*form, {QStringLiteral("PREISE.ADT")});
        form->ButtonStartClick();
        // Printing asks no question and shows no message.
        QVERIFY(m_messages.entries.isEmpty()); // no question
        QVERIFY(print.isVisible());
        const TPrintOutput &out = print.Output();
        QCOMPARE(out.Title(), QStringLiteral("Quindel Tabellenstruktur"));
        QCOMPARE(out.HeaderLines(),
                 QStringList({"ZE008   Arial", "TL090Tabellenstruktur", "TR08509.03.2024     Seite ", "PN", "NL", "Y+001",
                              "LH180", "NL", "NL", "NL"}));
        const QStringList expected{
            "ZE012B  Arial", "T+Tabellenstruktur", "ZE010   Arial", "X+030", "T+Stand 09.03.2024 14:05:30", "NL", "NL",
            "NL", "T+Tabelle : PREISE", "NL", "Y+001", "LH150",
            "LV000", "TL060Name", "TL020String", "TR02030", "X+003", "TL027", "TL010", "TL010", "LV000", "NL",
            "LV000", "TL060Betrag", "TL020BCD", "TR02034", "X+003", "TL027:2", "TL010", "TL010", "LV000", "NL",
            "LV000", "TL060Faktor", "TL020Float", "TR0208", "X+003", "TL027", "TL010Float", "TL010", "LV000", "NL",
            "LV000", "TL060Summe", "TL020Currency", "TR0208", "X+003", "TL027", "TL010", "TL010Curr", "LV000", "NL",
            "LV000", "TL060Notiz", "TL020Memo", "TR0200", "X+003", "TL027", "TL010", "TL010", "LV000", "NL",
            "LH150", "LV000", "TL050NAME", "TL090Name;Faktor", "XX150", "LV000", "NL",
            "LH150", "NL", "NL", "NL", "T+<Ende>"};
        // Only the end of page 0 is compared, as long as the expected block; what comes before it
        // does not matter.
        QCOMPARE(out.PageLines(0).mid(out.PageLines(0).size() - expected.size()), expected);
        QCOMPARE(form->LabelAktion->text(), QStringLiteral("Fertig"));
        // As after a reduction, the finished run clears the selection.
        QVERIFY(form->SelectedItems().isEmpty());
        print.close();
    }

    void structurePrintStartsAPageBeyond250mm_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("page");
        // The row's y plus the 10 mm margin set below: 240 gives 250 mm and the table heading
        // stays on page 0, 241 gives 251 mm and it goes to page 1.
        QTest::newRow("at 250 mm") << 240 << 0;
        QTest::newRow("at 251 mm") << 241 << 1;
    }

    void structurePrintStartsAPageBeyond250mm()
    {
        QFETCH(int, y);
        QFETCH(int, page);
        TableFolder f;
        f.create(QStringLiteral("T"), {field("X", FieldType::Integer)});
        TFormPrint print(PrintVariant::Tabwick);
        auto form = makeForm();
        form->FormPrint = &print;
        // Starts an empty output so the only position is the one set by the next line.
        print.ResetOutput();
        print.AddLine(QStringLiteral("YY%1").arg(y, 3, 10, QLatin1Char('0'))); // 10 mm top margin
        RecordingProgress p;
        // Prints one table straight into the print form, without the main form's run around it.
        QVERIFY(form->PrintTableStructure(f.path(), QStringLiteral("T"), p));
        QVERIFY(print.Output().PageLines(page).contains(QStringLiteral("T+Tabelle : T")));
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("files");
        // The paths are relative to the program folder.
        QTest::addColumn<QString>("opened"); // empty: the error
        // With both present the pdf is opened, although it lies in a folder named differently.
        QTest::newRow("pdf before htm") << QStringList{"PHilfe/Quindel.pdf", "Hilfe/Quindel.htm"} << "PHilfe/Quindel.pdf";
        // Folder and file names are found whatever their case.
        QTest::newRow("htm in any case") << QStringList{"hilfe/QUINDEL.HTM"} << "hilfe/QUINDEL.HTM";
        QTest::newRow("none") << QStringList{"Hilfe/Alias.htm"} << "";
    }

    void help()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opened);
        QTemporaryDir program;
        for (const QString &name : files) {
            // Makes the subfolder first; writeBytes is given a full path in it.
            QDir().mkpath(QFileInfo(program.filePath(name)).path());
            QVERIFY(writeBytes(program.filePath(name), "x"));
        }
        auto form = makeForm();
        // The program folder is given with its trailing separator, and the opened path must still
        // come out as one separator between folder and name.
        form->ProgramFolder = program.path() + QLatin1Char('/');
        QStringList shown;
        // Records the file instead of opening it; the true result counts as opened.
        form->OpenHelpDocument = [&](const QString &file) {
            shown << file;
            return true;
        };
        // The help menu entry; with no help file found the error names only Quindel.
        form->MnInhalt->trigger();
        if (opened.isEmpty()) {
            QVERIFY(shown.isEmpty());
            QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Hilfedatei Quindel nicht gefunden")});
        } else {
            QCOMPARE(shown, QStringList{program.path() + QLatin1Char('/') + opened});
        }
        // The alias help names the whole path when it is missing.
        m_messages.entries.clear();
        shown.clear();
        form->ShowAliasHelp();
        // The same case-blind lookup the form uses, so the expected path matches the case the
        // files were written in.
        const QString alias = Paths::resolveNoCase(program.path(), QStringLiteral("Hilfe/Alias.htm"));
        if (files.contains(QStringLiteral("Hilfe/Alias.htm")))
            QCOMPARE(shown, QStringList{alias});
        else
            QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("Hilfedatei %1 nicht gefunden").arg(alias)});
    }

    // Two files whose names differ only in case (Linux allows them, a copy from
    // another machine brings them): either could be the table KUNDEN, so every run
    // refuses it with an error naming both, and writes nothing.
    void tableNamedTwiceIsRefused_data()
    {
        // Each number from 0 up to FunctionCount is a function of the reorganisation page.
        QTest::addColumn<int>("function"); // -1 the structure update, -2 the daily export
        QTest::addColumn<QString>("twins"); // "adt": two table files, "dtx": two dumps
        for (int f = 0; f < TFormTableTool::FunctionCount; ++f)
            QTest::addRow("function %d", f) << f << "adt";
        // DTX import reads dumps, so its row duplicates the dump file instead.
        QTest::newRow("dtx import of two dumps") << int(TFormTableTool::DtxImport) << "dtx";
        QTest::newRow("structure update") << -1 << "adt";
        QTest::newRow("daily export") << -2 << "adt";
    }

    void tableNamedTwiceIsRefused()
    {
        QFETCH(int, function);
        QFETCH(QString, twins);
        const QList<TAdsFieldDef> layout{field("ID", FieldType::String, 10), field("Datum", FieldType::Date)};
        TableFolder f, copied, model, target;
        f.create(QStringLiteral("Kunden"), layout);
        f.append(QStringLiteral("Kunden"), {{QStringLiteral("1"), QStringLiteral("01.01.2000")}});
        // A dump in the same folder, so the import has a file to read in the adt rows too.
        QVERIFY(writeBytes(f.file(QStringLiteral("Kunden.dtx")), "* Kunden\r\nFID\r\n>9;\r\n"));
        QStringList names;
        if (twins == QLatin1String("adt")) {
            copied.create(QStringLiteral("Kunden"), layout);
            copied.append(QStringLiteral("Kunden"), {{QStringLiteral("2"), QStringLiteral("01.01.2000")}});
            // A second, different table copied in under the upper-case name.
            QVERIFY(QFile::copy(copied.file(QStringLiteral("Kunden.adt")), f.file(QStringLiteral("KUNDEN.ADT"))));
            // In the order of the error message: upper case sorts before lower case.
            names = QStringList{QStringLiteral("KUNDEN.ADT"), QStringLiteral("Kunden.adt")};
        } else {
            QVERIFY(writeBytes(f.file(QStringLiteral("KUNDEN.DTX")), "* Kunden\r\nFID\r\n>8;\r\n"));
            names = QStringList{QStringLiteral("KUNDEN.DTX"), QStringLiteral("Kunden.dtx")};
        }
        // The model has the extra column Neu, so the structure update would have a reason to
        // rebuild.
        model.create(QStringLiteral("Kunden"), layout + QList<TAdsFieldDef>{field("Neu", FieldType::Integer)});
        // Reads every file, hidden ones included, so any change, lock file or backup folder would
        // show in the comparison.
        const auto contents = [](const QString &folder) {
            QMap<QString, QByteArray> out;
            for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                out.insert(name, readBytes(folder + QLatin1Char('/') + name));
            return out;
        };
        const QMap<QString, QByteArray> before = contents(f.path());

        TFormPrint print(PrintVariant::Tabwick);
        auto form = makeForm();
        form->FormPrint = &print;
        // Accepts at once, so a reduction would go on and could only be stopped by the name check.
        form->ReduceDialog = [](const QString &) { return true; };
        // Answers every question yes for all tables, so the update is not stopped by asking.
        form->AskStructureUpdate = [](const QString &) { return int(AnswerAll); };
        if (function == -1) {
            form->EditDatenpfad->SetText(f.path());
            form->EditUpdate->SetText(model.path());
            form->BtCheck->click();
        } else if (function == -2) {
            form->EditAutoPfad->SetText(f.path());
            form->EditAutoZiel->SetText(target.path());
            form->BtTest->click();
        } else {
            form->PageControl->setCurrentWidget(form->TabReorg);
            form->DirEdit1->SetText(f.path());
            form->EditMode->setCurrentIndex(function);
            // Both files show up as one entry; the check that they differ only in case comes at
            // the run.
            QCOMPARE(form->FileListbox1->count(), 1);
            form->BtAlle->click();
            form->ButtonStartClick();
        }
        print.close();

        QVERIFY(!m_messages.entries.isEmpty());
        const RecordingMessageService::Entry said = m_messages.entries.last();
        QCOMPARE(said.kind, MessageService::Kind::Error);
        QVERIFY2(said.text.contains(QStringLiteral("Die Dateien %1 und %2 unterscheiden sich nur in der Groß-/Kleinschreibung")
                                        .arg(f.file(names[0]), f.file(names[1]))),
                 qPrintable(said.text));
        // Not a byte, file or folder added, changed or removed in the data folder.
        QCOMPARE(contents(f.path()), before);
        // No daily export has reached the target.
        QVERIFY(contents(target.path()).isEmpty());
    }

    void dailyJobs()
    {
        TableFolder source, target, source2;
        for (const char *name : {"Kunden", "Sendeliste"}) {
            source.create(QString::fromLatin1(name), {field("ID", FieldType::String, 10)});
            source.append(QString::fromLatin1(name), {{QStringLiteral("1")}});
        }
        // A table that cannot be read: its earlier dump stays, the others are written.
        QVERIFY(writeBytes(source.file(QStringLiteral("Kaputt.adt")), QByteArray(4096, 'x')));
        QVERIFY(writeBytes(target.file(QStringLiteral("Kaputt.dtx")), "vom Vortag"));
        QTemporaryDir work;
        const QString ran = work.filePath(QStringLiteral("lief"));
        const QString settings = work.filePath(QStringLiteral("Tabwick.ini"));
        TDailySettings s;
        s.AutoPfad = source.path();
        s.AutoZiel = target.path();
        // AutoPfad2 is set but its target AutoZiel2 stays empty, so that second export is skipped.
        s.AutoPfad2 = source2.path(); // no target: skipped with a note
        s.AutoZeit = QStringLiteral("12:00");
        s.AutoAktiv = true;
        // The program job appends one line to a file in the work folder, so each run shows as one
        // more "x\n".
        s.AutoProgramm = QStringLiteral("echo x >> '%1'").arg(ran);
        s.ProgrammZeit = QStringLiteral("23:58");
        s.ProgrammAktiv = true;
        QVERIFY(s.Save(settings));
        auto form = makeForm(settings);
        QDateTime now = day(1, "11:59:55");
        // Each tick reads now, so the runs below set the clock between ticks.
        form->Clock = [&] { return now; };
        form->show();
        // Shown and then minimised, to check that a run brings the window up and puts it back.
        form->showMinimized();
        auto dumps = [&] { return QDir(target.path()).entryList({QStringLiteral("*.dtx")}, QDir::Files, QDir::Name); };

        // Five seconds before 12:00 the export is not yet due; only the previous dump is in the
        // target.
        form->Timer1Timer();
        QCOMPARE(dumps(), QStringList{QStringLiteral("Kaputt.dtx")});
        now = day(1, "12:00:05");
        form->Timer1Timer();
        QCOMPARE(dumps(), QStringList({QStringLiteral("Kaputt.dtx"), QStringLiteral("Kunden.dtx"), QStringLiteral("Sendeliste.dtx")}));
        // The unreadable table's dump from the day before is left as it was, not replaced by an
        // empty one.
        QCOMPARE(readBytes(target.file(QStringLiteral("Kaputt.dtx"))), QByteArray("vom Vortag"));
        QCOMPARE(m_messages.entries.size(), 2);
        QCOMPARE(m_messages.entries[0].kind, MessageService::Kind::Error);
        QVERIFY2(m_messages.entries[0].text.startsWith(QLatin1String("KAPUTT: ")), qPrintable(m_messages.entries[0].text));
        QCOMPARE(m_messages.entries[1].text,
                 QStringLiteral("Datenpfad 2 oder Zielpfad 2 ist leer: diese Ausgabe wurde übersprungen"));
        // The window came up on the page of the job and went back to the task bar.
        QCOMPARE(form->PageControl->currentWidget(), form->TabAuto);
        QVERIFY(form->isMinimized());
        // The timer keeps running for the jobs still to come.
        QVERIFY(form->Timer1->isActive());

        // Once a day: not again in its window, armed again after it.
        QFile::remove(target.file(QStringLiteral("Kunden.dtx")));
        m_messages.entries.clear();
        // At 12:04:55 the export is still within its window and already done, so the removed dump
        // is not written again.
        now = day(1, "12:04:55");
        form->Timer1Timer();
        QVERIFY(!QFile::exists(target.file(QStringLiteral("Kunden.dtx"))));
        now = day(1, "12:05:05");
        // At 12:05:05 the window is over, and the job is armed for the next day.
        form->Timer1Timer();
        QVERIFY(form->AutoJob.Armed);
        // A tick while a function runs does nothing and leaves the job armed.
        now = day(2, "12:00:05");
        bool ticked = false;
        // The reduction's work is replaced by a tick at 12:00:05 on day 2, so the tick comes while
        // a function runs.
        form->FunctionRuns[TFormTableTool::Reduce] = [&] {
            form->Timer1Timer();
            ticked = true;
        };
        form->DirEdit1->SetText(source.path());
        form->EditMode->setCurrentIndex(TFormTableTool::Reduce);
        form->ButtonStartClick();
        QVERIFY(ticked);
        QVERIFY(!QFile::exists(target.file(QStringLiteral("Kunden.dtx"))));
        QVERIFY(form->AutoJob.Armed);
        // After the function ends, the same moment is still due, and the next tick writes the
        // export.
        form->Timer1Timer();
        QVERIFY(QFile::exists(target.file(QStringLiteral("Kunden.dtx"))));

        // The program job across midnight: due at 23:58, and again the next day.
        QVERIFY(!QFile::exists(ran));
        now = day(2, "23:58:05");
        form->Timer1Timer();
        // The program runs outside the form, so its line is waited for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(ran), QByteArray("x\n"), 30000);
        // Ticks before, at and after midnight: none of them runs the program again, and the last,
        // more than five minutes after 23:58, arms it for the next day.
        for (const QDateTime &t : {day(2, "23:59:55"), day(3, "00:01:00"), day(3, "00:03:05")}) {
            now = t;
            form->Timer1Timer();
        }
        // One second after 23:58 on day 3 is already enough for the second run.
        now = day(3, "23:58:01");
        form->Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(readBytes(ran), QByteArray("x\nx\n"), 30000);
        // "Aktivieren" off: the job waits, whatever the clock says.
        now = day(4, "12:00:00");
        form->Timer1Timer();
        // At noon on day 4 the program job is armed for 23:58.
        QVERIFY(form->ProgramJob.Armed);
        // Unchecking "Aktivieren" alone, without saving, keeps the job from running.
        form->CBoxProgrammaktiv->setChecked(false);
        now = day(4, "23:58:05");
        form->Timer1Timer();
        QVERIFY(form->ProgramJob.Armed);
    }

    void dailyJobsWaitForTheStart()
    {
        // No tick while the database selection of the start is open.
        auto form = makeForm();
        // A new form does not tick before FormShow has run.
        QVERIFY(!form->Timer1->isActive());
        bool activeDuringSelection = true;
        // The database selection at start is replaced; it records whether the timer was running
        // while it was open.
        form->SelectDatabase = [&] {
            activeDuringSelection = form->Timer1->isActive();
            // An alias and no cancel: the start goes on and the timer begins afterwards.
            return TSelectDbResult{QStringLiteral("NIX"), 1, false};
        };
        form->FormShow();
        QVERIFY(!activeDuringSelection);
        QVERIFY(form->Timer1->isActive());
        // "Abbruch" ends the program: the jobs never start.
        auto ended = makeForm();
        // Cancelling the selection ends the start before the timer.
        ended->SelectDatabase = [] { return TSelectDbResult{QString(), 1, true}; };
        ended->FormShow();
        QVERIFY(!ended->Timer1->isActive());
    }

    void dailyJobInTwoCopies()
    {
        // Two copies of the tool of one user, ticking in the same window: one export.
        TableFolder source, target;
        source.create(QStringLiteral("Kunden"), {field("ID", FieldType::String, 10)});
        QTemporaryDir work;
        const QString settings = work.filePath(QStringLiteral("Tabwick.ini"));
        TDailySettings s;
        s.AutoPfad = source.path();
        s.AutoZiel = target.path();
        s.AutoZeit = QStringLiteral("12:00");
        s.AutoAktiv = true;
        QVERIFY(s.Save(settings));
        auto a = makeForm(settings);
        auto b = makeForm(settings);
        QDateTime now;
        // Both copies read one clock, as on one machine.
        a->Clock = b->Clock = [&] { return now; };
        const QString dump = target.file(QStringLiteral("Kunden.dtx"));

        now = day(1, "12:00:05");
        // Copy a runs the export and claims it for the day.
        a->Timer1Timer();
        QVERIFY(QFile::remove(dump));
        now = day(1, "12:00:15");
        // Ten seconds later copy b finds the claim, writes nothing and disarms its job.
        b->Timer1Timer();
        QVERIFY(!QFile::exists(dump));
        QVERIFY(!b->AutoJob.Armed);

        // While one copy runs it the other waits and finds it done afterwards.
        now = day(1, "13:00:00");
        // At 13:00 the window is over and both copies arm again.
        a->Timer1Timer();
        b->Timer1Timer();
        now = day(2, "12:00:05");
        {
            // Holds the lock a running export takes, as if the other copy were in the middle of
            // it.
            QLockFile running(TDailyRunClaim::LockFile(settings, QStringLiteral("AUTO")));
            QVERIFY(running.tryLock(0));
            // b cannot claim and must wait: no dump, and its job stays armed for the next tick.
            b->Timer1Timer();
            QVERIFY(!QFile::exists(dump));
            QVERIFY(b->AutoJob.Armed);
        }
        now = day(2, "12:00:15");
        // With the lock released b runs the export itself.
        b->Timer1Timer();
        QVERIFY(QFile::remove(dump));
        now = day(2, "12:00:25");
        // a finds the day's export done and writes nothing.
        a->Timer1Timer();
        QVERIFY(!QFile::exists(dump));
        // Neither copy reports anything to the user about the other.
        QCOMPARE(m_messages.texts(), QStringList());
    }

    void dailySettings()
    {
        QTemporaryDir work;
        const QString settings = work.filePath(QStringLiteral("Tabwick.ini"));
        // Only AUTOZEIT is invalid; PROGRAMMZEIT is valid and the paths are missing.
        QVERIFY(writeBytes(settings, "[QUINDEL]\r\nAUTOZEIT=25:00\r\nAUTOAKTIV=1\r\nPROGRAMMZEIT=06:30\r\n"));
        auto form = makeForm(settings);
        // A stored time that is no time: the program starts, that job stays off.
        QVERIFY(!form->AutoJob.Time());
        QVERIFY(!form->AutoJob.Armed);
        // Times count in milliseconds since midnight: 06:30 is 6 * 3,600,000 + 30 * 60,000 =
        // 23,400,000.
        QCOMPARE(*form->ProgramJob.Time(), 6 * 3600 * 1000 + 30 * 60 * 1000);
        // The field shows the stored text as it was, so the user sees what to correct.
        QCOMPARE(form->EditAutoZeit->text(), QStringLiteral("25:00"));
        form->show();
        // The message comes once the form is shown, not on loading; QTRY waits for it.
        QTRY_COMPARE(m_messages.texts(), QStringList{QStringLiteral("'25:00' ist keine gültige Zeit")});

        // Leaving a field: a valid time becomes the job's, another text changes nothing.
        m_messages.entries.clear();
        // Leaving the field with the invalid text repeats the message and changes nothing.
        form->EditAutoZeitExit(form->EditAutoZeit);
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("'25:00' ist keine gültige Zeit")});
        form->EditAutoZeit->setText(QStringLiteral("21:45"));
        form->EditAutoZeitExit(form->EditAutoZeit);
        // 21:45 becomes (21 * 60 + 45) * 60,000 = 78,300,000 milliseconds.
        QCOMPARE(*form->AutoJob.Time(), (21 * 60 + 45) * 60 * 1000);

        // "Speichern" writes nothing while a time is not valid.
        m_messages.entries.clear();
        const QByteArray before = readBytes(settings);
        form->EditProgrammAutozeit->setText(QStringLiteral("30:00"));
        form->EditAutoPfad->SetText(QStringLiteral("/neu"));
        // The invalid program time stops the whole save, so the changed path is not written
        // either.
        form->BtSpeichern->click();
        QCOMPARE(m_messages.texts(), QStringList{QStringLiteral("'30:00' ist keine gültige Zeit")});
        // The file is unchanged byte for byte.
        QCOMPARE(readBytes(settings), before);
        form->EditProgrammAutozeit->setText(QStringLiteral("07:00"));
        form->BtSpeichern->click();
        const TDailySettings back = TDailySettings::Load(settings);
        QCOMPARE(back.AutoPfad, QStringLiteral("/neu"));
        QCOMPARE(back.AutoZeit, QStringLiteral("21:45"));
        QCOMPARE(back.ProgrammZeit, QStringLiteral("07:00"));
        // AUTOAKTIV=1 from the file survives the save.
        QVERIFY(back.AutoAktiv);
    }

    void trayOrTaskBar()
    {
        TableFolder f;
        // Registers the alias DA for the folder in the database list the form reads from the
        // program folder.
        QVERIFY(writeBytes(m_home.filePath(QStringLiteral("Ads.INI")),
                           "[DataBases]\r\nDA=" + f.path().toUtf8() + ";A\r\n"));
        auto form = makeForm();
        // The second argument "hide" starts the form in hidden mode.
        form->SetArguments({QStringLiteral("DA"), QStringLiteral("hide")});
        form->FormShow();
        QVERIFY(form->HiddenMode);
        // No notification area: minimised, never hidden.
        form->UseTray = false;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->MnTaskbar->trigger();
        QVERIFY(form->isVisible());
        // Minimising can take effect after the call returns; QTRY waits for it.
        QTRY_VERIFY(form->isMinimized());
        // With one: hidden, and a double click brings the window back with its folders.
        form->UseTray = true;
        form->showNormal();
        form->MnTaskbar->trigger();
        QVERIFY(!form->isVisible());
        // Cleared so that restoring must fill the folder in again.
        form->DirEdit1->SetText(QString());
        // A double click on the tray icon shows the window and leaves hidden mode.
        form->TrayActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(form->isVisible());
        QVERIFY(form->RestoredFromTray);
        QVERIFY(!form->HiddenMode);
        // The folder comes back from the alias given at start.
        QCOMPARE(form->DirEdit1->Text(), f.path());
    }
};

// Creates the application and runs the private slots in order: initTestCase once, init before each
// case.
QTEST_MAIN(TestTableToolRuns)
#include "tst_tabletoolruns.moc"
