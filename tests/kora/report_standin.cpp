// A stand-in for the report generator's job service, for the end-to-end test of the
// report choice until the report generator serves jobs itself: it serves the report
// service, runs the first job's report with the report engine on the print form
// (preview or direct print through the report's printer set-up file) and ends.
#include "quillo/JobParser.h"
#include "quillo/print/PrintForm.h"
#include "quillo/report/ReportEngine.h"
#include "quillo/report/ReportOutput.h"

#include "platform/jobs/JobChannel.h"
#include "shared/Funcs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TFormPrint print(PrintVariant::Quillo);
    FormPrintOutput output(print);
    TFormFenwixReport engine(output);
    JobServer server;
    server.setHandler([&](const QByteArray &job) {
        QStringList params;
        QStringList aliases;
        int copies = 1;
        bool preview = true;
        for (const JobAction &a : ParseJob(job)) {
            switch (a.Kind) {
            case JobKeyword::Par: params << a.Rest; break;
            case JobKeyword::Print: preview = false; break;
            case JobKeyword::Copies: copies = ValInt(a.Rest); break;
            case JobKeyword::Alias: aliases << a.Rest; break;
            case JobKeyword::Execute: {
                QStringList runParams = params;
                engine.StartReport(runParams, a.Folder(), a.FileName(), aliases, copies, preview);
                break;
            }
            default: break;
            }
        }
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    });
    const Result<JobServer::Listen> listening = server.listen(QString::fromLatin1(Jobs::kReportService));
    if (!listening || *listening != JobServer::Listen::Serving) {
        std::fprintf(stderr, "report stand-in: no service\n");
        return 2;
    }
    // Never outlive a failed test.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
