#include "tabwick/DirEdit.h"
#include "tabwick/TableTool.h"

#include "quillo/print/window/PrintForm.h"

#include "platform/Logging.h"
#include "platform/MessageService.h"
#include "platform/gui/GuiApplication.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QListWidget>
#include <QTimer>

namespace {

// Test hooks: TABWICK_RUN=<function> ("DTX exportieren", ...) runs that function on
// every table of the alias's folder with its questions answered Yes and the texts of
// its boxes in the log, then ends: status 0 when it did its work, 1 after an error box
// or when tables in use stopped it. A dump the import doubts is refused: nobody is
// there to judge it. TABWICK_TARGET=<folder> ticks "Ziel wählen" with that folder.
// TABWICK_MESSAGES=yes answers and logs the boxes the same way for any start (the
// unattended "auto").
class UnattendedAnswers : public StderrMessageService
{
public:
    bool askYesNo(const QString &text) override
    {
        qCWarning(lcMessages, "Bestätigen: %s (Ja)", qUtf8Printable(text));
        return true;
    }
    void showError(const QString &text) override
    {
        ++errors;
        StderrMessageService::showError(text);
    }
    int errors = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    const QString run = qEnvironmentVariable("TABWICK_RUN");
    const bool answered = !run.isEmpty() || qEnvironmentVariable("TABWICK_MESSAGES") == QLatin1String("yes");
    UnattendedAnswers unattended;
    if (answered)
        MessageService::install(&unattended);

    GuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tabwick"));
    // The program ends with its main window, also while it waits hidden in the
    // notification area and a message box is the only window that closes.
    app.setQuitOnLastWindowClosed(false);

    // The start order of the windows.
    TFormTableTool form;
    form.SetArguments(app.arguments().mid(1));
    if (answered)
        form.AskLoadAnyway = nullptr;
    TFormPrint print(PrintVariant::Tabwick);
    form.FormPrint = &print;
    QObject::connect(&form, &TFormTableTool::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    form.FormShow();
    if (form.EndRequested())
        return 0;
    // The start-time hook closed the first window, the database selection, and asked
    // the program to end before its event loop runs.
    if (qEnvironmentVariableIsSet(GuiApplication::kCloseWhenShownEnv) && form.CurrentAlias.isEmpty())
        return 0;
    if (form.HiddenMode && !form.AutoMode)
        form.HideToTray();
    else
        form.show();

    if (!run.isEmpty()) {
        QTimer::singleShot(0, &form, [&form, run] {
            const QString target = qEnvironmentVariable("TABWICK_TARGET");
            form.PageControl->setCurrentWidget(form.TabReorg);
            const int function = form.EditMode->findText(run);
            if (function < 0) {
                qCWarning(lcMessages, "Unbekannte Funktion: %s", qUtf8Printable(run));
                QCoreApplication::exit(2);
                return;
            }
            form.EditMode->setCurrentIndex(function);
            if (!target.isEmpty()) {
                form.CheckBoxDest->setChecked(true);
                form.CheckBoxDestClick();
                form.DirEdit2->SetText(target);
            }
            form.FileListbox1->selectAll();
            form.ButtonStartClick();
            form.close();
        });
    }
    const int status = app.exec();
    if (answered && (unattended.errors > 0 || form.StoppedByTablesInUse))
        return 1;
    // A scheduled "auto" run tells its caller that the update did not complete.
    if (form.AutoMode && !form.UpdateSucceeded)
        return 1;
    return status;
}
