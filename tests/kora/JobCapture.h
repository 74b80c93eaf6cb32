#pragma once
// A stand-in report generator inside the test: serves the report service and keeps
// every job it gets, as lines.
#include "platform/Cp1252.h"
#include "platform/jobs/JobChannel.h"

#include <QtTest>

struct JobCapture
{
    JobServer server;
    QList<QByteArray> jobs;

    bool listen()
    {
        server.setHandler([this](const QByteArray &job) { jobs << job; });
        const Result<JobServer::Listen> r = server.listen(QString::fromLatin1(Jobs::kReportService));
        return r && *r == JobServer::Listen::Serving;
    }
    // The lines of job n (CR LF removed).
    QStringList lines(int n) const
    {
        QStringList out = Cp1252::decode(jobs.value(n)).split(QStringLiteral("\r\n"));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
};

// A private runtime folder for the job sockets of one test program; call first.
inline void usePrivateRuntimeDir(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
}
