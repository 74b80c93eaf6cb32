// The program's start: the deferred starts of the command line, the end of the
// program when its output is done, and the jobs of other programs.
#include "quillo/EditMain.h"

#include "quillo/AdsExplorer.h"
#include "quillo/QuilloLogging.h"
#include "quillo/RepStart.h"
#include "quillo/ReportPath.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/report/ReportEngine.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/MessageService.h"

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QSpinBox>

namespace {

// Unattended runs answer no dialog and show no box: messages go to the log.
class UnattendedDialogs : public PrintFormDialogs
{
public:
    bool InputQuery(QWidget *, const QString &, const QString &, QString *) override { return false; }
    QString SaveFileName(QWidget *, const QString &, const QString &) override { return QString(); }
    QString OpenFileName(QWidget *, const QString &) override { return QString(); }
    bool PrinterSetup(QWidget *, PrinterSettings *) override { return false; }
};

UnattendedDialogs g_unattendedDialogs;
StderrMessageService g_loggedMessages;

} // namespace

void TFormEditMain::Attach(TFormFenwixReport *engine, TFormRepStart *repStart, TFormPrint *print)
{
    m_engine = engine;
    m_repStart = repStart;
    m_print = print;
    if (m_repStart)
        m_repStart->RunUnderWay = [this] { return RunUnderWay(); };
    if (m_engine)
        m_engine->WhileQueryRuns = [this] { QueryRunning(); };
    if (m_print && !m_unattendedPdf.isEmpty()) {
        m_print->SetDialogs(&g_unattendedDialogs);
        MessageService::install(&g_loggedMessages);
    }
}

void TFormEditMain::QueryRunning()
{
    if (!m_queryDialog) {
        m_queryDialog = new QProgressDialog(QStringLiteral("Die Abfrage des Reports läuft …"),
                                            QStringLiteral("Abbrechen"), 0, 0, this);
        m_queryDialog->setWindowTitle(QStringLiteral("Quillo"));
        // Modal to the whole program: while the query waits for events here, only
        // this dialog takes input.
        m_queryDialog->setWindowModality(Qt::ApplicationModal);
        m_queryDialog->setMinimumDuration(0);
        m_queryDialog->setAutoClose(false);
        m_queryDialog->setAutoReset(false);
        connect(m_queryDialog, &QProgressDialog::canceled, this, [this] {
            if (m_engine)
                m_engine->Abort();
        });
        m_queryDialogHide.setSingleShot(true);
        m_queryDialogHide.setInterval(500);
        connect(&m_queryDialogHide, &QTimer::timeout, this, [this] {
            if (m_queryDialog)
                m_queryDialog->hide();
        });
    }
    if (!m_queryDialog->isVisible())
        m_queryDialog->show();
    m_queryDialogHide.start();
    QCoreApplication::processEvents();
}

bool TFormEditMain::RunUnderWay() const
{
    return (m_engine && m_engine->Running()) || (m_print && m_print->Running());
}

bool TFormEditMain::JobsMustWait() const
{
    return RunUnderWay() || QApplication::activeModalWidget() != nullptr;
}

void TFormEditMain::PrintUnattended()
{
    if (m_unattendedPdf.isEmpty() || !m_print || !m_print->isVisible())
        return;
    PrinterSettings pdf;
    pdf.OutputFile = m_unattendedPdf;
    m_print->Printer = pdf;
    m_print->PrinterSetupFile.clear();
    if (m_print->PrintPages(true, m_print->EditKopien->value()))
        qCInfo(lcQuillo) << "printed to" << m_unattendedPdf;
    m_print->close();
}

