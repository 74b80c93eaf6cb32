/*
 * Runs per-table operations of the tool: a tab-separated text export, reindexing or packing,
 * emptying a table, and a check for which tables another program holds open. Each operation opens
 * its table through TOpenTable and turns EPlatformError into a Result error. Each one shows the
 * table on the TRunProgress, and the export and the in-use check also poll it for the abort
 * button. The in-use check tries an exclusive open of every existing table once. It then keeps
 * retrying the tables another program held, until one shared time limit runs out.
 */
#include "tabwick/ops/TableOps.h"

#include "tabwick/ops/OpsFiles.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/TableFiles.h"
#include "tabwick/ops/TextOut.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsSqlite.h"
#include "platform/tables/AdsTable.h"
#include "platform/tables/AdsTableReader.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

// The abort is checked before each item, so an abort returns false without running the next item.
// The first failing item ends the loop with its error, and `done` is called only for items whose
// work succeeded.
Result<bool> RunOverTables(const QStringList &items, TRunProgress &progress,
                           const std::function<Result<>(const QString &table)> &work,
                           const std::function<void(const QString &item)> &done)
{
    for (const QString &item : items) {
        if (progress.Aborted())
            return false;
        const Result<> r = work(TableFiles::TableOfItem(item));
        if (!r)
            return ResultError(r.error());
        if (done)
            done(item);
    }
    return true;
}

QStringList TTextExportResult::Notes(const QString &table) const
{
    if (LostValues == 0)
        return {};
    return {QStringLiteral("%1: %2 Werte enthalten Zeichen, die der Zeichensatz nicht kennt; sie wurden als \"?\" geschrieben")
                .arg(table)
                .arg(LostValues)};
}

Result<TTextExportResult> ExportTableToText(const QString &sourceFolder, const QString &targetFolder,
                                            const QString &table, TRunProgress &progress)
{
    TTextExportResult result;
    TOpenTable o;
    progress.ShowTable(table);
    try {
        o.open(sourceFolder, table, false);
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }
    TAdsTable &t = o.table;
    result.File = TableFiles::FileFor(targetFolder, table, QStringLiteral(".TXT"), sourceFolder);
    TExportFile file(result.File);
    if (const Result<> opened = file.Open(); !opened)
        return ResultError(opened.error());
    QByteArray &out = file.Out();
    TextOut::Flags flags;
    const int count = t.FieldCount();
    QList<TextOut::Kind> kinds;
    // Header line: each field name is followed by a tab, as each value is below, so every line
    // ends with a tab before CRLF.
    for (int i = 0; i < count; ++i) {
        TextOut::append(out, t.Fields(i)->FieldName(), flags);
        out += '\t';
        // The output kind of each field is worked out once here, so the record loop does not query
        // the field type again.
        kinds << TextOut::kindOf(t.Fields(i)->DataType());
    }
    out += "\r\n";
    try {
        int n = 0;
        TAdsTableReader record(t);
        while (record.Next()) {
            ++n;
            // Abort is polled only every kPollEvery records. The record that detects it is not
            // written, so Records counts only the lines actually written.
            if (n % kPollEvery == 0) {
                progress.ShowAction(QStringLiteral("Datensatz %1").arg(n));
                if (progress.Aborted()) {
                    result.Aborted = true;
                    break;
                }
            }
            for (int i = 0; i < count; ++i) {
                // Memo and byte fields are written as placeholders, never as their contents.
                if (kinds[i] == TextOut::Kind::Memo) {
                    out += "[MEMO]";
                } else if (kinds[i] == TextOut::Kind::Bytes) {
                    out += "[Bytes]";
                } else {
                    TextOut::Flags value;
                    TextOut::appendField(out, record, i, t.Fields(i)->Def(), value);
                    // Each value reports its own unmappable characters; the sum becomes the count
                    // that Notes reports.
                    result.LostValues += value.lost;
                }
                out += '\t';
            }
            out += "\r\n";
            ++result.Records;
            // Flushing after each record keeps the buffer to about one line.
            if (const Result<> flushed = file.Flush(); !flushed)
                return ResultError(flushed.error());
        }
    } catch (const EPlatformError &e) {
        return ResultError(QStringLiteral("%1: %2").arg(table, e.message()));
    }
    // An aborted export leaves the previous file as it was.
    if (const Result<> done = file.Finish(!result.Aborted); !done)
        return ResultError(done.error());
    // An aborted export returns before clearing the progress display, so the last record count
    // stays visible.
    if (result.Aborted)
        return result;
    progress.ShowTable(QString());
    progress.ShowAction(QString());
    return result;
}

Result<> ReindexTable(const QString &folder, const QString &table, bool pack, TRunProgress &progress)
{
    progress.ShowTable(table);
    try {
        TOpenTable o;
        o.open(folder, table, true);
        if (pack)
            o.table.PackTable();
        else
            o.table.Reindex();
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }
    return ResultOk;
}

