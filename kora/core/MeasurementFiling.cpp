#include "kora/core/MeasurementFiling.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/TableTransaction.h"
#include "kora/core/TableUtils.h"
#include "kora/link/LinkTexts.h"
#include "platform/Errors.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QLoggingCategory>
#include <QScopeGuard>

#include <climits>
#include <cmath>
#include <optional>

Q_LOGGING_CATEGORY(lcFiling, "hs.kora.filing")

namespace {

const QString kKundenNr = QStringLiteral("KundenNr");
const QString kID = QStringLiteral("ID");
const QString kZeit = QStringLiteral("Zeit");
const QString kTypNr = QStringLiteral("TypNr");
const QString kLastDate = QStringLiteral("LastDate");
const QString kBrennstoff = QStringLiteral("Brennstoff");
const QString kKeyFields = QStringLiteral("KundenNr;Zeit;TypNr");
// A staging field no receive writes: where an earlier build marked the filing under
// way (the journal has taken its place).
const QString kMark = QStringLiteral("Messungen");

constexpr int kZivTypeNames = 58; // StrHoldKurzform: 58 + kind - 1 for kinds 1 to 6

// The ZIV value rows of kinds 2 and 3: staged field, label and unit entries.
struct ZivValueSpec
{
    int mwnr2; // 0: not in kind 2
    int mwnr3; // 0: not in kind 3
    const char *field;
    int label;
    int unit;
};
constexpr ZivValueSpec kZivValues[] = {
    {1, 0, "Traum", 21, 5},   {2, 0, "Tgas", 22, 5},    {3, 1, "Tkessel", 23, 5}, {4, 2, "O2", 24, 9},
    {5, 3, "CO", 25, 3},      {6, 4, "NO", 26, 3},      {7, 5, "Zug", 27, 7},     {8, 6, "Lambda", 28, -1},
    {9, 7, "CO2", 29, 9},     {10, 8, "CONull", 30, 3}, {11, 0, "QA", 31, 11},    {12, 0, "RZ1", 32, -1},
    {13, 0, "RZ2", 33, -1},   {14, 0, "RZ3", 34, -1},   {15, 0, "OelDerivate", 16, -1},
};

bool hasFuelName(TransferProtocol protocol, int kind)
{
    if (protocol == TransferProtocol::Tda)
        return kind == 2 || kind == 6 || kind == 11;
    return kind != 3;
}

QString fuelColumn(const QString &languageName)
{
    const QString name = LanguageOrGerman(languageName);
    if (name == QLatin1String("GERMAN"))
        return QStringLiteral("German");
    if (name == QLatin1String("ENGLISH"))
        return QStringLiteral("English");
    if (name == QLatin1String("SWEDISH"))
        return QStringLiteral("Swedish");
    if (name == QLatin1String("ITALIAN"))
        return QStringLiteral("Italian");
    return QString();
}

void openOn(TAdsTable &t, TAdsConnection &c, const QString &name, const QString &indexFields)
{
    t.SetConnection(&c);
    t.SetTableName(name);
    t.SetIndexFieldNames(indexFields);
    OpenIfClosed(t);
}

// Times as stored: equal to the minute's fraction that a date-time field keeps.
bool sameTime(double a, double b)
{
    return std::abs(a - b) < 0.5 / 86400.0;
}

// "N12" -> 'N', 12; anything else -> 0.
QChar markKind(const QString &mark, int *id)
{
    if (mark.size() < 2 || (mark.at(0) != QLatin1Char('N') && mark.at(0) != QLatin1Char('R')))
        return QChar();
    bool ok = false;
    *id = mark.mid(1).toInt(&ok);
    return ok ? mark.at(0) : QChar();
}

TStagedKey stagedKey(TAdsTable &staging, const TStagedMeasurement &s)
{
    return {staging.RecordId(), s.customer, s.zeit, s.kind};
}

bool holdsKey(const TAdsTable &staging, const TStagedKey &key)
{
    return staging.FieldByName(kID)->AsString() == key.Customer && sameTime(staging.FieldByName(kZeit)->AsDateTime(), key.Zeit)
           && staging.FieldByName(QStringLiteral("Typ"))->AsInteger() == key.Kind;
}

// Puts `staging` (ordered by ID;Zeit;Typ) on the staged record of `key` as the
// table holds it now; false when it is gone. The record number counts only with the
// key: a reload of the table gives it to another record.
bool seekStaged(TAdsTable &staging, const TStagedKey &key)
{
    if (!staging.FindKey({key.Customer, key.Zeit, key.Kind}))
        return false;
    for (; !staging.Eof() && holdsKey(staging, key); staging.Next())
        if (staging.RecordId() == key.Record)
            return true;
    return false;
}

// The same, unless `staging` stands on it already.
bool findStaged(TAdsTable &staging, const TStagedKey &key)
{
    if (key.Record != 0 && staging.RecordId() == key.Record && holdsKey(staging, key))
        return true;
    return seekStaged(staging, key);
}

// Under the tables' locks: whether the staged record of `key` is staged still, as
// committed now rather than as `staging` read it before (another take-over may have
// filed it meanwhile). Looked up through `probe`, a handle of its own, so `staging`
// keeps the records it has read (a take-over goes on through them); when the record
// has gone, `staging` moves on to the record after it, as after a delete.
bool stillStaged(TAdsTable &probe, TAdsTable &staging, const TStagedKey &key)
{
    if (seekStaged(probe, key))
        return true;
    staging.Refresh();
    return false;
}

// Error texts of burner controls from ErrorCode.adt, in the column of the language
// (GERMAN when the table has no column of that name).
class ErrorCodeTexts
{
public:
    ErrorCodeTexts(TAdsConnection &connection, const QString &languageName)
    {
        m_table.SetConnection(&connection);
        m_table.SetTableName(QStringLiteral("ErrorCode"));
        m_table.SetReadOnly(true);
        m_table.Open();
        m_table.SetIndexFieldNames(QStringLiteral("Typ;Code"));
        const QString name = LanguageOrGerman(languageName);
        m_column = m_table.FindField(name) ? name : QStringLiteral("GERMAN");
    }
    // A null string when the table has no text for (type, code).
    QString operator()(int type, int code)
    {
        if (!m_table.FindKey({type, code}))
            return QString();
        const QString t = m_table.FieldByName(m_column)->AsString();
        return t.isNull() ? QStringLiteral("") : t;
    }

private:
    TAdsTable m_table;
    QString m_column;
};

} // namespace

