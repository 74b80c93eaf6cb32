// Test helper for the job channel, the other process of the cross-process tests.
//   jobs_peer send <service> <job as hex> wait|nowait
//       sends the job as a client; prints "ok" or "error <text>".
//   jobs_peer Kommando
//       a stand-in report generator: serves the service $JOBS_PEER_SERVICE, writes the
//       first job it gets into the file $JOBS_PEER_OUT and ends after acknowledging it.
//       Prints "other" and ends with 3 when another server already serves.
//   jobs_peer serve <spare descriptors>
//       serves $JOBS_PEER_SERVICE with the open-file limit at the descriptors open
//       once it listens plus <spare>; acknowledges every job and ends after the job
//       "QUIT". Prints "listening" once it serves, then "log <message>" for each
//       message the server logs on hs.jobs, as it logs it.
#include "platform/jobs/JobChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

QtMessageHandler PreviousHandler = nullptr;

void PrintJobsLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!context.category || qstrcmp(context.category, "hs.jobs") != 0) {
        PreviousHandler(type, context, message);
        return;
    }
    std::printf("log %s\n", qUtf8Printable(message));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.size() == 4 && args.at(0) == QLatin1String("send")) {
        Jobs::SendOptions options;
        options.service = args.at(1);
        options.waitForAck = args.at(3) == QLatin1String("wait");
        const Result<> sent = Jobs::sendJob(QByteArray::fromHex(args.at(2).toLatin1()), options);
        std::printf("%s\n", sent ? "ok" : qPrintable(QStringLiteral("error ") + sent.error()));
        return sent ? 0 : 1;
    }

    if (args.size() == 2 && args.at(0) == QLatin1String("serve")) {
        PreviousHandler = qInstallMessageHandler(PrintJobsLog);
        JobServer server;
        const Result<JobServer::Listen> listening = server.listen(qEnvironmentVariable("JOBS_PEER_SERVICE"));
        if (!listening || *listening != JobServer::Listen::Serving) {
            std::printf("error\n");
            return 2;
        }
        server.setHandler([](const QByteArray &job) {
            if (job == "QUIT")
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
        const qsizetype open = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = rlim_t(open + args.at(1).toInt());
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            std::printf("error setrlimit\n");
            return 2;
        }
        QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
        std::printf("listening\n");
        std::fflush(stdout);
        return app.exec();
    }

    if (args == QStringList{QStringLiteral("Kommando")}) {
        JobServer server;
        const Result<JobServer::Listen> listening = server.listen(qEnvironmentVariable("JOBS_PEER_SERVICE"));
        if (!listening) {
            std::printf("error %s\n", qPrintable(listening.error()));
            return 2;
        }
        if (*listening == JobServer::Listen::OtherServerAnswers) {
            std::printf("other\n");
            return 3;
        }
        server.setHandler([](const QByteArray &job) {
            QFile out(qEnvironmentVariable("JOBS_PEER_OUT"));
            if (out.open(QIODevice::WriteOnly))
                out.write(job);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
        // Never outlive a failed test.
        QTimer::singleShot(60000, qApp, &QCoreApplication::quit);
        return app.exec();
    }
    return 2;
}
