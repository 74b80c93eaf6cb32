/*
 * A modal one-line input dialog: the label shows the prompt, and the field takes at most 16
 * characters, turning letters to capitals as they are typed. OK accepts only a field that is not
 * blank. ExecuteInput1 fills the dialog, runs it, and copies the field back only on accept. The
 * form is translated each time it is shown.
 */
#include "kora/Input1.h"

#include "kora/Lang.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormInput1::TFormInput1(QWidget *parent) : QDialog(parent)
{
    MarkForm(this, QStringLiteral("FormInput1"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // This limit also caps the text pasted or preset through ExecuteInput1.
    Edit1->setMaxLength(16);
    BtOk = new QPushButton(QStringLiteral("OK"), this);
    BtOk->setObjectName(QStringLiteral("BtOk"));
    BtOk->setDefault(true);
    BtAbbruch = new QPushButton(QStringLiteral("Abbruch"), this);
    BtAbbruch->setObjectName(QStringLiteral("BtAbbruch"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 2);
    layout->addWidget(Edit1, 1, 0, 1, 2);
    layout->addWidget(BtOk, 2, 0);
    layout->addWidget(BtAbbruch, 2, 1);
    // Letters become capitals as they are typed.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = UpperUml(text);
        // setText does not emit textEdited, so the handler is not re-entered. The cursor position
        // is put back because setText moves it to the end.
        if (upper == text)
            return;
        const int pos = Edit1->cursorPosition();
        Edit1->setText(upper);
        Edit1->setCursorPosition(pos);
    });
    connect(BtOk, &QPushButton::clicked, this, &TFormInput1::BtOkClick);
    connect(BtAbbruch, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormInput1::showEvent(QShowEvent *event)
{
    // Translating on every show means a language file loaded since the last show is applied.
    TranslateForm(this);
    QDialog::showEvent(event);
}

void TFormInput1::BtOkClick()
{
    // A field of only blanks is refused here, and the dialog stays open.
    if (!NotBlank(Edit1->text())) {
        ShowError(QStringLiteral("Eingabe darf nicht leer sein"));
        return;
    }
    accept();
}

bool ExecuteInput1(const QString &caption, const QString &prompt, QString &text)
{
    TFormInput1 dialog;
    dialog.setWindowTitle(caption);
    dialog.Label1->setText(prompt);
    dialog.Edit1->setText(text);
    // On cancel or close, `text` keeps its value from before the call.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.Edit1->text();
    return true;
}
