// A report run: connections of the alias lines, the script file, and finishing
// into the print form with copies, printer and the report's printer set-up.
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"

#include "platform/Cp1252.h"
#include "platform/MessageService.h"

#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTimer>

// Log category under which queued runs are reported.
Q_LOGGING_CATEGORY(lcReport, "hs.report")

void TFormFenwixReport::StartReport(QStringList &params, const QString &path, const QString &name,
                                    const QStringList &aliasLines, int copies, bool preview)
{
    if (m_running || m_output.Printing()) {
        // One run at a time: this one waits, with its own copy of the parameters
        // (the caller's list may be gone by the time it runs).
        qCInfo(lcReport) << "report run queued:" << name;
        m_queue.append({params, path, name, aliasLines, copies, preview});
        // The queue is served from the event loop, after the current call has returned.
        ScheduleQueue(0);
        return;
    }
    StartNow(params, path, name, aliasLines, copies, preview);
}

void TFormFenwixReport::StartNow(QStringList &params, const QString &path, const QString &name,
                                 const QStringList &aliasLines, int copies, bool preview)
{
    m_output.BeginRun();
    ReportPath = path;
    PicturePath = path;
    // RunParams points at the caller's list only while the run lasts. It is reset on both the
    // normal and the exception path so that no pointer to a list that may be gone is kept.
    RunParams = &params;
    RunPreview = preview;
    RunCopies = copies;
    RunAliases = aliasLines;
    m_data.ResetConnections();
    // The first three alias lines name the connection slots that RunReport opens. RunAliases keeps
    // all of the lines for alias translation.
    m_slotLines = aliasLines.mid(0, 3);
    try {
        RunReport(name);
    } catch (...) {
        RunParams = nullptr;
        throw;
    }
    RunParams = nullptr;
}

void TFormFenwixReport::ScheduleQueue(int delayMs)
{
    // At most one timer is pending. The flag is cleared inside the callback before RunQueued runs,
    // so RunQueued can schedule again.
    if (m_queueScheduled)
        return;
    m_queueScheduled = true;
    QTimer::singleShot(delayMs, this, [this] {
        m_queueScheduled = false;
        RunQueued();
    });
}

void TFormFenwixReport::RunQueued()
{
    if (m_queue.isEmpty())
        return;
    if (m_running || m_output.Printing()) {
        // While a run or a print job is busy, the queue is checked again every 100 ms.
        ScheduleQueue(100);
        return;
    }
    QueuedRun run = m_queue.takeFirst();
    try {
        StartNow(run.Params, run.Path, run.Name, run.AliasLines, run.Copies, run.Preview);
    } catch (const EReportError &e) {
        // Started from the event loop: nobody else is there to show it.
        ShowError(e.message());
    }
    if (!m_queue.isEmpty())
        ScheduleQueue(0);
}