TStagedMeasurement::TStagedMeasurement(TAdsTable &t)
{
    customer = t.FieldByName(kID)->AsString();
    zeit = t.FieldByName(kZeit)->AsDateTime();
    kind = t.FieldByName(QStringLiteral("Typ"))->AsInteger();
    fuel = t.FieldByName(QStringLiteral("Brennstoffnr"))->AsInteger();
    messdaten = t.FieldByName(QStringLiteral("Messdaten"))->AsString();
    for (const ZivValueSpec &v : kZivValues)
        zivValues << t.FieldByName(QString::fromLatin1(v.field))->AsString();
    oel = t.FieldByName(QStringLiteral("OelDerivate"))->AsBoolean();
    mark = t.FieldByName(kMark)->AsString().trimmed();
}

// The handles the filing works on; every write goes through them.
class TMeasurementFiling::Tables
{
public:
    explicit Tables(TAdsConnection &c)
    {
        openOn(customers, c, QStringLiteral("Kunden"), kID);
        openOn(headers, c, QStringLiteral("MessInfo"), kKeyFields);
        openOn(values, c, QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr"));
        ids.SetReadOnly(true);
        openOn(ids, c, QStringLiteral("MessInfo"), kID);
        fuels.SetReadOnly(true);
        openOn(fuels, c, QStringLiteral("Brennstoff"), QStringLiteral("BrennstoffNr"));
        staged.SetReadOnly(true);
        openOn(staged, c, QStringLiteral("MessInfoTMP"), QStringLiteral("ID;Zeit;Typ"));
    }

    TAdsTable customers;
    TAdsTable headers;
    TAdsTable values;
    TAdsTable fuels;
    // The staged records, to look one up as committed.
    TAdsTable staged;
    // The headers by number, for the next number; `headers` keeps the key order.
    TAdsTable ids;
    // The highest number read last: the next read starts there.
    int highest = -1;
    // Burner-control error texts, opened at the first TDA record that needs them.
    std::unique_ptr<ErrorCodeTexts> errors;
};

TMeasurementFiling::TMeasurementFiling(TAdsConnection &connection, const LinkTexts *texts,
                                       const QString &languageName, bool bentone)
    : m_connection(connection), m_texts(texts), m_language(languageName), m_bentone(bentone),
      m_t(std::make_unique<Tables>(connection))
{
}

TMeasurementFiling::~TMeasurementFiling() = default;

QString TMeasurementFiling::TypeName(TransferProtocol protocol, int kind) const
{
    int entry = -1;
    if (protocol == TransferProtocol::Tda)
        entry = TdaTypeNameEntry(kind);
    else if (kind >= 1 && kind <= 6)
        entry = kZivTypeNames + kind - 1;
    if (entry < 0)
        return QString();
    return m_texts ? m_texts->text(MsgTable::Kurzform, entry) : DefaultLinkText(MsgTable::Kurzform, entry);
}

QString TMeasurementFiling::FuelName(const TStagedMeasurement &s, TransferProtocol protocol)
{
    const QString column = fuelColumn(m_language);
    if (!hasFuelName(protocol, s.kind) || column.isEmpty() || !m_t->fuels.FindKey({s.fuel}))
        return QString();
    return m_t->fuels.FieldByName(column)->AsString();
}

QList<TdaValueRow> TMeasurementFiling::ValueRows(const TStagedMeasurement &s, TransferProtocol protocol)
{
    auto kurz = [this](int entry) {
        if (entry < 0)
            return QString();
        return m_texts ? m_texts->text(MsgTable::Kurzform, entry) : DefaultLinkText(MsgTable::Kurzform, entry);
    };
    if (protocol == TransferProtocol::Tda) {
        if (!m_t->errors)
            m_t->errors = std::make_unique<ErrorCodeTexts>(m_connection, m_language);
        TdaValueContext context;
        context.texts = m_texts;
        context.bentone = m_bentone;
        ErrorCodeTexts &errors = *m_t->errors;
        context.errorText = [&errors](int type, int code) { return errors(type, code); };
        return TdaValueRows(s.kind, s.messdaten, context);
    }
    QList<TdaValueRow> rows;
    if (s.kind != 2 && s.kind != 3)
        return rows;
    for (int i = 0; i < int(std::size(kZivValues)); ++i) {
        const ZivValueSpec &v = kZivValues[i];
        const int mwnr = s.kind == 2 ? v.mwnr2 : v.mwnr3;
        if (mwnr == 0)
            continue;
        const QString value = QLatin1String(v.field) == QLatin1String("OelDerivate")
                                  ? kurz(s.oel ? LinkText::Ja : LinkText::Nein)
                                  : s.zivValues.value(i);
        rows.append({mwnr, kurz(v.label), kurz(v.unit), value});
    }
    return rows;
}

bool TMeasurementFiling::CustomerExists(const QString &customer)
{
    return !customer.trimmed().isEmpty() && m_t->customers.FindKey({customer});
}

bool TMeasurementFiling::FindFiled(const QString &customer, double zeit, int kind, double *storedZeit)
{
    if (!m_t->headers.FindKey({customer, zeit, kind}))
        return false;
    if (storedZeit)
        *storedZeit = m_t->headers.FieldByName(kZeit)->AsDateTime();
    return true;
}

int TMeasurementFiling::nextId()
{
    Tables &t = *m_t;
    // Numbers from the one read last on: normally that header alone. When it has
    // gone, the whole table is asked again.
    t.ids.SetRange({t.highest}, {INT_MAX});
    if (t.ids.IsEmpty() && t.highest > 0)
        t.ids.CancelRange();
    t.ids.Last();
    t.highest = t.ids.IsEmpty() ? 0 : t.ids.FieldByName(kID)->AsInteger();
    return t.highest + 1;
}

void TMeasurementFiling::clearMark(TAdsTable &staging)
{
    TTableTransaction transaction(&staging);
    staging.Edit();
    staging.FieldByName(kMark)->Clear();
    staging.Post();
    transaction.Commit();
}

void TMeasurementFiling::raiseLastDate(const QString &customer, double zeit)
{
    TAdsTable &customers = m_t->customers;
    if (!customers.FindKey({customer}))
        return;
    TAdsField *last = customers.FieldByName(kLastDate);
    if (!last->IsNull() && int(zeit) <= int(last->AsDateTime()))
        return;
    customers.Edit();
    last->SetAsDateTime(zeit);
    customers.Post();
}

TFilingOutcome TMeasurementFiling::FileNew(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer)
{
    const TransferProtocol protocol = s.protocol();
    // Converted before anything is written: a record that does not convert stays staged.
    const QList<TdaValueRow> rows = ValueRows(s, protocol);
    const QString fuel = FuelName(s, protocol);
    TChangeJournal journal(m_connection, TChangeIntent(TChangeKind::FileNew, customer, 0, stagedKey(staging, s)));
    Tables &t = *m_t;
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers, &staging});
    // Looked up again under the tables' locks: since the caller chose, another
    // program may have filed the record, renamed or deleted the customer, or filed
    // other measurements (one of the same key, or one that takes the next number).
    if (!stillStaged(t.staged, staging, journal.Intent().Staged))
        return TFilingOutcome::Gone;
    if (!t.customers.FindKey({customer}))
        throw EAdsError(QStringLiteral("Den Kunden %1 gibt es nicht mehr.").arg(customer), EAdsError::NotFound);
    if (FindFiled(customer, s.zeit, s.kind))
        return TFilingOutcome::Changed;
    const int id = nextId();
    journal.Intent().Header = id;
    StoreValueRows(t.values, id, rows, protocol == TransferProtocol::Ziv);

    t.headers.Append();
    t.headers.FieldByName(kKundenNr)->SetAsString(customer);
    t.headers.FieldByName(kID)->SetAsInteger(id);
    if (!fuel.isEmpty())
        t.headers.FieldByName(kBrennstoff)->SetAsString(fuel);
    t.headers.FieldByName(QStringLiteral("Typ"))->SetAsString(TypeName(protocol, s.kind));
    t.headers.FieldByName(kTypNr)->SetAsInteger(s.kind);
    t.headers.FieldByName(kZeit)->SetAsDateTime(s.zeit);
    t.headers.Post();
    raiseLastDate(customer, s.zeit);
    staging.Delete();
    // Values first, then the header, which makes the measurement filed: a journal
    // found without its header is undone, one with it completed.
    transaction.Commit();
    return TFilingOutcome::Done;
}

