#pragma once
// The instrument link in the program: the driver behind the main window's
// instrument commands and the receive windows behind its "IMPORT" command.
class TFormEmpfang;
class TFormMain;
class TKoraLink;

// Installs `link` as the main window's TInstrumentLink and registers the openers of
// the receive windows (KoraHooks: OpenTransferForm, ReceiveFormOpen).
void InstallInstrumentLink(TFormMain &main, TKoraLink &link);

// The open receive window (the TDA one first), or nullptr.
TFormEmpfang *OpenReceiveForm();
// Closes the open receive windows (a ZIV send window opens only without them).
void CloseReceiveForms();
