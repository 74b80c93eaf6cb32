#pragma once
// The main form of the table tool: the pages "Struktur-Update", "Tools" and
// "Automatik", the folders of the alias, the file list, the eight functions and the
// frame every run shares (question, abort button, status lines, the selected tables
// in list order, "Fertig"). The work itself is done by the headless operations of
// tabwick/ops; the form only calls them.
#include "tabwick/SelectDB.h"

#include "platform/Result.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TDirEdit;
class TFormPrint;
class TRunProgress;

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
    // True once "Abbruch" of the database selection ended the program.
    bool EndRequested() const { return m_endRequested; }

    // The database selection; tests replace it.
    std::function<TSelectDbResult()> SelectDatabase;
    // The runs of the functions and pages that come with later parts of the tool
    // (structure print, reduction, structure update). A function without one
    // cannot be started.
    std::function<void()> FunctionRuns[FunctionCount];
    std::function<void()> StructureUpdateRun;

    // The functions of the "Tools" page.
    void ExportSelectedToDtx();
    void ImportSelectedDtx();
    void ExportSelectedToText();
    void ReindexSelectedTables(bool pack);
    void EmptySelectedTables();
    // Opens the selected tables of the working folder exclusively: the number of
    // tables in use (listed in an information box), or -1 when the check was aborted.
    // Callers change nothing unless it is 0.
    int CheckTablesInUse();

    // The common frame over the selected list items; `work` runs for each table.
    // The first error ends the run and is shown once the window is restored.
    void RunSelected(const QString &operation, const std::function<Result<>(const QString &table, TRunProgress &)> &work);

    bool Running() const { return m_running; }
    QStringList SelectedItems() const;
    QString SourceFolder() const;
    // DirEdit2 when "Ziel wählen" is ticked, else the source folder.
    QString TargetFolder() const;

    // The program's print form (the structure print draws on it); not owned.
    TFormPrint *FormPrint = nullptr;

    QString CurrentAlias;
    QString ProgramFolder;
    QString BackupFolder;
    QString FileMask = QStringLiteral("*.ADT");
    bool AbortFlag = false;
    bool AutoMode = false;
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

public slots:
    void ButtonStartClick();
    void BtCheckClick();
    void BtAbbruchClick();
    void RGroupModeClick();
    void DirEdit1Change();
    void CheckBoxDestClick();
    void FillFileList();
    void ShowFunctionInfo();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    class FormProgress;
    class RunLock;

    void BuildMenus();
    QWidget *BuildUpdatePage();
    QWidget *BuildToolsPage();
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
    TFormSelectDB *m_selectDb = nullptr;
};

// The tool's small routines.
// The path without a last "/" (or "\").
QString RemoveBackslash(const QString &path);
// "dd.mm.yyyy".
QString DateToText(double date);
