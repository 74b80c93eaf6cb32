/*
 * Moves the customer, measurement-header and measured-value tables to and from three
 * semicolon-separated CSV files through the one TPgCSV object set up in the constructor. Export
 * opens a table of its own for each step and writes it with DatasetToCSV. Import first reads,
 * parses and checks every file against the keys already stored (checkFiles). Then, inside one
 * journalled transaction over all tables, it feeds the parsed records to CSVToDataset with a
 * per-table hook that refuses duplicate or orphaned keys. The progress hooks share m_counter and
 * m_cancelled with the import loop, and afterTransfer brings the form's tables back to current
 * data after either direction.
 */
#include "kora/core/CustomerCsv.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/PgCSV.h"
#include "kora/core/TableTransaction.h"
#include "kora/core/TableUtils.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Utf8Scan.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// What a file of an import must hold before any of it is taken over.
enum class FileKind { Customers, Headers, Values };

// One file of an import: its kind, path and field map, plus the records checkFiles parsed from it,
// which the import later writes without reading the file again.
struct CheckedFile
{
    FileKind kind;
    QString path;
    QString map;
    TPgCSV::Records parsed = {}; // its records, once it is checked: the import takes them
};

// True for an integer after trimming, e.g. " 12 "; false for empty text or "1.5".
bool isNumber(const QString &text)
{
    bool ok = false;
    text.trimmed().toLongLong(&ok);
    return ok;
}

// What the tables hold already; the files are checked against it.
struct StoredKeys
{
    // Customer numbers as strings of the table's ID field; numbers from a file are first converted
    // to the same form by customerKey.
    QSet<QString> customers;
    QSet<qint64> headers;
    TAdsFieldDef customerNumber; // how the customer table keeps a number
};

