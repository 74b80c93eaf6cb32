#include "kora/core/CustomerCsv.h"

#include "kora/core/PgCSV.h"
#include "kora/core/TableUtils.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QFileInfo>
#include <QSet>

#include <memory>

namespace {

// Every table of an import takes its records in one transaction; the import keeps
// them all or none.
class TImportTransaction
{
public:
    explicit TImportTransaction(const QList<TAdsTable *> &tables) : m_tables(tables)
    {
        for (TAdsTable *t : m_tables) {
            OpenIfClosed(*t);
            t->BeginTransaction();
        }
    }
    ~TImportTransaction()
    {
        for (TAdsTable *t : m_tables)
            if (t->InTransaction()) {
                try {
                    if (t->State() != TDataSetState::Browse)
                        t->Cancel();
                    t->Rollback();
                } catch (...) {
                }
            }
    }
    void Commit()
    {
        for (TAdsTable *t : m_tables)
            t->Commit();
    }

private:
    QList<TAdsTable *> m_tables;
};

} // namespace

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
    PgCSV1 = new TPgCSV(this);
    PgCSV1->setObjectName(QStringLiteral("PgCSV1"));
    PgCSV1->FieldIndicator = QLatin1Char('$');
    PgCSV1->IgnoreString = QStringLiteral("(ignore)");
    PgCSV1->AutoOpen = true;
    PgCSV1->EmptyTable = false;
    PgCSV1->SilentExport = false;
    PgCSV1->DateFormat = QStringLiteral("DD/MM/YYYY");
    PgCSV1->TrimData = true;
    PgCSV1->DefaultInt = 0;
    PgCSV1->BufferSize = 1024;
    PgCSV1->Delimiter = QLatin1Char('"');

    // Reading: after each line the position, then the cancel check.
    PgCSV1->OnAddRecord = [this](TPgCSV *) { m_progress.SetPosition(m_counter + 1); };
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
    PgCSV1->ExportError = [](TPgCSV *, const QString &, int, TPgCSV::TPgCSVErrorResponse &) {
        ShowInfo(QStringLiteral("Übertragungsfehler      "));
    };
    PgCSV1->AfterExport = [this](TPgCSV *) { m_progress.Close(); };
    PgCSV1->AfterImport = [this](TPgCSV *) { m_progress.Close(); };
}

QString TCustomerCsv::CompanionName(const QString &file, const QString &suffix)
{
    return file.left(qMax<qsizetype>(0, file.size() - 4)) + suffix + QStringLiteral(".CSV");
}

void TCustomerCsv::prepareCsv(TAdsTable &table, const QString &map, const QString &file)
{
    PgCSV1->Dataset = &table;
    PgCSV1->CSVMap = map;
    PgCSV1->CSVFile = file;
    PgCSV1->Seprator = QLatin1Char(';');
    PgCSV1->UseDelimiter = false;
    m_counter = 0;
}

Result<> TCustomerCsv::ExportCsvFiles(const QString &file)
{
    TCsvProgress &progress = m_progress;
    progress.ResetCancelled();
    progress.Start(QStringLiteral("Export CSV"), false);
    bool lost = false;
    QStringList split; // files with a value holding the separator
    try {
        struct Step
        {
            const char *table;
            const char *index;
            const char *indexFields;
            const char *map;
            QString file;
        };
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
            lost = lost || PgCSV1->LostCharacters();
            if (PgCSV1->SeparatorInValues())
                split << QFileInfo(s.file).fileName();
        }
    } catch (const EPlatformError &e) {
        afterTransfer();
        return ResultError(e.message());
    }
    afterTransfer();
    QStringList notes;
    if (lost)
        notes << QStringLiteral("Zeichen, die die Codepage 1252 nicht kennt, stehen darin als \"?\".");
    if (!split.isEmpty())
        notes << QStringLiteral("In %1 enthalten Werte ein \";\"; diese Zeilen werden beim Import abgewiesen.")
                     .arg(split.join(QStringLiteral(", ")));
    if (!notes.isEmpty())
        return ResultError(QStringLiteral("Die Dateien wurden geschrieben. ") + notes.join(QLatin1Char(' ')));
    return ResultOk;
}

