/*
 * Decides which transfer window to open for import or for the send list, from the device-kind
 * flags and the version the instrument reports. Versions arrive only through the query callback,
 * so these functions do no I/O of their own. They return a decision holding an action, or a
 * message-table reference, or an error text.
 */
#include "kora/core/TransferDispatch.h"

#include "kora/core/Global.h"
#include "kora/link/LinkTexts.h"

namespace {

TransferDecision info(char table, int index) { return {TransferAction::Info, table, index, QString()}; }
TransferDecision action(TransferAction a) { return {a, 0, -1, QString()}; }
// An error decision carries the text for the link's error code.
TransferDecision linkError(int code) { return {TransferAction::Error, 0, -1, TdaErrorText(code)}; }

// The version with a second query when the first answer is empty.
VersionAnswer askVersion(const VersionQueryFn &query)
{
    // The fallback query runs only when the first answer has no version.
    VersionAnswer a = query(VersionQuery::EnterServiceAndGetVersion);
    if (a.Version.isEmpty())
        a = query(VersionQuery::QueryFirmwareVersion);
    return a;
}

} // namespace

// Compares the first three characters as text. "1.3" and "2.0" pass, while "1.2" fails, and so
// does "1.10", since "1.1" sorts before "1.3".
bool IsTdaVersion(const QString &version) { return version.left(3) >= QLatin1String("1.3"); }

TransferDecision DecideImport(const DeviceKindFlags &kind, const VersionQueryFn &query, bool sendFormOpen)
{
    // Each flag has its own branch; at most one is set.
    if (kind.newdevice) {
        // A link error is reported only on this branch; the automatic branch ignores it and goes
        // on as ZIV.
        const VersionAnswer a = askVersion(query);
        if (a.LinkError != 0)
            return linkError(a.LinkError);
        return IsTdaVersion(a.Version) ? action(TransferAction::OpenTdaReceive) : info('M', 13);
    }
    if (kind.automatic) {
        // An instrument that does not answer counts as a ZIV instrument.
        if (IsTdaVersion(askVersion(query).Version))
            return action(TransferAction::OpenTdaReceive);
        // While the send form is open, the ZIV receive window is not opened; entry 25 of table 'L'
        // is shown instead.
        return sendFormOpen ? info('L', 25) : action(TransferAction::OpenZivReceive);
    }
    if (kind.olddevice)
        return sendFormOpen ? info('L', 25) : action(TransferAction::OpenZivReceive);
    // Reached only when no flag is set.
    return action(TransferAction::None);
}

TransferDecision DecideSendList(const DeviceKindFlags &kind, const VersionQueryFn &query, bool receiveFormOpen)
{
    // Unlike DecideImport, automatic is checked first here. The newdevice branch below asks only
    // the first query, with no fallback.
    if (kind.automatic) {
        if (IsTdaVersion(askVersion(query).Version))
            return action(TransferAction::OpenTdaSend);
        return receiveFormOpen ? info('L', 24) : action(TransferAction::OpenZivSend);
    }
    if (kind.olddevice)
        return receiveFormOpen ? info('L', 24) : action(TransferAction::OpenZivSend);
    if (kind.newdevice) {
        const VersionAnswer a = query(VersionQuery::EnterServiceAndGetVersion);
        if (a.LinkError != 0)
            return linkError(a.LinkError);
        return IsTdaVersion(a.Version) ? action(TransferAction::OpenTdaSend) : info('M', 13);
    }
    return action(TransferAction::None);
}
