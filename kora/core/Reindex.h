#pragma once
// Rebuilds the indexes of every table of the data folder, in name order.
#include <QString>
#include <QStringList>

#include <functional>

class TAdsTable;

struct TReindexResult
{
    QStringList Done;      // tables reindexed, in order
    QString FailedTable;   // empty when all succeeded
    QString Error;         // the table layer's message for the failure
};

// The table names of a folder: "*.adt" in any case, cut before the first ".",
// sorted without regard to case.
QStringList DataFolderTables(const QString &folder);

// Each table in turn: opened exclusively through `table` (which carries the
// connection), reindexed, closed. The first failure stops the run; the tables
// before it stay reindexed. `progress` gets "<table> Tabelle Nr.: <n>" first.
TReindexResult ReindexTables(TAdsTable &table, const QString &folder,
                             const std::function<void(const QString &)> &progress);

// The message after a failed run.
QString ReindexFailedText(const QString &table);