TChangeIntent TMeasurementFiling::replacement(TAdsTable &staging, const TStagedMeasurement &s,
                                              const QString &customer, int id)
{
    const TransferProtocol protocol = s.protocol();
    TChangeIntent i(TChangeKind::Replace, customer, id, stagedKey(staging, s));
    i.Rows = ValueRows(s, protocol);
    i.Tda = protocol == TransferProtocol::Tda;
    // Kinds with a fuel get its name anew (emptied when it is unknown now).
    if (i.Tda && hasFuelName(protocol, s.kind)) {
        i.Fuel = FuelName(s, protocol);
        if (i.Fuel.isNull())
            i.Fuel = QLatin1String("");
    }
    return i;
}

void TMeasurementFiling::replaceAt(TChangeJournal &journal, TAdsTable *staging)
{
    Tables &t = *m_t;
    const TChangeIntent &i = journal.Intent();
    t.headers.SetIndexFieldNames(kID);
    const auto keyOrder = qScopeGuard([&t] {
        try {
            t.headers.SetIndexFieldNames(kKeyFields);
        } catch (const std::exception &e) {
            qCWarning(lcFiling) << "headers not back in key order:" << e.what();
        }
    });
    // A measurement deleted meanwhile gets no rows; its staged record stays.
    if (!t.headers.FindKey({i.Header}))
        return;
    QList<TAdsTable *> tables{&t.values, &t.headers, &t.customers};
    if (staging)
        tables << staging;
    TTableTransaction transaction(journal, tables);
    writeReplacement(i, staging);
    transaction.Commit();
}

