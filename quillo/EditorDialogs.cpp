/*
 * Implements the editor's dialog seam with Qt and program dialogs, mapping Cancel to an empty
 * string or false. Each method builds its own dialog and runs it modally. The methods share no
 * state apart from the two filter strings. Instance hands out one shared object, which callers use
 * when no other dialogs are given.
 */
#include "quillo/EditorDialogs.h"

#include "quillo/print/window/PrintForm.h"
#include "shared/gui/InputDialog.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace {

// Windows installations name scripts in any case.
const QString kQvrFilter = QStringLiteral("Nimbra QVR (*.qvr *.QVR *.Qvr)");
const QString kAllFilter = QStringLiteral("Alle Dateien (*)");

} // namespace

QString QtEditorDialogs::OpenScript(QWidget *parent, const QString &folder)
{
    // The QVR filter comes first in the ";;"-joined list, so QFileDialog preselects it.
    return QFileDialog::getOpenFileName(parent, QString(), folder, kQvrFilter + QLatin1String(";;") + kAllFilter);
}

QString QtEditorDialogs::SaveScriptAs(QWidget *parent, const QString &path, const QString &suffix, bool qvrFilter)
{
    // A dialog object is needed here rather than the static helper, because the default suffix and
    // the preselected filter are set on the object.
    QFileDialog dialog(parent, QString(), QString(), kQvrFilter + QLatin1String(";;") + kAllFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // QFileDialog appends the suffix only to a name without one, so "bericht" with suffix "qvr"
    // becomes "bericht.qvr".
    dialog.setDefaultSuffix(suffix);
    dialog.selectNameFilter(qvrFilter ? kQvrFilter : kAllFilter);
    dialog.selectFile(path);
    // selectedFiles is checked for emptiness before first(), because first() on an empty list is
    // not allowed.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                 : QString();
}

bool QtEditorDialogs::ChooseFont(QWidget *parent, QFont *font)
{
    bool ok = false;
    // The dialog starts at the caller's font, so `font` must not be null.
    const QFont chosen = QFontDialog::getFont(&ok, *font, parent);
    // The caller's font changes only after OK.
    if (ok)
        *font = chosen;
    return ok;
}

bool QtEditorDialogs::InputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString *value)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(*value);
    // The limit applies only if the dialog has a QLineEdit child; without one, the text is not
    // limited.
    if (QLineEdit *edit = dialog.findChild<QLineEdit *>())
        edit->setMaxLength(255);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *value = dialog.textValue();
    return true;
}

bool QtEditorDialogs::ExecuteInputs(QWidget *parent, TInputFields &fields)
{
    TFormInputx dialog(TFormInputx::Variant::Quillo, parent);
    // The dialog's TInputFields base part is overwritten with the caller's fields before the
    // dialog runs.
    static_cast<TInputFields &>(dialog) = fields;
    const bool ok = dialog.ExecuteInputs();
    // The base part is copied back whether or not the user pressed OK, so after Cancel `fields`
    // holds the dialog's state as well.
    fields = dialog;
    return ok;
}

bool QtEditorDialogs::PrinterSetup(QWidget *parent, PrinterSettings *settings)
{
    QtPrintFormDialogs dialogs;
    // Sets the text of the accept button.
    dialogs.SetupAcceptText = QStringLiteral("Speichern"); // it writes the report's set-up file
    return dialogs.PrinterSetup(parent, settings);
}

QString QtEditorDialogs::ChooseFolder(QWidget *parent, const QString &folder)
{
    return QFileDialog::getExistingDirectory(parent, QString(), folder);
}

QString QtEditorDialogs::ChooseReport(QWidget *parent, const QString &folder)
{
    return QFileDialog::getOpenFileName(parent, QString(), folder,
                                        QStringLiteral("Formulare (*.qvr *.QVR *.Qvr);;Alle Dateien (*)"));
}

QtEditorDialogs &QtEditorDialogs::Instance()
{
    // A function-local static, built on the first call and shared after that.
    static QtEditorDialogs dialogs;
    return dialogs;
}
