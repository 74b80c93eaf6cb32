#pragma once
// The terms of use: shown at every start until the user types OK, and printable
// through the report generator.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TQVRClient;
struct TMainServices;
struct TKoraSettings;

class TFormDisclaim : public QDialog
{
    Q_OBJECT
public:
    // The window that ends with the dialog when the terms are not accepted.
    // `settings` take the acceptance and pick the language of the print.
    TFormDisclaim(TKoraSettings &settings, QWidget *mainWindow);

    QListWidget *ListBox1;
    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *BtDrucken;
    QPushButton *BtDisclaimOK;
    TQVRClient *QVRClient1;

    // The terms as the dialog shows them: the lines of report/Disclaim.txt.
    static QStringList TermsText();

    void FormShow();
    void Edit1Change(const QString &text);
    void BtDisclaimOKClick();
    void BtDruckenClick();
    // Closes the dialog as the main window closes, without closing that again.
    void CloseWithMain();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void endProgram();

    TKoraSettings &m_settings;
    QWidget *m_main;
    bool m_accepted = false;
    bool m_closingWithMain = false;
};

// Sends the job that prints the terms (German or English by the language) through
// `client`.
void PrintDisclaimer(TQVRClient &client, const TKoraSettings &settings);

// Creates the dialog once, brings it back when minimised and shows it modally.
void ShowDisclaimer(QWidget *mainWindow, TKoraSettings &settings);

// Puts the terms dialog and the terms print of the main window's menu into
// `services`; the main window gets its report client "QVRClient1".
void InstallDisclaimer(QWidget *mainWindow, TMainServices &services);
