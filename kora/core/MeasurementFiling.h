#pragma once
// Filing received measurements: a staged record of MessInfoTMP.adt becomes its
// header in MessInfo.adt and its value rows in Messdaten.adt, the customer's date of
// last measurement is raised and the record leaves the staging table. The one value
// conversion of both protocols lives here; the take-over and the assignment decide
// what is filed, this unit how.
//
// The four tables are files of their own, so each filing runs under its intent
// journal (ChangeJournal.h): a crash at any moment leaves each measurement staged
// or filed, never both, once the journal is completed or undone (at the program's
// start and before the next change of several tables): see docs/ARCHITECTURE.md.
#include "kora/core/ChangeJournal.h"
#include "kora/link/TdaRecords.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class LinkTexts;
class TAdsConnection;
class TAdsTable;

// The protocol a staged record came by: the ZIV receive stages its values in
// fields, the TDA receive the raw line in `Messdaten`.
enum class TransferProtocol { Ziv, Tda };

// One staged record as read before it is filed.
struct TStagedMeasurement
{
    QString customer;
    double zeit = 0;
    int kind = 0;
    int fuel = 0;
    QString messdaten;
    QStringList zivValues; // ZIV: the staged value fields, in the order of the ZIV value table
    bool oel = false;
    QString mark;          // an earlier build's filing under way: "N<id>" new, "R<id>" replacing

    explicit TStagedMeasurement(TAdsTable &staging);
    // TDA records carry their raw line; ZIV records their values in fields.
    TransferProtocol protocol() const
    {
        return messdaten.isEmpty() ? TransferProtocol::Ziv : TransferProtocol::Tda;
    }
};

// What a filing did, decided under the tables' locks on what is committed then:
// another program may have filed or removed the staged record, or filed or
// removed a measurement of its key, since the caller looked.
enum class TFilingOutcome {
    Done,    // filed, replaced or dropped
    Gone,    // no longer staged: nothing written; the staging table stands on the
             // record after it, as after a delete
    Changed, // a measurement of its key came (filing new) or went (replacing,
             // dropping):
             // nothing written, the caller decides again
};

// What Recover() found and put right of an earlier build's filing.
struct TFilingRecovery
{
    int OrphanRows = 0; // value rows without header, removed
    int Completed = 0;  // staged records already filed, removed from staging
    int Reset = 0;      // marks of filings that never happened, cleared
};

class TMeasurementFiling
{
public:
    // texts: type names and labels; nullptr: the German defaults.
    TMeasurementFiling(TAdsConnection &connection, const LinkTexts *texts, const QString &languageName,
                       bool bentone);
    ~TMeasurementFiling();
    TMeasurementFiling(const TMeasurementFiling &) = delete;
    TMeasurementFiling &operator=(const TMeasurementFiling &) = delete;

    // Run when a take-over or assignment opens the tables: completes or undoes what
    // a journal left, then what an earlier build's filing (which marked staged
    // records instead) left: value rows above the highest measurement number are
    // removed; a marked staged record whose measurement exists is completed (a new
    // one leaves staging, a replacement is written again), one whose measurement
    // does not exist loses its mark.
    TFilingRecovery Recover();
    // Completes or undoes the filing a journal records: a new measurement whose
    // header was committed is completed, else its value rows go; a replacement is
    // written again.
    void Complete(TChangeJournal &journal);

    QString TypeName(TransferProtocol protocol, int kind) const;
    // The fuel name in the language set; empty for kinds without one or unknown numbers.
    QString FuelName(const TStagedMeasurement &s, TransferProtocol protocol);
    // The value rows of a staged record; throws EConvertError when a TDA field that
    // must be an integer is not one.
    QList<TdaValueRow> ValueRows(const TStagedMeasurement &s, TransferProtocol protocol);

    bool CustomerExists(const QString &customer);
    // The measurement (customer, time, kind) taken over before: its time, when found.
    bool FindFiled(const QString &customer, double zeit, int kind, double *storedZeit = nullptr);

    // Files the record `staging` stands on as a new measurement of `customer`.
    // Nothing of it stays written when it throws.
    TFilingOutcome FileNew(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer);
    // Replaces the values of the measurement of `customer` with the record's time
    // and kind (TDA: also its time and fuel name, and the customer's date) and
    // removes the record `staging` stands on.
    TFilingOutcome Replace(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer);
    // Removes the staged record without filing it, since `customer` has its
    // measurement already.
    TFilingOutcome Drop(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer);

private:
    class Tables;
    int nextId();
    void clearMark(TAdsTable &staging);
    void raiseLastDate(const QString &customer, double zeit);
    // The replacement of measurement `id` of `customer` by the record `staging`
    // stands on.
    TChangeIntent replacement(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer, int id);
    // Writes the replacement the journal records; `staging` stands on the staged
    // record, nullptr when it has gone.
    void replaceAt(TChangeJournal &journal, TAdsTable *staging);
    // The replacement's writes, inside the caller's transaction; the headers stand
    // on the measurement it replaces.
    void writeReplacement(const TChangeIntent &i, TAdsTable *staging);
    // The customer of header `id` (none without one); whether it is the staged
    // measurement (time and kind).
    std::optional<QString> headerOwner(int id, const TStagedKey &staged, bool *sameMeasurement);

    TAdsConnection &m_connection;
    const LinkTexts *m_texts;
    QString m_language;
    bool m_bentone;
    std::unique_ptr<Tables> m_t;
};

// Writes rows for measurement `id` into Messdaten.adt (open, any order): a row of
// that (ID, MWNr) is replaced, else appended; rows of other numbers stay. An empty
// value is written as "----" (TDA) or left empty (ZIV rows, keepEmpty).
void StoreValueRows(TAdsTable &messdaten, int id, const QList<TdaValueRow> &rows, bool keepEmpty = false);