void TFormEditMain::Timer1Timer()
{
    // Not from a nested loop of a job on the stack: the end waits for it as well.
    if (m_endAfterJobs && m_jobsRunning == 0 && !JobsAccepted()) {
        m_endAfterJobs = false;
        // The jobs have run: exit mode (a report they started) ends the program below
        // once its output is done.
        if (!ExitMode) {
            EndProgram();
            return;
        }
    }
    if (ExecPending) {
        // Cleared first: ticks while the report runs start nothing.
        ExecPending = false;
        if (m_repStart) {
            if (!JobParams.isEmpty())
                m_repStart->SetParameterLines(JobParams);
            m_repStart->StartReportFile(ExecReport);
        }
        ExitMode = true;
        PrintUnattended();
    }
    if (ExitMode) {
        if (isVisible())
            hide();
        const bool outputDone = !m_print || !m_print->Busy;
        const bool runsLeft = RunUnderWay() || (m_engine && m_engine->QueuedRuns() > 0);
        // Not from a nested loop of a job on the stack either (its error box): the job
        // enters exit mode again when it returns, and would bring the question back.
        if (outputDone && !runsLeft && m_jobsRunning == 0) {
            EndProgram();
            return;
        }
    }
    if (ScriptPending) {
        show();
        OpenScriptTab(StartScriptFile);
        OpenFolder = ReportPath::Folder(QFileInfo(StartScriptFile).absoluteFilePath());
        ScriptPending = false;
        // The end of the program still has to be watched for in exit mode.
        if (!ExitMode)
            Timer1.stop();
    }
    if (PrintFilePending) {
        // Cleared first: a file that cannot be read is not tried again.
        PrintFilePending = false;
        if (m_print) {
            m_print->Busy = true;
            m_print->LoadPrintFile(StartPrintFile);
        }
        // Also after a failed load: no editor is shown in this start, so closing the
        // empty print form has to end the program.
        ExitMode = true;
        PrintUnattended();
    }
}

void TFormEditMain::EndProgram()
{
    Timer1.stop();
    // The table viewer posts its pending edit; one that cannot be posted keeps the
    // program going as an editor.
    if (m_viewer && !m_viewer->close()) {
        KeepEditor();
        return;
    }
    if (AnyTabModified()) {
        // Nothing typed is thrown away: the editor asks as its own close does, and
        // the program goes on as an editor when that is cancelled. The end is called
        // off before the question, so nothing takes it up again after a Cancel; Yes and
        // No end the program through the editor's close.
        KeepEditor();
        close();
        return;
    }
    RequestQuit();
}

void TFormEditMain::KeepEditor()
{
    ExitMode = false;
    m_endAfterJobs = false;
    show();
    raise();
    activateWindow();
}

bool TFormEditMain::PutOffForJobs()
{
    if (!JobsAccepted())
        return false;
    // A job the server took is never dropped at the end: it runs first.
    qCInfo(lcQuillo) << "end put off:" << AcceptedJobs() << "accepted jobs run first";
    m_endAfterJobs = true;
    Timer1.start();
    return true;
}

void TFormEditMain::RequestQuit()
{
    if (!PutOffForJobs())
        emit Quit();
}

void TFormEditMain::KommandoExecuteMacro(const QByteArray &job)
{
    ++m_jobsRunning;
    const auto running = qScopeGuard([this] { --m_jobsRunning; });
    RunJobActions(ParseJob(job));
}

void TFormEditMain::RunJobActions(const QList<JobAction> &actions)
{
    AliasLines.clear();
    JobParams.clear();
    JobCopies = 1;
    JobPreview = true;
    for (const JobAction &a : actions) {
        switch (a.Kind) {
        case JobKeyword::Path:
            if (isVisible()) {
                raise();
                activateWindow();
            }
            OpenScriptTab(a.Rest);
            OpenFolder = a.Folder();
            break;
        case JobKeyword::Par:
            JobParams << a.Rest;
            break;
        case JobKeyword::Print:
            JobPreview = false;
            break;
        case JobKeyword::Copies:
            JobCopies = ValInt(a.Rest);
            break;
        case JobKeyword::Alias:
            AliasLines << a.Rest;
            break;
        case JobKeyword::Edit:
            // The sender wants the editor: an end put off for the jobs is called off.
            if (m_endAfterJobs) {
                m_endAfterJobs = false;
                if (!ExitMode)
                    Timer1.stop();
            }
            show();
            raise();
            activateWindow();
            OpenScriptTab(a.Rest);
            OpenFolder = a.Folder();
            break;
        case JobKeyword::Execute: {
            OpenFolder = a.Folder();
            // The run gets a copy: a later job empties JobParams.
            QStringList params = JobParams;
            if (m_engine) {
                try {
                    m_engine->StartReport(params, OpenFolder, a.FileName(), AliasLines, JobCopies, JobPreview);
                } catch (const EReportError &e) {
                    ShowError(e.message());
                }
            }
            ExitMode = true;
            Timer1.start();
            break;
        }
        case JobKeyword::Close:
            EndProgram();
            break;
        }
    }
}
