#pragma once
// The typed confirmation before the whole database is emptied.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPasswordDlg(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *Password;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    void PasswordChange();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// Set when the confirmation word was typed while the dialog was last shown.
extern bool DeleteConfirmed;

// The program's one instance (created on first use).
TPasswordDlg &PasswordDlg();
