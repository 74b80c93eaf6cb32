// Kora as the end-to-end tests start it: the program itself with the test drivers,
// which the delivered program does not contain.
#include "driver/TestReceive.h"
#include "driver/TestScript.h"

#include "kora/KoraApp.h"
#include "kora/KoraProgram.h"

int main(int argc, char *argv[])
{
    return RunKora(argc, argv, [](KoraApp &kora) {
        StartTestReceive(kora);
        StartTestScript(kora.Main());
    });
}
