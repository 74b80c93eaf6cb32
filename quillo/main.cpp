#include "quillo/EditMain.h"
#include "quillo/FormPrintOutput.h"
#include "quillo/QuilloLogging.h"
#include "quillo/RepStart.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/report/ReportEngine.h"

#include "platform/gui/GuiApplication.h"
#include "platform/jobs/JobChannel.h"

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // Jobs are served from before the first window on; they run from the event loop.
    JobServer server;
    const Result<JobServer::Listen> listening = server.listen(QString::fromLatin1(Jobs::kReportService));
    if (!listening)
        qCWarning(lcQuillo) << "serving no jobs:" << listening.error();
    else if (*listening == JobServer::Listen::OtherServerAnswers)
        qCInfo(lcQuillo) << "serving no jobs: another Quillo serves them";

    // The forms in their order: the main form first; the report engine, the start
    // dialog and the print form after it.
    TFormEditMain editMain(app.arguments().mid(1));
    TFormPrint print(PrintVariant::Quillo);
    FormPrintOutput output(print);
    TFormFenwixReport engine(output);
    engine.ExecuteInputs = ExecuteQueryDialog;
    TFormRepStart repStart(engine, editMain.AliasLines);
    editMain.Attach(&engine, &repStart, &print);

    server.setHold([&editMain] { return editMain.JobsMustWait(); });
    server.setHandler([&editMain](const QByteArray &job) { editMain.KommandoExecuteMacro(job); });
    editMain.AcceptedJobs = [&server] { return server.queuedJobs(); };
    QObject::connect(
        &editMain, &TFormEditMain::Quit, &app,
        [&] {
            // A job taken since the end was decided runs first as well.
            if (editMain.PutOffForJobs())
                return;
            // Senders from now on find no server (and start one) rather than a job
            // taken and dropped.
            server.close();
            app.quit();
        },
        Qt::QueuedConnection);
    if (editMain.ShowAtStart())
        editMain.show();
    return app.exec();
}
