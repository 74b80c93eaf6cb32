#pragma once
// The mail form "Mail Assistent": the text image of an output with its e-mail
// settings, checked and sent by the user, or sent at once by the print form's mail
// modes. Sending goes through SendMapiMail, which shows its own errors.
#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TFormMail : public QDialog
{
    Q_OBJECT
public:
    explicit TFormMail(QWidget *parent = nullptr);
    ~TFormMail() override;

    // Sends what the window holds; returns the mail result code.
    int Send(bool noDialog);
    // The editor's text, every line ended by CR LF.
    QString BodyText() const;

    // Components, named as stored layouts address them.
    QToolButton *BtExit = nullptr;
    QPushButton *BtSenden = nullptr;
    QLabel *LabelAbsender = nullptr;
    QLineEdit *EditZiel = nullptr;
    QLineEdit *EditBetreff = nullptr;
    QPlainTextEdit *memotext = nullptr;

public slots:
    // Sends without a dialog and closes the window once the mail is handed over; an
    // empty recipient is refused first, and after a failure the window stays so the
    // text is not lost.
    void BtSendenClick();

protected:
    // Keeps the window's placement.
    void done(int result) override;
};

// The print form's mail action. Mode 2 or below shows the mail form, 3 sends at once
// through the mail client's dialog, 4 at once without a dialog; other modes do nothing.
void ShowMailAssistant(int mode, const QString &sender, const QString &recipient, const QString &subject,
                       const QStringList &lines, QWidget *parent = nullptr);
