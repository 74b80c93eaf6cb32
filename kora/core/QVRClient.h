#pragma once
// The report client: hands a report job (parameters, copies, preview, the report
// file) to the report generator over the job channel and starts the report
// generator when it does not answer. Jobs go out in order on one worker thread, which
// also waits (bounded) for the report generator's acknowledgement, so the window
// stays responsive meanwhile; a job that was not confirmed is reported to the user
// from the window's thread.
#include "platform/jobs/JobChannel.h"

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcReport)

// Which report-generator edition a client addresses.
enum class tqvrtyp { ADS, PDX };

class TQVRClient : public QObject
{
    Q_OBJECT
public:
    explicit TQVRClient(QObject *parent = nullptr);

    // Folder of the report script; "/" is added when the job is built.
    QString Reportpath;
    // File name of the report script, e.g. "KSM.QVR".
    QString Reportfile;
    int Copies = 1;
    bool Preview = true;
    tqvrtyp Typ = tqvrtyp::ADS;
    // How long the worker waits for the acknowledgement: the report generator gives
    // it once the run has started its output (preview or printing).
    int AckTimeoutMs = kAckTimeoutMs;
    static constexpr int kAckTimeoutMs = 60000;

    // Report parameters, one per line (P1, P2, ... of the script); callers fill the
    // list directly or set it whole.
    QStringList &parameter() { return m_parameter; }
    const QStringList &parameter() const { return m_parameter; }
    void setParameter(const QStringList &lines) { m_parameter = lines; }

    // The lines of the job the current properties make, in sending order.
    QStringList JobLines() const;
    // The job's bytes as sent: the lines in code page 1252, each ended by CR LF.
    QByteArray JobBytes() const;
    // Builds the job and queues it for sending, without waiting. A job that is not
    // confirmed (undeliverable, refused, dropped, or no acknowledgement in time) is
    // logged and shown in a message box once the event loop runs.
    void Execute();

    // The service a client of that edition addresses, and the program serving it.
    static QString ServiceName(tqvrtyp typ);
    static QString ProgramName(tqvrtyp typ);

    // Waits until every queued job has been confirmed or given up (program end,
    // tests). False when jobs are still pending after `timeoutMs`. With `runEvents`
    // this thread's events run meanwhile (a server in this thread can answer, and the
    // messages of jobs not confirmed are shown).
    static bool WaitForJobs(int timeoutMs = 30000, bool runEvents = true);

    // The message for a job that was not confirmed.
    static QString NotConfirmedText(tqvrtyp typ, const QString &report, const QString &reason);

private:
    Jobs::JobText jobText() const;
    QStringList m_parameter;
};

// The folder of the delivered report scripts, `ProgramDir` + "report" (found
// without regard to case), and a script's file name as it is spelled there.
QString ReportFolder();
QString ReportFileName(const QString &name);
