/*
 * Small helpers for opening, posting, closing tables and deleting records by key.
 */
#include "kora/core/TableUtils.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

void OpenIfClosed(TAdsTable &table)
{
    if (table.Active())
        return;
    // Connects first only when the table has a connection that is not yet connected; without a
    // connection, Open runs as is.
    if (TAdsConnection *c = table.Connection(); c && !c->IsConnected())
        c->Connect();
    table.Open();
}

void PostWithBooleanDefaults(TAdsTable &table)
{
    if (table.State() != TDataSetState::Edit && table.State() != TDataSetState::Insert)
        return;
    for (int i = 0; i < table.FieldCount(); ++i) {
        TAdsField *f = table.Fields(i);
        // Only null logical fields are set; a stored true or false is kept.
        if (f->DataType() == FieldType::Boolean && f->IsNull())
            f->SetAsBoolean(false);
    }
    table.Post();
}

void PostAndClose(TAdsTable &table)
{
    if (!table.Active())
        return;
    PostWithBooleanDefaults(table);
    table.Close();
}

void DeleteKeyRecords(TAdsTable &table, const QVariantList &key)
{
    // FindKey is repeated after each Delete until nothing matches. With no match, nothing is
    // deleted.
    while (table.FindKey(key))
        table.Delete();
}