void TMeasurementFiling::writeReplacement(const TChangeIntent &i, TAdsTable *staging)
{
    Tables &t = *m_t;
    StoreValueRows(t.values, i.Header, i.Rows, !i.Tda);
    if (i.Tda) {
        raiseLastDate(i.Customer, i.Staged.Zeit);
        t.headers.Edit();
        t.headers.FieldByName(kZeit)->SetAsDateTime(i.Staged.Zeit);
        if (!i.Fuel.isNull())
            t.headers.FieldByName(kBrennstoff)->SetAsString(i.Fuel);
        t.headers.Post();
    }
    if (staging)
        staging->Delete();
}

TFilingOutcome TMeasurementFiling::Replace(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer)
{
    // Converted first: a record that does not convert stays staged.
    TChangeJournal journal(m_connection, replacement(staging, s, customer, 0));
    Tables &t = *m_t;
    TTableTransaction transaction(journal, {&t.values, &t.headers, &t.customers, &staging});
    // The record and the measurement it replaces as committed under the locks.
    if (!stillStaged(t.staged, staging, journal.Intent().Staged))
        return TFilingOutcome::Gone;
    if (!FindFiled(customer, s.zeit, s.kind))
        return TFilingOutcome::Changed;
    journal.Intent().Header = t.headers.FieldByName(kID)->AsInteger();
    // From here on the user's answer is on record: a crash is completed by writing
    // the recorded rows again.
    writeReplacement(journal.Intent(), &staging);
    transaction.Commit();
    return TFilingOutcome::Done;
}

