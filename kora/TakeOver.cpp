#include "kora/TakeOver.h"

#include "kora/core/CustomerState.h"
#include "kora/core/FormGlobal.h"
#include "kora/KoraHooks.h"
#include "kora/KoraLink.h"
#include "kora/core/Settings.h"
#include "kora/core/TableTransaction.h"
#include "kora/core/TableUtils.h"
#include "kora/Ueberschreiben.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/TdaRecords.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTakeOver, "hs.kora.takeover")

namespace {

const QString kKundenNr = QStringLiteral("KundenNr");
const QString kID = QStringLiteral("ID");
const QString kZeit = QStringLiteral("Zeit");
const QString kLastDate = QStringLiteral("LastDate");
const QString kBrennstoff = QStringLiteral("Brennstoff");
const QString kKeyFields = QStringLiteral("KundenNr;Zeit;TypNr");

// Entries of the message tables.
constexpr int kKeinKundeMarkiert = 4;   // StrHolderMsgdlg
constexpr int kDatenMarkieren = 6;
constexpr int kKundeNichtVorhanden = 19;
constexpr int kFalschTda = 22;
constexpr int kFalschZiv = 23;
constexpr int kZivTypeNames = 58;       // StrHoldKurzform: 58 + kind - 1 for kinds 1 to 6
constexpr int kJa = 17;
constexpr int kNein = 18;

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

const LinkTexts &programTexts()
{
    static const TMessageTableTexts texts;
    return texts;
}

bool hasFuelName(TransferProtocol protocol, int kind)
{
    if (protocol == TransferProtocol::Tda)
        return kind == 2 || kind == 6 || kind == 11;
    return kind != 3;
}

QString fuelColumn(const QString &languageName)
{
    const QString name = languageName.isEmpty() ? QStringLiteral("GERMAN") : languageName;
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

} // namespace

OverwriteAnswer TDialogOverwriteQuestion::Ask(const QString &stored, const QString &staged)
{
    bool yes = false;
    bool all = false;
    bool cancel = false;
    OverwriteQuery(stored, staged, yes, all, cancel);
    if (cancel)
        return OverwriteAnswer::Cancel;
    if (all)
        return OverwriteAnswer::All;
    return yes ? OverwriteAnswer::Yes : OverwriteAnswer::No;
}

// One staged record as read before it is filed.
struct TMeasurementTakeOver::Staged
{
    QString customer;
    double zeit = 0;
    int kind = 0;
    int fuel = 0;
    QString messdaten;
    QStringList zivValues; // in the order of kZivValues
    bool oel = false;

    explicit Staged(TAdsTable &t)
    {
        customer = t.FieldByName(kID)->AsString();
        zeit = t.FieldByName(kZeit)->AsDateTime();
        kind = t.FieldByName(QStringLiteral("Typ"))->AsInteger();
        fuel = t.FieldByName(QStringLiteral("Brennstoffnr"))->AsInteger();
        messdaten = t.FieldByName(QStringLiteral("Messdaten"))->AsString();
        for (const ZivValueSpec &v : kZivValues)
            zivValues << t.FieldByName(QString::fromLatin1(v.field))->AsString();
        oel = t.FieldByName(QStringLiteral("OelDerivate"))->AsBoolean();
    }
    // TDA records carry their raw line; ZIV records their values in fields.
    TransferProtocol protocol() const { return messdaten.isEmpty() ? TransferProtocol::Ziv : TransferProtocol::Tda; }
};

// The handles one run works on; every write goes through them.
class TMeasurementTakeOver::Tables
{
public:
    explicit Tables(TAdsConnection &c)
    {
        openOn(customers, c, QStringLiteral("Kunden"), kID);
        openOn(headers, c, QStringLiteral("MessInfo"), kKeyFields);
        openOn(values, c, QStringLiteral("Messdaten"), QStringLiteral("ID;MWNr"));
        fuels.SetReadOnly(true);
        openOn(fuels, c, QStringLiteral("Brennstoff"), QStringLiteral("BrennstoffNr"));
    }
    // The highest measurement number + 1, read through the writing handle.
    int nextId()
    {
        headers.SetIndexFieldNames(kID);
        headers.Last();
        const int next = headers.IsEmpty() ? 1 : headers.FieldByName(kID)->AsInteger() + 1;
        headers.SetIndexFieldNames(kKeyFields);
        return next;
    }