Result<> EmptyTableFile(const QString &folder, const QString &table, TRunProgress &progress)
{
    try {
        TOpenTable o;
        o.connect(folder);
        // A table that does not exist counts as already empty: no error, and nothing is shown on
        // the progress display.
        if (!o.connection.TableExists(table))
            return ResultOk;
        progress.ShowTable(table);
        o.open(folder, table, true);
        o.table.EmptyTable();
    } catch (const EPlatformError &e) {
        return ResultError(e.message());
    }
    return ResultOk;
}

QString TTablesInUse::Report() const
{
    // One header line, then one busy table per line, in the order of Busy.
    QString text = QStringLiteral("Tabellen in Benutzung :");
    for (const QString &t : Busy)
        text += QLatin1Char('\n') + t;
    return text;
}

namespace {

// Stop: the table cannot be changed at all (write-protected, disk full), or two
// files name it.
enum class Check { Free, InUse, Stop, Failed };

// Opens the table exclusively without waiting and closes it again.
Check tryExclusive(TAdsConnection &connection, const QString &table, QString *error)
{
    // An in-use wait of 0 makes Open fail at once instead of waiting. `error` must not be null and
    // is written only when the open fails.
    TAdsTable t;
    try {
        t.SetConnection(&connection);
        t.SetTableName(table);
        t.SetExclusive(true);
        t.SetInUseWaitMs(0);
        t.Open();
        t.Close();
        return Check::Free;
    } catch (const EAdsError &e) {
        *error = e.message();
        switch (e.kind()) {
        case EAdsError::InUse:
            return Check::InUse;
        case EAdsError::ReadOnly:
        case EAdsError::DiskFull:
        case EAdsError::Ambiguous:
            return Check::Stop;
        default:
            return Check::Failed;
        }
    } catch (const EPlatformError &e) {
        *error = e.message();
        return Check::Failed;
    }
}

void pauseBriefly(int round)
{
    // The first 20 rounds pause 5 ms each (100 ms in all), and every later round pauses 20 ms.
    QThread::msleep(round < 20 ? 5 : 20);
}

} // namespace

TTablesInUse CheckTablesInUse(const QString &folder, const QStringList &items, TRunProgress &progress)
{
    TTablesInUse result;
    TAdsConnection connection;
    connection.SetConnectPath(folder);
    try {
        connection.Connect();
    } catch (const EPlatformError &) {
        // A missing folder holds no table in use; the run reports it itself.
        return result;
    }
    QElapsedTimer waited;
    waited.start();
    QStringList tables;     // the existing tables, in list order
    QSet<QString> busy;     // failed for good
    QStringList waiting;    // held by another program so far
    for (const QString &item : items) {
        const QString table = TableFiles::TableOfItem(item);
        if (progress.Aborted()) {
            result.Aborted = true;
            break;
        }
        // Items whose table does not exist are skipped and never reported as busy.
        if (!connection.TableExists(table))
            continue;
        tables << table;
        progress.ShowTable(table);
        QString error;
        switch (tryExclusive(connection, table, &error)) {
        case Check::Free:
            break;
        case Check::InUse:
            waiting << table;
            break;
        // A Stop result records its message and, through the check after the switch, ends the
        // first pass; later items are not examined.
        case Check::Stop:
            result.Error = error;
            break;
        case Check::Failed:
            busy.insert(table);
            break;
        }
        if (!result.Error.isEmpty())
            break;
    }
    // Other programs' short uses end: one wait for all of them.
    for (int round = 0; !waiting.isEmpty() && !result.Aborted && result.Error.isEmpty()
                        && waited.elapsed() < Sql::lockWaitMs();
         ++round) {
        // The deadline counts from before the first pass, so time spent on that pass also uses up
        // Sql::lockWaitMs.
        pauseBriefly(round);
        if (progress.Aborted()) {
            result.Aborted = true;
            break;
        }
        // Each round retries every waiting table. One still in use stays in the list, a failed one
        // becomes busy, and a Stop sets the error, which ends the loop at the next condition
        // check.
        for (auto it = waiting.begin(); it != waiting.end();) {
            QString error;
            const Check c = tryExclusive(connection, *it, &error);
            if (c == Check::InUse) {
                ++it;
                continue;
            }
            if (c == Check::Failed)
                busy.insert(*it);
            else if (c == Check::Stop)
                result.Error = error;
            it = waiting.erase(it);
        }
    }
    // Tables still waiting when time runs out, or after an abort or a Stop, are reported as busy.
    busy.unite(QSet<QString>(waiting.begin(), waiting.end()));
    // Busy keeps the order of the list and names each table once, even when two items map to the
    // same table.
    for (const QString &table : std::as_const(tables))
        if (busy.contains(table) && !result.Busy.contains(table))
            result.Busy << table;
    connection.Disconnect();
    progress.ShowTable(QString());
    progress.ShowAction(QString());
    return result;
}
