#include "kora/core/CustomerData.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/TableTransaction.h"
#include "kora/core/TableUtils.h"
#include "platform/RegionalFormats.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

namespace {

const QString kID = QStringLiteral("ID");
const QString kKundenNr = QStringLiteral("KundenNr");
const QString kZeit = QStringLiteral("Zeit");
const QString kLastDate = QStringLiteral("LastDate");

// A handle of its own on a table of the connection, ordered by key fields.
void openOn(TAdsTable &t, TAdsConnection &c, const QString &table, const QString &indexFields)
{
    t.SetConnection(&c);
    t.SetTableName(table);
    t.SetIndexFieldNames(indexFields);
    OpenIfClosed(t);
}

bool blank(const QString &number) { return number.trimmed().isEmpty(); }

// Sets LastDate of the customer the table stands on.
void setLastDate(TAdsTable &customers, double latest)
{
    TAdsField *f = customers.FieldByName(kLastDate);
    const bool unchanged = latest > 0 ? !f->IsNull() && int(f->AsDateTime()) == int(latest) : f->IsNull();
    if (unchanged)
        return;
    customers.Edit();
    if (latest > 0)
        f->SetAsDateTime(latest);
    else
        f->Clear();
    customers.Post();
}

double latestIn(TAdsTable &headersByTime, const QString &number)
{
    headersByTime.SetRange({number}, {number});
    headersByTime.Last();
    const double latest = headersByTime.IsEmpty() ? 0 : headersByTime.FieldByName(kZeit)->AsDateTime();
    headersByTime.CancelRange();
    return latest;
}

// The changes of several tables, each done whole under its journal; done again
// after a crash, every step finds done what was done.

// Handles of their own on the customers (by number), the headers and, unless a
// change leaves them alone, the values (by measurement number).
struct ChangeTables
{
    TAdsTable customers;
    TAdsTable headers;
    TAdsTable values;

