#pragma once
// What the main window uses of the rest of the program. The composition root
// (KoraApp) fills it; a command whose entry is empty stays disabled.
#include "kora/core/TransferDispatch.h"

#include <functional>

class TFormGlobal;
class TFormMInfo;
struct TKoraSettings;
class TInstrumentLink;

struct TMainServices
{
    // The program's settings (`Kora.INI`); the composition root owns them.
    TKoraSettings *Settings = nullptr;
    // The instrument driver behind "Info Gerät" and the erase; nullptr: none.
    TInstrumentLink *Link = nullptr;
    // The shared database connection (fuel table, reindex, data folder); nullptr:
    // none yet.
    TFormGlobal *Global = nullptr;
    // The progress window of the reindex.
    TFormMInfo *Progress = nullptr;
    // "Kundenstamm" / "KUNDEN".
    std::function<void()> OpenKundenForm;
    // The terms-of-use dialog at start while `Disclaim` is not set, and its close.
    std::function<void()> ShowDisclaimer;
    std::function<void()> CloseDisclaimer;
    // "Nutzungsbestimmungen Drucken".
    std::function<void()> PrintDisclaimer;
    // Opens the transfer window of a dispatch decision; "SENDELISTE" stays
    // disabled while OpenSendForm is empty.
    std::function<void(TransferAction)> OpenTransferForm;
    std::function<void(TransferAction)> OpenSendForm;
    // The open state of the receive and send windows.
    std::function<bool()> ReceiveFormOpen;
    std::function<bool()> SendFormOpen;
};
