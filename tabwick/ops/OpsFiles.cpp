/*
 * Opens one table on its own connection and implements the buffered export file. Text collects in
 * Out() and Flush writes it once a piece of a megabyte is reached. Finish either drops the file,
 * or writes the rest and commits it, so the file takes its place only at the end.
 */
#include "tabwick/ops/OpsFiles.h"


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
    if (!m_file.open())
        return ResultError(QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(m_file.fileName(), m_file.errorString()));
    return ResultOk;
}

Result<> TExportFile::failed()
{
    return ResultError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_file.fileName(), m_file.errorString()));
}

Result<> TExportFile::Flush(bool always)
{
    if (!always && m_out.size() < kFlushBytes)
        return ResultOk;
    if (!m_file.write(m_out))
        return failed();
    m_out.resize(0); // keeps the buffer
    return ResultOk;
}

Result<> TExportFile::Finish(bool keep)
{
    if (!keep) {
        m_file.cancel();
        return ResultOk;
    }
    // Flush(true) writes the remainder even when it is below the piece size, so nothing buffered
    // is left out of the committed file.
    const Result<> flushed = Flush(true);
    if (!flushed)
        return flushed;
    if (!m_file.commit())
        return failed();
    return ResultOk;
}