void TFormFenwixReport::RunReport(const QString &name)
{
    // The script may change ThousandsPoint, so Finish puts the saved value back.
    const bool savedThousands = ThousandsPoint;
    // The wait cursor is used only under a GUI application. The same flag guards the restore, so
    // the override is always undone as often as it was set.
    const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_running = true;
    m_abort = false;
    ErrorText.clear();
    StopFlag = false;
    ErrorFlag = false;
    m_callDepth = 0;
    m_ifDepth = 0;
    QString failure;
    try {
        // The slot lines are copied and the member cleared, so each StartNow opens them only once.
        const QStringList slotLines = m_slotLines;
        m_slotLines.clear();
        // The loop ends at the first slot that fails to open.
        for (int k = 0; k < slotLines.size() && !StopFlag; ++k) {
            // Each slot line is split at ';'. The first word is skipped, and the second names the
            // connection for slot k + 1.
            InitGetWord(slotLines[k], TCharSet(";"));
            GetWord();
            const Result<> opened = m_data.OpenConnectionSlot(GetWord(), k + 1);
            if (!opened)
                StopWithoutOutput(opened.error());
        }
        if (!StopFlag)
            ExecuteReportFile(name);
        // Script errors are shown once the script ends. StopWithoutOutput has already cleared its
        // own text, so those messages do not appear twice.
        if (ErrorFlag && !ErrorText.isEmpty())
            ShowError(ErrorText);
    } catch (const EPlatformError &e) {
        // Exceptions are only recorded here, so that Finish and the cleanup below still run.
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    try {
        Finish(name, savedThousands);
    } catch (const EPlatformError &e) {
        // The first failure wins: an error from Finish is kept only when the script itself did not
        // fail.
        if (failure.isEmpty())
            failure = e.message();
    } catch (const std::exception &e) {
        if (failure.isEmpty())
            failure = QString::fromLocal8Bit(e.what());
    }
    // The printer choice does not carry over to the next run.
    RunPrinter = -1;
    m_running = false;
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    if (!m_queue.isEmpty())
        ScheduleQueue(0);
    // The failure is rethrown only after the run state, the cursor and the queue have been dealt
    // with.
    if (!failure.isEmpty())
        throw EReportError(failure);
}

void TFormFenwixReport::Finish(const QString &name, bool savedThousands)
{
    ThousandsPoint = savedThousands;
    // Every run starts alike: date parameters in the short date format unless ISODATE.
    IsoDates = false;
    DevelopMode = false;
    m_data.CloseDatasets();
    m_data.ResetConnections();
    // Any error of the run, whether from the script or from a stop without output, means no
    // output.
    if (ErrorFlag) {
        m_output.EndWithoutOutput();
        return;
    }
    // A .CFG file next to the script is passed only when it exists; otherwise an empty name goes
    // through. The copy count is at least 1.
    const QString cfg = ScriptFile(QString(), ChangeExt(ScriptFile(ReportPath, name), QStringLiteral(".CFG")));
    m_output.FinishRun(qMax(RunCopies, 1), RunPrinter, QFileInfo(cfg).isFile() ? cfg : QString(), RunPreview);
}

void TFormFenwixReport::ExecuteReportFile(const QString &name)
{
    const QString file = ScriptFile(ReportPath, name);
    // A missing report file gives a message rather than an exception and sets no error flag.
    if (!QFileInfo(file).isFile()) {
        ShowError(QStringLiteral("Report ") + file + QStringLiteral(" nicht gefunden"));
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EReportError(QStringLiteral("Report ") + file + QStringLiteral(" kann nicht gelesen werden: ")
                           + f.errorString());
    auto state = std::make_unique<ScriptState>();
    state->ScriptLines = ScriptTextLines(Cp1252::decode(f.readAll()));
    // A final "END;" is always appended, so execution meets one even when the file ends without
    // it.
    state->ScriptLines << QStringLiteral("END;");
    state->LineText = state->ScriptLines.first();
    // Each line takes size + 2 flat positions, one for each of its columns 0 to size + 1, so every
    // place in the script has its own index. Example: lines "AB" and "C" start at 0 and 4, and the
    // appended "END;" starts at 7.
    int positions = 0;
    state->LineStart.reserve(state->ScriptLines.size());
    for (const QString &line : std::as_const(state->ScriptLines)) {
        state->LineStart.append(positions);
        positions += int(line.size()) + 2; // columns 0 .. size + 1
    }
    // Each position gets one memo chain head, where -1 means that no memo exists yet.
    state->MemoHead.fill(-1, positions);

    // Restore is declared after state, so it is destroyed first. m_script therefore points back at
    // the previous state, even on an exception, before this state is freed.
    struct Restore
    {
        ScriptState *&current;
        ScriptState *previous;
        ~Restore() { current = previous; }
    } restore{m_script, m_script};
    m_script = state.get();
    SkipBlanks();
    // Statements run until the script is used up or an error stops it.
    while (!StopFlag && !ErrorFlag)
        ExecuteStatement(true);
}
