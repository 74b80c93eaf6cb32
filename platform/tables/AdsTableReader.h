#pragma once
// A forward read of a table's records in cursor order, under its filter, range and
// master link, straight from the engine's statement: for dumps, which read every
// value once and need no record turned into program values first. The cursor does
// not move. The read holds one snapshot of the file until the reader goes.
#include "platform/tables/AdsSqlite.h"

#include <QByteArrayView>

class TAdsTable;

class TAdsTableReader
{
public:
    // Posts the table's pending edit. Throws EAdsError.
    explicit TAdsTableReader(TAdsTable &table);
    TAdsTableReader(const TAdsTableReader &) = delete;
    TAdsTableReader &operator=(const TAdsTableReader &) = delete;

    // To the next record (the first on the first call); false after the last one.
    // Throws EAdsError. The values read below stay valid until the next call.
    bool Next();
    // The record's id in the file, as TAdsTable::RecordId gives it.
    qint64 RecordId() const;
    bool IsNull(int field) const;
    // The field's value in its stored form, as the table's current record would hold it
    // (read it with the TAdsField::StoredAs... functions).
    QVariant Stored(int field) const;
    // The stored UTF-8 of a field whose value is text; a null view for any other value.
    QByteArrayView StoredText(int field) const;

private:
    SqlStmt m_stmt;
};
