#pragma once
// The main form of the table tool: the pages "Struktur-Update", "Tools" and
// "Automatik", the folders of the alias, the file list, the eight functions and the
// frame every run shares (question, abort button, status lines, the selected tables
// in list order, "Fertig"). The work itself is done by the headless operations of
// tabwick/ops; the form only calls them.
#include "tabwick/SelectDB.h"
#include "tabwick/ops/DailyJobs.h"

#include "platform/Result.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class TDirEdit;
class TFormInfoParam;
class TFormPrint;
class TFormReduce;
class TRunProgress;
class TUpdateDialog;

class TFormTableTool : public QMainWindow
{
    Q_OBJECT
public:
    enum Function {
        DtxExport,
        DtxImport,
        TextExport,
        StructurePrint,
        Reindex,
        PackReindex,
        Reduce,
        Empty,
        FunctionCount
    };

    explicit TFormTableTool(QWidget *parent = nullptr);
    ~TFormTableTool() override;

    // The command line without the program name: alias, then "auto" and "hide".
    void SetArguments(const QStringList &args) { m_args = args; }
    // Every showing of the window: the alias from the command line (the database
    // selection when there is none), the flags, the folders. The program calls it
    // before the window first shows, and again when it brings the window back.
    void FormShow();
    void LoadAliasPaths();
    // Resolves what an interrupted structure update left in the data folder.
    void RecoverInterruptedUpdate();
    // True once "Abbruch" of the database selection ended the program.
    bool EndRequested() const { return m_endRequested; }

    // The database selection; tests replace it.
    std::function<TSelectDbResult()> SelectDatabase;
    // The runs of the structure print, the reduction and the structure update (the
    // form's own unless replaced). A function without one cannot be started.
    std::function<void()> FunctionRuns[FunctionCount];
    std::function<void()> StructureUpdateRun;

    // The functions of the "Tools" page.
    void ExportSelectedToDtx();
    void ImportSelectedDtx();
    void ExportSelectedToText();
    void ReindexSelectedTables(bool pack);
    void EmptySelectedTables();
    // Whether to load a dump the import doubts (its header names another table, it
    // reads as UTF-8): the user's answer, "Nein" the default button. Unset, such a dump
    // is refused (unattended runs).
    std::function<bool(const QString &question)> AskLoadAnyway;
    // Opens the selected tables of the working folder exclusively: the number of
    // tables in use (listed in an information box), or -1 when the check was aborted.
    // Callers change nothing unless it is 0.
    int CheckTablesInUse();
    // The last function stopped at the tables-in-use box and changed nothing (an
    // unattended run ends with status 1).
    bool StoppedByTablesInUse = false;

    // The common frame over the selected list items; `work` runs for each table.
    // The first error ends the run and is shown once the window is restored.
    void RunSelected(const QString &operation, const std::function<Result<>(const QString &table, TRunProgress &)> &work);
    // The same frame over the given list items, in their order.
    void RunItems(const QString &operation, const QStringList &items,
                  const std::function<Result<>(const QString &table, TRunProgress &)> &work);

    // The structure update of the page "Struktur-Update" (EditDatenpfad from the
    // models of EditUpdate); AutoMode asks nothing.
    void RunStructureUpdate();
    // "auto" on the command line: the structure update, then the program ends.
    void AutoUpdateAndClose();
    // The question per changed table (TUpdateDialog); tests replace it.
    std::function<int(const QString &file)> AskStructureUpdate;
    // The pauses of the unattended update (ms), letting window events run.
    std::function<void(int ms)> Wait;

    // "Tabellen verkleinern": the dialog (true after "OK"; tests replace it), then the
    // old records of the listed and selected tables go to DTX files in a new backup
    // folder and are deleted.
    void ReduceSelectedTables();
    std::function<bool(const QString &dataFolder)> ReduceDialog;

    // "Struktur drucken" through the print form.
    void PrintSelectedStructures();
    Result<> PrintTableStructure(const QString &folder, const QString &table, TRunProgress &progress);
    // Help: "PHilfe/<topic>.pdf", else "Hilfe/<topic>.htm" of the program folder.
    void OpenHelpTopic(const QString &topic);
    // "Hilfe/Alias.htm" for the alias editor.
    void ShowAliasHelp();
    // Opens a help document with the desktop's program; tests replace it.
    std::function<bool(const QString &file)> OpenHelpDocument;

    // Daily jobs: the settings file (read at start), the clock of the 10-second tick.
    void LoadDailySettings(const QString &file);
    QString SettingsFile;
    std::function<QDateTime()> Clock;
    TDailyJob AutoJob;    // job 1: DTX export of the two folder pairs
    TDailyJob ProgramJob; // job 2: the command line
    void RunAutoExport();
    void RunAutoProgram();
    // Notification area: when there is none, the window is minimised instead of hidden.
    bool UseTray = false;
    void HideToTray();
    void RestoreFromTray();

