#pragma once
// The three CSV files (customers, measurement headers, measured values) that carry a
// whole database from one installation to another. What a transfer shows while it
// runs, and the user's cancel, go through TCsvProgress (the program's progress window).
#include "platform/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TAdsConnection;
class TAdsTable;
class TPgCSV;

// The customer form's tables: customers, their measurement headers (detail of the
// customers) and the headers' measured values (detail of the headers).
struct TCustomerTables
{
    TAdsTable *Stamm = nullptr;
    TAdsTable *MessInfo = nullptr;
    TAdsTable *Mess = nullptr;
};

// A table of its own on the connection, by index name or else by index fields.
std::unique_ptr<TAdsTable> OwnTable(TAdsConnection *connection, const QString &name, const QString &index,
                                    const QString &indexFields = QString());

// The progress of a transfer: a title, the second info line, a bar, the cancel.
class TCsvProgress
{
public:
    virtual ~TCsvProgress() = default;
    virtual void Start(const QString &title, bool withCancel) = 0;
    virtual bool Cancelled() const = 0;
    virtual void ResetCancelled() = 0;
    virtual void ShowText2(const QString &text) = 0;
    virtual void SetPosition(int value) = 0;
    virtual void SetMaximum(int value) = 0;
    virtual void Close() = 0;
};

class TCustomerCsv : public QObject
{
    Q_OBJECT
public:
    // The maps of the three files.
    static constexpr const char *kCustomerExportMap =
        "$Name1;$Name2;$Firma1;$Firma2;$Strasse;$PLZ;$Ort;$Bemerkung;$ID;$Anlagennummer;$Auftrag;$LastDate;$Nextdate;"
        "$Tel1;$tel2;$Mobil;$EMail;$Info";
    // The import reads what the export writes (the dates only when they are valid).
    static constexpr const char *kCustomerImportMap = kCustomerExportMap;
    static constexpr const char *kHeaderMap = "$KundenNr;$ID;$Brennstoff;$Typ;$Zeit;$TypNr";
    static constexpr const char *kValueMap = "$ID;$MWNr;$Kurzbez;$Wert;$Einheit";
    // The second line of the progress window while a file is read or written.
    static constexpr const char *kTransferText = "Daten übertragen        ";

    TCustomerCsv(TAdsConnection *connection, const TCustomerTables &tables, TCsvProgress &progress,
                 QObject *parent = nullptr);

    TPgCSV *PgCSV1;
    // Asks the user a German yes/no question (files that look like UTF-8 rather than
    // code page 1252). Unset, or answered No, the import is refused.
    std::function<bool(const QString &question)> Confirm;

    // The three files under the chosen name; each replaces its old file only when
    // complete. Afterwards the customer table stands on its first record.
    Result<> ExportCsvFiles(const QString &file);
    // Appends the records of the files to the tables, all or nothing: on an error or
    // a cancel nothing is kept. The files are checked before anything is written (a
    // complete last line, the map's number of fields on every line, the key fields,
    // measurements that belong to a customer, values that belong to a measurement,
    // the code page); a customer or measurement number that already exists is
    // refused, and files without a record are not imported. A customer without a
    // date of last measurement gets that of its latest imported measurement.
    Result<> ImportCsvFiles(const QString &file, bool customersOnly = false);

    // The companion of a chosen file: its name less the last four characters, the
    // suffix ("_MI", "_MD") and ".CSV".
    static QString CompanionName(const QString &file, const QString &suffix);

private:
    void prepareCsv(TAdsTable &table, const QString &map, const QString &file);
    // The form's tables show what is stored now, from the first customer.
    void afterTransfer();

    TAdsConnection *m_connection;
    TCustomerTables m_tables;
    TCsvProgress &m_progress;
    int m_counter = 0;
    bool m_cancelled = false;
};
