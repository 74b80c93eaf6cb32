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

// Test hook, for the end-to-end tests only: with KORA_TEST_RECEIVE=1 the program
// runs "IMPORT" once its main window is shown, starts the receive in the window that
// opened (writing "receiving" to standard output first), writes "received" when it
// has ended and closes the main window, which ends the program.
inline constexpr const char *kTestReceiveEnv = "KORA_TEST_RECEIVE";
void StartTestReceive(TFormMain &main);