    ChangeTables(TAdsConnection &c, const QString &headerOrder, bool withValues = true)
    {
        openOn(customers, c, QStringLiteral("Kunden"), kID);
        openOn(headers, c, QStringLiteral("MessInfo"), headerOrder);
        if (withValues)
            openOn(values, c, QStringLiteral("Messdaten"), kID);
    }
};

// The ids of the customer's headers.
QList<qint64> headersOf(TAdsTable &headers, const QString &number)
{
    QList<qint64> ids;
    headers.SetIndexFieldNames(kKundenNr);
    headers.SetRange({number}, {number});
    for (headers.First(); !headers.Eof(); headers.Next())
        ids << headers.FieldByName(kID)->AsLargeInt();
    headers.CancelRange();
    return ids;
}

// The headers of `ids` that carry the customer number `from` get `to`.
void moveHeaders(TAdsTable &headers, const QList<qint64> &ids, const QString &from, const QString &to)
{
    headers.SetIndexFieldNames(kID);
    for (qint64 id : ids) {
        if (!headers.FindKey({id}) || headers.FieldByName(kKundenNr)->AsString() != from)
            continue;
        headers.Edit();
        headers.FieldByName(kKundenNr)->SetAsString(to);
        headers.Post();
    }
}

// The fields that tell one customer from another where a record number does not.
const QStringList kIdentityFields{QStringLiteral("Name1"),   QStringLiteral("Name2"), QStringLiteral("Firma1"),
                                  QStringLiteral("Firma2"),  QStringLiteral("Strasse"), QStringLiteral("PLZ"),
                                  QStringLiteral("Ort"),     QStringLiteral("Anlagennummer")};

QMap<QString, QString> identityOf(const TAdsTable &customers)
{
    QMap<QString, QString> identity;
    for (const QString &name : kIdentityFields)
        if (const TAdsField *f = customers.FindField(name))
            identity.insert(name, f->AsString());
    return identity;
}

// The customer the table stands on is the one recorded (a field the table no longer
// has is passed over).
bool sameIdentity(const TAdsTable &customers, const QMap<QString, QString> &identity)
{
    for (auto i = identity.cbegin(); i != identity.cend(); ++i)
        if (const TAdsField *f = customers.FindField(i.key()); f && f->AsString() != i.value())
            return false;
    return true;
}

// The numbers of the customers with the recorded name and address.
QStringList customersLike(TAdsTable &customers, const QMap<QString, QString> &identity)
{
    QStringList numbers;
    for (customers.First(); !customers.Eof(); customers.Next())
        if (sameIdentity(customers, identity))
            numbers << customers.FieldByName(kID)->AsString();
    return numbers;
}

// The live rename, under the write locks of both tables: the new number checked
// again (another program may have taken it since the first look), the customer and
// the headers it moves recorded, the headers first, then the customer.
RenameOutcome renameLive(TChangeJournal &journal)
{
    TChangeIntent &intent = journal.Intent();
    ChangeTables t(journal.Connection(), kKundenNr, false); // the values hang on the header number
    TTableTransaction transaction(journal, {&t.headers, &t.customers});
    if (t.customers.FindKey({intent.NewCustomer}))
        return RenameOutcome::TakenMeanwhile;
    if (!t.customers.FindKey({intent.Customer}))
        return RenameOutcome::Missing;
    intent.Identity = identityOf(t.customers);
    intent.IdentityUnique = customersLike(t.customers, intent.Identity).size() == 1;
    t.customers.FindKey({intent.Customer});
    t.customers.Edit();
    t.customers.FieldByName(kID)->SetAsString(intent.NewCustomer);
    t.customers.Post();
    intent.Headers = headersOf(t.headers, intent.Customer);
    intent.HeadersKnown = true;
    moveHeaders(t.headers, intent.Headers, intent.Customer, intent.NewCustomer);
    transaction.Commit();
    return RenameOutcome::Renamed;
}

QString renameUndoneText(const TChangeIntent &i)
{
    return QStringLiteral("Die Umbenennung von Kunde %1 in %2 wurde nicht abgeschlossen und ist rückgängig gemacht "
                          "worden: die Kundennummer %2 hat inzwischen ein anderer Kunde. ")
        .arg(i.Customer, i.NewCustomer);
}

// "a", "a und b", "a, b und c"; past `most` the rest only counted.
QString listed(const QStringList &items, int most)
{
    QStringList shown = items.mid(0, most);
    if (items.size() > most)
        shown << QStringLiteral("%1 weitere").arg(items.size() - most);
    const QString last = shown.takeLast();
    return shown.isEmpty() ? last : shown.join(QStringLiteral(", ")) + QStringLiteral(" und ") + last;
}

// Name and address as the user knows them from the customer window.
QString identityText(const QMap<QString, QString> &identity)
{
    QStringList parts;
    for (const QString &field : {QStringLiteral("Name1"), QStringLiteral("Name2"), QStringLiteral("Firma1"),
                                 QStringLiteral("Firma2"), QStringLiteral("Strasse")})
        parts << identity.value(field).trimmed();
    parts << (identity.value(QStringLiteral("PLZ")).trimmed() + QLatin1Char(' ')
              + identity.value(QStringLiteral("Ort")).trimmed())
                 .trimmed();
    parts << identity.value(QStringLiteral("Anlagennummer")).trimmed();
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

// Which customers have the renamed customer's name and address.
QString likeText(const QMap<QString, QString> &identity, const QStringList &like)
{
    const QString who = identityText(identity);
    const bool one = like.size() == 1;
    if (who.isEmpty()) {
        const QString customers = like.isEmpty() ? QStringLiteral("kein Kunde mehr")
                                  : one          ? QStringLiteral("der Kunde ") + like.first()
                                                 : QStringLiteral("die Kunden ") + listed(like, 10);
        return QStringLiteral("Ohne Namen und Anschrift wie der umbenannte Kunde %1 %2. ")
            .arg(one || like.isEmpty() ? QStringLiteral("ist") : QStringLiteral("sind"), customers);
    }
    const QString customers = like.isEmpty() ? QStringLiteral("hat kein Kunde mehr")
                              : one          ? QStringLiteral("hat der Kunde ") + like.first()
                                             : QStringLiteral("haben die Kunden ") + listed(like, 10);
    return QStringLiteral("Name und Anschrift des umbenannten Kunden (%1) %2. ").arg(who, customers);
}

// Where the rename's measurements stand now, number by number, each by its time and type.
QString measurementsText(ChangeTables &t, const QList<qint64> &ids)
{
    QMap<QString, QStringList> byNumber;
    t.headers.SetIndexFieldNames(kID);
    for (qint64 id : ids)
        if (t.headers.FindKey({id}))
            byNumber[t.headers.FieldByName(kKundenNr)->AsString()]
                << DateTimeToText(t.headers.FieldByName(kZeit)->AsDateTime()) + QLatin1Char(' ')
                       + t.headers.FieldByName(QStringLiteral("Typ"))->AsString().trimmed();
    if (byNumber.isEmpty())
        return QStringLiteral("Zu der Umbenennung gehören keine Messungen. ");
    QString text;
    for (auto n = byNumber.cbegin(); n != byNumber.cend(); ++n)
        text += QStringLiteral("Unter der Kundennummer %1%2 %3: %4. ")
                    .arg(n.key(),
                         t.customers.FindKey({n.key()}) ? QString() : QStringLiteral(", die kein Kunde hat,"),
                         n.value().size() == 1 ? QStringLiteral("steht 1 Messung")
                                               : QStringLiteral("stehen %1 Messungen").arg(n.value().size()),
                         listed(n.value(), 5));
    return text;
}

// A rename found in a journal. The renamed customer is told by the rename's two
// numbers alone: the one under which a customer has the recorded name and address
// while the customer under the other number has not. A record number tells nothing
// after a reload, and a customer found elsewhere by its name and address may be
// another one (two flats of one house, a customer entered twice), except where no
// other customer had or has them: then the customer is followed to the number
// another program gave it. Done again while the customer carries the old number
// and the new one is free, or when it carries the new one already; undone when
// another customer took the new number meanwhile. Where the customer cannot be
// told, nothing moves and the user is told where the measurements stand.
void renameRecorded(TChangeJournal &journal)
{
    const TChangeIntent &i = journal.Intent();
    ChangeTables t(journal.Connection(), kKundenNr, false);
    TTableTransaction transaction(journal, {&t.headers, &t.customers});
    // A journal of an earlier build may not say which headers it moved: those still
    // under the old number.
    const QList<qint64> ids = i.HeadersKnown ? i.Headers : headersOf(t.headers, i.Customer);
    const auto moveTo = [&](const QString &to) {
        moveHeaders(t.headers, ids, i.Customer, to);
        moveHeaders(t.headers, ids, i.NewCustomer, to);
    };
    // A journal of an earlier build recorded no name and address: a customer under
    // the number is all it can tell.
    const bool known = !i.Identity.isEmpty();
    const auto holds = [&](const QString &number) {
        return t.customers.FindKey({number}) && (!known || sameIdentity(t.customers, i.Identity));
    };
    const bool underOld = holds(i.Customer);
    const bool underNew = holds(i.NewCustomer);
    if (underOld != underNew) {
        if (underOld && t.customers.FindKey({i.NewCustomer})) {
            moveTo(i.Customer);
            journal.Undone(renameUndoneText(i)
                           + QStringLiteral("Kunde %1 behält seine Nummer und seine Messungen.").arg(i.Customer));
        } else {
            moveTo(i.NewCustomer);
            if (underOld && t.customers.FindKey({i.Customer})) {
                t.customers.Edit();
                t.customers.FieldByName(kID)->SetAsString(i.NewCustomer);
                t.customers.Post();
            }
        }
    } else if (const QStringList like = known ? customersLike(t.customers, i.Identity) : QStringList();
               !underOld && i.IdentityUnique && like.size() == 1) {
        moveTo(like.first());
        journal.Undone(QStringLiteral("Die Umbenennung von Kunde %1 in %2 wurde nicht abgeschlossen: ein anderes "
                                      "Programm hat dem Kunden inzwischen die Kundennummer %3 gegeben. Seine "
                                      "Messungen stehen unter %3.")
                           .arg(i.Customer, i.NewCustomer, like.first()));
    } else {
        QString text = QStringLiteral("Die Umbenennung von Kunde %1 in %2 wurde nicht abgeschlossen. Welcher Kunde "
                                      "umbenannt werden sollte, lässt sich nicht sicher feststellen; deshalb wurde "
                                      "nichts verschoben. ")
                           .arg(i.Customer, i.NewCustomer)
                       + measurementsText(t, i.HeadersKnown ? ids : ids + headersOf(t.headers, i.NewCustomer));
        text += known ? likeText(i.Identity, like) + QStringLiteral("Bitte prüfen Sie diese Kunden und die Messungen.")
                      : QStringLiteral("Bitte prüfen Sie die Kunden %1 und %2 und ihre Messungen.")
                            .arg(i.Customer, i.NewCustomer);
        journal.Undone(text);
    }
    transaction.Commit();
}

// Values, headers, customer: what is left never points at what is gone.
void deleteCustomerRecords(TChangeJournal &journal)
{
    const QString &number = journal.Intent().Customer;
    ChangeTables t(journal.Connection(), kKundenNr);
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers});
    t.headers.SetRange({number}, {number});
    while (!t.headers.IsEmpty()) {
        DeleteKeyRecords(t.values, {t.headers.FieldByName(kID)->AsLargeInt()});
        t.headers.Delete();
    }
    t.headers.CancelRange();
    if (t.customers.FindKey({number}))
        t.customers.Delete();
    transaction.Commit();
}

