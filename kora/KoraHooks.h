#pragma once
// Windows that later parts of Kora bring (customer form, transfer forms, terms of
// use, report client). Each registers its opener here before the main window is
// shown; the main window's command for it stays disabled while the hook is empty.
#include "kora/core/TransferDispatch.h"

#include <functional>

class QWidget;
class TAdsTable;

// What a receive window hands to the take-over and the assignment of its records.
struct TReceivedRecords
{
    bool Tda = false;               // the TDA window, else the ZIV one
    QWidget *Form = nullptr;        // parent of the questions
    TAdsTable *Staging = nullptr;   // MessInfoTMP.adt; the cursor stands on the selected row
};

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
    // receive and send windows. The instrument link registers OpenTransferForm: it
    // opens the receive windows itself and hands the send actions (OpenTdaSend,
    // OpenZivSend) to OpenSendForm, which the send windows fill; "SENDELISTE" stays
    // disabled while OpenSendForm is empty.
    std::function<void(TransferAction)> OpenTransferForm;
    std::function<void(TransferAction)> OpenSendForm;
    std::function<bool()> ReceiveFormOpen;
    std::function<bool()> SendFormOpen;
    // The receive windows' "alle Daten Übernehmen" (afterwards the TDA window
    // closes) and "Daten zuordnen"; their buttons stay disabled while empty.
    std::function<void(const TReceivedRecords &)> TakeOverAfterReceive;
    std::function<void(const TReceivedRecords &)> AssignReceived;
};

TKoraHooks &KoraHooks();