    TAdsTable customers;
    TAdsTable headers;
    TAdsTable values;
    TAdsTable fuels;
    // Burner-control error texts, opened at the first TDA record that needs them.
    std::unique_ptr<ErrorCodeTexts> errors;
};

TMeasurementTakeOver::TMeasurementTakeOver(TAdsConnection &connection, TOverwriteQuestion &question,
                                           const LinkTexts *texts, TCustomerState *state)
    : m_connection(connection), m_question(question), m_texts(texts ? texts : &programTexts()),
      m_state(state ? *state : CustomerState())
{
}

QString TMeasurementTakeOver::message(int index) const
{
    return m_texts->text(MsgTable::Msgdlg, index);
}

QString TMeasurementTakeOver::typeName(TransferProtocol protocol, int kind) const
{
    int entry = -1;
    if (protocol == TransferProtocol::Tda)
        entry = TdaTypeNameEntry(kind);
    else if (kind >= 1 && kind <= 6)
        entry = kZivTypeNames + kind - 1;
    return entry < 0 ? QString() : m_texts->text(MsgTable::Kurzform, entry);
}

QString TMeasurementTakeOver::fuelName(Tables &t, const Staged &s, TransferProtocol protocol) const
{
    const QString column = fuelColumn(LanguageName);
    if (!hasFuelName(protocol, s.kind) || column.isEmpty() || !t.fuels.FindKey({s.fuel}))
        return QString();
    return t.fuels.FieldByName(column)->AsString();
}

void TMeasurementTakeOver::raiseLastDate(Tables &t, const QString &customer, double zeit)
{
    if (!t.customers.FindKey({customer}))
        return;
    TAdsField *last = t.customers.FieldByName(kLastDate);
    if (!last->IsNull() && int(zeit) <= int(last->AsDateTime()))
        return;
    t.customers.Edit();
    last->SetAsDateTime(zeit);
    t.customers.Post();
}

void TMeasurementTakeOver::storeValues(Tables &t, int id, const Staged &s, TransferProtocol protocol)
{
    if (protocol == TransferProtocol::Tda && StoreTdaValues) {
        StoreTdaValues(t.values, id, s.kind, s.messdaten);
        return;
    }
    if (protocol == TransferProtocol::Tda) {
        if (!t.errors)
            t.errors = std::make_unique<ErrorCodeTexts>(m_connection, LanguageName);
        TdaValueContext context;
        context.texts = m_texts;
        context.bentone = Bentone;
        context.errorText = [&t](int type, int code) { return (*t.errors)(type, code); };
        StoreValueRows(t.values, id, TdaValueRows(s.kind, s.messdaten, context));
        return;
    }
    if (s.kind != 2 && s.kind != 3)
        return;
    auto kurz = [this](int entry) { return entry < 0 ? QString() : m_texts->text(MsgTable::Kurzform, entry); };
    QList<TdaValueRow> rows;
    for (int i = 0; i < int(std::size(kZivValues)); ++i) {
        const ZivValueSpec &v = kZivValues[i];
        const int mwnr = s.kind == 2 ? v.mwnr2 : v.mwnr3;
        if (mwnr == 0)
            continue;
        const QString value = QLatin1String(v.field) == QLatin1String("OelDerivate") ? kurz(s.oel ? kJa : kNein)
                                                                                      : s.zivValues.at(i);
        rows.append({mwnr, kurz(v.label), kurz(v.unit), value});
    }
    StoreValueRows(t.values, id, rows, true);
}

void TMeasurementTakeOver::fileNew(Tables &t, TAdsTable &staging, const Staged &s, const QString &customer,
                                   TransferProtocol protocol)
{
    TTableTransaction transaction{&t.values, &t.headers, &t.customers, &staging};
    const int id = t.nextId();
    // Rows a failed earlier run may have left under this number do not belong to it.
    t.values.SetRange({id}, {id});
    while (!t.values.IsEmpty())
        t.values.Delete();
    t.values.CancelRange();

    t.headers.Append();
    t.headers.FieldByName(kKundenNr)->SetAsString(customer);
    t.headers.FieldByName(kID)->SetAsInteger(id);
    const QString fuel = fuelName(t, s, protocol);
    if (!fuel.isEmpty())
        t.headers.FieldByName(kBrennstoff)->SetAsString(fuel);
    t.headers.FieldByName(QStringLiteral("Typ"))->SetAsString(typeName(protocol, s.kind));
    t.headers.FieldByName(QStringLiteral("TypNr"))->SetAsInteger(s.kind);
    t.headers.FieldByName(kZeit)->SetAsDateTime(s.zeit);
    t.headers.Post();
    raiseLastDate(t, customer, s.zeit);
    storeValues(t, id, s, protocol);
    staging.Delete();
    // Values first: rows nobody refers to yet are harmless should a later commit fail.
    transaction.Commit();
}

void TMeasurementTakeOver::replace(Tables &t, TAdsTable &staging, const Staged &s, TransferProtocol protocol)
{
    TTableTransaction transaction{&t.values, &t.headers, &t.customers, &staging};
    const int id = t.headers.FieldByName(kID)->AsInteger();
    if (protocol == TransferProtocol::Tda) {
        raiseLastDate(t, s.customer, s.zeit);
        t.headers.Edit();
        t.headers.FieldByName(kZeit)->SetAsDateTime(s.zeit);
        // Kinds with a fuel get its name anew (emptied when it is unknown now).
        if (hasFuelName(protocol, s.kind))
            t.headers.FieldByName(kBrennstoff)->SetAsString(fuelName(t, s, protocol));
        t.headers.Post();
    }
    storeValues(t, id, s, protocol);
    staging.Delete();
    transaction.Commit();
}

void TMeasurementTakeOver::reportFailure(const Staged &s, const QString &why) const
{
    qCWarning(lcTakeOver).noquote() << "record of" << s.customer << "not filed:" << why;
    ShowError(QStringLiteral("Die Messung von Kunde %1 vom %2 konnte nicht übernommen werden und bleibt in der "
                             "Empfangsliste:\n%3")
                  .arg(s.customer, DateTimeToText(s.zeit).trimmed(), why));
}

TTakeOverResult TMeasurementTakeOver::TakeOverAll(TransferProtocol protocol)
{
    TTakeOverResult r;
    Tables t(m_connection);
    TAdsTable staging;
    openOn(staging, m_connection, QStringLiteral("MessInfoTMP"),
           protocol == TransferProtocol::Tda ? QStringLiteral("ID;Zeit") : QStringLiteral("ID;Zeit;Typ"));
    bool all = false;
    staging.First();
    while (!staging.Eof()) {
        const Staged s(staging);
        if (s.protocol() != protocol) {
            ++r.Kept;
            staging.Next();
            continue;
        }
        if (s.customer.trimmed().isEmpty() || !t.customers.FindKey({s.customer})) {
            ShowInfo(protocol == TransferProtocol::Tda ? message(kKundeNichtVorhanden)
                                                       : QStringLiteral("Kunde Nicht vorhanden, bitte anlegen!"));
            ++r.Kept;
            staging.Next();
            continue;
        }
        const bool hit = t.headers.FindKey({s.customer, s.zeit, s.kind});
        OverwriteAnswer answer = OverwriteAnswer::All;
        if (hit && !all) {
            answer = m_question.Ask(DateTimeToText(t.headers.FieldByName(kZeit)->AsDateTime()), DateTimeToText(s.zeit));
            if (answer == OverwriteAnswer::Cancel) {
                r.Cancelled = true;
                break;
            }
            all = answer == OverwriteAnswer::All;
        }
        try {
            if (!hit) {
                fileNew(t, staging, s, s.customer, protocol);
                ++r.Filed;
            } else if (answer != OverwriteAnswer::No) {
                replace(t, staging, s, protocol);
                ++r.Replaced;
            } else if (protocol == TransferProtocol::Ziv) {
                // The ZIV take-over drops a measurement it already has.
                TTableTransaction transaction{&staging};
                staging.Delete();
                transaction.Commit();
                ++r.Dropped;
            } else {
                ++r.Kept;
                staging.Next();
            }
        } catch (const EPlatformError &e) {
            ++r.Failed;
            reportFailure(s, e.message());
            staging.Next();
        }
    }
    emit m_state.MeasurementsFiled();
    return r;
}

bool TMeasurementTakeOver::AssignCurrent(TransferProtocol protocol, TAdsTable &staging)
{
    if (!m_state.CustomerFormExists()) {
        ShowInfo(message(kKeinKundeMarkiert));
        return false;
    }
    emit m_state.ClearSelectionRequested();
    if (!staging.Active() || staging.IsEmpty()) {
        ShowInfo(message(kDatenMarkieren));
        return false;
    }
    const QString customer = m_state.SelectedCustomer();
    if (customer.isEmpty()) {
        ShowInfo(message(kKeinKundeMarkiert));
        return false;
    }
    const Staged s(staging);
    if (s.protocol() != protocol) {
        ShowInfo(message(protocol == TransferProtocol::Tda ? kFalschZiv : kFalschTda));
        return false;
    }
    Tables t(m_connection);
    if (!t.customers.FindKey({customer})) {
        ShowInfo(message(kKundeNichtVorhanden));
        return false;
    }
    try {
        fileNew(t, staging, s, customer, protocol);
    } catch (const EPlatformError &e) {
        reportFailure(s, e.message());
        return false;
    }
    emit m_state.MeasurementsFiled();
    return true;
}

void RegisterTakeOverHooks(TAdsConnection &connection)
{
    auto run = [&connection](const TReceivedRecords &records, auto &&work) {
        TDialogOverwriteQuestion question;
        TMeasurementTakeOver takeOver(connection, question);
        takeOver.LanguageName = Settings().LanguageName;
        takeOver.Bentone = Settings().bentone;
        takeOver.StoreTdaValues = records.StoreValues;
        work(takeOver, records.Tda ? TransferProtocol::Tda : TransferProtocol::Ziv);
    };
    KoraHooks().TakeOverAfterReceive = [run](const TReceivedRecords &records) {
        run(records, [](TMeasurementTakeOver &t, TransferProtocol p) { t.TakeOverAll(p); });
    };
    KoraHooks().AssignReceived = [run](const TReceivedRecords &records) {
        if (!records.Staging)
            return;
        run(records, [&](TMeasurementTakeOver &t, TransferProtocol p) { t.AssignCurrent(p, *records.Staging); });
    };
}