// Values, header, then the owner's date of last measurement set anew.
void deleteMeasurementRecords(TChangeJournal &journal)
{
    const int headerId = journal.Intent().Header;
    const QString &owner = journal.Intent().Customer;
    ChangeTables t(journal.Connection(), kID);
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers});
    DeleteKeyRecords(t.values, {headerId});
    if (t.headers.FindKey({headerId}))
        t.headers.Delete();
    // The latest of what is left, read through the handle that deleted.
    t.headers.SetIndexFieldNames(QStringLiteral("KundenNr;Zeit;TypNr"));
    const double latest = latestIn(t.headers, owner);
    if (!blank(owner) && t.customers.FindKey({owner}))
        setLastDate(t.customers, latest);
    transaction.Commit();
}

// An import undone: exactly the keys it added (numbers already stored were refused),
// values and headers before customers.
void removeImported(TChangeJournal &journal)
{
    ChangeTables t(journal.Connection(), kID);
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers});
    for (qint64 id : std::as_const(journal.Intent().Headers)) {
        DeleteKeyRecords(t.values, {id});
        DeleteKeyRecords(t.headers, {id});
    }
    for (const QString &number : std::as_const(journal.Intent().Customers))
        if (!blank(number))
            DeleteKeyRecords(t.customers, {number});
    for (const QString &number : std::as_const(journal.Intent().Dated))
        if (!blank(number) && t.customers.FindKey({number}))
            setLastDate(t.customers, 0);
    transaction.Commit();
    const TChangeIntent &i = journal.Intent();
    const QString what = QStringLiteral("%1 Kunden, %2 Messungen").arg(i.Customers.size()).arg(i.Headers.size());
    journal.Undone((i.Source.isEmpty() ? QStringLiteral("Ein CSV-Import (%1)").arg(what)
                                       : QStringLiteral("Der CSV-Import aus %1 (%2)").arg(i.Source, what))
                   + QStringLiteral(" wurde nicht abgeschlossen und ist rückgängig gemacht worden. Die Dateien "
                                    "können erneut importiert werden."));
}

