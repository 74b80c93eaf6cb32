/*
 * Builds the main window in code, with a speed bar, the menu, three status panels and an MDI area
 * for child windows, and wires each command to its handler. Settings, the instrument link, the
 * global data module, the progress window and hooks for forms built elsewhere all come in through
 * TMainServices. UpdateCommands enables commands from which of these services are present and
 * whether the link is free. Link commands and the reindex run inside a BusyScope, which counts the
 * work and refreshes the commands on entry and exit. The first show translates the window and
 * reads the stored settings; closing saves settings and layout, ends the link session and offers
 * collected language texts.
 */
#include "kora/Main.h"

#include "kora/About.h"
#include "kora/Brennstoffe.h"
#include "kora/core/FormGlobal.h"
#include "kora/FormLang.h"
#include "kora/core/Global.h"
#include "kora/HelpFile.h"
#include "kora/GridLayout.h"
#include "kora/link/LinkTexts.h"
#include "kora/InstrumentLink.h"
#include "kora/Konfig.h"
#include "kora/MainServices.h"
#include "kora/Lang.h"
#include "kora/MInfo.h"
#include "kora/core/Reindex.h"
#include "kora/core/Settings.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Funcs.h"
#include "shared/Tools.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>

namespace {

// The store of window places: restoreLayout reads it, saveLayout writes it and
// LscheRegistrierung1Click clears it.
QSettings layoutStore() { return KoraLayoutStore(); }

// Picks the table a transfer decision names: 'L' selects the language table, and any other letter
// selects the message dialog table.
QString tableText(char table, int index)
{
    return table == 'L' ? StrHolderLang(index) : StrHolderMsgdlg(index);
}

} // namespace

// Marks link work (or other work that pumps events) as running: the link commands
// are disabled and the window does not close until it is over.
class TFormMain::BusyScope
{
public:
    // Counters rather than flags, so nested scopes keep the commands disabled until the outermost
    // one ends. Link work and other work use separate counters because only the link counter
    // blocks the link commands.
    BusyScope(TFormMain &main, bool link) : m_main(main), m_link(link)
    {
        // The destructor must decrement the same counter, which is why the kind is stored in
        // m_link.
        ++(link ? m_main.m_linkBusy : m_main.m_workBusy);
        m_main.UpdateCommands();
    }
    ~BusyScope()
    {
        --(m_link ? m_main.m_linkBusy : m_main.m_workBusy);
        m_main.UpdateCommands();
    }

private:
    TFormMain &m_main;
    bool m_link;
};

// Starts the program detached, in the program folder; on any code other than Ok the user sees the
// shell error text, and false is returned.
bool RunCommand(const QString &program, const QStringList &arguments)
{
    const int code = Process::startDetached(program, arguments, ProgramDir());
    if (code == Process::Ok)
        return true;
    ShowInfo(ShellErrorText(code));
    return false;
}

