/*
 * Lists the .adt tables of a data folder and reindexes them one at a time through a single table
 * object. That object is closed and reopened under each name in turn. DataFolderTables supplies
 * the sorted names to ReindexTables. ReindexFailedText builds the message for the table where a
 * run stopped. Only the table's name and exclusive flag change here; its connection stays as
 * given.
 */
#include "kora/core/Reindex.h"

#include "kora/core/TableUtils.h"
#include "platform/Errors.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"

#include <QDir>
#include <algorithm>

QStringList DataFolderTables(const QString &folder)
{
    QStringList names;
    // Hidden and system files count as well. The name is cut at the first dot, so "a.b.adt" yields
    // "a".
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.adt")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &f : files)
        names << f.left(f.indexOf(QLatin1Char('.')));
    // The sort ignores case, so "abc", "Kunden" and "zeta" come out in that order whatever their
    // capitals.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

TReindexResult ReindexTables(TAdsTable &table, const QString &folder,
                             const std::function<void(const QString &)> &progress)
{
    TReindexResult result;
    const QStringList names = DataFolderTables(folder);
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        try {
            // Closing the table and clearing the exclusive flag first releases whatever the object
            // held before it takes the next name.
            table.Close();
            table.SetExclusive(false);
            table.SetTableName(name);
            if (progress)
                progress(name + QStringLiteral(" Tabelle Nr.: ") + QString::number(i + 1));
            // The flag is set before OpenIfClosed, so the open is exclusive. An error from the
            // open or from Reindex goes to the catch below.
            table.SetExclusive(true);
            OpenIfClosed(table);
            table.Reindex();
            table.Close();
            table.SetExclusive(false);
        } catch (const EPlatformError &e) {
            table.Close();
            table.SetExclusive(false);
            result.FailedTable = name;
            result.Error = e.message();
            return result;
        }
        // Reached only when the whole try block succeeded.
        result.Done << name;
    }
    return result;
}

QString ReindexFailedText(const QString &table)
{
    return QStringLiteral("Die Reindizierung wurde wegen eines Fehler abgebrochen!   Die Tabelle  ") + UmlautToAscii(table)
           + QStringLiteral(" konnte nicht geschlossen werden!")
           + QStringLiteral("  Schliessen Sie bitte vor dem Reindizieren alle anderen Kora Fenster! ")
           + QStringLiteral("Sollte dann immer noch ein Problem bestehen, versuchen Sie es mit einem")
           + QStringLiteral(" Kora Neustart!!");
}
