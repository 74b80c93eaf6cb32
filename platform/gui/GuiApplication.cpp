/*
 * GuiApplication sets up the Qt application. It installs the dialog message service unless one is
 * already in place, and a filter that quits after the first window shows when the environment
 * variable asks for it. It also sets a proxy style that defers standard icons and loads Qt's own
 * translations for the chosen locale. notify() turns any exception escaping an event into a logged
 * warning and an error box. The translators live in g_qtTranslators, which LoadQtTranslations
 * replaces and the destructor deletes.
 */
#include "platform/gui/GuiApplication.h"

#include "platform/Errors.h"
#include "platform/Logging.h"
#include "platform/gui/DeferredIcon.h"
#include "platform/gui/DialogMessageService.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cstdio>

namespace {

// A global object, so the pointer handed to MessageService::install stays valid for the program's
// whole run.
DialogMessageService g_dialogs;
// Installed translators of Qt's own texts.
QList<QTranslator *> g_qtTranslators;

class CloseWhenShown : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // m_done lets only the first top-level window or dialog that shows count.
        if (!m_done && event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog)) {
                m_done = true;
                QPointer<QWidget> window(w);
                // Deferred to the event loop so the window finishes showing first; the QPointer
                // guards against the window being deleted in the meantime.
                QTimer::singleShot(0, this, [window] {
                    std::fputs("shown\n", stdout);
                    std::fflush(stdout);
                    if (window)
                        window->close();
                    QCoreApplication::quit();
                });
            }
        }
        // Returns false so the Show event still reaches the widget.
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

GuiApplication::GuiApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A service installed before (tests, unattended starts) stays in place.
    if (MessageService *previous = MessageService::install(&g_dialogs))
        MessageService::install(previous);
    if (qEnvironmentVariableIsSet(kCloseWhenShownEnv))
        installEventFilter(new CloseWhenShown(this));
    // The style Qt picked (platform, -style, QT_STYLE_OVERRIDE), with its standard
    // icons read when first drawn.
    if (QStyle *picked = QStyleFactory::create(style()->name()))
        setStyle(new DeferringIconStyle(picked));
    LoadQtTranslations(QtTextsLocale(QProcessEnvironment::systemEnvironment(), QLocale::system()));
}

QLocale GuiApplication::QtTextsLocale(const QProcessEnvironment &env, const QLocale &system)
{
    // The order in which POSIX looks for the language of messages.
    QString messages;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = env.value(QString::fromLatin1(name));
        if (!messages.isEmpty())
            break;
    }
    // "C.UTF-8", "POSIX@euro": the code set and modifier name no language.
    const QString language = messages.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // An unset language or the C or POSIX locale falls back to German for Qt's texts; any other
    // language uses the system locale as given.
    if (language.isEmpty() || language == QLatin1String("C") || language == QLatin1String("POSIX"))
        return QLocale(QLocale::German, QLocale::Germany);
    return system;
}

bool GuiApplication::LoadQtTranslations(const QLocale &locale)
{
    // Translators from an earlier call are removed first, so a second call does not stack them.
    for (QTranslator *t : std::as_const(g_qtTranslators)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    g_qtTranslators.clear();
    // Qt's texts are English already: nothing to look for.
    if (locale.language() == QLocale::C || locale.language() == QLocale::English)
        return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" holds Qt's modules; QScintilla, the script editor, has its own.
    for (const char *catalog : {"qt", "qscintilla"}) {
        auto *t = new QTranslator;
        // A translator is kept only when its catalog was found and installed; the result is true
        // if at least one was.
        if (t->load(locale, QString::fromLatin1(catalog), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(t)) {
            g_qtTranslators << t;
        } else {
            delete t;
        }
    }
    return !g_qtTranslators.isEmpty();
}

GuiApplication::~GuiApplication()
{
    qDeleteAll(g_qtTranslators);
    g_qtTranslators.clear();
    // Uninstalls only its own service, leaving any restored earlier one in place.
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
    // After an exception the event counts as not handled.
    return false;
}

QString GuiApplication::ExceptionText(std::exception_ptr error)
{
    try {
        // Rethrowing lets the catch clauses pick the text by the exception's type, trying them in
        // order from the first.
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
