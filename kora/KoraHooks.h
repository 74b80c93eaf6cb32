#pragma once
// Windows that later parts of Kora bring (customer form, transfer forms, terms of
// use, report client). Each registers its opener here before the main window is
// shown; the main window's command for it stays disabled while the hook is empty.
#include "kora/TransferDispatch.h"

#include <functional>

class QWidget;
class TAdsTable;
class TFormKunden;

// The protocol a staged record came by: the ZIV receive stages its values in
// fields, the TDA receive the raw line in `Messdaten`.
enum class TransferProtocol { Ziv, Tda };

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
    // Opens or brings forward the send window of OpenZivSend or OpenTdaSend (the
    // main window's "SENDELISTE" goes here for those two actions).
    std::function<void(TransferAction)> OpenSendForm;
    // Closes an open receive window (the ZIV send window needs the port alone).
    std::function<void()> CloseReceiveForm;

    // Filing received measurements, called by the receive windows after a receive
    // and on their buttons. Messages are shown inside; afterwards the customer
    // window shows the new measurements.
    // "alle Daten Übernehmen": every staged record of the protocol under the
    // customer whose number it carries.
    std::function<void(TransferProtocol)> TakeOverAll;
    // "Daten zuordnen": the staged record the cursor of `staging` (the window's own
    // handle on MessInfoTMP.adt) stands on, under the customer selected in the
    // customer window; a filed record leaves the table.
    std::function<void(TransferProtocol, TAdsTable &staging)> AssignCurrent;

    // Commands of the customer window that other windows bring; each stays disabled
    // while its hook is empty. The window passes itself (its tables, filter, current
    // customer and measurement are public members).
    std::function<void(TFormKunden &)> ShowReportChoice;   // "Druckt die Kunden als Barcodeliste"
    std::function<void(TFormKunden &)> ExportCustomers;    // "Export Kunden", the Excel button
    std::function<void(TFormKunden &)> ExportMeasurements; // "Export Messdaten "
    std::function<void(TFormKunden &)> ImportCsv;          // "Import CSV"
    std::function<void(TFormKunden &)> ExportCsv;          // "Export CSV"
};

TKoraHooks &KoraHooks();
