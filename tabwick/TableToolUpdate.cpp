// The structure update and the data reduction of the main form.
#include "tabwick/DirEdit.h"
#include "tabwick/ReduceForm.h"
#include "tabwick/TableToolPrivate.h"
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/Reduce.h"
#include "tabwick/ops/StructureUpdate.h"
#include "tabwick/ops/TableFiles.h"
#include "tabwick/ops/TableOps.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QListWidget>
#include <QScopeGuard>

namespace {

// The table files of a folder as they are spelt.
QStringList tableFileNames(const QString &folder)
{
    QStringList out;
    for (const QString &e : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase))
        if (e.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
            out << e;
    return out;
}

} // namespace

void TFormTableTool::AutoUpdateAndClose()
{
    BtCheckClick();
    close();
}

void TFormTableTool::RunStructureUpdate()
{
    const QString data = RemoveBackslash(EditDatenpfad->Text());
    const QString model = RemoveBackslash(EditUpdate->Text());
    UpdateSucceeded = false;
    if (AutoMode)
        Wait(50);
    // Without a data folder it can list (an alias the list does not know, a folder
    // gone) nothing is asked and nothing touched.
    if (const Result<> ok = TableFiles::CheckDataFolder(data); !ok) {
        ShowError(ok.error());
        return;
    }
    if (!AutoMode && !AskYesNo(QStringLiteral("Strukturupdate starten ?")))
        return;
    m_failures.clear();
    m_notes.clear();
    FormProgress progress(*this);

    // Every table of the data folder must be free before any is touched.
    BeginFrame(QStringLiteral("Tabellen prüfen"));
    const QStringList files = tableFileNames(data);
    const TTablesInUse inUse = ::CheckTablesInUse(data, files, progress);
    EndFrame();
    LabelVorgang->clear();
    LabelDatenbank->clear();
    LabelAktion->clear();
    if (inUse.Aborted)
        return;
    if (!inUse.Error.isEmpty()) {
        ShowError(inUse.Error);
        return;
    }
    if (!inUse.Busy.isEmpty()) {
        QString report = QStringLiteral("Tabellen in Benutzung :");
        for (const QString &file : files)
            if (inUse.Busy.contains(TableFiles::TableOfItem(file)))
                report += QLatin1Char('\n') + file;
        ShowInfo(report);
        return;
    }

    BeginFrame(QStringLiteral("Strukturupdate"));
    TStructureUpdate update(data, model, progress);
    update.AutoMode = AutoMode;
    update.EmptyFirst = CBoxLeeren->isChecked();
    update.Ask = AskStructureUpdate;
    update.AutoPause = [this] { Wait(500); };
    update.Beep = [] { QApplication::beep(); };
    Result<> r = ResultOk;
    try {
        r = update.Run();
    } catch (const EPlatformError &e) {
        r = ResultError(e.message());
    }
    BackupFolder = update.BackupFolder;
    EndFrame();
    LabelDatenbank->clear();
    LabelAktion->clear();
    LabelVorgang->setText(r && !update.Aborted ? QStringLiteral("Fertig")
                                               : QStringLiteral("Abbruch, Update nicht vollständig"));
    // New tables show in the list of the "Tools" page.
    FillFileList();
    if (update.NoModels)
        ShowError(QStringLiteral("Keine Strukturdaten vorhanden !"));
    m_failures << update.Notes;
    m_notes << update.Recovered;
    UpdateSucceeded = r && !update.Aborted && m_failures.isEmpty();
    ShowRunMessages(r ? QString() : r.error());
}

void TFormTableTool::ReduceSelectedTables()
{
    // The folder was checked when the function was started.
    const QString folder = RemoveBackslash(SourceFolder());
    if (!ReduceDialog(folder))
        return;
    if (CheckTablesInUse() != 0)
        return;
    const double cutoff = FormReduce->Cutoff();

    // The tables in the order of the list, each listed and selected one once, with
    // the date field its line names.
    QStringList items;
    QHash<QString, QString> dateFields; // by table
    const QStringList selected = SelectedItems();
    for (const TReduceEntry &entry : ParseReduceList(FormReduce->Lines())) {
        const QString wanted = UmlautToAscii(entry.File);
        for (int i = 0; i < FileListbox1->count(); ++i) {
            const QString item = FileListbox1->item(i)->text();
            if (UmlautToAscii(item) != wanted)
                continue;
            if (selected.contains(item) && !items.contains(item)) {
                items << item;
                dateFields.insert(TableFiles::TableOfItem(item), entry.DateField);
            }
            break;
        }
    }
    const Result<QString> backup = CreateBackupFolder(folder);
    if (!backup) {
        ShowError(backup.error());
        return;
    }
    BackupFolder = *backup;
    // A run that wrote no dump (refused, failed, stopped, nothing selected) leaves no folder.
    const auto dropUnused = qScopeGuard([this] {
        if (RemoveEmptyBackupFolder(BackupFolder))
            BackupFolder.clear();
    });
    ShowInfo(QStringLiteral("Gelöschte Daten werden in %1 als DTX-Dateien gespeichert").arg(BackupFolder));

    const QString operation = QStringLiteral("Verkleinern ") + DateToText(cutoff);
    // Each table as its list item names it, so a name with umlauts finds its file.
    RunItems(operation, items, [&](const QString &table, TRunProgress &progress) -> Result<> {
        TDtxExportOptions options;
        options.Reduce = true;
        options.ReduceDateField = dateFields.value(table);
        options.ReduceCutoff = cutoff;
        const Result<TDtxExportResult> dump = ExportTableToDtx(folder, BackupFolder, table, progress, options);
        if (!dump)
            return ResultError(dump.error());
        if (dump->Aborted)
            return ResultOk;
        if (dump->MissingDateField)
            m_failures << QStringLiteral("%1: die Tabelle hat kein Feld \"%2\"; es wurde nichts gelöscht").arg(table, options.ReduceDateField);
        // What the dump changed is all that is left of the deleted records.
        m_failures << dump->Notes(table);
        LabelVorgang->setText(QStringLiteral("Packen"));
        const Result<> packed = ReindexTable(folder, table, true, progress);
        LabelVorgang->setText(operation);
        return packed;
    });
}
