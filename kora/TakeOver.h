#pragma once
// Filing received measurements: the staged records of MessInfoTMP.adt become
// measurement headers (MessInfo.adt) with their value rows (Messdaten.adt), the
// customer's date of last measurement is raised and the record leaves the staging
// table. The take-over files every staged record under the customer whose number
// it carries; the assignment files one record under the customer selected in the
// customer window. Each record is one transaction: a record that fails is rolled
// back, reported and stays staged, and the take-over goes on with the next.
#include <QString>

#include <functional>

class LinkTexts;
class TAdsConnection;
class TAdsTable;
class TCustomerState;

// The protocol a staged record came by: the ZIV receive stages its values in
// fields, the TDA receive the raw line in `Messdaten`.
enum class TransferProtocol { Ziv, Tda };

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
    // texts: type names, labels and messages; nullptr: the program's message tables.
    // state: the customer window's values; nullptr: CustomerState().
    TMeasurementTakeOver(TAdsConnection &connection, TOverwriteQuestion &question, const LinkTexts *texts = nullptr,
                         TCustomerState *state = nullptr);

    // Chooses the column of the fuel names (an empty name counts as GERMAN).
    QString LanguageName;
    // The setting `bentone` (burner-control values of TDA records).
    bool Bentone = false;
    // Writes the value rows of a TDA record (the receive window's own conversion);
    // empty: the conversion with the settings above.
    std::function<void(TAdsTable &messdaten, int id, int kind, const QString &text)> StoreTdaValues;

    TTakeOverResult TakeOverAll(TransferProtocol protocol);
    // Files the record `staging` stands on under the selected customer; true when filed.
    bool AssignCurrent(TransferProtocol protocol, TAdsTable &staging);

private:
    struct Staged;
    class Tables;

    QString message(int index) const;
    QString typeName(TransferProtocol protocol, int kind) const;
    QString fuelName(Tables &t, const Staged &s, TransferProtocol protocol) const;
    void fileNew(Tables &t, TAdsTable &staging, const Staged &s, const QString &customer, TransferProtocol protocol);
    void replace(Tables &t, TAdsTable &staging, const Staged &s, TransferProtocol protocol);
    void storeValues(Tables &t, int id, const Staged &s, TransferProtocol protocol);
    void raiseLastDate(Tables &t, const QString &customer, double zeit);
    void reportFailure(const Staged &s, const QString &why) const;

    TAdsConnection &m_connection;
    TOverwriteQuestion &m_question;
    const LinkTexts *m_texts;
    TCustomerState &m_state;
};

// Registers the receive windows' take-over and assignment in KoraHooks() on the
// shared connection, with the overwrite dialog, the program's message tables and
// settings.
void RegisterTakeOverHooks(TAdsConnection &connection);
