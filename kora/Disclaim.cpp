/*
 * Shows the terms of use in a modal dialog that the user accepts by typing OK, and prints them
 * through a report client. Typing OK sets the Disclaim flag in the settings and relabels the
 * cancel button. Pressing that button then saves the acceptance and shows the main window. Any
 * other way out, whether the button without acceptance, Escape or the close box, rejects the
 * dialog and closes the main window, unless the main window is already closing, which
 * CloseWithMain signals with a flag.
 */
#include "kora/Disclaim.h"

#include "kora/MainServices.h"
#include "kora/Lang.h"
#include "kora/core/QVRClient.h"
#include "kora/core/Settings.h"
#include "platform/Cp1252.h"
#include "platform/Paths.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPointer<TFormDisclaim> g_disclaim;

} // namespace

QStringList TFormDisclaim::TermsText()
{
    // One text for the dialog and the German print (Disclaim.QVR prints the same file).
    QFile file(Paths::findNoCase(ReportFolder(), QStringLiteral("Disclaim.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("Die Nutzungsbestimmungen (report/Disclaim.txt) fehlen in diesem Programmordner.")};
    QString text = Cp1252::decode(file.readAll());
    // Carriage returns are dropped so Windows line ends split on newline alone; trailing empty
    // lines are then removed. Example: "a\r\nb\r\n\r\n" gives the two lines "a" and "b".
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TFormDisclaim::TFormDisclaim(TKoraSettings &settings, QWidget *mainWindow)
    : QDialog(mainWindow), m_settings(settings), m_main(mainWindow)
{
    MarkForm(this, QStringLiteral("FormDisclaim"));
    setWindowTitle(QStringLiteral("Nutzungsbestimmungen VOQ"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->addItems(TermsText());
    ListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ListBox1->setWordWrap(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setMinimumSize(560, 260);
    layout->addWidget(ListBox1);
    Label1 = new QLabel(QStringLiteral("Wenn Sie die Nutzungsbestimmungen gelesen haben und akzeptieren, "
                                       "geben Sie bitte OK in das Feld darunter ein."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setTextFormat(Qt::PlainText);
    layout->addWidget(Label1);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    layout->addWidget(Edit1);
    auto *buttons = new QHBoxLayout;
    BtDrucken = new QPushButton(QStringLiteral("Drucken"), this);
    BtDrucken->setObjectName(QStringLiteral("BtDrucken"));
    // One button serves both roles: it starts as the cancel caption and Edit1Change relabels it
    // once OK is typed.
    BtDisclaimOK = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtDisclaimOK->setObjectName(QStringLiteral("BtDisclaimOK"));
    // Enter after typing OK answers the dialog; it never prints.
    BtDrucken->setAutoDefault(false);
    BtDisclaimOK->setDefault(true);
    buttons->addWidget(BtDrucken);
    buttons->addStretch();
    buttons->addWidget(BtDisclaimOK);
    layout->addLayout(buttons);
    QVRClient1 = new TQVRClient(this);
    QVRClient1->setObjectName(QStringLiteral("QVRClient1"));

    connect(Edit1, &QLineEdit::textChanged, this, &TFormDisclaim::Edit1Change);
    connect(BtDisclaimOK, &QPushButton::clicked, this, &TFormDisclaim::BtDisclaimOKClick);
    connect(BtDrucken, &QPushButton::clicked, this, &TFormDisclaim::BtDruckenClick);
}

void TFormDisclaim::showEvent(QShowEvent *event)
{
    // The base show runs first, so the focus is set in a dialog that is already visible.
    QDialog::showEvent(event);
    FormShow();
}

void TFormDisclaim::FormShow()
{
    TranslateForm(this);
    Edit1->setFocus();
}

void TFormDisclaim::Edit1Change(const QString &text)
{
    // Once accepted, later edits do not take it back.
    if (UpperUml(text) == QLatin1String("OK")) {
        BtDisclaimOK->setText(QStringLiteral("OK"));
        m_settings.Disclaim = true;
    }
}

void TFormDisclaim::BtDisclaimOKClick()
{
    // Acceptance also needs text in the field: if the field is emptied again after typing OK, the
    // press ends the program.
    if (m_settings.Disclaim && !Edit1->text().isEmpty()) {
        m_accepted = true;
        // A failed save is reported but does not undo the acceptance: the dialog still closes and
        // the main window is shown.
        const Result<> saved = SaveDisclaimAccepted();
        if (!saved)
            ShowError(saved.error());
        accept();
        if (m_main)
            m_main->show();
        return;
    }
    endProgram();
}

void TFormDisclaim::endProgram()
{
    m_accepted = false;
    // done() ends the running exec(). The main window is closed only when it is not already
    // closing, so its close does not start a second time.
    done(QDialog::Rejected);
    if (m_main && !m_closingWithMain)
        m_main->close();
}

void TFormDisclaim::reject()
{
    // Escape and the close box: without acceptance the program ends.
    if (m_accepted || m_closingWithMain) {
        QDialog::reject();
        return;
    }
    endProgram();
}

void TFormDisclaim::closeEvent(QCloseEvent *event)
{
    // The close box goes through reject(), which decides between a plain close and ending the
    // program.
    event->ignore();
    reject();
}

void TFormDisclaim::CloseWithMain()
{
    // The flag is set only around done(), so the reject path does not close the main window again;
    // it is cleared afterwards so later shows behave normally.
    m_closingWithMain = true;
    if (isVisible())
        done(QDialog::Rejected);
    m_closingWithMain = false;
}

void TFormDisclaim::BtDruckenClick() { PrintDisclaimer(*QVRClient1, m_settings); }

void PrintDisclaimer(TQVRClient &client, const TKoraSettings &settings)
{
    client.Reportpath = ReportFolder();
    // A German language setting selects the German report; any other language selects the English
    // one.
    client.Reportfile = ReportFileName(LanguageIsGerman(settings) ? QStringLiteral("Disclaim.QVR") : QStringLiteral("Disclaim_GB.QVR"));
    client.Execute();
}

void ShowDisclaimer(QWidget *mainWindow, TKoraSettings &settings)
{
    if (!g_disclaim)
        g_disclaim = new TFormDisclaim(settings, mainWindow);
    if (g_disclaim->isMinimized())
        g_disclaim->showNormal();
    g_disclaim->exec();
}

void InstallDisclaimer(QWidget *mainWindow, TMainServices &services)
{
    // A separate client owned by the main window lets the menu print the terms even when the
    // dialog was never created.
    auto *client = new TQVRClient(mainWindow);
    client->setObjectName(QStringLiteral("QVRClient1"));
    TMainServices &hooks = services;
    TKoraSettings *settings = services.Settings;
    hooks.ShowDisclaimer = [mainWindow, settings] { ShowDisclaimer(mainWindow, *settings); };
    hooks.CloseDisclaimer = [] {
        if (g_disclaim)
            g_disclaim->CloseWithMain();
    };
    // Once the client has been destroyed with the main window, the print entry does nothing.
    QPointer<TQVRClient> guarded(client);
    hooks.PrintDisclaimer = [guarded, settings] {
        if (guarded)
            PrintDisclaimer(*guarded, *settings);
    };
}