TFormMain::TFormMain(TMainServices &services, QWidget *parent) : QMainWindow(parent), m_services(services)
{
    // The form name under which the window's translation texts are kept.
    MarkForm(this, QStringLiteral("FormMain"));
    setWindowTitle(QString::fromLatin1(kMainCaption));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(11);
    setFont(f);
    ReadIniSettings(*m_services.Settings);

    MdiArea = new QMdiArea(this);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    // Marked as not being a component, so no language entry addresses it.
    MdiArea->setProperty(kGeneratedProperty, true);
    setCentralWidget(MdiArea);

    // Speed bar.
    SpeedBar1 = new QToolBar(this);
    SpeedBar1->setObjectName(QStringLiteral("SpeedBar1"));
    SpeedBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedBar1->setMovable(true);
    addToolBar(Qt::TopToolBarArea, SpeedBar1);
    BtExit = speedItem(QStringLiteral("BtExit"), QStringLiteral("ENDE"), QStringLiteral("Programm beenden"));
    BtHelp = speedItem(QStringLiteral("BtHelp"), QStringLiteral("HILFE"), QStringLiteral("Hilfe aufrufen"));
    SpeedItem3 = speedItem(QStringLiteral("SpeedItem3"), QStringLiteral("IMPORT"), QStringLiteral("Liste für Datenempfang öffnen"));
    BtKunden = speedItem(QStringLiteral("BtKunden"), QStringLiteral("KUNDEN"), QStringLiteral("Kunden Stammdaten"));
    SpeedItem2 = speedItem(QStringLiteral("SpeedItem2"), QStringLiteral("SENDELISTE"), QStringLiteral("Öffnen der Sendeliste"));

    // Menu.
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Each menu gets an object name and, when a hint is given, the hint as both status tip and
    // tool tip.
    auto menu = [bar](const QString &name, const QString &caption, const QString &hint = QString()) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(name);
        if (!hint.isEmpty()) {
            m->menuAction()->setStatusTip(hint);
            m->menuAction()->setToolTip(hint);
        }
        return m;
    };
    Datei1 = menu(QStringLiteral("Datei1"), QStringLiteral("&Datei"), QStringLiteral("Dateibefehle"));
    Beenden1 = menuItem(Datei1, QStringLiteral("Beenden1"), QStringLiteral("&Beenden"), QStringLiteral("Anwendung beenden"));
    Kunden1 = menu(QStringLiteral("Kunden1"), QStringLiteral("Kunden"));
    MnKundenstamm = menuItem(Kunden1, QStringLiteral("MnKundenstamm"), QStringLiteral("Kundenstamm"));
    Fenster1 = menu(QStringLiteral("Fenster1"), QStringLiteral("&Fenster"), QStringLiteral("Befehle zum Anordnen von Fenstern"));
    berlappend1 = menuItem(Fenster1, QStringLiteral("berlappend1"), QStringLiteral("Ü&berlappend"),
                           QStringLiteral("Fenster überlappend anordnen"));
    Nebeneinander1 = menuItem(Fenster1, QStringLiteral("Nebeneinander1"), QStringLiteral("&Nebeneinander"),
                              QStringLiteral("Fenster nicht überlappend anordnen"));
    Alleverkleinern1 = menuItem(Fenster1, QStringLiteral("Alleverkleinern1"), QStringLiteral("&Alle verkleinern"),
                                QStringLiteral("Alle Fenster verkleinern"));
    Sonderfunktionen1 = menu(QStringLiteral("Sonderfunktionen1"), QStringLiteral("Sonderfunktionen"), QStringLiteral("Hilfethemen"));
    Konfiguration1 = menuItem(Sonderfunktionen1, QStringLiteral("Konfiguration1"), QStringLiteral("Konfiguration"));
    MnImport = menuItem(Sonderfunktionen1, QStringLiteral("MnImport"), QStringLiteral("Import"));
    // Stays hidden until FormShow finds the developer marker in the program folder.
    MnImport->setVisible(false);
    Brennstoffe1 = menuItem(Sonderfunktionen1, QStringLiteral("Brennstoffe1"), QStringLiteral("Brennstoffe"));
    DatenspeicherimGertLeeren1 = menuItem(Sonderfunktionen1, QStringLiteral("DatenspeicherimGertLeeren1"),
                                          QStringLiteral("Datenspeicher im Gerät Leeren"));
    LscheRegistrierung1 = menuItem(Sonderfunktionen1, QStringLiteral("LscheRegistrierung1"), QStringLiteral("Lösche Registrierung"));
    NutzungsbestimmungenDrucken1 = menuItem(Sonderfunktionen1, QStringLiteral("NutzungsbestimmungenDrucken1"),
                                            QStringLiteral("Nutzungsbestimmungen Drucken"));
    DBReinitialisieren1 = menuItem(Sonderfunktionen1, QStringLiteral("DBReinitialisieren1"), QStringLiteral("DB- Reinitialisieren"));
    Sprache1 = menu(QStringLiteral("Sprache1"), QStringLiteral("Sprache"));
    Info1 = menu(QStringLiteral("Info1"), QStringLiteral("Info"));
    Info2 = menuItem(Info1, QStringLiteral("Info2"), QStringLiteral("Info"));
    InfoGert2 = menuItem(Info1, QStringLiteral("InfoGert2"), QStringLiteral("Info Gerät"));
    TDA1 = menuItem(Info1, QStringLiteral("TDA1"), QStringLiteral("TDA"));

    // Status bar: three panels, the third centred.
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    // Panel widths of 200, 200 and 100 pixels, kept in StatusPanels in this order.
    for (int width : {200, 200, 100}) {
        auto *panel = new QLabel(statusBar());
        panel->setFixedWidth(width);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panel);
        StatusPanels << panel;
    }
    StatusPanels.last()->setAlignment(Qt::AlignCenter);

    Tables = MessageTables::Create(this);
    Table1 = new TAdsTable(this);
    Table1->setObjectName(QStringLiteral("Table1"));

    connect(BtExit, &QAction::triggered, this, &TFormMain::BtExitClick);
    connect(BtHelp, &QAction::triggered, this, [this] { ShowHelpFile(QStringLiteral("Main"), *m_services.Settings); });
    connect(SpeedItem3, &QAction::triggered, this, &TFormMain::SpeedItem3Click0);
    connect(BtKunden, &QAction::triggered, this, &TFormMain::MnKundenstammClick);
    connect(SpeedItem2, &QAction::triggered, this, &TFormMain::SpeedItem2Click);
    // ENDE saves the main ini before closing and closeEvent saves it again; Beenden relies on
    // closeEvent alone.
    connect(Beenden1, &QAction::triggered, this, &QWidget::close);
    connect(MnKundenstamm, &QAction::triggered, this, &TFormMain::MnKundenstammClick);
    connect(berlappend1, &QAction::triggered, MdiArea, &QMdiArea::cascadeSubWindows);
    connect(Nebeneinander1, &QAction::triggered, MdiArea, &QMdiArea::tileSubWindows);
    connect(Alleverkleinern1, &QAction::triggered, this, &TFormMain::AlleVerkleinernClick);
    // The window list is rebuilt each time the menu opens, so it shows the sub-windows of that
    // moment.
    connect(Fenster1, &QMenu::aboutToShow, this, &TFormMain::fillWindowList);
    connect(Konfiguration1, &QAction::triggered, this, &TFormMain::KonfigurationClick);
    connect(MnImport, &QAction::triggered, this, &TFormMain::MnImportClick);
    connect(Brennstoffe1, &QAction::triggered, this, &TFormMain::BrennstoffeClick);
    connect(DatenspeicherimGertLeeren1, &QAction::triggered, this, &TFormMain::DatenspeicherimGertLeeren1Click);
    connect(LscheRegistrierung1, &QAction::triggered, this, &TFormMain::LscheRegistrierung1Click);
    connect(NutzungsbestimmungenDrucken1, &QAction::triggered, this, &TFormMain::NutzungsbestimmungenDrucken1Click);
    connect(DBReinitialisieren1, &QAction::triggered, this, &TFormMain::DBReinitialisieren1Click);
    connect(Info2, &QAction::triggered, this, [this] {
        ShowAboutBox(m_services.Global ? m_services.Global->DataFolder() : DataDir());
    });
    connect(InfoGert2, &QAction::triggered, this, &TFormMain::InfoGert2Click);
    connect(TDA1, &QAction::triggered, this, &TFormMain::TDA1Click);

    // Tells the language manager the main window and the settings that receive the loaded
    // language's name.
    Language().MainWindow = this;
    Language().Settings = m_services.Settings;
    resize(800, 560);
    // The window is centred first; restoreLayout then replaces size and place when a stored
    // geometry exists.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    restoreLayout();
    UpdateCommands();
}