TFilingOutcome TMeasurementFiling::Drop(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer)
{
    Tables &t = *m_t;
    // While the question stood, another program may have deleted the measurement
    // that makes the record superfluous, or reloaded the staged records: both are
    // looked at again with the headers held (nothing is written to them).
    TTableTransaction held(&t.headers);
    TTableTransaction transaction(&staging);
    if (!stillStaged(t.staged, staging, stagedKey(staging, s)))
        return TFilingOutcome::Gone;
    if (!FindFiled(customer, s.zeit, s.kind))
        return TFilingOutcome::Changed;
    staging.Delete();
    transaction.Commit();
    return TFilingOutcome::Done;
}

std::optional<QString> TMeasurementFiling::headerOwner(int id, const TStagedKey &staged, bool *sameMeasurement)
{
    Tables &t = *m_t;
    t.headers.SetIndexFieldNames(kID);
    std::optional<QString> owner;
    *sameMeasurement = false;
    if (t.headers.FindKey({id})) {
        owner = t.headers.FieldByName(kKundenNr)->AsString();
        *sameMeasurement = sameTime(t.headers.FieldByName(kZeit)->AsDateTime(), staged.Zeit)
                           && t.headers.FieldByName(kTypNr)->AsInteger() == staged.Kind;
    }
    // Back to the key order; the cursor stays on the header found.
    t.headers.SetIndexFieldNames(kKeyFields);
    return owner;
}

void TMeasurementFiling::Complete(TChangeJournal &journal)
{
    const TChangeIntent &i = journal.Intent();
    TAdsTable staging;
    openOn(staging, m_connection, QStringLiteral("MessInfoTMP"), QStringLiteral("ID;Zeit;Typ"));
    TAdsTable *staged = findStaged(staging, i.Staged) ? &staging : nullptr;
    if (i.Kind == TChangeKind::Replace) {
        replaceAt(journal, staged);
        return;
    }
    bool same = false;
    const std::optional<QString> owner = headerOwner(i.Header, i.Staged, &same);
    if (same && owner == i.Customer) {
        // Filed; the date and the removal from staging may be missing.
        QList<TAdsTable *> tables{&m_t->customers};
        if (staged)
            tables << staged;
        TTableTransaction transaction(journal, tables);
        raiseLastDate(i.Customer, i.Staged.Zeit);
        if (staged)
            staged->Delete();
        transaction.Commit();
    } else if (!owner) {
        // The header never came: its rows go, the record stays staged as received.
        TTableTransaction transaction(journal, {&m_t->values});
        DeleteKeyRecords(m_t->values, {i.Header});
        transaction.Commit();
    }
    // Else the number belongs to another measurement: nothing of it is touched.
}

