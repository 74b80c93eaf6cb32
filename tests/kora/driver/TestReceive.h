#pragma once
// Test driver of the test build of Kora (main.cpp here): with KORA_TEST_RECEIVE=1 the
// program runs "IMPORT" once its main window is shown, starts the receive in the
// window that opened (writing "receiving" to standard output first), writes
// "received" when it has ended and closes the main window, which ends the program.
class KoraApp;

inline constexpr const char *kTestReceiveEnv = "KORA_TEST_RECEIVE";
void StartTestReceive(KoraApp &kora);
