/*
 * Builds the about dialog and the always-on-top protocol help window, and keeps one instance of
 * each behind guarded pointers. ShowAboutBox and ShowProtocolInfo create their window on first use
 * and reuse it afterwards. If a window is destroyed, its QPointer drops back to null, so the next
 * call builds a new one. Both windows run TranslateForm on every show, so the language file is
 * applied to their labels each time they appear.
 */
#include "kora/About.h"

#include "kora/Lang.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format shows the given text literally, so characters that look like HTML are never
// rendered as rich text.
QLabel *plainLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// QPointer becomes null when its widget is deleted, so the show functions below rebuild the window
// instead of touching a dangling pointer.
QPointer<TAboutBox> g_about;
QPointer<TFormHelpInfo> g_helpInfo;

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    MarkForm(this, QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Info"));
    auto *form = new QFormLayout(this);
    ProductName = plainLabel(this, QStringLiteral("ProductName"), QStringLiteral("Korabase"));
    Version = plainLabel(this, QStringLiteral("Version"), QString::fromLatin1(kAboutVersion));
    Copyright = plainLabel(this, QStringLiteral("Copyright"), QStringLiteral("VOQ"));
    // Left empty here; ShowAboutBox fills it once, right after creating the dialog.
    DataFolder = plainLabel(this, QStringLiteral("DataFolder"), QString());
    form->addRow(plainLabel(this, QStringLiteral("Label1"), QStringLiteral("Produktname")), ProductName);
    form->addRow(plainLabel(this, QStringLiteral("Label2"), QStringLiteral("Version")), Version);
    form->addRow(plainLabel(this, QStringLiteral("Label3"), QStringLiteral("Hersteller")), Copyright);
    form->addRow(plainLabel(this, QStringLiteral("Label4"), QStringLiteral("Data folder")), DataFolder);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    // A row with a single widget spans both form columns; the click accepts the dialog, which ends
    // the exec() in ShowAboutBox.
    form->addRow(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent *event)
{
    // Translating before the base show means the replaced texts are already in place when the
    // window first paints, on every show and not only the first.
    TranslateForm(this);
    QDialog::showEvent(event);
}

// Qt::Window makes this a top-level window even when it has a parent, and the stay-on-top hint
// keeps it above the main window while the user follows its steps.
TFormHelpInfo::TFormHelpInfo(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    MarkForm(this, QStringLiteral("FormHelpInfo"));
    setWindowTitle(QStringLiteral("INFO"));
    auto *layout = new QVBoxLayout(this);
    Label1 = plainLabel(this, QStringLiteral("Label1"),
                        QStringLiteral("Da die Software zwei Datenprotokolle betreut wurde Ihr \n"
                                       "Messgerät nicht richtig erkannt.\n"
                                       "Folgende Problematik kann aufgetreten sein:\n"
                                       "1- Ihre Datenleitung ist unterbrochen worden\n"
                                       "2- Das Messgerät befindet sich nicht im Hauptmenu\n"
                                       "\n"
                                       "Abhilfe:\n"
                                       "Schließen Sie die Empfangs- oder Sendeliste .\n"
                                       "Kontrollieren Sie die Datenleitung.\n"
                                       "Gehen Sie an Ihrem Messgerät zurück in das Hauptmenu\n"
                                       "Starten Sie jetzt nochmal die Sende- bzw. Empfangsliste"));
    Label1->setAutoFillBackground(true);
    QPalette pal = Label1->palette();
    // The label fills its own background in the tooltip colour, so the text stands out as a note.
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    Label1->setPalette(pal);
    Label1->setMargin(8);
    layout->addWidget(Label1);
}

void TFormHelpInfo::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    QWidget::showEvent(event);
}

void ShowAboutBox(const QString &dataFolder)
{
    // The folder is written only when the dialog is created, so later calls with another folder
    // still show the first one.
    if (!g_about) {
        g_about = new TAboutBox;
        g_about->DataFolder->setText(QDir::toNativeSeparators(dataFolder));
    }
    // The dialog is hidden, not deleted, when exec() returns, so the next call shows the same
    // instance again.
    g_about->exec();
}

void ShowProtocolInfo()
{
    if (!g_helpInfo)
        g_helpInfo = new TFormHelpInfo;
    // show() alone leaves a minimised window minimised; showNormal restores it first, and raise
    // then brings it above other windows.
    if (g_helpInfo->isMinimized())
        g_helpInfo->showNormal();
    g_helpInfo->show();
    g_helpInfo->raise();
}

// Returns null before the first ShowProtocolInfo call or after the window has been destroyed.
TFormHelpInfo *ProtocolInfoWindow() { return g_helpInfo; }
