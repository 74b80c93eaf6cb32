#pragma once
// The program from start to end, shared by its main() and by the test build that
// drives it (tests/kora/driver): `shown` runs once the main window is shown, just
// before the event loop.
#include <functional>

class KoraApp;

int RunKora(int &argc, char *argv[], const std::function<void(KoraApp &)> &shown = {});
