/*
 * Files the received measurements waiting in the staging table MessInfoTMP into the stored
 * measurements of their customers. TMeasurementTakeOver opens a TMeasurementFiling, which first
 * repairs an interrupted earlier filing. It then either walks the whole staging table
 * (TakeOverAll) or files the current staged record for the customer selected in the customer
 * window (AssignCurrent). Both paths pass records through fileOne, which asks a TOverwriteQuestion
 * when a measurement is already stored. TakeOverActions wraps both paths as the receive window's
 * actions, building a dialog-backed question and a take-over for each call.
 */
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

// These are the texts used when the constructor is given no texts.
const LinkTexts &programTexts()
{
    static const TMessageTableTexts texts;
    return texts;
}

} // namespace

// Cancel takes precedence over all, and all over yes; for example, yes and all both set give All,
// and no flag set gives No.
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
    // The recovery runs before any staged record is read; the warning appears only when it
    // repaired something.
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

TMeasurementTakeOver::Step TMeasurementTakeOver::fileOne(TMeasurementFiling &filing, TAdsTable &staging,
                                                          const QString &customer, bool &all)
{
    // When the outcome is neither Gone nor Done, the loop reads the current staged record again
    // and repeats the lookup and the question.
    for (;;) {
        const TStagedMeasurement s(staging);
        double storedZeit = 0;
        const bool hit = filing.FindFiled(customer, s.zeit, s.kind, &storedZeit);
        // The answer starts as All, so a measurement that is not yet stored, or any record after
        // an earlier "all", is filed without asking; `all` stays set for the rest of the caller's
        // run.
        OverwriteAnswer answer = OverwriteAnswer::All;
        if (hit && !all) {
            answer = m_question.Ask(DateTimeToText(storedZeit), DateTimeToText(s.zeit));
            if (answer == OverwriteAnswer::Cancel)
                return Step::Cancelled;
            all = answer == OverwriteAnswer::All;
        }
        try {
            TFilingOutcome outcome = TFilingOutcome::Done;
            Step done = Step::Filed;
            // Not stored: FileNew, counted as Filed. Stored with Yes or All: Replace, counted as
            // Replaced. Stored with No under ZIV: Drop. Stored with No under TDA: the record is
            // left as it is and Kept is returned.
            if (!hit) {
                outcome = filing.FileNew(staging, s, customer);
            } else if (answer != OverwriteAnswer::No) {
                outcome = filing.Replace(staging, s, customer);
                done = Step::Replaced;
            } else if (s.protocol() == TransferProtocol::Ziv) {
                // The ZIV take-over drops a measurement it already has.
                outcome = filing.Drop(staging, s, customer);
                done = Step::Dropped;
            } else {
                return Step::Kept;
            }
            if (outcome == TFilingOutcome::Gone)
                return Step::Gone;
            if (outcome == TFilingOutcome::Done)
                return done;
        } catch (const EPlatformError &e) {
            // A platform error is reported and counted as Failed, and the record stays in staging.
            reportFailure(s, e.message());
            return Step::Failed;
        }
    }
}

TTakeOverResult TMeasurementTakeOver::TakeOverAll(TransferProtocol protocol)
{
    TTakeOverResult r;
    const std::unique_ptr<TMeasurementFiling> filing = openFiling();
    TAdsTable staging;
    staging.SetConnection(&m_connection);
    staging.SetTableName(QStringLiteral("MessInfoTMP"));
    // TDA records are ordered by ID and Zeit; ZIV records are also ordered by Typ.
    staging.SetIndexFieldNames(protocol == TransferProtocol::Tda ? QStringLiteral("ID;Zeit")
                                                                 : QStringLiteral("ID;Zeit;Typ"));
    OpenIfClosed(staging);
    bool all = false;
    staging.First();
    // Records of the other protocol and records of unknown customers are skipped with Next and
    // counted as Kept. After Filed, Replaced, Dropped or Gone no Next follows, so the loop depends
    // on the record having left the staging table, with the cursor now on the following record.
    while (!staging.Eof() && !r.Cancelled) {
        const TStagedMeasurement s(staging);
        if (s.protocol() != protocol) {
            ++r.Kept;
            staging.Next();
            continue;
        }
        if (!filing->CustomerExists(s.customer)) {
            // Under TDA the text comes from the message table; under ZIV a fixed text is shown.
            ShowInfo(protocol == TransferProtocol::Tda ? message(kKundeNichtVorhanden)
                                                       : QStringLiteral("Kunde Nicht vorhanden, bitte anlegen!"));
            ++r.Kept;
            staging.Next();
            continue;
        }
        switch (fileOne(*filing, staging, s.customer, all)) {
        case Step::Filed: ++r.Filed; break;
        case Step::Replaced: ++r.Replaced; break;
        case Step::Dropped: ++r.Dropped; break;
        case Step::Gone: break; // filed or removed by another program
        case Step::Kept:
            ++r.Kept;
            staging.Next();
            break;
        case Step::Failed:
            ++r.Failed;
            staging.Next();
            break;
        // Cancel ends the loop with the counts so far; MeasurementsFiled is emitted even after a
        // cancel or when nothing was filed.
        case Step::Cancelled: r.Cancelled = true; break;
        }
    }
    emit m_state.MeasurementsFiled();
    return r;
}

bool TMeasurementTakeOver::AssignCurrent(TransferProtocol protocol, TAdsTable &staging)
{
    // The checks run in order: the customer window exists, the selection is cleared, staging holds
    // a record, a customer is selected, the protocol matches, and the customer exists. Each failed
    // check shows its message and returns false.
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
        // The message names the mismatch; for example, a TDA request on a ZIV record shows the
        // kFalschZiv entry.
        ShowInfo(message(protocol == TransferProtocol::Tda ? kFalschZiv : kFalschTda));
        return false;
    }
    const std::unique_ptr<TMeasurementFiling> filing = openFiling();
    if (!filing->CustomerExists(customer)) {
        ShowInfo(message(kKundeNichtVorhanden));
        return false;
    }
    // The record is read after the recovery, which may have cleared its mark.
    bool all = false;
    // Only Filed and Replaced count as success; every other step returns false without emitting
    // MeasurementsFiled.
    const Step step = fileOne(*filing, staging, customer, all);
    if (step != Step::Filed && step != Step::Replaced)
        return false;
    emit m_state.MeasurementsFiled();
    return true;
}

TReceiveActions TakeOverActions(TAdsConnection &connection, TCustomerState &state, const TKoraSettings &settings)
{
    // Each call builds a new question and take-over with the settings' language and bentone flag,
    // and picks the protocol from records.Tda. The references are captured, so connection, state
    // and settings must outlive the returned actions.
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
        // Nothing happens when the records come without a staging table.
        if (!records.Staging)
            return;
        run(records, [&](TMeasurementTakeOver &t, TransferProtocol p) { t.AssignCurrent(p, *records.Staging); });
    };
    return actions;
}