// The first fault of a set of files, as "<file>, Zeile <n>: <reason>", or an empty
// text. Each file is read once, its records parsed with `separator` and `delimiter`
// and kept in its `parsed`. `utf8` gets the files that look like UTF-8, `records`
// their number of records. Measurements must belong to a customer of the customer
// file or of the table, value rows to a measurement of the header file or of the table.
QString checkFiles(QList<CheckedFile> &files, const StoredKeys &stored, QChar separator, QChar delimiter,
                   QStringList *utf8, qsizetype *records)
{
    // Keys seen so far in these files. Because the files come in the order customers, headers,
    // values, a header can refer to a customer of an earlier file and a value to a header of an
    // earlier file.
    QSet<QString> importedCustomers;
    QSet<qint64> importedHeaders;
    QString customerFile, headerFile;
    // Turns a file's customer number into the text the ID field's definition gives it (trimmed
    // first), so it compares with the strings read from the table.
    auto customerKey = [&stored](const QString &text) {
        return AdsValue::fromText(stored.customerNumber, TrimBlanks(text)).toString();
    };
    // Returns at the first fault: later files are then neither read nor parsed, and `records`
    // counts only the files that passed.
    for (CheckedFile &f : files) {
        const QString name = QFileInfo(f.path).fileName();
        if (f.kind == FileKind::Customers)
            customerFile = name;
        else if (f.kind == FileKind::Headers)
            headerFile = name;
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(f.path, file.errorString());
        const QByteArray bytes = file.readAll();
        Utf8Scan scan;
        scan.add(bytes);
        // An editor's UTF-8 mark says so even when every letter is ASCII.
        if (scan.looksUtf8() || bytes.startsWith("\xEF\xBB\xBF"))
            *utf8 << name;
        // Decoded as code page 1252 whatever the scan found; the UTF-8 question is left to the
        // caller.
        f.parsed = TPgCSV::ParseRecords(Cp1252::decode(bytes), separator, delimiter);
        const TPgCSV::Records &parsed = f.parsed;
        auto fault = [&name](int line, const QString &reason) {
            return QStringLiteral("%1, Zeile %2: %3").arg(name).arg(line).arg(reason);
        };
        // A parse error reported by TPgCSV comes first, at the line it names.
        if (!parsed.error.isEmpty())
            return fault(parsed.errorLine, parsed.error);
        if (!parsed.complete)
            return fault(parsed.records.isEmpty() ? 1 : parsed.records.last().line,
                         QStringLiteral("Die letzte Zeile endet nicht mit einem Zeilenende; die Datei ist "
                                        "unvollständig (abgeschnitten?)."));
        *records += parsed.records.size();
        // A line must have one field more than the map has separators, e.g. 6 for the header map
        // with its five semicolons, 18 for the customer map.
        const qsizetype fields = f.map.count(separator) + 1;
        for (const TPgCSV::Record &r : parsed.records) {
            const QStringList &v = r.values;
            if (v.size() != fields)
                return fault(r.line, QStringLiteral("Die Zeile hat %1 statt %2 Felder.").arg(v.size()).arg(fields));
            switch (f.kind) {
            case FileKind::Customers:
                // Index 8 is $ID in the customer map; the field-count check above guarantees the
                // index exists.
                if (v.at(8).trimmed().isEmpty())
                    return fault(r.line, QStringLiteral("Die Kundennummer fehlt."));
                importedCustomers.insert(customerKey(v.at(8)));
                break;
            case FileKind::Headers:
                // In the header map, index 0 is $KundenNr and index 1 is $ID.
                if (v.at(0).trimmed().isEmpty())
                    return fault(r.line, QStringLiteral("Die Kundennummer der Messung fehlt."));
                if (!isNumber(v.at(1)))
                    return fault(r.line, QStringLiteral("Die Nummer der Messung fehlt oder ist keine Zahl."));
                // The owner must come from this import's customer file or already be stored.
                if (const QString customer = customerKey(v.at(0));
                    !importedCustomers.contains(customer) && !stored.customers.contains(customer))
                    return fault(r.line, QStringLiteral("Die Messung gehört zu keinem Kunden: die Kundennummer %1 steht "
                                                        "weder in %2 noch in der Datenbank.")
                                             .arg(customer, customerFile));
                importedHeaders.insert(v.at(1).trimmed().toLongLong());
                break;
            case FileKind::Values: {
                // In the value map, index 0 is the measurement number $ID and index 1 is $MWNr.
                if (!isNumber(v.at(0)))
                    return fault(r.line, QStringLiteral("Die Nummer der Messung fehlt oder ist keine Zahl."));
                if (!isNumber(v.at(1)))
                    return fault(r.line, QStringLiteral("Die Nummer des Messwerts fehlt oder ist keine Zahl."));
                const qint64 id = v.at(0).trimmed().toLongLong();
                // Here a value may hang on a header of the header file or on one already stored;
                // the write step later refuses values of stored headers (refuseValue).
                if (!importedHeaders.contains(id) && !stored.headers.contains(id))
                    return fault(r.line, QStringLiteral("Der Messwert gehört zu keiner Messung: die Messung Nr. %1 steht "
                                                        "weder in %2 noch in der Datenbank.")
                                             .arg(id)
                                             .arg(headerFile));
                break;
            }
            }
        }
    }
    // Empty text means every file passed.
    return QString();
}

} // namespace

// An index name wins over index fields; with both empty, no order is set.
std::unique_ptr<TAdsTable> OwnTable(TAdsConnection *connection, const QString &name, const QString &index,
                                    const QString &indexFields)
{
    auto t = std::make_unique<TAdsTable>();
    t->SetConnection(connection);
    t->SetTableName(name);
    if (!index.isEmpty())
        t->SetIndexName(index);
    else if (!indexFields.isEmpty())
        t->SetIndexFieldNames(indexFields);
    return t;
}

