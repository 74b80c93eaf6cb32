#include "kora/core/MeasurementFiling.h"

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

Q_LOGGING_CATEGORY(lcFiling, "hs.kora.filing")

namespace {

const QString kKundenNr = QStringLiteral("KundenNr");
const QString kID = QStringLiteral("ID");
const QString kZeit = QStringLiteral("Zeit");
const QString kTypNr = QStringLiteral("TypNr");
const QString kLastDate = QStringLiteral("LastDate");
const QString kBrennstoff = QStringLiteral("Brennstoff");
const QString kKeyFields = QStringLiteral("KundenNr;Zeit;TypNr");
// A staging field no receive writes: the filing under way.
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
    }

    TAdsTable customers;
    TAdsTable headers;
    TAdsTable values;
    TAdsTable fuels;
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

void TMeasurementFiling::setMark(TAdsTable &staging, const QString &mark)
{
    // A mark must survive the program's crash, which an unsynced commit does; the
    // filing's own commit of the staging table follows and syncs it with its own
    // change. A power failure in between at worst loses the mark, and the next
    // take-over asks about the measurement instead of completing it.
    staging.SetSyncedCommits(false);
    const auto synced = qScopeGuard([&staging] {
        try {
            staging.SetSyncedCommits(true);
        } catch (const std::exception &e) {
            qCWarning(lcFiling) << "commits stay unsynced:" << e.what();
        }
    });
    TTableTransaction transaction{&staging};
    staging.Edit();
    staging.FieldByName(kMark)->SetAsString(mark);
    staging.Post();
    transaction.Commit(BeforeCommit);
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

void TMeasurementFiling::storeRows(int id, const TStagedMeasurement &s)
{
    StoreValueRows(m_t->values, id, ValueRows(s, s.protocol()), s.protocol() == TransferProtocol::Ziv);
}

int TMeasurementFiling::FileNew(TAdsTable &staging, const TStagedMeasurement &s, const QString &customer)
{
    const TransferProtocol protocol = s.protocol();
    // Converted before anything is written: a record that does not convert stays staged.
    const QList<TdaValueRow> rows = ValueRows(s, protocol);
    const QString fuel = FuelName(s, protocol);
    Tables &t = *m_t;
    const int id = nextId();
    setMark(staging, QStringLiteral("N%1").arg(id));
    try {
        TTableTransaction transaction{&t.values, &t.headers, &t.customers, &staging};
        // Rows a crashed earlier filing left under this number do not belong to it.
        DeleteKeyRecords(t.values, {id});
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
        // Values first: rows above the highest header are orphans by construction.
        // The header makes the measurement filed; its mark in staging says so.
        transaction.Commit(BeforeCommit);
    } catch (...) {
        try {
            setMark(staging, QString());
        } catch (const std::exception &e) {
            qCWarning(lcFiling) << "mark not cleared:" << e.what();
        }
        throw;
    }
    return id;
}

void TMeasurementFiling::replaceAt(TAdsTable &staging, const TStagedMeasurement &s)
{
    Tables &t = *m_t;
    const TransferProtocol protocol = s.protocol();
    TTableTransaction transaction{&t.values, &t.headers, &t.customers, &staging};
    const int id = t.headers.FieldByName(kID)->AsInteger();
    storeRows(id, s);
    if (protocol == TransferProtocol::Tda) {
        raiseLastDate(s.customer, s.zeit);
        t.headers.Edit();
        t.headers.FieldByName(kZeit)->SetAsDateTime(s.zeit);
        // Kinds with a fuel get its name anew (emptied when it is unknown now).
        if (hasFuelName(protocol, s.kind))
            t.headers.FieldByName(kBrennstoff)->SetAsString(FuelName(s, protocol));
        t.headers.Post();
    }
    staging.Delete();
    transaction.Commit(BeforeCommit);
}

void TMeasurementFiling::Replace(TAdsTable &staging, const TStagedMeasurement &s)
{
    ValueRows(s, s.protocol()); // a record that does not convert stays staged, unmarked
    const int id = m_t->headers.FieldByName(kID)->AsInteger();
    setMark(staging, QStringLiteral("R%1").arg(id));
    // From here on the user's answer is on record: a crash is completed by Recover().
    replaceAt(staging, s);
}

void TMeasurementFiling::Drop(TAdsTable &staging)
{
    TTableTransaction transaction{&staging};
    staging.Delete();
    transaction.Commit(BeforeCommit);
}

TFilingRecovery TMeasurementFiling::Recover()
{
    TFilingRecovery r;
    Tables &t = *m_t;
    // Value rows are committed before their header, so rows above the highest
    // header number belong to a filing that never completed.
    {
        const int highest = nextId() - 1;
        t.values.SetIndexFieldNames(kID);
        t.values.SetRange({highest + 1}, {INT_MAX});
        QList<qint64> orphans;
        for (t.values.First(); !t.values.Eof(); t.values.Next())
            orphans << t.values.RecordId();
        t.values.CancelRange();
        if (!orphans.isEmpty()) {
            TTableTransaction transaction{&t.values};
            r.OrphanRows = t.values.DeleteRecords(orphans);
            transaction.Commit(BeforeCommit);
            qCWarning(lcFiling) << r.OrphanRows << "value rows without header removed";
        }
        t.values.SetIndexFieldNames(QStringLiteral("ID;MWNr"));
    }

    TAdsTable staging;
    openOn(staging, m_connection, QStringLiteral("MessInfoTMP"), QStringLiteral("ID;Zeit;Typ"));
    for (staging.First(); !staging.Eof();) {
        const TStagedMeasurement s(staging);
        int id = 0;
        const QChar kind = markKind(s.mark, &id);
        if (s.mark.isEmpty()) {
            staging.Next();
            continue;
        }
        bool filed = false;
        QString customer;
        t.headers.SetIndexFieldNames(kID);
        if (!kind.isNull() && t.headers.FindKey({id})) {
            customer = t.headers.FieldByName(kKundenNr)->AsString();
            filed = sameTime(t.headers.FieldByName(kZeit)->AsDateTime(), s.zeit)
                    && t.headers.FieldByName(kTypNr)->AsInteger() == s.kind
                    && (kind == QLatin1Char('N') || customer == s.customer);
        }
        // Back to the key order; the cursor stays on the header found.
        t.headers.SetIndexFieldNames(kKeyFields);
        try {
            if (filed && kind == QLatin1Char('N')) {
                // Filed; only the date and the removal from staging were lost.
                TTableTransaction transaction{&t.customers, &staging};
                raiseLastDate(customer, s.zeit);
                staging.Delete();
                transaction.Commit(BeforeCommit);
                ++r.Completed;
                continue;
            }
            if (filed) {
                // The user had answered to replace: the replacement is written again.
                replaceAt(staging, s);
                ++r.Completed;
                continue;
            }
        } catch (const EPlatformError &e) {
            qCWarning(lcFiling).noquote() << "staged record of" << s.customer << "not completed:" << e.message();
        }
        // Never filed (or not to be completed): it stays staged as it was received.
        setMark(staging, QString());
        ++r.Reset;
        staging.Next();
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
