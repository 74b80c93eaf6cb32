#pragma once
// Which transfer window the "IMPORT" and "SENDELISTE" commands open, by device kind
// and firmware version. Pure: the version queries are asked through `query`, in
// the order and number the decision needs them.
#include <QString>

#include <functional>

enum class VersionQuery { EnterServiceAndGetVersion, QueryFirmwareVersion };

struct VersionAnswer
{
    QString Version;
    int LinkError = 0;
};

enum class TransferAction {
    None,           // no device kind set: nothing happens
    OpenTdaReceive,
    OpenZivReceive,
    OpenTdaSend,    // the link's data lines are cleared first
    OpenZivSend,
    Info,           // an information box with a message-table entry
    Error,          // an error box with Text
};

struct TransferDecision
{
    TransferAction Action = TransferAction::None;
    // For Info: the table ('L' StrHolderLang, 'M' StrHolderMsgdlg) and index.
    char Table = 0;
    int Index = -1;
    QString Text; // for Error
    bool operator==(const TransferDecision &) const = default;
};

struct DeviceKindFlags
{
    bool olddevice = false;
    bool newdevice = false;
    bool automatic = false;
};

using VersionQueryFn = std::function<VersionAnswer(VersionQuery)>;

// A version counts as TDA-capable from "1.3" on (its first three characters compared as text).
bool IsTdaVersion(const QString &version);

TransferDecision DecideImport(const DeviceKindFlags &kind, const VersionQueryFn &query, bool sendFormOpen);
TransferDecision DecideSendList(const DeviceKindFlags &kind, const VersionQueryFn &query, bool receiveFormOpen);
