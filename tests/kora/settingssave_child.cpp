// One save of Kora's settings as a program of its own, for tests that kill it:
//   settingssave_child <program folder> konfig|main|language
// konfig and main save the settings of TDA, port 5 and high speed with the language
// ENGLISH as the configuration dialog's and the main window's close do; language
// chooses "en.lng" from the language menu.
#include "kora/Lang.h"
#include "kora/core/Settings.h"
#include "platform/Paths.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Paths::setProgramDir(args[1]);
    const QString action = args[2];
    TKoraSettings s;
    if (action == QLatin1String("language")) {
        Language().Settings = &s;
        Language().ListLanguageFiles();
        const qsizetype index = Language().LangFileNames.indexOf(QStringLiteral("en.lng"));
        if (index < 0)
            return 2;
        Language().SelectLanguage(int(index));
        return s.LanguageName == QLatin1String("ENGLISH") ? 0 : 1;
    }
    SelectDeviceKind(s, 1);
    s.ComPort = 5;
    s.maxBaud = true;
    s.LanguageName = QStringLiteral("ENGLISH");
    const Result<> r = action == QLatin1String("main") ? SaveMainIni(s) : SaveIniKonfig(s);
    if (!r)
        std::printf("%s\n", qPrintable(r.error()));
    return r ? 0 : 1;
}