TFilingRecovery TMeasurementFiling::Recover()
{
    TFilingRecovery r;
    // Completes or undoes what a journal left, and holds the lock while an earlier
    // build's leftovers are put right below.
    TChangeJournal journal(m_connection);
    Tables &t = *m_t;
    // An earlier build committed value rows before their header, without a journal:
    // rows above the highest header number belong to a filing that never completed.
    {
        const int highest = nextId() - 1;
        t.values.SetIndexFieldNames(kID);
        t.values.SetRange({highest + 1}, {INT_MAX});
        QList<qint64> orphans;
        for (t.values.First(); !t.values.Eof(); t.values.Next())
            orphans << t.values.RecordId();
        t.values.CancelRange();
        if (!orphans.isEmpty()) {
            TTableTransaction transaction(&t.values);
            r.OrphanRows = t.values.DeleteRecords(orphans);
            transaction.Commit();
            qCWarning(lcFiling) << r.OrphanRows << "value rows without header removed";
        }
        t.values.SetIndexFieldNames(QStringLiteral("ID;MWNr"));
    }

    // Its marks on staged records: "N<id>" a new filing, "R<id>" a replacement.
    TAdsTable staging;
    openOn(staging, m_connection, QStringLiteral("MessInfoTMP"), QStringLiteral("ID;Zeit;Typ"));
    staging.SetFilter({{kMark, TAdsFilterCondition::NotEqual, QVariant()}});
    QList<std::pair<TStagedMeasurement, TStagedKey>> marked;
    for (staging.First(); !staging.Eof(); staging.Next()) {
        const TStagedMeasurement s(staging);
        marked.append({s, stagedKey(staging, s)});
    }
    staging.ClearFilter();
    for (const auto &[s, key] : std::as_const(marked)) {
        int id = 0;
        const QChar kind = markKind(s.mark, &id);
        bool same = false;
        const std::optional<QString> owner = kind.isNull() ? std::nullopt : headerOwner(id, key, &same);
        const bool filed = same && (kind == QLatin1Char('N') || owner == s.customer);
        try {
            if (filed && kind == QLatin1Char('N')) {
                Complete(*journal.Replay(TChangeIntent(TChangeKind::FileNew, *owner, id, key)));
                ++r.Completed;
                continue;
            }
            if (filed && findStaged(staging, key)) {
                // The user had answered to replace: the replacement is written again.
                replaceAt(*journal.Replay(replacement(staging, s, s.customer, id)), &staging);
                ++r.Completed;
                continue;
            }
        } catch (const EPlatformError &e) {
            qCWarning(lcFiling).noquote() << "staged record of" << s.customer << "not completed:" << e.message();
        }
        // Never filed (or not to be completed): it stays staged as it was received.
        if (findStaged(staging, key)) {
            clearMark(staging);
            ++r.Reset;
        }
    }
    return r;
}

void StoreValueRows(TAdsTable &messdaten, int id, const QList<TdaValueRow> &rows, bool keepEmpty)
{
    // Only when it differs: a change of order reads the current record again.
    if (messdaten.IndexFieldNames() != QLatin1String("ID;MWNr"))
        messdaten.SetIndexFieldNames(QStringLiteral("ID;MWNr"));
    for (const TdaValueRow &row : rows) {
        if (messdaten.FindKey({id, row.mwnr})) {
            messdaten.Edit();
        } else {
            messdaten.Append();
            messdaten.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
            messdaten.FieldByName(QStringLiteral("MWNr"))->SetAsInteger(row.mwnr);
        }
        messdaten.FieldByName(QStringLiteral("KurzBez"))->SetAsString(row.label);
        messdaten.FieldByName(QStringLiteral("Einheit"))->SetAsString(row.unit);
        messdaten.FieldByName(QStringLiteral("Wert"))
            ->SetAsString(row.value.isEmpty() && !keepEmpty ? QStringLiteral("----") : row.value);
        messdaten.Post();
    }
}
