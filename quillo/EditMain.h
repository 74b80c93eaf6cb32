#pragma once
// Quillo's main form "QVR Reportscript [ADS]": the script editor with up to ten tabs
// and its side panel (statement templates, aliases, tables and fields, printers), and
// the program's start: the command line, the 100 ms timer that runs deferred starts
// and ends the program when its output is done, and the jobs of other programs.
//
// Units: EditMain.cpp (tabs, file, edit and report commands), EditMainPanel.cpp (side
// panel), EditMainStart.cpp (command line, timer, jobs, the end of the program).
#include "quillo/JobParser.h"

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class EditorDialogs;
class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressDialog;
class QSplitter;
class QTabWidget;
class QToolButton;
class TFormFenwixReport;
class TFormPrint;
class TFormRepStart;
class TScriptEditor;
class TformadsExplorer;

class TFormEditMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kSlots = 10;
    // Test hook: with this variable set to a PDF file name, the first output a start
    // shows (a print file, or the preview of the EXEC start) is printed into that file
    // and its window closed, without any dialog; messages go to the log.
    static constexpr const char *kPrintPdfEnv = "QUILLO_PRINT_PDF";

    // The creation of the form: args are the arguments after the program name.
    explicit TFormEditMain(const QStringList &args, QWidget *parent = nullptr);
    ~TFormEditMain() override;

    // The forms the program creates after this one.
    void Attach(TFormFenwixReport *engine, TFormRepStart *repStart, TFormPrint *print);
    // Whether the program shows the editor when its event loop starts.
    bool ShowAtStart() const { return m_showAtStart; }

    // ---- start and jobs (EditMainStart.cpp)
    QString ExecReport;
    QString StartScriptFile;
    QString StartPrintFile;
    bool ExecPending = false;
    bool ScriptPending = false;
    bool PrintFilePending = false;
    bool ExitMode = false;
    QStringList JobParams;
    QStringList AliasLines;
    int JobCopies = 1;
    bool JobPreview = true;
    QString OpenFolder;
    QString MainReport;
    QString ProgramDir;
    QTimer Timer1;

    void Timer1Timer();
    // Runs one job of another program (its bytes up to the zero byte).
    void KommandoExecuteMacro(const QByteArray &job);
    void RunJobActions(const QList<JobAction> &actions);
    // A report run, its printing or a modal dialog is under way: jobs wait.
    bool JobsMustWait() const;
    // A report run or its printing is under way.
    bool RunUnderWay() const;
    // Ends the program, unless tabs hold changes: then the editor is shown and asks
    // about them as its own close does, and the program goes on when that is cancelled.
    void EndProgram();
    // How many jobs of other programs were accepted and wait to run (main hands in
    // the job server's count). The program does not end while one waits.
    std::function<qsizetype()> AcceptedJobs;
    // Emits Quit, unless accepted jobs wait: then they run first and the end is taken
    // up again after them (a report they started ends the program when its output is
    // done; an EDIT among them calls the end off).
    void RequestQuit();
    // RequestQuit's wait for accepted jobs alone: true when the end is put off for them.
    bool PutOffForJobs();

    // ---- tabs (EditMain.cpp)
    struct TabSlot
    {
        TScriptEditor *Editor = nullptr;
        QWidget *Page = nullptr;
        QString TabPath;
        QString TabName;
        QString TabExt;
    };
    const TabSlot &Slot(int n) const { return m_slots[n]; }
    TScriptEditor *SlotEditor(int n) const { return n >= 1 && n <= kSlots ? m_slots[n].Editor : nullptr; }
    TScriptEditor *ActiveEditor() const { return SlotEditor(CurrentTab); }
    int CurrentTab = 0;
    QString SearchText;
    QString ReplaceText;
    bool ReplaceMode = false;

    bool OpenScriptTab(const QString &file);
    bool CloseTab(int slot);
    // Both return whether the text was written.
    bool SaveTab(int slot);
    bool SaveTabAs(int slot);
    void ActivateTab(int slot);
    void UpdateCaretStatus();
    void UpdateTabStatus();
    void ShowHelp();
    bool AnyTabModified() const;
    QStringList RecentFiles() const { return m_recent; }
    // The printer set-up file of a report: ChangeExt(path, ".CFG"), an existing one
    // found without regard to case.
    static QString SetupFileOf(const QString &reportPath);

    // ---- commands
    void NewClick();
    void OpenClick();
    void CloseClick();
    void SaveClick();
    void SaveAsClick();
    void SaveAllClick();
    void CloseAllClick();
    void TableViewerClick();
    void SearchClick();
    void SearchAgainClick();
    void ReplaceClick();
    void ReplaceAllClick();
    void FontClick();
    void RegisterClick();
    void StartClick();
    void ParameterClick();
    void SetMainReportClick();
    void FreeMainReportClick();
    void PrinterSetupClick();
    void DeletePrinterSetupClick();
    void InfoClick();
    void OpenRecentFile(const QString &file);

    // ---- side panel (EditMainPanel.cpp)
    QStringList TemplateLines;
    bool TemplatesLoaded = false;
    void FillSidePanel();
    void LoadCommandTemplates();
    void EditBereichChange();
    void ListBoxVorlageDblClick();
    void FillPrinterList();
    void ListboxPrinterDblClick();
    void cboxAliasChange();
    void editTabelleChange();

    // Dialogs (not owned); nullptr restores Qt's.
    void SetDialogs(EditorDialogs *dialogs);
    EditorDialogs &Dialogs() const;
    TformadsExplorer *Viewer() const;
    QFont EditorFont() const { return m_editorFont; }

    // Components.
    QTabWidget *Pages = nullptr;
    QTabWidget *PageControl = nullptr;
    QComboBox *EditBereich = nullptr;
    QListWidget *ListBoxVorlage = nullptr;
    QComboBox *cboxAlias = nullptr;
    QComboBox *editTabelle = nullptr;
    QListWidget *ListBoxFelder = nullptr;
    QListWidget *ListboxPrinter = nullptr;
    QLabel *StatusPanels[5] = {};
    QMenu *MnDatei = nullptr;
    QMenu *MnTabPopup = nullptr;
    QAction *MnDruckerSetup = nullptr;
    QAction *MnDruckerSetupLoeschen = nullptr;
    QAction *MnHauptreport = nullptr;
    QToolButton *BtDruckerSetup = nullptr;

