#include "kora/TakeOver.h"

#include "kora/core/CustomerState.h"
#include "kora/ReceiveActions.h"
#include "kora/KoraLink.h"
#include "kora/core/Settings.h"
#include "kora/core/TableUtils.h"
#include "kora/Ueberschreiben.h"
#include "kora/link/LinkTexts.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTakeOver, "hs.kora.takeover")

namespace {

// Entries of the message tables.
constexpr int kKeinKundeMarkiert = 4;   // StrHolderMsgdlg
constexpr int kDatenMarkieren = 6;
constexpr int kKundeNichtVorhanden = 19;
constexpr int kFalschTda = 22;
constexpr int kFalschZiv = 23;

const LinkTexts &programTexts()
{
    static const TMessageTableTexts texts;
    return texts;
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

TMeasurementTakeOver::TMeasurementTakeOver(TAdsConnection &connection, TOverwriteQuestion &question,
                                           TCustomerState &state, const LinkTexts *texts)
    : m_connection(connection), m_question(question), m_texts(texts ? texts : &programTexts()), m_state(state)
{
}

QString TMeasurementTakeOver::message(int index) const
{
    return m_texts->text(MsgTable::Msgdlg, index);
}

std::unique_ptr<TMeasurementFiling> TMeasurementTakeOver::openFiling()
{
    auto filing = std::make_unique<TMeasurementFiling>(m_connection, m_texts, LanguageName, Bentone);
    const TFilingRecovery r = filing->Recover();
    if (r.OrphanRows || r.Completed || r.Reset)
        qCWarning(lcTakeOver) << "interrupted filing put right:" << r.OrphanRows << "value rows without header,"
                              << r.Completed << "records completed," << r.Reset << "marks cleared";
    return filing;
}

void TMeasurementTakeOver::reportFailure(const TStagedMeasurement &s, const QString &why) const
{
    qCWarning(lcTakeOver).noquote() << "record of" << s.customer << "not filed:" << why;
    ShowError(QStringLiteral("Die Messung von Kunde %1 vom %2 konnte nicht übernommen werden und bleibt in der "
                             "Empfangsliste:\n%3")
                  .arg(s.customer, DateTimeToText(s.zeit).trimmed(), why));
}

TTakeOverResult TMeasurementTakeOver::TakeOverAll(TransferProtocol protocol)
{
    TTakeOverResult r;
    const std::unique_ptr<TMeasurementFiling> filing = openFiling();
    TAdsTable staging;
    staging.SetConnection(&m_connection);
    staging.SetTableName(QStringLiteral("MessInfoTMP"));
    staging.SetIndexFieldNames(protocol == TransferProtocol::Tda ? QStringLiteral("ID;Zeit")
                                                                 : QStringLiteral("ID;Zeit;Typ"));
    OpenIfClosed(staging);
    bool all = false;
    staging.First();
    while (!staging.Eof()) {
        const TStagedMeasurement s(staging);
        if (s.protocol() != protocol) {
            ++r.Kept;
            staging.Next();
            continue;
        }
        if (!filing->CustomerExists(s.customer)) {
            ShowInfo(protocol == TransferProtocol::Tda ? message(kKundeNichtVorhanden)
                                                       : QStringLiteral("Kunde Nicht vorhanden, bitte anlegen!"));
            ++r.Kept;
            staging.Next();
            continue;
        }
        double storedZeit = 0;
        const bool hit = filing->FindFiled(s.customer, s.zeit, s.kind, &storedZeit);
        OverwriteAnswer answer = OverwriteAnswer::All;
        if (hit && !all) {
            answer = m_question.Ask(DateTimeToText(storedZeit), DateTimeToText(s.zeit));
            if (answer == OverwriteAnswer::Cancel) {
                r.Cancelled = true;
                break;
            }
            all = answer == OverwriteAnswer::All;
        }
        try {
            if (!hit) {
                filing->FileNew(staging, s, s.customer);
                ++r.Filed;
            } else if (answer != OverwriteAnswer::No) {
                filing->Replace(staging, s);
                ++r.Replaced;
            } else if (protocol == TransferProtocol::Ziv) {
                // The ZIV take-over drops a measurement it already has.
                filing->Drop(staging);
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
    if (TStagedMeasurement(staging).protocol() != protocol) {
        ShowInfo(message(protocol == TransferProtocol::Tda ? kFalschZiv : kFalschTda));
        return false;
    }
    const std::unique_ptr<TMeasurementFiling> filing = openFiling();
    if (!filing->CustomerExists(customer)) {
        ShowInfo(message(kKundeNichtVorhanden));
        return false;
    }
    // Read after the recovery, which may have cleared the record's mark.
    const TStagedMeasurement s(staging);
    try {
        filing->FileNew(staging, s, customer);
    } catch (const EPlatformError &e) {
        reportFailure(s, e.message());
        return false;
    }
    emit m_state.MeasurementsFiled();
    return true;
}

TReceiveActions TakeOverActions(TAdsConnection &connection, TCustomerState &state, const TKoraSettings &settings)
{
    auto run = [&connection, &state, &settings](const TReceivedRecords &records, auto &&work) {
        TDialogOverwriteQuestion question;
        TMeasurementTakeOver takeOver(connection, question, state);
        takeOver.LanguageName = settings.LanguageName;
        takeOver.Bentone = settings.bentone;
        work(takeOver, records.Tda ? TransferProtocol::Tda : TransferProtocol::Ziv);
    };
    TReceiveActions actions;
    actions.TakeOverAfterReceive = [run](const TReceivedRecords &records) {
        run(records, [](TMeasurementTakeOver &t, TransferProtocol p) { t.TakeOverAll(p); });
    };
    actions.AssignReceived = [run](const TReceivedRecords &records) {
        if (!records.Staging)
            return;
        run(records, [&](TMeasurementTakeOver &t, TransferProtocol p) { t.AssignCurrent(p, *records.Staging); });
    };
    return actions;
}
