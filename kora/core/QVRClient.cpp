/*
 * Builds report jobs from the client's properties and sends them on a single-thread pool,
 * reporting unconfirmed ones on the application's thread. jobText turns parameters, copies,
 * preview and the report path into tagged lines that JobLines and JobBytes expose. Execute
 * captures the job bytes and send options by value, so the worker reads nothing of the client
 * after queuing. WaitForJobs waits on the same pool and can run events meanwhile so queued error
 * messages get shown.
 */
#include "kora/core/QVRClient.h"

#include "kora/core/Global.h"
#include "platform/Paths.h"
#include "platform/jobs/JobChannel.h"
#include "shared/Funcs.h"

#include "platform/MessageService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcReport, "hs.kora.report", QtInfoMsg)

namespace {

// One worker thread: jobs reach the report generator in the order they were given.
QThreadPool &jobPool()
{
    // Created once and never deleted; one thread keeps jobs in order, and an expiry timeout of -1
    // keeps that thread from expiring between jobs.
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
    // Every edition other than PDX uses the job channel's report service and program.
    return typ == tqvrtyp::PDX ? QStringLiteral("QVRPDX") : QString::fromLatin1(Jobs::kReportService);
}

QString TQVRClient::ProgramName(tqvrtyp typ)
{
    return typ == tqvrtyp::PDX ? QStringLiteral("Qvrpdx") : QString::fromLatin1(Jobs::kReportProgram);
}

Jobs::JobText TQVRClient::jobText() const
{
    Jobs::JobText text;
    // Each parameter becomes its own PAR line in list order, ahead of the other tags.
    for (const QString &p : m_parameter)
        text.add(QStringLiteral("PAR"), p);
    // COPIES appears only for a count other than 1, PRINT only without preview, and Execute always
    // comes last.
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

QString TQVRClient::NotConfirmedText(tqvrtyp typ, const QString &report, const QString &reason)
{
    return QStringLiteral("Der Auftrag an %1 wurde nicht bestätigt: der Bericht %2 wurde möglicherweise nicht "
                          "erstellt.\n%3")
        .arg(ProgramName(typ), report, reason);
}

void TQVRClient::Execute()
{
    const QByteArray job = JobBytes();
    Jobs::SendOptions options;
    options.service = ServiceName(Typ);
    options.program = ProgramName(Typ);
    options.arguments = {QString::fromLatin1(Jobs::kReportTopic)};
    options.waitForAck = true;
    options.ackTimeoutMs = AckTimeoutMs;
    // Report name and edition are copied as well, since the job may run after this call has
    // returned.
    const QString report = Reportfile;
    const tqvrtyp typ = Typ;
    jobPool().start([job, options, report, typ] {
        const Result<> sent = Jobs::sendJob(job, options);
        if (sent) {
            qCDebug(lcReport, "Report %s bestätigt", qUtf8Printable(report));
            return;
        }
        qCWarning(lcReport, "Report %s nicht bestätigt: %s", qUtf8Printable(report), qUtf8Printable(sent.error()));
        // Shown from the window's thread; this one only waited.
        const QString text = NotConfirmedText(typ, report, sent.error());
        // Posted to the application object, so the message box opens on its thread once its event
        // loop runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [text] { MessageService::instance().showError(text); },
            Qt::QueuedConnection);
    });
}

bool TQVRClient::WaitForJobs(int timeoutMs, bool runEvents)
{
    // Without events this is a plain bounded wait on the pool.
    if (!runEvents)
        return jobPool().waitForDone(timeoutMs);
    const QDeadlineTimer deadline(timeoutMs);
    // Polls in 10 ms steps so events run between checks; once the deadline passes with jobs still
    // pending, the result is false.
    while (!jobPool().waitForDone(10)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The messages the worker posted last.
    QCoreApplication::processEvents();
    return true;
}

QString ReportFolder() { return Paths::findNoCase(ProgramDir(), QStringLiteral("report")); }

QString ReportFileName(const QString &name)
{
    // The name is looked up in the report folder without regard to case, and only the file name as
    // found is returned.
    return QFileInfo(Paths::findNoCase(ReportFolder(), name)).fileName();
}
