#pragma once
// The customer form's ways of getting data out and in: the export pack for the
// customers shown and for one customer's flue-gas measurements (through MAWTemp),
// and the three CSV files (kora/core/CustomerCsv) under a file dialog, with the
// progress window.
#include "kora/core/CustomerCsv.h"
#include "platform/Result.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TAdsConnection;
class TFormMInfo;
class TAdsTable;
class TExportTable;
class TPgCSV;
class TStrHolder;

class TKundenExport : public QObject
{
    Q_OBJECT
public:
    // `progress` shows the CSV files and the exports.
    TKundenExport(TAdsConnection *connection, const TCustomerTables &tables, TFormMInfo &progress,
                  QObject *parent = nullptr);
    ~TKundenExport() override;

    // The CSV files; PgCSV1 is its CSV component.
    TCustomerCsv *Csv;
    TPgCSV *PgCSV1;
    TExportTable *ExportTable1;
    TExportTable *ExportTable2;
    TAdsTable *TableMAWT;
    // Column titles of the measurement export.
    TStrHolder *StrHolderET2;

    // The export pack for the customers shown ("Export Kunden", the tool bar button on
    // the table page).
    void ExportKunden();
    // The export pack for the current customer's flue-gas measurements; the tool bar
    // button gives the titles of StrHolderET2 first, the menu entry does not.
    void ExportMessdaten(bool giveTitles);
    // Fills MAWTemp: one row per kind-2 measurement of the current customer.
    void BuildMeasurementExportTable();

    // "Export CSV", "Import CSV" and the hidden "Kunden Import aus Excel" (customers
    // only): a file dialog in ProgramDir, then the files.
    void ExportCSV1Click();
    void ImportCSV1Click();
    void KundenImportausExcel1Click();

    // The three files under the chosen name; each replaces its old file only when
    // complete. Afterwards the customer table stands on its first record.
    Result<> ExportCsvFiles(const QString &file);
    // Appends the records of the files to the tables, all or nothing: on an error or
    // a cancel nothing is kept. A measurement number that already exists is refused.
    Result<> ImportCsvFiles(const QString &file, bool customersOnly = false);

    // The companion of a chosen file: its name less the last four characters, the
    // suffix ("_MI", "_MD") and ".CSV".
    static QString CompanionName(const QString &file, const QString &suffix);

    // Replaces the file dialogs (tests): returns the chosen file or an empty text.
    using FileChooser = std::function<QString(bool save, const QString &title, const QString &folder, const QString &filter)>;
    static void SetFileChooser(FileChooser chooser);

private:
    QString chooseFile(bool save) const;
    // The file dialog, then the work on the chosen file; a failure is shown.
    void runOnChosenFile(bool save, const std::function<Result<>(const QString &)> &work);

    std::unique_ptr<TCsvProgress> m_csvProgress;
    TAdsConnection *m_connection;
    TCustomerTables m_tables;
};