// Clears LastDate of every customer (inside a transaction of `customers`).
void clearLastDates(TAdsTable &customers)
{
    customers.SetFilter({{kLastDate, TAdsFilterCondition::NotEqual, QVariant()}});
    // Each cleared record leaves the filter.
    while (!customers.IsEmpty()) {
        customers.Edit();
        customers.FieldByName(kLastDate)->Clear();
        customers.Post();
        customers.First();
    }
    customers.ClearFilter();
}

// The same on a handle of its own, in a transaction of its own (after the
// measurements were emptied).
void clearLastDates(TAdsConnection &connection)
{
    TAdsTable customers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    TTableTransaction transaction(&customers);
    clearLastDates(customers);
    transaction.Commit();
}

void deleteAll(TAdsTable &table)
{
    QList<qint64> ids;
    for (table.First(); !table.Eof(); table.Next())
        ids << table.RecordId();
    table.DeleteRecords(ids);
}

// An emptying completed. Record by record, so other handles of the program may have
// the tables open.
void emptyRecords(TChangeJournal &journal)
{
    ChangeTables t(journal.Connection(), kID);
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers});
    deleteAll(t.values);
    deleteAll(t.headers);
    if (journal.Intent().Kind == TChangeKind::EmptyAll)
        deleteAll(t.customers);
    else
        clearLastDates(t.customers);
    transaction.Commit();
}

} // namespace

