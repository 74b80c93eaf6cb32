#pragma once
// The application object of the three programs. It shows message boxes as dialogs
// and is the one catcher at the event loop: an exception that leaves an event
// handler is shown in the general error box and the program goes on. Its style reads
// standard icons when they are first drawn (DeferredIcon.h).
#include <QApplication>
#include <QLocale>
#include <QProcessEnvironment>

#include <exception>

class GuiApplication : public QApplication
{
    Q_OBJECT
public:
    // Start-time measurement: with this variable set, the program writes the line
    // "shown" to standard output once its first window is shown, then closes that
    // window and ends.
    static constexpr const char *kCloseWhenShownEnv = "HEATSERVICE_CLOSE_WHEN_SHOWN";

    GuiApplication(int &argc, char **argv);
    ~GuiApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Qt's own texts (file and print dialogs, standard buttons, the editor's context
    // menu) in the language of `locale`, from the translations installed with Qt;
    // replaces the ones loaded before. The constructor loads them for QtTextsLocale.
    // False when none were found (English stays).
    static bool LoadQtTranslations(const QLocale &locale);
    // The language of Qt's texts: the system's, unless the environment names none
    // for messages (LC_ALL, else LC_MESSAGES, else LANG: unset, empty, C or POSIX,
    // with or without a code set): then German, the language of the programs' own texts.
    static QLocale QtTextsLocale(const QProcessEnvironment &env, const QLocale &system);

    // The text of the general error box for an exception in flight.
    static QString ExceptionText(std::exception_ptr error);
    static void ShowException(std::exception_ptr error);
};
