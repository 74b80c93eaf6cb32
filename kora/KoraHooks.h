#pragma once
// Windows that later parts of Kora bring (customer form, transfer forms, terms of
// use, report client). Each registers its opener here before the main window is
// shown; the main window's command for it stays disabled while the hook is empty.
#include "kora/TransferDispatch.h"

#include <functional>

class QWidget;

struct TKoraHooks
{
    // "Kundenstamm" / "KUNDEN".
    std::function<void()> OpenKundenForm;
    // The terms-of-use dialog at start while `Disclaim` is not set, and its close.
    std::function<void()> ShowDisclaimer;
    std::function<void()> CloseDisclaimer;
    // "Nutzungsbestimmungen Drucken".
    std::function<void()> PrintDisclaimer;
    // Opens the transfer window of a dispatch decision; the open state of the
    // receive and send windows.
    std::function<void(TransferAction)> OpenTransferForm;
    std::function<bool()> ReceiveFormOpen;
    std::function<bool()> SendFormOpen;
};

TKoraHooks &KoraHooks();
