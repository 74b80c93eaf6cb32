#pragma once
// Opening, posting and emptying tables of the shared connection. Errors of the
// table layer (EAdsError) reach the caller.
#include "platform/tables/AdsTableOps.h" // EmptyExclusive

#include <QVariantList>

class TAdsTable;

// Opens the table when it is closed (connecting its connection first when needed).
void OpenIfClosed(TAdsTable &table);
// In edit or insert state: logical fields without a value become False, then the
// record is posted. Otherwise nothing happens.
void PostWithBooleanDefaults(TAdsTable &table);
// When open: PostWithBooleanDefaults, then close.
void PostAndClose(TAdsTable &table);
// Deletes every record whose current index begins with `key`. By find, not by range:
// cancelling a range reads a block of records again.
void DeleteKeyRecords(TAdsTable &table, const QVariantList &key);