QString IncNumber(const QString &text)
{
    qsizetype start = text.size();
    while (start > 0 && text.size() - start < 6 && text.at(start - 1).unicode() >= '0' && text.at(start - 1).unicode() <= '9')
        --start;
    const QString digits = text.mid(start);
    if (digits.isEmpty() || digits.count(QLatin1Char('9')) == digits.size())
        return text + QLatin1Char('1');
    return text.left(start) + QStringLiteral("%1").arg(digits.toLongLong() + 1, int(digits.size()), 10, QLatin1Char('0'));
}

QString ProposeCustomerNumber(TAdsConnection &connection)
{
    TAdsTable customers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    customers.Last();
    return IncNumber(customers.IsEmpty() ? QStringLiteral("00000000") : customers.FieldByName(kID)->AsString());
}

bool CustomerExists(TAdsConnection &connection, const QString &number)
{
    if (blank(number))
        return false;
    TAdsTable customers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    return customers.FindKey({number});
}

RenameOutcome RenameCustomer(TAdsConnection &connection, const QString &oldNumber, const QString &newNumber)
{
    if (blank(newNumber))
        return RenameOutcome::Blank;
    if (newNumber == oldNumber)
        return RenameOutcome::Unchanged;
    TChangeIntent rename(TChangeKind::RenameCustomer, oldNumber);
    rename.NewCustomer = newNumber;
    TChangeJournal journal(connection, rename);
    TAdsTable customers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    if (customers.FindKey({newNumber}))
        return RenameOutcome::Taken;
    if (blank(oldNumber) || !customers.FindKey({oldNumber}))
        return RenameOutcome::Missing;
    return renameLive(journal);
}

bool DeleteCustomer(TAdsConnection &connection, const QString &number)
{
    if (blank(number))
        return false;
    TChangeJournal journal(connection, TChangeIntent(TChangeKind::DeleteCustomer, number));
    if (!CustomerExists(connection, number))
        return false;
    deleteCustomerRecords(journal);
    return true;
}

int MeasurementValueCount(TAdsConnection &connection, int headerId)
{
    TAdsTable values;
    openOn(values, connection, QStringLiteral("Messdaten"), kID);
    values.SetRange({headerId}, {headerId});
    return values.RecordCount();
}

void DeleteMeasurement(TAdsConnection &connection, int headerId)
{
    TChangeJournal journal(connection, TChangeIntent(TChangeKind::DeleteMeasurement, QString(), headerId));
    TAdsTable headers;
    openOn(headers, connection, QStringLiteral("MessInfo"), kID);
    if (!headers.FindKey({headerId}))
        return;
    journal.Intent().Customer = headers.FieldByName(kKundenNr)->AsString();
    deleteMeasurementRecords(journal);
}

void CompleteCustomerChange(TChangeJournal &journal)
{
    switch (journal.Intent().Kind) {
    case TChangeKind::RenameCustomer: renameRecorded(journal); return;
    case TChangeKind::DeleteCustomer: deleteCustomerRecords(journal); return;
    case TChangeKind::DeleteMeasurement: deleteMeasurementRecords(journal); return;
    case TChangeKind::Import: removeImported(journal); return;
    case TChangeKind::EmptyMeasurements:
    case TChangeKind::EmptyAll: emptyRecords(journal); return;
    default: return;
    }
}

double LatestMeasurement(TAdsConnection &connection, const QString &number)
{
    TAdsTable headers;
    openOn(headers, connection, QStringLiteral("MessInfo"), QStringLiteral("KundenNr;Zeit;TypNr"));
    return latestIn(headers, number);
}

