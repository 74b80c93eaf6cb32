/*
 * Only when the environment variable is exactly "1": on the first event-loop turn it runs the main
 * window's import item, starts receiving in the form that opened, and then closes the main window.
 */
#include "driver/TestReceive.h"

#include "kora/Empfang.h"
#include "kora/KoraApp.h"
#include "kora/Main.h"

#include <QTimer>

#include <cstdio>

void StartTestReceive(KoraApp &kora)
{
    TFormMain &main = kora.Main();
    if (qEnvironmentVariable(kTestReceiveEnv) != QLatin1String("1"))
        return;
    QTimer::singleShot(0, &main, [&kora, &main] {
        main.SpeedItem3Click0();
        if (TFormEmpfang *form = kora.OpenReceiveForm()) {
            std::fputs("receiving\n", stdout);
            std::fflush(stdout);
            form->BTEmpfangClick();
        }
        std::fputs("received\n", stdout);
        std::fflush(stdout);
        main.close();
    });
}
