#include "kora/core/QVRClient.h"

#include "kora/core/Global.h"
#include "platform/Paths.h"
#include "platform/jobs/JobChannel.h"
#include "shared/Funcs.h"

#include <QFileInfo>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcReport, "hs.kora.report", QtInfoMsg)

namespace {

// One worker thread: jobs reach the report generator in the order they were given.
QThreadPool &jobPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

TQVRClient::TQVRClient(QObject *parent) : QObject(parent) {}

QString TQVRClient::ServiceName(tqvrtyp typ)
{
    return typ == tqvrtyp::PDX ? QStringLiteral("QVRPDX") : QString::fromLatin1(Jobs::kReportService);
}

QString TQVRClient::ProgramName(tqvrtyp typ)
{
    return typ == tqvrtyp::PDX ? QStringLiteral("Qvrpdx") : QString::fromLatin1(Jobs::kReportProgram);
}

Jobs::JobText TQVRClient::jobText() const
{
    Jobs::JobText text;
    for (const QString &p : m_parameter)
        text.add(QStringLiteral("PAR"), p);
    if (Copies != 1)
        text.add(QStringLiteral("COPIES"), QString::number(Copies));
    if (!Preview)
        text.add(QStringLiteral("PRINT"));
    text.add(QStringLiteral("Execute"), AddBackslash(Reportpath) + Reportfile);
    return text;
}

QStringList TQVRClient::JobLines() const { return jobText().lines(); }

QByteArray TQVRClient::JobBytes() const
{
    bool lost = false;
    const QByteArray bytes = jobText().bytes(&lost);
    if (lost)
        qCWarning(lcReport, "Zeichen ohne Entsprechung in Codepage 1252 im Auftrag als ? gesendet");
    return bytes;
}

void TQVRClient::Execute()
{
    const QByteArray job = JobBytes();
    Jobs::SendOptions options;
    options.service = ServiceName(Typ);
    options.program = ProgramName(Typ);
    options.arguments = {QString::fromLatin1(Jobs::kReportTopic)};
    // The asynchronous transaction: nobody waits for the report to run.
    options.waitForAck = false;
    const QString report = Reportfile;
    jobPool().start([job, options, report] {
        const Result<> sent = Jobs::sendJob(job, options);
        if (!sent)
            qCWarning(lcReport, "Report %s nicht übergeben: %s", qUtf8Printable(report), qUtf8Printable(sent.error()));
        else
            qCDebug(lcReport, "Report %s übergeben", qUtf8Printable(report));
    });
}

bool TQVRClient::WaitForJobs(int timeoutMs) { return jobPool().waitForDone(timeoutMs); }

QString ReportFolder() { return Paths::findNoCase(ProgramDir(), QStringLiteral("report")); }

QString ReportFileName(const QString &name)
{
    return QFileInfo(Paths::findNoCase(ReportFolder(), name)).fileName();
}
