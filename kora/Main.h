#pragma once
// The frame window of Kora: menus, speed bar, status bar, the message tables and
// the child windows.
#include "kora/core/MessageTables.h"
#include "kora/core/TransferDispatch.h"

#include <QMainWindow>
#include <QStringList>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class TAdsTable;
class TFormBrennstoff;
class TFormKonfig;
struct TMainServices;

class TFormMain : public QMainWindow
{
    Q_OBJECT
public:
    // The file whose presence marks the developer's machine (hidden import entry,
    // link log).
    static constexpr const char *kDeveloperMarker = "KoraEntwickler.mrk";

    // `services` stays the caller's and may change; the commands follow it at
    // UpdateCommands().
    explicit TFormMain(TMainServices &services, QWidget *parent = nullptr);
    ~TFormMain() override;

    QMdiArea *MdiArea;
    QToolBar *SpeedBar1;
    QAction *BtExit;
    QAction *BtHelp;
    QAction *SpeedItem3;
    QAction *BtKunden;
    QAction *SpeedItem2;
    QMenu *Datei1;
    QAction *Beenden1;
    QMenu *Kunden1;
    QAction *MnKundenstamm;
    QMenu *Fenster1;
    QAction *berlappend1;
    QAction *Nebeneinander1;
    QAction *Alleverkleinern1;
    QMenu *Sonderfunktionen1;
    QAction *Konfiguration1;
    QAction *MnImport;
    QAction *Brennstoffe1;
    QAction *DatenspeicherimGertLeeren1;
    QAction *LscheRegistrierung1;
    QAction *NutzungsbestimmungenDrucken1;
    QAction *DBReinitialisieren1;
    QMenu *Sprache1;
    QMenu *Info1;
    QAction *Info2;
    QAction *InfoGert2;
    QAction *TDA1;
    QList<QLabel *> StatusPanels;
    TMessageTables Tables;
    TAdsTable *Table1;
    TFormKonfig *FormKonfig = nullptr;

    // The configuration dialog the main window presets (created at start).
    void SetKonfig(TFormKonfig *konfig) { FormKonfig = konfig; }

    void FormShow();
    void BtExitClick();
    void SpeedItem3Click0();
    void SpeedItem2Click();
    void MnKundenstammClick();
    void InfoGert2Click();
    void DatenspeicherimGertLeeren1Click();
    void LscheRegistrierung1Click();
    void NutzungsbestimmungenDrucken1Click();
    void DBReinitialisieren1Click();
    void MnImportClick();
    void TDA1Click();
    void KonfigurationClick();
    void BrennstoffeClick();
    void AlleVerkleinernClick();

    TFormBrennstoff *BrennstoffForm() const;
    // Enables the commands whose window or driver is present and no link command runs.
    void UpdateCommands();
    bool LinkCommandRunning() const { return m_linkBusy > 0; }
    // No link command of this window runs and the link is not in use elsewhere.
    bool LinkFree() const;
    bool WorkRunning() const { return m_linkBusy > 0 || m_workBusy > 0; }
    bool IsDeveloperMachine() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TMainServices &m_services;
    class BusyScope;
    QAction *menuItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint = QString());
    QAction *speedItem(const QString &name, const QString &caption, const QString &hint);
    void restoreLayout();
    void saveLayout();
    void saveMainIni();
    void runTransfer(TransferDecision decision);
    bool checkVersionForDeviceCommand();
    void offerCollectedTexts();
    void fillWindowList();

    bool m_shown = false;
    bool m_closing = false;
    int m_linkBusy = 0;
    int m_workBusy = 0;
    QList<QAction *> m_windowItems;
};

// Starts a program with its arguments (no shell); a failure shows the shell
// error text and gives false.
bool RunCommand(const QString &program, const QStringList &arguments = {});
