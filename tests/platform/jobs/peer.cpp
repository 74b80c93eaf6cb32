// Test helper for the job channel, the other process of the cross-process tests.
//   jobs_peer send <service> <job as hex> wait|nowait
//       sends the job as a client; prints "ok" or "error <text>".
//   jobs_peer Kommando
//       a stand-in report generator: serves the service $JOBS_PEER_SERVICE, writes the
//       first job it gets into the file $JOBS_PEER_OUT and ends after acknowledging it.
//       Prints "other" and ends with 3 when another server already serves.
#include "platform/jobs/JobChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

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
