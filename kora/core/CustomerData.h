#pragma once
// What the customer window does to the customer and measurement tables, without
// widgets: the next customer number, the record filter of the filter bar, renaming
// and deleting customers and measurements, the dates of last measurement. Every
// look-up binds its values; every change that touches several tables runs under
// its intent journal (ChangeJournal.h), so a crash leaves it whole or undone. Errors
// of the table layer (EAdsError) reach the caller with nothing changed.
#include <QList>
#include <QString>
#include <QStringList>

class TAdsConnection;
class TAdsTable;
class TChangeJournal;
struct TAdsFilterCondition;

// The next number after a customer number: the digits at its end (at most six)
// counted up with their width kept; "1" appended when there are none or all are 9.
QString IncNumber(const QString &text);

// The number "Neu" proposes: IncNumber of the highest number of all customers
// (in number order), of "00000000" when there is none. A filter of the window does
// not narrow it.
QString ProposeCustomerNumber(TAdsConnection &connection);
bool CustomerExists(TAdsConnection &connection, const QString &number);

enum class RenameOutcome {
    Renamed,
    Unchanged, // the same number: nothing to do
    Blank,     // an empty number is refused
    Taken,     // another customer has it
    TakenMeanwhile, // another program gave it to a customer after the first look
    Missing,   // no customer has the old number
};
// The customer's number and the number of all its measurement headers, as one
// change; the values hang on the header and need no change. Records of the
// send list keep the old number.
RenameOutcome RenameCustomer(TAdsConnection &connection, const QString &oldNumber, const QString &newNumber);

// The customer, its headers and their values, as one change. False when no
// customer has the number.
bool DeleteCustomer(TAdsConnection &connection, const QString &number);

// Number of value rows of a measurement.
int MeasurementValueCount(TAdsConnection &connection, int headerId);
// One measurement (its values, then its header) and the owner's date of last
// measurement set anew, as one change.
void DeleteMeasurement(TAdsConnection &connection, int headerId);

// Does a rename, a delete or an emptying again, or undoes an import, as the
// journal records it (the recovery of a journal a crash left).
void CompleteCustomerChange(TChangeJournal &journal);

// The time of the customer's latest measurement (max of Zeit), 0 when it has none.
double LatestMeasurement(TAdsConnection &connection, const QString &number);
// LastDate := the date of the latest measurement, empty without one.
void UpdateLastDate(TAdsConnection &connection, const QString &number);
// The same for every customer the conditions let through, in one transaction.
// Returns the number of customers visited.
int UpdateLastDates(TAdsConnection &connection, const QList<TAdsFilterCondition> &filter);
// "Datenbank leeren" (with `customers`) and "MessDaten leeren": EmptyExclusive on
// the value table, the header table, then the customer table, else every LastDate
// cleared; as one change, so a crash between the tables is completed afterwards.
void EmptyCustomerTables(TAdsConnection &connection, TAdsTable &values, TAdsTable &headers, TAdsTable *customers);

// The record filter of the filter bar: up to seven criteria, each kept until the
// filter is cleared; a new criterion of a kind replaces the old one.
class TCustomerFilter
{
public:
    // Positions of the list of filter kinds.
    enum Kind { NoKind = 0, Number = 1, Name = 2, Company = 3, Postcode = 4, Street = 5, DateRange = 6, EmptyKind = 7 };
    // The stored criteria, in the order they are joined.
    enum Criterion { CNumber, CName, CCompany, CPostcode, CStreet, CFromDate, CToDate, CriterionCount };

    // Stores the criterion of a kind: kinds 1 to 5 the text, the date range its two
    // dates (days since 30.12.1899); kinds 0 and 7 store nothing.
    void Add(int kind, const QString &text, double fromDate = 0, double toDate = 0);
    void Clear();
    bool IsEmpty() const;
    // The stored text of a criterion (dates as "dd.mm.yyyy"); empty when not set.
    QString Value(Criterion c) const { return m_values[c]; }

    // Text criteria are substring tests without regard to case, the postcode is
    // compared exactly, the date range includes both ends.
    QList<TAdsFilterCondition> Conditions() const;
    // For each stored criterion: its description, a blank, a double quote, a blank,
    // the value, a blank and a double quote; joined by ", ". The descriptions are
    // the seven texts of the message table, in criterion order.
    QString PanelText(const QStringList &descriptions) const;

private:
    QString m_values[CriterionCount];
    double m_from = 0;
    double m_to = 0;
};
