#pragma once
// Operations on a table that need it opened in another way for a moment and then
// leave it as the caller had it.
class TAdsTable;

// Removes all records of the table, which it opens exclusively for this (connecting
// its connection first when needed). Afterwards the table is open again in its
// former mode, with its index, filter and range; a table that was closed is then
// open as well. On a failure (the table in use elsewhere, write-protected) no record
// is removed, the table is open again when it was open before, and an EAdsError says
// in German which table was not emptied and why.
void EmptyExclusive(TAdsTable &table);