TCustomerCsv::TCustomerCsv(TAdsConnection *connection, const TCustomerTables &tables, TCsvProgress &progress,
                           QObject *parent)
    : QObject(parent), m_connection(connection), m_tables(tables), m_progress(progress)
{
    setObjectName(QStringLiteral("CustomerCsv"));
    // Owned by this object through the QObject parent.
    PgCSV1 = new TPgCSV(this);
    PgCSV1->setObjectName(QStringLiteral("PgCSV1"));
    // '$' marks the field names in the maps, e.g. "$KundenNr".
    PgCSV1->FieldIndicator = QLatin1Char('$');
    PgCSV1->IgnoreString = QStringLiteral("(ignore)");
    PgCSV1->AutoOpen = true;
    PgCSV1->EmptyTable = false;
    PgCSV1->SilentExport = false;
    PgCSV1->DateFormat = QStringLiteral("DD/MM/YYYY");
    // The customers' dates come back only when they are valid.
    PgCSV1->LenientDates = {QStringLiteral("LastDate"), QStringLiteral("NextDate")};
    PgCSV1->TrimData = true;
    PgCSV1->DefaultInt = 0;
    PgCSV1->BufferSize = 1024;
    PgCSV1->Delimiter = QLatin1Char('"');
    // The same separator and delimiter are passed to ParseRecords when an import is checked.
    PgCSV1->Seprator = QLatin1Char(';');
    PgCSV1->UseDelimiter = false;

    // Reading: after each line the position, then the cancel check.
    PgCSV1->OnAddRecord = [this](TPgCSV *) { m_progress.SetPosition(m_counter + 1); };
    // Sets m_cancelled, which ImportCsvFiles reads after each file. The maximum never drops below
    // the counter, so the bar cannot run past its end when countrec is smaller.
    PgCSV1->ExportProgress = [this](TPgCSV *sender, int, bool &stop) {
        TCsvProgress &progress = m_progress;
        ++m_counter;
        if (progress.Cancelled()) {
            m_cancelled = true;
            stop = true;
            return;
        }
        progress.ShowText2(QString::fromUtf8(kTransferText));
        progress.SetMaximum(qMax(sender->countrec(), m_counter));
    };
    // Writing is not cancelled.
    PgCSV1->ImportProgress = [this](TPgCSV *sender, int, bool &) {
        TCsvProgress &progress = m_progress;
        ++m_counter;
        progress.SetPosition(m_counter);
        progress.ShowText2(QString::fromUtf8(kTransferText));
        progress.SetMaximum(qMax(sender->countrec(), m_counter));
    };
    // A transfer error only shows a notice; the response argument is left as it is.
    PgCSV1->ExportError = [](TPgCSV *, const QString &, int, TPgCSV::TPgCSVErrorResponse &) {
        ShowInfo(QStringLiteral("Übertragungsfehler      "));
    };
    PgCSV1->AfterExport = [this](TPgCSV *) { m_progress.Close(); };
    PgCSV1->AfterImport = [this](TPgCSV *) { m_progress.Close(); };
}

QString TCustomerCsv::CompanionName(const QString &file, const QString &suffix)
{
    // Drops the last four characters and appends the suffix and ".CSV": "KUNDEN.CSV" with "_MI"
    // gives "KUNDEN_MI.CSV"; a name shorter than four characters gives just "_MI.CSV".
    return file.left(qMax<qsizetype>(0, file.size() - 4)) + suffix + QStringLiteral(".CSV");
}

void TCustomerCsv::prepareCsv(TAdsTable &table, const QString &map, const QString &file)
{
    // Points the shared TPgCSV at one table, map and file; the counter restarts so each file's
    // progress begins at zero.
    PgCSV1->Dataset = &table;
    PgCSV1->CSVMap = map;
    PgCSV1->CSVFile = file;
    m_counter = 0;
}