void UpdateLastDate(TAdsConnection &connection, const QString &number)
{
    TAdsTable customers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    if (blank(number) || !customers.FindKey({number}))
        return;
    setLastDate(customers, LatestMeasurement(connection, number));
}

int UpdateLastDates(TAdsConnection &connection, const QList<TAdsFilterCondition> &filter)
{
    QStringList numbers;
    {
        TAdsTable shown;
        openOn(shown, connection, QStringLiteral("Kunden"), kID);
        if (!filter.isEmpty())
            shown.SetFilter(filter);
        for (shown.First(); !shown.Eof(); shown.Next())
            numbers << shown.FieldByName(kID)->AsString();
    }
    // Written through an unfiltered handle: a new date may take a customer out of a
    // date filter, and every one shown is visited exactly once.
    TAdsTable customers;
    TAdsTable headers;
    openOn(customers, connection, QStringLiteral("Kunden"), kID);
    openOn(headers, connection, QStringLiteral("MessInfo"), QStringLiteral("KundenNr;Zeit;TypNr"));
    TTableTransaction transaction(&customers);
    for (const QString &number : std::as_const(numbers))
        if (!blank(number) && customers.FindKey({number}))
            setLastDate(customers, latestIn(headers, number));
    transaction.Commit();
    return int(numbers.size());
}

void EmptyCustomerTables(TAdsConnection &connection, TAdsTable &values, TAdsTable &headers, TAdsTable *customers)
{
    TChangeJournal journal(connection, TChangeIntent(customers ? TChangeKind::EmptyAll : TChangeKind::EmptyMeasurements));
    journal.Commit({[&values] { EmptyExclusive(values); }, [&headers] { EmptyExclusive(headers); },
                    [&connection, customers] {
                        if (customers)
                            EmptyExclusive(*customers);
                        else
                            clearLastDates(connection);
                    }});
}

void TCustomerFilter::Add(int kind, const QString &text, double fromDate, double toDate)
{
    switch (kind) {
    case Number: m_values[CNumber] = text; break;
    case Name: m_values[CName] = text; break;
    case Company: m_values[CCompany] = text; break;
    case Postcode: m_values[CPostcode] = text; break;
    case Street: m_values[CStreet] = text; break;
    case DateRange: {
        const RegionalFormats &rf = RegionalFormats::instance();
        m_from = fromDate;
        m_to = toDate;
        m_values[CFromDate] = rf.formatDate(fromDate);
        m_values[CToDate] = rf.formatDate(toDate);
        break;
    }
    default: break;
    }
}

void TCustomerFilter::Clear()
{
    for (QString &v : m_values)
        v.clear();
    m_from = m_to = 0;
}

bool TCustomerFilter::IsEmpty() const
{
    for (const QString &v : m_values)
        if (!v.isEmpty())
            return false;
    return true;
}

QList<TAdsFilterCondition> TCustomerFilter::Conditions() const
{
    QList<TAdsFilterCondition> out;
    auto contains = [&](Criterion c, const char *field) {
        if (!m_values[c].isEmpty())
            out.append({QString::fromLatin1(field), TAdsFilterCondition::Contains, m_values[c], true});
    };
    contains(CNumber, "ID");
    contains(CName, "Name1");
    contains(CCompany, "Firma1");
    if (!m_values[CPostcode].isEmpty())
        out.append({QStringLiteral("PLZ"), TAdsFilterCondition::Equal, m_values[CPostcode], false});
    contains(CStreet, "Strasse");
    if (!m_values[CFromDate].isEmpty())
        out.append({kLastDate, TAdsFilterCondition::GreaterOrEqual, QVariant(double(int(m_from))), false});
    if (!m_values[CToDate].isEmpty())
        out.append({kLastDate, TAdsFilterCondition::LessOrEqual, QVariant(double(int(m_to))), false});
    return out;
}

QString TCustomerFilter::PanelText(const QStringList &descriptions) const
{
    QStringList parts;
    for (int c = 0; c < CriterionCount; ++c)
        if (!m_values[c].isEmpty())
            parts << descriptions.value(c) + QStringLiteral(" \" ") + m_values[c] + QStringLiteral(" \"");
    return parts.join(QStringLiteral(", "));
}