    bool Running() const { return m_running; }
    QStringList SelectedItems() const;
    QString SourceFolder() const;
    // DirEdit2 when "Ziel wählen" is ticked, else the source folder.
    QString TargetFolder() const;

    // The program's print form (the structure print draws on it); not owned.
    TFormPrint *FormPrint = nullptr;
    TUpdateDialog *UpdateDialog = nullptr;
    TFormReduce *FormReduce = nullptr;
    TFormInfoParam *FormInfoParam = nullptr;

    QString CurrentAlias;
    QString ProgramFolder;
    QString BackupFolder;
    QString FileMask = QStringLiteral("*.ADT");
    bool AbortFlag = false;
    bool AutoMode = false;
    // The last structure update ran to its end with nothing left out (the status of
    // an unattended "auto" start).
    bool UpdateSucceeded = false;
    bool HiddenMode = false;
    bool RestoredFromTray = false;

    QTabWidget *PageControl = nullptr;
    QWidget *TabUpdate = nullptr;
    QWidget *TabReorg = nullptr;
    QWidget *TabAuto = nullptr;
    TDirEdit *EditDatenpfad = nullptr;
    TDirEdit *EditUpdate = nullptr;
    QPushButton *BtCheck = nullptr;
    TDirEdit *DirEdit1 = nullptr;
    TDirEdit *DirEdit2 = nullptr;
    QLabel *LabelZiel = nullptr;
    QListWidget *FileListbox1 = nullptr;
    QPushButton *BtAlle = nullptr;
    QPushButton *BtKeiner = nullptr;
    QCheckBox *CBoxLeeren = nullptr;
    QCheckBox *CheckBoxDest = nullptr;
    QComboBox *EditMode = nullptr;
    QPushButton *ButtonStart = nullptr;
    QLabel *Panelinfo = nullptr;
    QLabel *LabelVorgang = nullptr;
    QLabel *LabelDatenbank = nullptr;
    QLabel *LabelAktion = nullptr;
    QLabel *LabelError = nullptr;
    QPushButton *BtAbbruch = nullptr;
    QPushButton *BtEnde = nullptr;
    QAction *MnAliase = nullptr;
    QAction *MnDatenbank = nullptr;
    QAction *MnBeenden = nullptr;
    QAction *MnTaskbar = nullptr;
    QAction *MnLokal = nullptr;
    QAction *MnServer = nullptr;
    QAction *MnProgramminfo = nullptr;
    QAction *MnInhalt = nullptr;
    QAction *MnStartparameter = nullptr;

    // Page "Automatik".
    TDirEdit *EditAutoPfad = nullptr;
    TDirEdit *EditAutoZiel = nullptr;
    TDirEdit *EditAutoPfad2 = nullptr;
    TDirEdit *Editautoziel2 = nullptr;
    QLineEdit *EditAutoZeit = nullptr;
    QCheckBox *CBoxAutoAktiv = nullptr;
    QLineEdit *EditProgramm = nullptr;
    QLineEdit *EditProgrammAutozeit = nullptr;
    QCheckBox *CBoxProgrammaktiv = nullptr;
    QPushButton *BtTest = nullptr;
    QPushButton *BtTestProgramm = nullptr;
    QPushButton *BtSpeichern = nullptr;
    QTimer *Timer1 = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;
    QMenu *Popuptask = nullptr;

signals:
    // The window closed: the program ends.
    void Closed();

public slots:
    void ButtonStartClick();
    void BtCheckClick();
    void BtAbbruchClick();
    void RGroupModeClick();
    void DirEdit1Change();
    void CheckBoxDestClick();
    void FillFileList();
    void ShowFunctionInfo();
    void Timer1Timer();
    void BtTestClick();
    void BtSpeichernClick();
    // Leaving a time field: the time is read, written back as "hh:mm" and becomes its
    // job's time; a text that is no time is shown as an error and changes nothing.
    void EditAutoZeitExit(QLineEdit *field);
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class FormProgress;
    class RunLock;

    void BuildMenus();
    QWidget *BuildUpdatePage();
    QWidget *BuildToolsPage();
    QWidget *BuildAutoPage();
    void SetUpTray();
    void UpdateStartButtons();
    void BeginFrame(const QString &operation);
    void EndFrame();
    void Deselect(const QString &item);
    void ShowRunMessages(const QString &error);

    QStringList m_args;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_endRequested = false;
    bool m_placed = false;
    QStringList m_failures; // collected during a run, shown at its end
    QStringList m_notes;
    QStringList m_startErrors; // settings that could not be read, shown once the window is up
    bool m_shownOnce = false;
    bool m_inTimeExit = false;
    bool m_jobsStarted = false; // the daily-job timer runs once the first FormShow is done
    TFormSelectDB *m_selectDb = nullptr;
};

// The tool's small routines.
// The path without a last "/" (or "\").
QString RemoveBackslash(const QString &path);
// "dd.mm.yyyy".
QString DateToText(double date);