signals:
    // The program is to end (the event loop is told to quit).
    void Quit();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The end is called off and the program goes on as an editor.
    void KeepEditor();
    bool JobsAccepted() const { return AcceptedJobs && AcceptedJobs() > 0; }
    void BuildWidgets();
    QAction *AddCommand(QMenu *menu, const QString &name, const QString &text, void (TFormEditMain::*slot)(),
                        const QKeySequence &shortcut = QKeySequence());
    void PagesChange();
    int SlotOfPage(QWidget *page) const;
    // Writes the tab's text; reports failures and leaves the tab modified then.
    bool WriteTab(int slot);
    void AddRecentFile(const QString &file);
    void RebuildRecentMenu();
    void RestorePlacement();
    void SavePlacement();
    void SaveSetting(const QString &key, const QVariant &value);
    bool SearchOnce();
    bool AskReplace();
    bool ReplaceDialog(bool all);
    void InsertAtCaret(const QString &text);
    void PrintUnattended();
    // Shown while a report query runs long, with "Abbrechen" (the run's abort).
    void QueryRunning();

    TabSlot m_slots[kSlots + 1];
    QFont m_editorFont;
    QStringList m_recent;
    QList<QAction *> m_recentActions;
    QAction *m_recentSeparator = nullptr;
    bool m_showAtStart = false;
    bool m_placementRestored = false;
    // The end was put off for accepted jobs.
    bool m_endAfterJobs = false;
    // Jobs on the stack (a job's nested event loop may tick the timer).
    int m_jobsRunning = 0;
    // The printers are listed when their page of the side panel is opened.
    bool m_printersListed = false;
    QString m_unattendedPdf;
    EditorDialogs *m_dialogs = nullptr;
    TFormFenwixReport *m_engine = nullptr;
    TFormRepStart *m_repStart = nullptr;
    TFormPrint *m_print = nullptr;
    QPointer<TformadsExplorer> m_viewer;
    QSplitter *m_splitter = nullptr;
    QPointer<QProgressDialog> m_queryDialog;
    QTimer m_queryDialogHide; // hides it once the query no longer calls
};
