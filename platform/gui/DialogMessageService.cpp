/*
 * Implements the MessageService prompts as application-modal QMessageBox dialogs with custom
 * buttons, and maps the clicked button to a bool or a ModalResult value. Each box gets an object
 * name that tells which prompt is open.
 */
#include "platform/gui/DialogMessageService.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// A box with the one button "OK"; true when it was pressed.
bool execOkBox(QMessageBox::Icon icon, const QString &caption, const QString &name, const QString &text)
{
    QMessageBox box(icon, caption, text);
    box.setObjectName(name);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // With OK as the escape button, Escape and closing the window count as pressing OK, so the
    // result is true then as well.
    box.setEscapeButton(ok);
    box.exec();
    return box.clickedButton() == ok;
}

// "Bestätigen" with Ja and Nein; true when Ja was pressed.
bool execYesNoBox(const QString &text, bool defaultNo)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigen"), text);
    box.setObjectName(QStringLiteral("AskYesNo"));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    // defaultNo only moves the Enter key to Nein; the result still depends only on the button
    // clicked.
    box.setDefaultButton(defaultNo ? no : yes);
    // Escape and the window's close button both give the escape button.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

} // namespace

bool DialogMessageService::askYesNo(const QString &text)
{
    return execYesNoBox(text, false);
}

bool DialogMessageService::askYesNoDefaultNo(const QString &text)
{
    return execYesNoBox(text, true);
}

void DialogMessageService::showError(const QString &text)
{
    execOkBox(QMessageBox::Critical, QStringLiteral("Fehler"), QStringLiteral("ShowError"), text);
}

int DialogMessageService::showInfo(const QString &text)
{
    // Since OK is also the escape button, Cancel comes only when no button is recorded as clicked.
    return execOkBox(QMessageBox::Information, QStringLiteral("Information"), QStringLiteral("ShowInfo"), text)
               ? ModalResult::Ok
               : ModalResult::Cancel;
}

int DialogMessageService::askYesNoCancel(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text);
    box.setObjectName(QStringLiteral("AskYesNoCancel"));
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton *yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    // Escape or closing the window yields Abbrechen, which maps to Cancel.
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return ModalResult::Yes;
    // Any button other than Ja and Nein, or none, gives Cancel.
    return box.clickedButton() == no ? ModalResult::No : ModalResult::Cancel;
}
