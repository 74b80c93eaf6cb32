/*
 * Builds one statement from the table's own filter, range and master conditions and its select
 * text, then steps it row by row without touching the table's cursor or buffer.
 */
#include "platform/tables/AdsTableReader.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <sqlite3.h>

TAdsTableReader::TAdsTableReader(TAdsTable &table)
{
    table.checkActive();
    // checkBrowse posts a pending edit, so the statement reads the record as written rather than
    // the stored one.
    table.checkBrowse();
    const TAdsTable::Where w = table.setConditions();
    m_stmt = SqlStmt(table.m_db->get(), table.selectSql(w, false, 0));
    m_stmt.bindAll(w.params);
}

bool TAdsTableReader::Next()
{
    return m_stmt.step();
}

qint64 TAdsTableReader::RecordId() const
{
    // Column 0 holds the record id, so every field index below is offset by one.
    return m_stmt.columnInt64(0);
}

bool TAdsTableReader::IsNull(int field) const
{
    return sqlite3_column_type(m_stmt.get(), field + 1) == SQLITE_NULL;
}

QVariant TAdsTableReader::Stored(int field) const
{
    return m_stmt.column(field + 1);
}

QByteArrayView TAdsTableReader::StoredText(int field) const
{
    sqlite3_stmt *st = m_stmt.get();
    if (sqlite3_column_type(st, field + 1) != SQLITE_TEXT)
        return QByteArrayView();
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, field + 1));
    return QByteArrayView(p ? p : "", sqlite3_column_bytes(st, field + 1));
}
