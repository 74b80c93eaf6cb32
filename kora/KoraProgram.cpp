#include "kora/KoraProgram.h"

#include "kora/KoraApp.h"
#include "kora/Lang.h"

#include "kora/Main.h"
#include "kora/core/QVRClient.h"
#include "kora/core/SingleInstance.h"

#include "platform/Logging.h"
#include "platform/MessageService.h"
#include "platform/gui/GuiApplication.h"

#include <QFileInfo>
#include <QLocale>

namespace {

// Unattended runs: KORA_MESSAGES=no or =yes shows no box; texts go to the log and
// questions are answered No or Yes.
class LoggedAnswers : public StderrMessageService
{
public:
    explicit LoggedAnswers(bool yes) : m_yes(yes) {}
    bool askYesNo(const QString &text) override
    {
        qCWarning(lcMessages, "Bestätigen: %s (%s)", qUtf8Printable(text), m_yes ? "Ja" : "Nein");
        return m_yes;
    }

private:
    bool m_yes;
};

} // namespace

int RunKora(int &argc, char *argv[], const std::function<void(KoraApp &)> &shown)
{
    const QByteArray unattended = qgetenv("KORA_MESSAGES");
    LoggedAnswers logged(unattended == "yes");
    if (!unattended.isEmpty())
        MessageService::install(&logged);

    // One copy per session, decided before anything else is touched.
    TSingleInstance guard(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName());
    if (!guard.TryAcquire()) {
        GuiApplication app(argc, argv);
        MessageService::instance().showInfo(AlreadyRunningText(QLocale::system().name()));
        return 0;
    }

    GuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Language().Arguments = app.arguments().mid(1);

    KoraApp kora;
    TFormMain &main = kora.Main();
    main.show();
    if (shown)
        shown(kora);
    const int status = app.exec();
    // A report job given just before the end still reaches the report generator; the
    // windows are gone, so one not confirmed now is only logged.
    TQVRClient::WaitForJobs(30000, false);
    return status;
}