TFormMain::~TFormMain() = default;

// Actions are parented to their menu; a blank hint sets no tips.
QAction *TFormMain::menuItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, menu);
    a->setObjectName(name);
    if (!hint.isEmpty()) {
        a->setStatusTip(hint);
        a->setToolTip(hint);
    }
    menu->addAction(a);
    return a;
}

QAction *TFormMain::speedItem(const QString &name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, SpeedBar1);
    a->setObjectName(name);
    a->setStatusTip(hint);
    a->setToolTip(hint);
    SpeedBar1->addAction(a);
    // widgetForAction gives the tool button made for the action, which gets an 80 by 60 pixel
    // minimum size.
    if (QWidget *button = SpeedBar1->widgetForAction(a))
        button->setMinimumSize(80, 60);
    return a;
}

// True when the marker file exists in the program folder, with its name matched without regard to
// case.
bool TFormMain::IsDeveloperMachine() const { return Paths::existsNoCase(ProgramDir(), QString::fromLatin1(kDeveloperMarker)); }

// Sets the enabled state of the transfer, link, customer, print and reinitialise commands from the
// services and the busy counters. It runs on construction, on each BusyScope change and when the
// link's busy signal fires.
void TFormMain::UpdateCommands()
{
    const TMainServices &hooks = m_services;
    const bool link = m_services.Link != nullptr && LinkFree();
    // Transfer commands need the transfer hook and a free link but no link object; the send list
    // also needs the send form hook.
    const bool transfer = bool(hooks.OpenTransferForm) && LinkFree();
    SpeedItem3->setEnabled(transfer);
    SpeedItem2->setEnabled(transfer && bool(hooks.OpenSendForm));
    InfoGert2->setEnabled(link);
    DatenspeicherimGertLeeren1->setEnabled(link);
    const bool customers = bool(hooks.OpenKundenForm);
    MnKundenstamm->setEnabled(customers);
    BtKunden->setEnabled(customers);
    NutzungsbestimmungenDrucken1->setEnabled(bool(hooks.PrintDisclaimer));
    // Reinitialising is blocked by either kind of running work, not only by link work.
    DBReinitialisieren1->setEnabled(m_workBusy == 0 && m_linkBusy == 0);
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // showEvent also fires when the window is shown again, so FormShow runs only on the first
    // show.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFormMain::FormShow()
{
    TranslateForm(this);
    setWindowTitle(QString::fromLatin1(kMainCaption) + QStringLiteral("Vers.: ") + FileVersionText());
    ReadMainIni(*m_services.Settings);
    if (FormKonfig)
        FormKonfig->Preset();
    // The disclaimer is shown at start only while Disclaim is false and a hook is present.
    if (!m_services.Settings->Disclaim && m_services.ShowDisclaimer)
        m_services.ShowDisclaimer();
    if (IsDeveloperMachine())
        MnImport->setVisible(true);
}

void TFormMain::saveMainIni()
{
    // A failed save is reported but stops neither the exit nor the close.
    const Result<> r = SaveMainIni(*m_services.Settings);
    if (!r)
        ShowError(r.error());
}

void TFormMain::BtExitClick()
{
    saveMainIni();
    close();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Work on the stack (a link command, the reindex) pumps events: it must end first.
    if (WorkRunning()) {
        event->ignore();
        return;
    }
    // Each child window is asked to close in turn; one refusal cancels the whole close, and the
    // windows already closed stay closed.
    for (QMdiSubWindow *sub : MdiArea->subWindowList())
        if (!sub->close()) {
            // A child window refused to close (its edit could not be saved).
            event->ignore();
            return;
        }
    saveMainIni();
    saveLayout();
    if (m_services.CloseDisclaimer)
        m_services.CloseDisclaimer();
    if (TInstrumentLink *link = m_services.Link; link && link->PortOpened()) {
        // At exit a port that cannot be opened is only logged.
        StderrMessageService quiet;
        ScopedMessageService scoped(&quiet);
        link->EndSession();
    }
    offerCollectedTexts();
    event->accept();
    // Closing the main window ends the program, also with tool windows open.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// Saves texts collected in collect mode only after the user agrees; nothing happens when none are
// unsaved or no language file name is known.
void TFormMain::offerCollectedTexts()
{
    TLanguage &lang = Language();
    if (!lang.CollectMode || !lang.CollectedUnsaved)
        return;
    const QString file = lang.LanguageFileName.isEmpty() ? QStringLiteral("?") : lang.LanguageFileName;
    if (lang.LanguageFileName.isEmpty()
        || !AskYesNo(QStringLiteral("Die gesammelten Texte sind noch nicht gespeichert. Jetzt in %1 speichern?").arg(file)))
        return;
    const Result<> r = lang.SaveLanguageFile(lang.LanguageFileName);
    if (!r)
        ShowError(r.error());
}

void TFormMain::restoreLayout()
{
    // Both entries are optional; a missing one leaves the constructor's size, centring or toolbar
    // place in force.
    QSettings store = layoutStore();
    store.beginGroup(QStringLiteral("Main"));
    if (store.contains(QStringLiteral("Geometry")))
        restoreGeometry(store.value(QStringLiteral("Geometry")).toByteArray());
    if (store.contains(QStringLiteral("State")))
        restoreState(store.value(QStringLiteral("State")).toByteArray());
}

void TFormMain::saveLayout()
{
    QSettings store = layoutStore();
    store.beginGroup(QStringLiteral("Main"));
    store.setValue(QStringLiteral("Geometry"), saveGeometry());
    // Holds SpeedBar1's place.
    store.setValue(QStringLiteral("State"), saveState());
}

// Clears the whole layout store, not only the Main group, and syncs at once so a write failure
// shows in status().
void TFormMain::LscheRegistrierung1Click()
{
    if (!AskYesNo(QStringLiteral("Schlüssel Kora in Registry wirklich löschen ?")))
        return;
    QSettings store = layoutStore();
    store.clear();
    store.sync();
    if (store.status() != QSettings::NoError)
        ShowError(QStringLiteral("Die gespeicherten Fensterpositionen konnten nicht gelöscht werden."));
}

void TFormMain::MnKundenstammClick()
{
    if (m_services.OpenKundenForm)
        m_services.OpenKundenForm();
}

// None ends quietly, Info and Error show a message, and every other action goes to the transfer
// hook; OpenTdaSend first calls ClearLines on the link.
void TFormMain::runTransfer(TransferDecision decision)
{
    switch (decision.Action) {
    case TransferAction::None: return;
    case TransferAction::Info: ShowInfo(tableText(decision.Table, decision.Index)); return;
    case TransferAction::Error: ShowError(decision.Text); return;
    case TransferAction::OpenTdaSend:
        if (TInstrumentLink *link = m_services.Link)
            link->ClearLines();
        break;
    default: break;
    }
    if (m_services.OpenTransferForm)
        m_services.OpenTransferForm(decision.Action);
}

namespace {

// The three flags are given in the order olddevice, newdevice, automatic.
DeviceKindFlags deviceKind(const TKoraSettings &s)
{
    return {s.olddevice, s.newdevice, s.automatic};
}

// Wraps the link into the query function the decisions call: each query asks the instrument and
// passes on its LinkError. Without a link it returns a default answer.
VersionQueryFn linkQuery(TInstrumentLink *link)
{
    return [link](VersionQuery q) {
        VersionAnswer a;
        if (!link)
            return a;
        a.Version = q == VersionQuery::EnterServiceAndGetVersion ? link->EnterServiceAndGetVersion()
                                                                  : link->QueryFirmwareVersion();
        a.LinkError = link->LinkError();
        return a;
    };
}

// An unset hook counts as false.
bool hookSays(const std::function<bool()> &fn) { return fn && fn(); }

} // namespace

// The link is free when no link BusyScope runs here and the link itself is not busy; a missing
// link counts as not busy.
bool TFormMain::LinkFree() const
{
    const TInstrumentLink *link = m_services.Link;
    return m_linkBusy == 0 && !(link && link->Busy());
}

// The instrument is queried inside a link scope, but runTransfer runs after the scope ends, so the
// counter is back to its value before any form opens or message shows.
void TFormMain::SpeedItem3Click0()
{
    if (!LinkFree() || !m_services.OpenTransferForm)
        return;
    TransferDecision d;
    {
        BusyScope busy(*this, true);
        d = DecideImport(deviceKind(*m_services.Settings), linkQuery(m_services.Link), hookSays(m_services.SendFormOpen));
    }
    runTransfer(d);
}

void TFormMain::SpeedItem2Click()
{
    if (!LinkFree() || !m_services.OpenTransferForm)
        return;
    TransferDecision d;
    {
        BusyScope busy(*this, true);
        d = DecideSendList(deviceKind(*m_services.Settings), linkQuery(m_services.Link), hookSays(m_services.ReceiveFormOpen));
    }
    runTransfer(d);
}

// Needs a non-null link. Reads the version through EnterServiceAndGetVersion and refuses, with a
// message, on a link error or a version IsTdaVersion rejects.
bool TFormMain::checkVersionForDeviceCommand()
{
    TInstrumentLink *link = m_services.Link;
    const QString version = link->EnterServiceAndGetVersion();
    if (link->LinkError() != 0) {
        ShowError(TdaErrorText(link->LinkError()));
        return false;
    }
    if (!IsTdaVersion(version)) {
        ShowInfo(StrHolderMsgdlg(15));
        return false;
    }
    return true;
}

void TFormMain::InfoGert2Click()
{
    TInstrumentLink *link = m_services.Link;
    if (!link || !LinkFree())
        return;
    BusyScope busy(*this, true);
    if (!checkVersionForDeviceCommand())
        return;
    // NextField moves pos past each field, so the first four fields of the reply are taken in
    // order.
    const QString reply = link->Command(QLatin1Char('R'), 301, QString());
    if (link->LinkError() != 0) {
        ShowError(TdaErrorText(link->LinkError()));
        return;
    }
    qsizetype pos = 0;
    const QString capacity = NextField(reply, pos);
    const QString used = NextField(reply, pos);
    const QString names = NextField(reply, pos);
    const QString records = NextField(reply, pos);
    ShowInfo(StrHolderMsgdlg(21) + QStringLiteral(" = ") + capacity + QLatin1Char('\n') + StrHolderMsgdlg(20)
             + QStringLiteral(" = ") + used + QLatin1Char('\n') + StrHolderMsgdlg(18) + QStringLiteral(" = ") + names
             + QLatin1Char('\n') + StrHolderMsgdlg(17) + QStringLiteral(" = ") + records);
}

void TFormMain::DatenspeicherimGertLeeren1Click()
{
    TInstrumentLink *link = m_services.Link;
    if (!link || !LinkFree())
        return;
    BusyScope busy(*this, true);
    // The boxes wait for the user; the port may close and the instrument doze off.
    TServiceOperation service(*link);
    // Shows the link's error and returns true when the last link call failed; each step below
    // stops at the first failure.
    auto failed = [link] {
        if (link->LinkError() == 0)
            return false;
        ShowError(TdaErrorText(link->LinkError()));
        return true;
    };
    if (!checkVersionForDeviceCommand())
        return;
    link->EnterService();
    if (failed())
        return;
    const QString reply = link->Command(QLatin1Char('R'), 301, QString());
    if (failed())
        return;
    qsizetype pos = 0;
    // The first two fields are skipped; only the names and records counts are shown before asking.
    NextField(reply, pos);
    NextField(reply, pos);
    const QString names = NextField(reply, pos);
    const QString records = NextField(reply, pos);
    ShowInfo(names + QLatin1Char(' ') + StrHolderMsgdlg(18) + QLatin1Char('\n') + records + QLatin1Char(' ')
             + StrHolderMsgdlg(17));
    if (!AskYesNo(StrHolderMsgdlg(16)))
        return;
    // The user's yes to the question above is the only thing checked before this W 304 command.
    link->Command(QLatin1Char('W'), 304, QString());
    if (failed())
        return;
    // The instrument took the erase; a second line after it need not come.
    link->ReadReply();
    ShowInfo(StrHolder1(5));
}

void TFormMain::NutzungsbestimmungenDrucken1Click()
{
    if (m_services.PrintDisclaimer)
        m_services.PrintDisclaimer();
}

// Counts as other work, not link work: this blocks the command itself through UpdateCommands and
// counts as running work when the window is closed.
void TFormMain::DBReinitialisieren1Click()
{
    if (WorkRunning())
        return;
    BusyScope busy(*this, false);
    // The table gets the global connection only when it has none yet.
    if (!Table1->Connection() && m_services.Global)
        Table1->SetConnection(m_services.Global->AdsConnection1);
    // The progress window from the services shows each text the reindex reports, and it is closed
    // afterwards whether or not a table failed.
    TFormMInfo &progress = *m_services.Progress;
    progress.Start(QString(), false);
    const TReindexResult r = ReindexTables(*Table1, m_services.Global ? m_services.Global->DataFolder() : DataDir(),
                                           [&progress](const QString &text) { progress.ShowText(text); });
    progress.close();
    // An empty FailedTable means every table was reindexed.
    if (r.FailedTable.isEmpty())
        ShowInfo(QStringLiteral("Tabellen Reindizierung mit Erfolg beendet!"));
    else
        ShowInfo(ReindexFailedText(r.FailedTable));
}

void TFormMain::MnImportClick()
{
    // The program is looked up in the program folder; its presence is checked again after the
    // question, which may stay open for a while.
    const QString program = Paths::findNoCase(ProgramDir(), QStringLiteral("Vantrix"));
    if (!QFileInfo::exists(program)) {
        ShowInfo(StrHolderLang(22));
        return;
    }
    if (AskYesNo(StrHolderLang(23)) && QFileInfo::exists(program))
        RunCommand(program);
}

// The log opens only on a developer machine that has a link.
void TFormMain::TDA1Click()
{
    if (IsDeveloperMachine())
        if (TInstrumentLink *link = m_services.Link)
            link->ShowLog();
}

void TFormMain::KonfigurationClick()
{
    if (FormKonfig)
        FormKonfig->exec();
}

// The first sub-window holding a TFormBrennstoff, or nullptr; BrennstoffeClick uses it to keep a
// single such window.
TFormBrennstoff *TFormMain::BrennstoffForm() const
{
    for (QMdiSubWindow *sub : MdiArea->subWindowList())
        if (auto *form = qobject_cast<TFormBrennstoff *>(sub->widget()))
            return form;
    return nullptr;
}

void TFormMain::BrennstoffeClick()
{
    if (TFormBrennstoff *form = BrennstoffForm()) {
        QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        if (sub->isMinimized())
            sub->showNormal();
        MdiArea->setActiveSubWindow(sub);
        return;
    }
    TFormGlobal *global = m_services.Global;
    if (!global)
        return;
    // Both the sub-window and the form delete on close, so the next BrennstoffForm search no
    // longer finds them.
    auto *form = new TFormBrennstoff(global->AdsConnection1, *m_services.Settings);
    QMdiSubWindow *sub = MdiArea->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    form->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

void TFormMain::AlleVerkleinernClick()
{
    // Windows are minimized from the newest to the oldest.
    const QList<QMdiSubWindow *> subs = MdiArea->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = subs.size() - 1; i >= 0; --i)
        subs.at(i)->showMinimized();
}

void TFormMain::fillWindowList()
{
    // Items from the previous opening are deleted first, so the fixed items above stay and the
    // list does not grow with each opening.
    qDeleteAll(m_windowItems);
    m_windowItems.clear();
    const QList<QMdiSubWindow *> subs = MdiArea->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty())
        return;
    m_windowItems << Fenster1->addSeparator();
    for (int i = 0; i < subs.size(); ++i) {
        QMdiSubWindow *sub = subs.at(i);
        // Numbered from 1 with an accelerator, so the third window reads "&3 " plus its title; the
        // item is marked as not being a component.
        QAction *a = Fenster1->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(sub->windowTitle()));
        a->setProperty(kGeneratedProperty, true);
        a->setCheckable(true);
        a->setChecked(sub == MdiArea->activeSubWindow());
        // The item captures the sub-window pointer; it is deleted the next time the menu opens.
        connect(a, &QAction::triggered, this, [this, sub] { MdiArea->setActiveSubWindow(sub); });
        m_windowItems << a;
    }
}
