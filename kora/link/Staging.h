#pragma once
// The staging table MessInfoTMP.adt of received records and the transfer files of
// the receive runs.
#include "platform/Result.h"
#include "platform/SaveFile.h"

#include <QString>
#include <QStringList>

class TAdsConnection;
class TAdsTable;

namespace Staging {

// Opens `table` on MessInfoTMP.adt of the connection when it is closed.
void Open(TAdsTable &table, TAdsConnection &connection, const QString &indexFields);
// Removes every record (EmptyExclusive): nothing when it throws.
void Empty(TAdsTable &table);

} // namespace Staging

// A text file of the program folder written line by line in code page 1252 with
// CR LF, replaced atomically when committed (the name is found without regard to case).
class TransferFile
{
public:
    TransferFile(const QString &folder, const QString &name);
    Result<> open();
    void writeLine(const QString &line);
    Result<> commit();
    QString fileName() const { return m_file.fileName(); }

private:
    TSaveFile m_file;
    bool m_lost = false;
};

// Writes all lines at once.
Result<> SaveTransferFile(const QString &folder, const QString &name, const QStringList &lines);
