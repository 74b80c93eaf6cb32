#include "tabwick/ops/OpsFiles.h"

#include "platform/Errors.h"

#include <QFileInfo>

void TOpenTable::connect(const QString &folder)
{
    connection.SetConnectPath(folder);
    connection.Connect();
}

void TOpenTable::open(const QString &folder, const QString &name, bool exclusive)
{
    connect(folder);
    table.SetConnection(&connection);
    table.SetTableName(name);
    table.SetExclusive(exclusive);
    table.Open();
}

Result<> TExportFile::Open()
{
    // The buffer is our own: every write reaches the file at once, so a failed one
    // reports its reason here and none is left to fail unexplained at the commit.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return ResultError(QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(m_file.fileName(), m_file.errorString()));
    return ResultOk;
}

Result<> TExportFile::failed()
{
    // The file layer marks a write that found the disk full as a resource error.
    const QString reason = m_file.error() == QFileDevice::ResourceError
                               ? DiskFullText(QFileInfo(m_file.fileName()).absolutePath())
                               : m_file.errorString();
    return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_file.fileName(), reason));
}

Result<> TExportFile::Flush(bool always)
{
    if (!always && m_out.size() < kFlushBytes)
        return ResultOk;
    // A short write sets no error; writing the rest fails with the reason.
    for (qsizetype done = 0; done < m_out.size();) {
        const qint64 n = m_file.write(m_out.constData() + done, m_out.size() - done);
        if (n <= 0)
            return failed();
        done += n;
    }
    m_out.resize(0); // keeps the buffer
    return ResultOk;
}

Result<> TExportFile::Finish(bool keep)
{
    if (!keep) {
        m_file.cancelWriting();
        return ResultOk;
    }
    const Result<> flushed = Flush(true);
    if (!flushed)
        return flushed;
    if (!m_file.commit())
        return failed();
    return ResultOk;
}
