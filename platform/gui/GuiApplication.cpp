#include "platform/gui/GuiApplication.h"

#include "platform/Errors.h"
#include "platform/Logging.h"
#include "platform/gui/DialogMessageService.h"

namespace {

DialogMessageService g_dialogs;

} // namespace

GuiApplication::GuiApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A service installed before (tests, unattended starts) stays in place.
    if (MessageService *previous = MessageService::install(&g_dialogs))
        MessageService::install(previous);
}

GuiApplication::~GuiApplication()
{
    if (&MessageService::instance() == &g_dialogs)
        MessageService::install(nullptr);
}

bool GuiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowException(std::current_exception());
    }
    return false;
}

QString GuiApplication::ExceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EPlatformError &e) {
        return e.message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Zu wenig Arbeitsspeicher.");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler.");
    }
}

void GuiApplication::ShowException(std::exception_ptr error)
{
    const QString text = ExceptionText(error);
    qCWarning(lcApp, "Ausnahme im Ereignis: %s", qUtf8Printable(text));
    MessageService::instance().showError(text);
}
