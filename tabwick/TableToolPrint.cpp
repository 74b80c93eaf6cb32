// The structure print and the help of the main form.
#include "tabwick/StructurePrint.h"
#include "tabwick/TableToolPrivate.h"
#include "tabwick/ops/OpsFiles.h"

#include "quillo/print/PrintCommand.h"
#include "quillo/print/window/PrintForm.h"

#include "platform/DateValue.h"
#include "platform/Paths.h"
#include "shared/Tools.h"

#include <QFileInfo>

// Nothing happens without a print form; otherwise the output is reset and headed with the date
// from Clock(), and PrintTableStructure is handed to RunSelected as the step for each table.
void TFormTableTool::PrintSelectedStructures()
{
    if (!FormPrint)
        return;
    const QString folder = SourceFolder();
    FormPrint->ResetOutput();
    for (const QString &line : StructurePrintHeader(DateValue::fromDateTime(Clock())))
        FormPrint->AddLine(line);
    RunSelected(QStringLiteral("Tabellenstruktur drucken"), [&](const QString &table, TRunProgress &progress) {
        return PrintTableStructure(folder, table, progress);
    });
    // What was handed over is shown, also after a table that could not be opened.
    FormPrint->AddLine(PrintCommand::Append(QStringLiteral("<Ende>")));
    FormPrint->FinishOutput();
}

Result<> TFormTableTool::PrintTableStructure(const QString &folder, const QString &table, TRunProgress &progress)
{
    // A table without a .ADT file in the folder, found regardless of case, is skipped with success
    // and adds nothing to the output.
    if (!QFileInfo(Paths::findNoCase(folder, table + QStringLiteral(".ADT"))).isFile())
        return ResultOk;
    progress.ShowTable(table);
    QStringList lines;
    try {
        TOpenTable open;
        open.open(folder, table, false);
        // A platform error while opening the table or reading its definitions ends this table with
        // that message before any of its lines are added.
        lines = StructurePrintTable(table, open.table.FieldDefs(), open.table.IndexDefs());
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }
    // When the current page is already past kStructurePageLimit, the table's block starts on a new
    // page.
    if (FormPrint->Output().PosY() > kStructurePageLimit)
        FormPrint->AddLine(PrintCommand::PageBreak());
    for (const QString &line : std::as_const(lines))
        FormPrint->AddLine(line);
    return ResultOk;
}

void TFormTableTool::OpenHelpTopic(const QString &topic)
{
    // The PDF under PHilfe is tried before the HTML page under Hilfe; the first file that exists
    // is opened.
    for (const QString &name : {QStringLiteral("PHilfe/%1.pdf"), QStringLiteral("Hilfe/%1.htm")}) {
        const QString file = Paths::resolveNoCase(ProgramFolder, name.arg(topic));
        if (QFileInfo(file).isFile()) {
            OpenHelpDocument(file);
            return;
        }
    }
    ShowError(QStringLiteral("Hilfedatei %1 nicht gefunden").arg(topic));
}

void TFormTableTool::ShowAliasHelp()
{
    const QString file = Paths::resolveNoCase(ProgramFolder, QStringLiteral("Hilfe/Alias.htm"));
    if (!QFileInfo(file).isFile()) {
        ShowError(QStringLiteral("Hilfedatei %1 nicht gefunden").arg(file));
        return;
    }
    OpenHelpDocument(file);
}
