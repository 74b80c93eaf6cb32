/*
 * Shows a red confirmation dialog that sets the global DeleteConfirmed as soon as the typed text
 * matches the settings' confirmation word. The flag is cleared on each show and on cancel.
 * PasswordDlg creates one shared instance on first use and points it at the caller's settings on
 * every call, so the word checked is always the one from the latest call. OK only accepts the
 * dialog and never checks the word, so the outcome is held only in DeleteConfirmed.
 */
#include "kora/Paswd.h"

#include "kora/Lang.h"
#include "kora/core/Settings.h"
#include "shared/Funcs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// False until PasswordChange sees a match; showEvent and CancelBtnClick set it back to false.
bool DeleteConfirmed = false;

TPasswordDlg::TPasswordDlg(const TKoraSettings &settings, QWidget *parent) : QDialog(parent), m_settings(&settings)
{
    MarkForm(this, QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Freigabe Datenlöschen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::red);
    setPalette(pal);
    Label1 = new QLabel(QStringLiteral("Sie sind im begriff den kompletten Datenbestand \nzu entfernen!"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Bitte schreiben Sie 'OK' in das Feld wenn Sie \njetzt den Datenbestand entfernen möchten."),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Plain text keeps the label strings from being read as rich text.
    for (QLabel *l : {Label1, Label2})
        l->setTextFormat(Qt::PlainText);
    Password = new QLineEdit(this);
    Password->setObjectName(QStringLiteral("Password"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Password);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(Password, &QLineEdit::textChanged, this, &TPasswordDlg::PasswordChange);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::CancelBtnClick);
}

void TPasswordDlg::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    // Clearing the flag and the field on every show stops a word typed during an earlier showing
    // from counting now.
    DeleteConfirmed = false;
    Password->clear();
    Password->setFocus();
    QDialog::showEvent(event);
}

void TPasswordDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape is the "Abbrechen" button; only the close box leaves the flag as it is.
    if (event->key() == Qt::Key_Escape) {
        CancelBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Both sides go through UmlautToAscii, so the typed word and the setting match whichever way the
// folding spells umlauts.
void TPasswordDlg::PasswordChange()
{
    // Later changes do not take the confirmation back.
    if (UmlautToAscii(Password->text()) == UmlautToAscii(m_settings->DeleteConfirmWord))
        DeleteConfirmed = true;
}

void TPasswordDlg::CancelBtnClick()
{
    // Clearing before reject means a word typed and then cancelled does not count as a
    // confirmation.
    DeleteConfirmed = false;
    reject();
}

TPasswordDlg &PasswordDlg(const TKoraSettings &settings)
{
    // The QPointer becomes null if the dialog is deleted, and the next call then builds a new one.
    // The dialog has no parent, so it stays alive between calls.
    static QPointer<TPasswordDlg> dialog;
    if (!dialog)
        dialog = new TPasswordDlg(settings);
    // Only a pointer is kept, so the settings passed here must outlive every later showing of the
    // dialog.
    dialog->SetSettings(settings);
    return *dialog;
}