Result<> TCustomerCsv::ExportCsvFiles(const QString &file)
{
    TCsvProgress &progress = m_progress;
    // Export opens no cancel button, so the cancel state is only cleared.
    progress.ResetCancelled();
    progress.Start(QStringLiteral("Export CSV"), false);
    bool lost = false;
    try {
        struct Step
        {
            const char *table;
            const char *index;
            const char *indexFields;
            const char *map;
            QString file;
        };
        // Written in this order: customers by ID, headers by customer number, values by
        // measurement and value number, each to its own companion file.
        const Step steps[] = {
            {"Kunden", "", "ID", kCustomerExportMap, file},
            {"MessInfo", "KUNDENNR", "", kHeaderMap, CompanionName(file, QStringLiteral("_MI"))},
            {"Messdaten", "", "ID;MWNr", kValueMap, CompanionName(file, QStringLiteral("_MD"))},
        };
        PgCSV1->AutoOpen = true;
        for (const Step &s : steps) {
            // Tables of their own: every record, whatever the form shows.
            auto table = OwnTable(m_connection, QString::fromLatin1(s.table), QString::fromLatin1(s.index),
                                  QString::fromLatin1(s.indexFields));
            prepareCsv(*table, QString::fromLatin1(s.map), s.file);
            PgCSV1->DatasetToCSV();
            // Remembers whether any step lost characters; this is reported as an error only after
            // all three files are written.
            lost = lost || PgCSV1->LostCharacters();
        }
    } catch (const EPlatformError &e) {
        // The form's tables are refreshed on failure as well.
        afterTransfer();
        return ResultError(e.message());
    }
    afterTransfer();
    if (lost)
        return ResultError(QStringLiteral("Die Dateien wurden geschrieben. Zeichen, die die Codepage 1252 nicht kennt, "
                                          "stehen darin als \"?\"."));
    return ResultOk;
}

