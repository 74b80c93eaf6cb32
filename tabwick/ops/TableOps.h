#pragma once
// The simple table functions of the tool, headless: text export, reindexing and
// packing, emptying, and the check that tables are not in use. Each works on one
// folder and the table names it is given (names without extension, found without
// regard to case) and reports through a TRunProgress.
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <functional>

class TRunProgress;

// Works off `items` (list items or table names) in order: between items the progress
// may stop the run; `work` gets the table name of each (the item before its first
// "."); `done` is told each item that was worked off. The first error ends the
// loop and is the result. True when every item was worked off, false after an abort.
Result<bool> RunOverTables(const QStringList &items, TRunProgress &progress,
                           const std::function<Result<>(const QString &table)> &work,
                           const std::function<void(const QString &item)> &done = {});

struct TTextExportResult
{
    QString File;
    int Records = 0;
    int LostValues = 0; // values with characters code page 1252 cannot hold ("?")
    bool Aborted = false;

    QStringList Notes(const QString &table) const;
};

// "<table>.TXT" in `targetFolder`: the field names, then one line per record, every
// value followed by a TAB ("[MEMO]", "[Bytes]" for those fields), CR LF, code page
// 1252. Written beside its place and moved there only when the table was read to its
// end; an aborted or failed export leaves the previous file as it was.
Result<TTextExportResult> ExportTableToText(const QString &sourceFolder, const QString &targetFolder,
                                            const QString &table, TRunProgress &progress);

// Opens the table exclusively and rebuilds its indexes; with `pack` it first removes
// the space of deleted records.
Result<> ReindexTable(const QString &folder, const QString &table, bool pack, TRunProgress &progress);

// Removes all records (the indexes stay); a table that does not exist is left alone.
Result<> EmptyTableFile(const QString &folder, const QString &table, TRunProgress &progress);

struct TTablesInUse
{
    QStringList Busy;     // tables that could not be opened exclusively, in list order
    bool Aborted = false; // stopped before every table was checked
    // Set when a table cannot be changed at all (its folder or file is write-protected,
    // the disk is full, two files name it): the check stopped there, and this says why.
    QString Error;

    // Busy tables, or -1 when the check was aborted or stopped with an Error:
    // callers go on only at 0.
    int Count() const { return Aborted || !Error.isEmpty() ? -1 : int(Busy.size()); }
    // "Tabellen in Benutzung :" and each busy table on a line of its own.
    QString Report() const;
};

// Opens each existing table of `items` exclusively and closes it again. A table
// another program uses is tried again until it is free or the engine's wait
// (Sql::lockWaitMs) has passed, one wait for the whole check.
TTablesInUse CheckTablesInUse(const QString &folder, const QStringList &items, TRunProgress &progress);