Result<> TCustomerCsv::ImportCsvFiles(const QString &file, bool customersOnly)
{
    TCsvProgress &progress = m_progress;
    progress.ResetCancelled();
    m_cancelled = false;
    QString headerFile, valueFile;
    if (!customersOnly) {
        const QFileInfo chosen(file);
        headerFile = Paths::findNoCase(chosen.path(), QFileInfo(CompanionName(file, QStringLiteral("_MI"))).fileName());
        valueFile = Paths::findNoCase(chosen.path(), QFileInfo(CompanionName(file, QStringLiteral("_MD"))).fileName());
        for (const QString &f : {file, headerFile, valueFile})
            if (!QFileInfo(f).isFile())
                return ResultError(QStringLiteral("Die Datei %1 gibt es nicht.").arg(f));
    }
    progress.Start(QStringLiteral("Import CSV"), true);
    try {
        auto customers = OwnTable(m_connection, QStringLiteral("Kunden"), QString(), QStringLiteral("ID"));
        auto headers = OwnTable(m_connection, QStringLiteral("MessInfo"), QStringLiteral("KUNDENNR"));
        auto values = OwnTable(m_connection, QStringLiteral("Messdaten"), QString(), QStringLiteral("ID;MWNr"));
        QList<TAdsTable *> tables{customers.get()};
        if (!customersOnly)
            tables << headers.get() << values.get();
        TImportTransaction transaction(tables);

        // Measurements already stored keep their values: none of the files may add to them.
        QSet<qint64> existing;
        if (!customersOnly)
            for (headers->First(); !headers->Eof(); headers->Next())
                existing.insert(headers->FieldByName(QStringLiteral("ID"))->AsLargeInt());
        auto refuseExisting = [&existing](const QString &text) {
            return [&existing, text](TPgCSV *, TAdsTable &record) {
                const qint64 id = record.FieldByName(QStringLiteral("ID"))->AsLargeInt();
                if (existing.contains(id))
                    throw EPlatformError(text.arg(id));
            };
        };

        PgCSV1->AutoOpen = false;
        struct Step
        {
            TAdsTable *table;
            QString map;
            QString file;
            TPgCSV::TPgCSVRecordEvent check;
        };
        QList<Step> steps{{customers.get(), QString::fromLatin1(kCustomerImportMap), file, nullptr}};
        if (!customersOnly) {
            steps.append({headers.get(), QString::fromLatin1(kHeaderMap), headerFile,
                          refuseExisting(QStringLiteral("Die Messung Nr. %1 ist schon gespeichert."))});
            steps.append({values.get(), QString::fromLatin1(kValueMap), valueFile,
                          refuseExisting(QStringLiteral("Die Messung Nr. %1 ist schon gespeichert; ihre Messwerte "
                                                        "werden nicht ergänzt."))});
        }
        for (const Step &s : steps) {
            prepareCsv(*s.table, s.map, s.file);
            PgCSV1->BeforePostRecord = s.check;
            PgCSV1->CSVToDataset();
            PgCSV1->BeforePostRecord = nullptr;
            if (m_cancelled)
                break;
        }
        if (m_cancelled) {
            afterTransfer();
            return ResultError(QStringLiteral("Der Import wurde abgebrochen; es wurden keine Daten übernommen."));
        }
        transaction.Commit();
    } catch (const EPlatformError &e) {
        PgCSV1->BeforePostRecord = nullptr;
        afterTransfer();
        return ResultError(e.message() + QStringLiteral("\nEs wurden keine Daten übernommen."));
    }
    afterTransfer();
    return ResultOk;
}

void TCustomerCsv::afterTransfer()
{
    m_progress.Close();
    // The form shows what is stored now, from its first customer, with its filter.
    for (TAdsTable *t : {m_tables.Stamm, m_tables.MessInfo, m_tables.Mess})
        if (t && t->Active())
            t->Refresh();
    if (m_tables.Stamm && m_tables.Stamm->Active())
        m_tables.Stamm->First();
    for (TAdsTable *t : {m_tables.MessInfo, m_tables.Mess})
        if (t)
            OpenIfClosed(*t);
}