Result<> TCustomerCsv::ImportCsvFiles(const QString &file, bool customersOnly)
{
    TCsvProgress &progress = m_progress;
    progress.ResetCancelled();
    // Cleared here because only the progress hook sets it.
    m_cancelled = false;
    QString headerFile, valueFile;
    if (!customersOnly) {
        const QFileInfo chosen(file);
        // Companions are looked up in the chosen file's folder without regard to case.
        headerFile = Paths::findNoCase(chosen.path(), QFileInfo(CompanionName(file, QStringLiteral("_MI"))).fileName());
        valueFile = Paths::findNoCase(chosen.path(), QFileInfo(CompanionName(file, QStringLiteral("_MD"))).fileName());
        // All three must exist before anything is read or locked.
        for (const QString &f : {file, headerFile, valueFile})
            if (!QFileInfo(f).isFile())
                return ResultError(QStringLiteral("Die Datei %1 gibt es nicht.").arg(f));
    }
    try {
        // A change a crash left is put right before the stored numbers are read.
        TChangeJournal::Recover(*m_connection);
        auto customers = OwnTable(m_connection, QStringLiteral("Kunden"), QString(), QStringLiteral("ID"));
        auto headers = OwnTable(m_connection, QStringLiteral("MessInfo"), QStringLiteral("KUNDENNR"));
        auto values = OwnTable(m_connection, QStringLiteral("Messdaten"), QString(), QStringLiteral("ID;MWNr"));
        // The numbers already stored: the files are checked against them before the
        // tables are locked for writing (a question may wait for the user).
        QSet<QString> customerIds;
        QSet<qint64> existing;
        // Reads every ID of a table and returns the ID field's definition; the table is closed
        // again only if it was closed before.
        auto collect = [](TAdsTable &table, const auto &add) {
            const bool wasOpen = table.Active();
            OpenIfClosed(table);
            const TAdsFieldDef def = table.FieldByName(QStringLiteral("ID"))->Def();
            for (table.First(); !table.Eof(); table.Next())
                add(table.FieldByName(QStringLiteral("ID")));
            if (!wasOpen)
                table.Close();
            return def;
        };
        const TAdsFieldDef customerNumber =
            collect(*customers, [&customerIds](TAdsField *f) { customerIds.insert(f->AsString()); });
        // With customersOnly, `existing` stays empty.
        if (!customersOnly)
            collect(*headers, [&existing](TAdsField *f) { existing.insert(f->AsLargeInt()); });

        // The order is customers, then headers, then values, both for checkFiles and for the
        // tables and hooks indexed alongside below.
        QList<CheckedFile> checked{{FileKind::Customers, file, QString::fromLatin1(kCustomerImportMap)}};
        if (!customersOnly)
            checked << CheckedFile{FileKind::Headers, headerFile, QString::fromLatin1(kHeaderMap)}
                    << CheckedFile{FileKind::Values, valueFile, QString::fromLatin1(kValueMap)};
        QStringList utf8;
        qsizetype records = 0;
        const QString fault = checkFiles(checked, {customerIds, existing, customerNumber}, PgCSV1->Seprator,
                                         PgCSV1->Delimiter, &utf8, &records);
        // Thrown, so the message gets the note that nothing was taken over.
        if (!fault.isEmpty())
            throw EPlatformError(fault);
        // Returned before asking about the code page or opening the progress window.
        if (records == 0)
            return ResultError(customersOnly ? QStringLiteral("Die Datei enthält keine Daten zum Importieren.")
                                             : QStringLiteral("Die Dateien enthalten keine Daten zum Importieren."));
        if (!utf8.isEmpty()) {
            const QString files = utf8.join(QStringLiteral(", "));
            const QString question =
                QStringLiteral("%1 ist offenbar im Zeichensatz UTF-8 geschrieben; die CSV-Dateien sind aber im Zeichensatz "
                               "Windows-1252. Umlaute und Sonderzeichen würden verfälscht übernommen (aus \"ä\" würde "
                               "\"Ã¤\").\n\nTrotzdem übernehmen ?")
                    .arg(files);
            // A missing Confirm handler counts as No.
            if (!Confirm || !Confirm(question))
                throw EPlatformError(QStringLiteral("%1 wird nicht übernommen: offenbar im Zeichensatz UTF-8 geschrieben, "
                                                    "nicht in Windows-1252.")
                                         .arg(files));
        }

        // The progress window with a cancel button opens only once the files passed.
        progress.Start(QStringLiteral("Import CSV"), true);
        QList<TAdsTable *> tables{customers.get()};
        if (!customersOnly)
            tables << headers.get() << values.get();
        // Opened before the journal and the transaction below are set up.
        for (TAdsTable *t : std::as_const(tables))
            OpenIfClosed(*t);
        // Every table takes its records in one transaction; the import keeps them all
        // or none, and is undone after a crash between the commits (its journal
        // records exactly the keys it adds).
        TChangeJournal journal(*m_connection, TChangeIntent(TChangeKind::Import));
        TTableTransaction transaction(journal, tables);
        // A snapshot of the stored numbers taken before refuseCustomer adds the imported ones to
        // customerIds; the difference of the two is the list of added customers.
        const QSet<QString> storedCustomers = customerIds;

        // A number the table has (or the file had before) is refused in words of its own,
        // not the engine's.
        auto refuseCustomer = [&customerIds](TPgCSV *, TAdsTable &record) {
            const QString id = record.FieldByName(QStringLiteral("ID"))->AsString();
            if (customerIds.contains(id))
                throw EPlatformError(QStringLiteral("Kundennummer %1 ist schon vorhanden.").arg(id));
            // Inserted so that the same number appearing twice in the file is refused too.
            customerIds.insert(id);
        };
        QSet<qint64> imported;
        QHash<QString, double> latest; // the time of each customer's latest imported measurement
        auto refuseHeader = [&existing, &imported, &latest, &customers](TPgCSV *, TAdsTable &record) {
            const qint64 id = record.FieldByName(QStringLiteral("ID"))->AsLargeInt();
            if (existing.contains(id))
                throw EPlatformError(QStringLiteral("Die Messung Nr. %1 ist schon gespeichert.").arg(id));
            // The check of the files saw the stored customers before the tables were
            // locked; another program may have deleted one since.
            const QString owner = record.FieldByName(QStringLiteral("KundenNr"))->AsString();
            // The customers table is ordered by ID, so FindKey looks up the owner's number.
            if (!customers->FindKey({owner}))
                throw EPlatformError(QStringLiteral("Die Messung Nr. %1 gehört zu keinem Kunden: die Kundennummer %2 "
                                                    "gibt es nicht mehr in der Datenbank.")
                                         .arg(id)
                                         .arg(owner));
            // Checked after the stored numbers, so a repeat within the file gets its own message.
            if (imported.contains(id))
                throw EPlatformError(QStringLiteral("Messung Nr. %1 ist schon vorhanden (sie steht zweimal in der Datei).").arg(id));
            imported.insert(id);
            if (const TAdsField *zeit = record.FieldByName(QStringLiteral("Zeit")); !zeit->IsNull()) {
                // A new entry starts at 0.0, so the greatest non-null time of each customer is
                // kept.
                double &last = latest[record.FieldByName(QStringLiteral("KundenNr"))->AsString()];
                last = qMax(last, zeit->AsDateTime());
            }
        };
        // Measurements already stored keep their values: none of the files may add to them.
        auto refuseValue = [&existing](TPgCSV *, TAdsTable &record) {
            const qint64 id = record.FieldByName(QStringLiteral("ID"))->AsLargeInt();
            // Values of headers this import added pass; only headers already stored are refused.
            if (existing.contains(id))
                throw EPlatformError(
                    QStringLiteral("Die Messung Nr. %1 ist schon gespeichert; ihre Messwerte werden nicht ergänzt.").arg(id));
        };

        PgCSV1->AutoOpen = false;
        // Each file's records as the check read them; `tables`, `checked` and
        // `checks` go in the same order (customers, headers, values).
        const TPgCSV::TPgCSVRecordEvent checks[] = {refuseCustomer, refuseHeader, refuseValue};
        // `tables` and `checks` are indexed by the position in `checked`, which holds one file
        // with customersOnly and three otherwise.
        for (qsizetype n = 0; n < checked.size(); ++n) {
            const CheckedFile &f = checked.at(n);
            prepareCsv(*tables.at(n), f.map, f.path);
            PgCSV1->BeforePostRecord = checks[n];
            // Writes the records parsed during the check instead of reading the file again.
            PgCSV1->CSVToDataset(f.parsed);
            // Cleared after each file because the hooks capture locals of this block by reference.
            PgCSV1->BeforePostRecord = nullptr;
            if (m_cancelled)
                break;
        }
        // Returned without Commit, so nothing written in the transaction is kept.
        if (m_cancelled) {
            afterTransfer();
            return ResultError(QStringLiteral("Der Import wurde abgebrochen; es wurden keine Daten übernommen."));
        }
        // A customer without a date of last measurement gets that of its latest
        // imported one, as a take-over sets it.
        QStringList dated;
        // A field of the customer table; after each FindKey it reads the record found.
        TAdsField *lastDate = customers->FieldByName(QStringLiteral("LastDate"));
        for (auto it = latest.cbegin(); it != latest.cend(); ++it)
            if (customers->FindKey({it.key()}) && lastDate->IsNull()) {
                customers->Edit();
                lastDate->SetAsDateTime(it.value());
                customers->Post();
                // Only stored customers are listed; a customer this import added is removed as a
                // whole when the import is undone.
                if (storedCustomers.contains(it.key()))
                    dated << it.key();
            }
        // The journal gets sorted lists of added customers, added headers and stored customers
        // given a date, plus the source file's name.
        QStringList added = (customerIds - storedCustomers).values();
        added.sort();
        dated.sort();
        QList<qint64> addedHeaders = imported.values();
        std::sort(addedHeaders.begin(), addedHeaders.end());
        journal.Intent().Customers = added;
        journal.Intent().Headers = addedHeaders;
        journal.Intent().Dated = dated;
        journal.Intent().Source = QFileInfo(file).fileName();
        // The intent is filled in completely before Commit.
        transaction.Commit();
    } catch (const EPlatformError &e) {
        // Cleared on failure too, since the hook captures locals of the try block by reference.
        PgCSV1->BeforePostRecord = nullptr;
        afterTransfer();
        return ResultError(e.message() + QStringLiteral("\nEs wurden keine Daten übernommen."));
    }
    afterTransfer();
    return ResultOk;
}

void TCustomerCsv::afterTransfer()
{
    // Runs after every transfer, whether failed, cancelled or complete.
    m_progress.Close();
    // The form shows what is stored now, from its first customer, with its filter.
    for (TAdsTable *t : {m_tables.Stamm, m_tables.MessInfo, m_tables.Mess})
        if (t && t->Active())
            t->Refresh();
    if (m_tables.Stamm && m_tables.Stamm->Active())
        m_tables.Stamm->First();
    // The detail tables are opened if closed, even when the customer table is not active.
    for (TAdsTable *t : {m_tables.MessInfo, m_tables.Mess})
        if (t)
            OpenIfClosed(*t);
}
