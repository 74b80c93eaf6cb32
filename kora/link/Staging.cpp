/*
 * Opens and empties the MessInfoTMP staging table and writes transfer files in code page 1252 with
 * CRLF line ends. A TransferFile is used in the order open, writeLine for each line, then commit,
 * and SaveTransferFile runs that order for a list of lines. Write errors are not checked per line
 * but show at commit. Characters that code page 1252 cannot hold make commit return an error after
 * the file was written.
 */
#include "kora/link/Staging.h"

#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "platform/tables/AdsTableOps.h"

namespace Staging {

void Open(TAdsTable &table, TAdsConnection &connection, const QString &indexFields)
{
    // An open table is left as it is, index fields included, so a second call with other fields
    // changes nothing.
    if (table.Active())
        return;
    table.SetConnection(&connection);
    table.SetTableName(QStringLiteral("MessInfoTMP"));
    table.SetIndexFieldNames(indexFields);
    table.Open();
}

void Empty(TAdsTable &table)
{
    EmptyExclusive(table);
}

} // namespace Staging

TransferFile::TransferFile(const QString &folder, const QString &name)
    : m_file(Paths::findNoCase(Paths::withSlash(folder), name))
{
}

Result<> TransferFile::open()
{
    if (!m_file.open())
        return ResultError(QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2")
                               .arg(m_file.fileName(), m_file.errorString()));
    return ResultOk;
}

void TransferFile::writeLine(const QString &line)
{
    bool lost = false;
    m_file.write(Cp1252::encode(line, &lost) + "\r\n"); // a failure shows at the commit
    m_lost = m_lost || lost;
}

Result<> TransferFile::commit()
{
    if (!m_file.commit())
        return ResultError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2")
                               .arg(m_file.fileName(), m_file.errorString()));
    if (m_lost)
        return ResultError(QStringLiteral("In der Datei %1 stehen Zeichen, die dort nicht gespeichert werden "
                                          "können, als \"?\".").arg(m_file.fileName()));
    return ResultOk;
}

Result<> SaveTransferFile(const QString &folder, const QString &name, const QStringList &lines)
{
    TransferFile file(folder, name);
    if (Result<> r = file.open(); !r)
        return r;
    for (const QString &line : lines)
        file.writeLine(line);
    return file.commit();
}
