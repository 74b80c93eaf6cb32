#pragma once
// The typed confirmation before the whole database is emptied.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct TKoraSettings;

class TPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    // `settings` name the confirmation word.
    explicit TPasswordDlg(const TKoraSettings &settings, QWidget *parent = nullptr);
    void SetSettings(const TKoraSettings &settings) { m_settings = &settings; }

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

private:
    const TKoraSettings *m_settings;
};

// Set when the confirmation word was typed while the dialog was last shown.
extern bool DeleteConfirmed;

// The program's one instance (created on first use), asking for the word of `settings`.
TPasswordDlg &PasswordDlg(const TKoraSettings &settings);
