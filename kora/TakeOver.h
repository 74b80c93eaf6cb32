#pragma once
// The take-over and the assignment of received measurements: which staged records
// are filed, under which customer, and what the user is asked. The take-over files
// every staged record under the customer whose number it carries; the assignment
// files one record under the customer selected in the customer window. The filing
// itself (MeasurementFiling) keeps each record staged or filed, never both: a record
// that fails is reported and stays staged, and the take-over goes on with the next.
#include "kora/core/MeasurementFiling.h"

#include <QString>

class LinkTexts;
class TAdsConnection;
class TAdsTable;
class TCustomerState;
struct TKoraSettings;
struct TReceiveActions;

enum class OverwriteAnswer { Yes, All, No, Cancel };

// The question before a measurement that was taken over before is replaced.
class TOverwriteQuestion
{
public:
    virtual ~TOverwriteQuestion() = default;
    // The stored and the staged time as "dd.mm.yyyy hh:mm".
    virtual OverwriteAnswer Ask(const QString &stored, const QString &staged) = 0;
};

// The dialog (OverwriteQuery); closing it counts as "Nein".
class TDialogOverwriteQuestion : public TOverwriteQuestion
{
public:
    OverwriteAnswer Ask(const QString &stored, const QString &staged) override;
};

struct TTakeOverResult
{
    int Filed = 0;    // new headers
    int Replaced = 0; // measurements taken over before, replaced
    int Dropped = 0;  // ZIV: answered "Nein", removed from staging without writing
    int Kept = 0;     // left staged: other protocol, unknown customer, "Nein" (TDA)
    int Failed = 0;   // rolled back and left staged
    bool Cancelled = false;
};

class TMeasurementTakeOver
{
public:
    // state: the customer window's values.
    // texts: type names, labels and messages; nullptr: the program's message tables.
    TMeasurementTakeOver(TAdsConnection &connection, TOverwriteQuestion &question, TCustomerState &state,
                         const LinkTexts *texts = nullptr);

    // Chooses the column of the fuel names (an empty name counts as GERMAN).
    QString LanguageName;
    // The setting `bentone` (burner-control values of TDA records).
    bool Bentone = false;

    TTakeOverResult TakeOverAll(TransferProtocol protocol);
    // Files the record `staging` stands on under the selected customer, asking as
    // the take-over does when that customer has a measurement of the record's time
    // and kind; true when filed or replaced.
    bool AssignCurrent(TransferProtocol protocol, TAdsTable &staging);

private:
    enum class Step { Filed, Replaced, Dropped, Kept, Gone, Failed, Cancelled };
    // Files the record `staging` stands on under `customer`: new, or after the
    // question (unless `all` is set, which "Alle ersetzen" sets) in place of the
    // measurement of its time and kind. The decision is made again when the tables
    // differ from it under their locks. Kept and Failed leave `staging` on the
    // record, the others on the one after it.
    Step fileOne(TMeasurementFiling &filing, TAdsTable &staging, const QString &customer, bool &all);
    QString message(int index) const;
    // The filing with the settings above, with what a crash left put right (an
    // error doing so reaches the caller: nothing is filed then).
    std::unique_ptr<TMeasurementFiling> openFiling();
    void reportFailure(const TStagedMeasurement &s, const QString &why) const;

    TAdsConnection &m_connection;
    TOverwriteQuestion &m_question;
    const LinkTexts *m_texts;
    TCustomerState &m_state;
};

// The receive windows' take-over and assignment on the shared connection, with the
// overwrite dialog, the program's message tables and settings.
TReceiveActions TakeOverActions(TAdsConnection &connection, TCustomerState &state, const TKoraSettings &settings);
