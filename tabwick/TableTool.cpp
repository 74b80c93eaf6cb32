/*
 * Main window of the table tool, with three pages (structure update, table functions, automatic),
 * menus for aliases, database choice and help, status labels and an abort button. On start an
 * alias comes from the arguments or the selection dialog, the folders are filled from the alias
 * list and an interrupted update is recovered; only then is Timer1 started. Table functions start
 * from ButtonStartClick under a RunLock. RunItems wraps each pass in BeginFrame and EndFrame and
 * collects per-table failures and notes, which ShowRunMessages shows together at the end. Dialogs,
 * waits and the clock are reached through std::function members.
 */
#include "tabwick/TableTool.h"

#include "tabwick/AliasForm.h"
#include "tabwick/DirEdit.h"
#include "tabwick/InfoParam.h"
#include "tabwick/ReduceForm.h"
#include "tabwick/TableToolPrivate.h"
#include "tabwick/UpdateDialog.h"
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/RunProgress.h"
#include "tabwick/ops/StructureUpdate.h"
#include "tabwick/ops/TableFiles.h"
#include "tabwick/ops/TableOps.h"

#include "platform/AliasList.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/RegionalFormats.h"
#include "shared/Tools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Holds the menu text and the info line of one table function.
struct FunctionText
{
    const char *item;
    const char *info;
};

// Indexed by the function enum. EditMode's index, FunctionRuns and this table all use the same
// position, so the order must match the enum.
const FunctionText kFunctions[TFormTableTool::FunctionCount] = {
    {"DTX exportieren", "Aus gewählten Tabellen DTX-Datei erzeugen"},
    {"DTX importieren", "Gewählte DTX-Dateien in Tabellen laden"},
    {"Text exportieren", "Aus gewählte Tabellen Textdatei erzeugen"},
    {"Struktur drucken", "Strukturinformation drucken"},
    {"Neu Indizieren", "Für gewählte Tabellen neuen Index erstellen"},
    {"Packen und neu indizieren", "Gewählte Tabellen packen und Index neu erstellen"},
    {"Tabellen verkleinern", "Gewählte Tabellen Verkleinern"},
    {"Leeren", "Gewählte Tabellen leeren"},
};

QLabel *statusLabel(QWidget *parent, const char *name, const char *color)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(QLatin1String(color)));
    return l;
}

// The tooltip is set only when a hint is given.
QPushButton *pushButton(QWidget *parent, const char *name, const QString &text, const QString &hint = QString())
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

} // namespace

// Drops only one trailing / or \: "data//" becomes "data/", and an empty path stays empty.
QString RemoveBackslash(const QString &path)
{
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path.left(path.size() - 1);
    return path;
}

QString DateToText(double date)
{
    return RegionalFormats::instance().formatDate(date);
}

TFormTableTool::TFormTableTool(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormTableTool"));
    setWindowTitle(QStringLiteral("Tabwick 2.1,008"));
    // No maximize button is listed, and the fixed size constraint below keeps the window at its
    // layout's size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    ProgramFolder = Paths::programDir();
    // The selection dialog is created on first use and kept, so a later selection shows the same
    // dialog with its last text and server type.
    SelectDatabase = [this] {
        if (!m_selectDb)
            m_selectDb = new TFormSelectDB(this);
        return m_selectDb->SelectDatabase();
    };
    UpdateDialog = new TUpdateDialog(this);
    FormReduce = new TFormReduce(this);
    FormInfoParam = new TFormInfoParam(this);
    AskStructureUpdate = [this](const QString &file) { return UpdateDialog->AskStructureUpdate(file); };
    ReduceDialog = [this](const QString &folder) { return FormReduce->ExecuteReduceDialog(folder); };
    OpenHelpDocument = [](const QString &file) { return OpenDocument(file); };
    AskLoadAnyway = [](const QString &question) { return MessageService::instance().askYesNoDefaultNo(question); };
    Wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    Clock = [] { return QDateTime::currentDateTime(); };
    // Only structure print, reduce and the structure update run through replaceable functions;
    // UpdateStartButtons disables their start while one is unset.
    FunctionRuns[StructurePrint] = [this] { PrintSelectedStructures(); };
    FunctionRuns[Reduce] = [this] { ReduceSelectedTables(); };
    StructureUpdateRun = [this] { RunStructureUpdate(); };
    SetUpTray();

    BuildMenus();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    PageControl = new QTabWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabUpdate = BuildUpdatePage();
    TabReorg = BuildToolsPage();
    TabAuto = BuildAutoPage();
    PageControl->addTab(TabUpdate, QStringLiteral("Struktur-Update"));
    PageControl->addTab(TabReorg, QStringLiteral("Tools"));
    PageControl->addTab(TabAuto, QStringLiteral("Automatik"));
    layout->addWidget(PageControl);

    Panelinfo = new QLabel(central);
    Panelinfo->setObjectName(QStringLiteral("Panelinfo"));
    Panelinfo->setFrameShape(QFrame::Panel);
    Panelinfo->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Panelinfo);
    LabelVorgang = statusLabel(central, "LabelVorgang", "navy");
    LabelDatenbank = statusLabel(central, "LabelDatenbank", "navy");
    LabelAktion = statusLabel(central, "LabelAktion", "navy");
    LabelError = statusLabel(central, "LabelError", "red");
    for (QLabel *l : {LabelVorgang, LabelDatenbank, LabelAktion, LabelError})
        layout->addWidget(l);
    auto *bottom = new QHBoxLayout;
    BtAbbruch = pushButton(central, "BtAbbruch", QStringLiteral("&Abbruch"));
    BtAbbruch->hide();
    BtEnde = pushButton(central, "BtEnde", QStringLiteral("Beenden"));
    BtEnde->setMinimumHeight(40);
    bottom->addWidget(BtAbbruch);
    bottom->addStretch();
    bottom->addWidget(BtEnde);
    layout->addLayout(bottom);
    // SetFixedSize keeps the window at the size hint of its layout.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setCentralWidget(central);

    connect(PageControl, &QTabWidget::currentChanged, this, &TFormTableTool::ShowFunctionInfo);
    connect(BtAbbruch, &QPushButton::clicked, this, &TFormTableTool::BtAbbruchClick);
    connect(BtEnde, &QPushButton::clicked, this, &TFormTableTool::close);

    // The state after start.
    EditDatenpfad->SetText(DirEdit1->Text());
    // Nothing is known at this point, so these are placeholders; LoadAliasPaths sets the real
    // folders.
    EditUpdate->SetText(DirEdit1->Text() + QStringLiteral("/STRUKTUR"));
    CheckBoxDest->setChecked(false);
    // CheckBoxDestClick is called directly because setChecked does not emit clicked.
    CheckBoxDestClick();
    PageControl->setCurrentWidget(TabUpdate);
    ShowFunctionInfo();
    UpdateStartButtons();
    LoadDailySettings(TDailySettings::DefaultFile());
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Fires every 10 seconds, but only after FormShow has started it once the start is complete.
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &TFormTableTool::Timer1Timer);
}

TFormTableTool::~TFormTableTool() = default;

void TFormTableTool::BuildMenus()
{
    QMenu *db = menuBar()->addMenu(QStringLiteral("Datenbanken"));
    MnAliase = db->addAction(QStringLiteral("Aliase konfigurieren"));
    MnDatenbank = db->addAction(QStringLiteral("Datenbank wählen"));
    MnBeenden = db->addAction(QStringLiteral("Beenden"));
    MnTaskbar = db->addAction(QStringLiteral("Taskbar"));
    QMenu *server = menuBar()->addMenu(QStringLiteral("Servertyp"));
    MnLokal = server->addAction(QStringLiteral("Lokal"));
    MnServer = server->addAction(QStringLiteral("Server"));
    MnLokal->setCheckable(true);
    MnServer->setCheckable(true);
    QMenu *help = menuBar()->addMenu(QStringLiteral("Hilfe"));
    MnProgramminfo = help->addAction(QStringLiteral("Programminfo"));
    MnInhalt = help->addAction(QStringLiteral("Inhalt"));
    MnStartparameter = help->addAction(QStringLiteral("Startparameter"));
    MnInhalt->setObjectName(QStringLiteral("MnInhalt"));
    MnStartparameter->setObjectName(QStringLiteral("MnStartparameter"));
    MnAliase->setObjectName(QStringLiteral("MnAliase"));
    MnDatenbank->setObjectName(QStringLiteral("MnDatenbank"));
    MnBeenden->setObjectName(QStringLiteral("MnBeenden"));
    MnTaskbar->setObjectName(QStringLiteral("MnTaskbar"));
    MnLokal->setObjectName(QStringLiteral("MnLokal"));
    MnServer->setObjectName(QStringLiteral("MnServer"));
    MnProgramminfo->setObjectName(QStringLiteral("MnProgramminfo"));

    connect(MnAliase, &QAction::triggered, this, [this] {
        // Setting HelpAction here is what enables the alias editor's Hilfe button.
        ShowAliasDialog(CurrentAlias, this, [this](TFormAlias &alias) { alias.HelpAction = [this] { ShowAliasHelp(); }; });
    });
    connect(MnDatenbank, &QAction::triggered, this, [this] {
        // Clearing the alias makes LoadAliasPaths show the selection dialog again.
        CurrentAlias.clear();
        LoadAliasPaths();
    });
    connect(MnBeenden, &QAction::triggered, this, &TFormTableTool::close);
    connect(MnTaskbar, &QAction::triggered, this, &TFormTableTool::HideToTray);
    connect(MnProgramminfo, &QAction::triggered, this,
            [] { ShowInfo(QStringLiteral("Tabwick\nTools für ADS-Datenbank\nVers. 2.1,008-N7O")); });
    connect(MnInhalt, &QAction::triggered, this, [this] { OpenHelpTopic(QStringLiteral("Quindel")); });
    connect(MnStartparameter, &QAction::triggered, this, [this] {
        FormInfoParam->show();
        FormInfoParam->raise();
    });
}

QWidget *TFormTableTool::BuildUpdatePage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabUpdate"));
    EditDatenpfad = new TDirEdit(QString(), page);
    EditDatenpfad->setObjectName(QStringLiteral("EditDatenpfad"));
    EditUpdate = new TDirEdit(QString(), page);
    EditUpdate->setObjectName(QStringLiteral("EditUpdate"));
    BtCheck = pushButton(page, "BtCheck", QStringLiteral("&Start"));
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Datenpfad"), EditDatenpfad);
    form->addRow(QStringLiteral("Strukturpfad"), EditUpdate);
    form->addRow(QString(), BtCheck);
    connect(BtCheck, &QPushButton::clicked, this, &TFormTableTool::BtCheckClick);
    return page;
}

QWidget *TFormTableTool::BuildToolsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabReorg"));
    DirEdit1 = new TDirEdit(QStringLiteral("Bitt wählen Sie das Datenverzeichnis"), page, false);
    DirEdit1->setObjectName(QStringLiteral("DirEdit1"));
    DirEdit2 = new TDirEdit(QStringLiteral("Bitte wählen Sie das Zielverzeichnis"), page, true);
    DirEdit2->setObjectName(QStringLiteral("DirEdit2"));
    LabelZiel = new QLabel(QStringLiteral("Ziel"), page);
    LabelZiel->setObjectName(QStringLiteral("LabelZiel"));
    FileListbox1 = new QListWidget(page);
    FileListbox1->setObjectName(QStringLiteral("FileListbox1"));
    FileListbox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListbox1->setMinimumHeight(180);
    BtAlle = pushButton(page, "BtAlle", QStringLiteral("&Alle "), QStringLiteral("Alle Tabellen auswählen"));
    BtKeiner = pushButton(page, "BtKeiner", QStringLiteral("Keine"), QStringLiteral("Auswahl aufheben"));
    CBoxLeeren = new QCheckBox(QStringLiteral("Vor Laden leeren"), page);
    CBoxLeeren->setObjectName(QStringLiteral("CBoxLeeren"));
    CBoxLeeren->setChecked(true);
    CBoxLeeren->setEnabled(false);
    CheckBoxDest = new QCheckBox(QStringLiteral("Ziel wählen"), page);
    CheckBoxDest->setObjectName(QStringLiteral("CheckBoxDest"));
    CheckBoxDest->setEnabled(false);
    EditMode = new QComboBox(page);
    EditMode->setObjectName(QStringLiteral("EditMode"));
    for (const FunctionText &f : kFunctions)
        EditMode->addItem(QString::fromUtf8(f.item));
    EditMode->setCurrentIndex(-1);
    ButtonStart = pushButton(page, "ButtonStart", QStringLiteral("&Start"), QStringLiteral("Funktion starten"));

    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Quelle"), page), 0, 0);
    grid->addWidget(DirEdit1, 0, 1, 1, 2);
    grid->addWidget(LabelZiel, 1, 0);
    grid->addWidget(DirEdit2, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Tabellen"), page), 2, 0, Qt::AlignTop);
    grid->addWidget(FileListbox1, 2, 1, 6, 1);
    grid->addWidget(BtAlle, 2, 2);
    grid->addWidget(BtKeiner, 3, 2);
    grid->addWidget(CBoxLeeren, 4, 2);
    grid->addWidget(CheckBoxDest, 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("Funktion :"), page), 6, 2);
    grid->addWidget(EditMode, 7, 2);
    grid->addWidget(ButtonStart, 8, 2);

    connect(DirEdit1, &TDirEdit::Changed, this, &TFormTableTool::DirEdit1Change);
    connect(CheckBoxDest, &QCheckBox::clicked, this, &TFormTableTool::CheckBoxDestClick);
    connect(EditMode, &QComboBox::currentIndexChanged, this, &TFormTableTool::RGroupModeClick);
    connect(ButtonStart, &QPushButton::clicked, this, &TFormTableTool::ButtonStartClick);
    connect(BtAlle, &QPushButton::clicked, FileListbox1, &QListWidget::selectAll);
    connect(BtKeiner, &QPushButton::clicked, FileListbox1, &QListWidget::clearSelection);
    return page;
}

void TFormTableTool::FormShow()
{
    // The first argument is the alias; with no arguments value(0) gives an empty alias, which
    // leads to the selection dialog.
    CurrentAlias = m_args.value(0);
    if (!RestoredFromTray) {
        // Only arguments 1 to 4 are read, and only on a real start. A return from the tray keeps
        // the modes it had; for example, the arguments "db hide auto" set both modes.
        for (int i = 1; i <= 4 && i < m_args.size(); ++i) {
            if (m_args[i] == QLatin1String("auto"))
                AutoMode = true;
            else if (m_args[i] == QLatin1String("hide"))
                HiddenMode = true;
        }
    }
    LoadAliasPaths();
    ShowFunctionInfo();
    // The daily jobs wait until the start is complete: the database selection runs an
    // event loop of its own.
    if (!m_endRequested && !m_jobsStarted) {
        // This flag keeps a repeated FormShow from starting the timer again.
        m_jobsStarted = true;
        Timer1->start();
    }
}

void TFormTableTool::LoadAliasPaths()
{
    // Without an alias the selection dialog decides. Abbruch there ends the program: the window
    // closes if it is already shown, otherwise m_endRequested tells the start not to go on.
    if (CurrentAlias.isEmpty()) {
        const TSelectDbResult r = SelectDatabase();
        if (r.EndProgram) {
            m_endRequested = true;
            if (isVisible())
                close();
            return;
        }
        CurrentAlias = r.Alias;
        // Server type 3 (Automatik) checks both menu entries.
        MnLokal->setChecked(r.ServerType == 1 || r.ServerType == 3);
        MnServer->setChecked(r.ServerType == 2 || r.ServerType == 3);
    }
    // A selection dialog closed through its window box gives an empty alias; the folders then keep
    // their old values.
    if (CurrentAlias.isEmpty())
        return;
    // The trailing separator is removed so "/STRUKTUR" is not appended after a second one.
    const QString folder = RemoveBackslash(AliasList::folderOf(CurrentAlias));
    EditDatenpfad->SetText(folder);
    // When the text differs, setting DirEdit1 emits Changed, which refills the table list through
    // DirEdit1Change.
    DirEdit1->SetText(folder);
    EditUpdate->SetText(folder + QStringLiteral("/STRUKTUR"));
    RecoverInterruptedUpdate();
}

void TFormTableTool::RecoverInterruptedUpdate()
{
    const QString data = RemoveBackslash(EditDatenpfad->Text());
    if (data.isEmpty())
        return;
    // The leading :: picks the free function of the same name; without it, this member would call
    // itself.
    const Result<QStringList> r = ::RecoverInterruptedUpdate(data);
    if (!r)
        ShowError(r.error());
    else if (!r->isEmpty())
        ShowInfo(r->join(QLatin1Char('\n')));
}

void TFormTableTool::DirEdit1Change()
{
    // While no separate target is chosen, the target follows the source.
    if (!CheckBoxDest->isChecked())
        DirEdit2->SetText(DirEdit1->Text());
    FillFileList();
    // The automatic page's folder choosers start in the source folder while they are empty.
    EditAutoPfad->SetInitialDir(DirEdit1->Text());
    EditAutoZiel->SetInitialDir(DirEdit1->Text());
}

void TFormTableTool::CheckBoxDestClick()
{
    DirEdit2->SetText(DirEdit1->Text());
    const bool on = CheckBoxDest->isChecked();
    LabelZiel->setEnabled(on);
    DirEdit2->setEnabled(on);
}

void TFormTableTool::FillFileList()
{
    FileListbox1->clear();
    FileListbox1->addItems(TableFiles::List(DirEdit1->Text(), FileMask));
    if (FileListbox1->count() > 0)
        FileListbox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void TFormTableTool::RGroupModeClick()
{
    const int f = EditMode->currentIndex();
    // DTX import lists .DTX files; every other function lists .ADT tables.
    FileMask = f == DtxImport ? QStringLiteral("*.DTX") : QStringLiteral("*.ADT");
    // Import forces "Vor Laden leeren" on and is the only function that lets it be changed.
    if (f == DtxImport)
        CBoxLeeren->setChecked(true);
    CBoxLeeren->setEnabled(f == DtxImport);
    // Each change of function resets the target to the source. Only the DTX export, DTX import and
    // text export functions may choose another target.
    CheckBoxDest->setChecked(false);
    CheckBoxDestClick();
    CheckBoxDest->setEnabled(f == DtxExport || f == DtxImport || f == TextExport);
    ShowFunctionInfo();
    FillFileList();
    UpdateStartButtons();
}

void TFormTableTool::ShowFunctionInfo()
{
    QWidget *page = PageControl->currentWidget();
    if (page == TabUpdate) {
        Panelinfo->setText(QStringLiteral("Tabellen Versionsprüfung und Strukturupdate durchführen"));
    } else if (page == TabAuto) {
        Panelinfo->setText(QStringLiteral("Automatisches täglich Erzeugen von DTX-Tabellen"));
    } else {
        const int f = EditMode->currentIndex();
        // No function chosen (index -1) gives the request to pick one.
        Panelinfo->setText(f >= 0 && f < FunctionCount ? QString::fromUtf8(kFunctions[f].info)
                                                        : QStringLiteral("Bitte wählen Sie eine Funktion"));
    }
}

void TFormTableTool::UpdateStartButtons()
{
    const int f = EditMode->currentIndex();
    bool runnable = f >= 0 && f < FunctionCount;
    if (runnable && (f == StructurePrint || f == Reduce))
        runnable = bool(FunctionRuns[f]);
    // While a run is active, every start and the function choice are disabled.
    ButtonStart->setEnabled(!m_running && runnable);
    EditMode->setEnabled(!m_running);
    BtCheck->setEnabled(!m_running && bool(StructureUpdateRun));
    BtTest->setEnabled(!m_running);
    BtTestProgramm->setEnabled(!m_running);
}

void TFormTableTool::ButtonStartClick()
{
    if (m_running)
        return;
    const int f = EditMode->currentIndex();
    if (f < 0 || f >= FunctionCount)
        return;
    // A folder that is missing or cannot be listed is said before any question.
    if (const Result<> ok = TableFiles::CheckDataFolder(SourceFolder()); !ok) {
        ShowError(ok.error());
        return;
    }
    // The lock lives until the switch returns, so every function below runs inside it.
    RunLock lock(*this);
    // Reset for every run; CheckTablesInUse sets it when tables are busy.
    StoppedByTablesInUse = false;
    switch (f) {
    case DtxExport: ExportSelectedToDtx(); break;
    case DtxImport: ImportSelectedDtx(); break;
    case TextExport: ExportSelectedToText(); break;
    case Reindex: ReindexSelectedTables(false); break;
    case PackReindex: ReindexSelectedTables(true); break;
    case Empty: EmptySelectedTables(); break;
    default:
        // Structure print and reduce go through FunctionRuns, which the constructor sets.
        if (FunctionRuns[f])
            FunctionRuns[f]();
        break;
    }
}

void TFormTableTool::BtCheckClick()
{
    if (m_running || !StructureUpdateRun)
        return;
    RunLock lock(*this);
    StructureUpdateRun();
}

void TFormTableTool::BtAbbruchClick()
{
    // Only the flag is set; the running function reacts to it at its next check.
    if (AskYesNo(QStringLiteral("Wirklich abbrechen ?")))
        AbortFlag = true;
}

void TFormTableTool::showEvent(QShowEvent *event)
{
    // Runs only on the first show. Auto mode starts the update and close after the event loop has
    // turned once. Otherwise errors collected during the start are shown together, once.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (AutoMode) {
            QTimer::singleShot(0, this, &TFormTableTool::AutoUpdateAndClose);
        } else if (!m_startErrors.isEmpty()) {
            QTimer::singleShot(0, this, [this] {
                const QString text = m_startErrors.join(QLatin1Char('\n'));
                m_startErrors.clear();
                ShowError(text);
            });
        }
    }
    if (!m_placed) {
        m_placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // The window is centred once on the free area of the primary screen; later shows leave
            // it where the user moved it.
            move(area.center() - QPoint(width() / 2, height() / 2));
        }
    }
    QMainWindow::showEvent(event);
}

void TFormTableTool::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // The run stops at its next check; the window closes after it.
        AbortFlag = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // Closed is sent only when the event stays accepted, not when a running function defers the
    // close.
    if (event->isAccepted())
        emit Closed();
}

QStringList TFormTableTool::SelectedItems() const
{
    // Items are returned in list order, not in the order they were selected.
    QStringList items;
    for (int i = 0; i < FileListbox1->count(); ++i)
        if (FileListbox1->item(i)->isSelected())
            items << FileListbox1->item(i)->text();
    return items;
}

QString TFormTableTool::SourceFolder() const
{
    return DirEdit1->Text();
}

QString TFormTableTool::TargetFolder() const
{
    return CheckBoxDest->isChecked() ? DirEdit2->Text() : DirEdit1->Text();
}

void TFormTableTool::Deselect(const QString &item)
{
    // Every item with this text is deselected; RunItems hands this to RunOverTables.
    for (int i = 0; i < FileListbox1->count(); ++i)
        if (FileListbox1->item(i)->text() == item)
            FileListbox1->item(i)->setSelected(false);
}

void TFormTableTool::BeginFrame(const QString &operation)
{
    BtAbbruch->show();
    // A close asked for while the function ran stops every later part of it too.
    AbortFlag = m_closeAfterRun;
    // Each BeginFrame pushes a wait cursor that EndFrame pops, so the two must always come in
    // pairs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LabelAktion->clear();
    LabelError->clear();
    LabelVorgang->setText(operation);
}

void TFormTableTool::EndFrame()
{
    QApplication::restoreOverrideCursor();
    BtAbbruch->hide();
}

void TFormTableTool::RunSelected(const QString &operation,
                                 const std::function<Result<>(const QString &table, TRunProgress &)> &work)
{
    RunItems(operation, SelectedItems(), work);
}

void TFormTableTool::RunItems(const QString &operation, const QStringList &items,
                              const std::function<Result<>(const QString &table, TRunProgress &)> &work)
{
    // Cleared here so messages from an earlier run never mix in.
    m_failures.clear();
    m_notes.clear();
    BeginFrame(operation);
    FormProgress progress(*this);
    Result<bool> r = ResultError(QString());
    const auto end = [this] {
        LabelVorgang->clear();
        LabelDatenbank->clear();
        LabelAktion->setText(QStringLiteral("Fertig"));
        EndFrame();
    };
    // A platform error becomes the run's error. Any other exception still ends the frame,
    // restoring the cursor and hiding Abbruch, before it is passed on.
    try {
        r = RunOverTables(items, progress,
                          [&](const QString &table) { return work(table, progress); },
                          [this](const QString &item) { Deselect(item); });
    } catch (const EPlatformError &e) {
        r = ResultError(e.message());
    } catch (...) {
        end();
        throw;
    }
    end();
    ShowRunMessages(r ? QString() : r.error());
}

void TFormTableTool::ShowRunMessages(const QString &error)
{
    // Shown in this order: the run's error, then the per-table failures, then the notes, each as
    // one message.
    if (!error.isEmpty())
        ShowError(error);
    if (!m_failures.isEmpty())
        ShowError(m_failures.join(QLatin1Char('\n')));
    if (!m_notes.isEmpty())
        ShowInfo(m_notes.join(QLatin1Char('\n')));
    m_failures.clear();
    m_notes.clear();
}

int TFormTableTool::CheckTablesInUse()
{
    BeginFrame(QStringLiteral("Tabellen prüfen"));
    FormProgress progress(*this);
    // Checks the target folder. For reindex, where no target can be chosen, this is the source.
    const TTablesInUse r = ::CheckTablesInUse(TargetFolder(), SelectedItems(), progress);
    // The frame ends before any message, so the wait cursor is gone while a message is shown.
    EndFrame();
    LabelVorgang->clear();
    LabelDatenbank->clear();
    LabelAktion->clear();
    if (!r.Error.isEmpty()) {
        ShowError(r.Error);
    } else if (!r.Busy.isEmpty()) {
        StoppedByTablesInUse = true;
        ShowInfo(r.Report());
    }
    // Callers stop on any count other than 0.
    return r.Count();
}

void TFormTableTool::ExportSelectedToDtx()
{
    if (!AskYesNo(QStringLiteral("Tabellen aus %1 als DTX-Format kopieren ?").arg(SourceFolder())))
        return;
    const QString source = SourceFolder();
    const QString target = TargetFolder();
    RunSelected(QStringLiteral("Dtx erzeugen"), [&](const QString &table, TRunProgress &progress) -> Result<> {
        const Result<TDtxExportResult> r = ExportTableToDtx(source, target, table, progress);
        if (!r)
            return ResultError(r.error());
        const QStringList notes = r->Notes(table);
        (r->FailedRecords > 0 ? m_failures : m_notes) << notes;
        return ResultOk;
    });
}

void TFormTableTool::ImportSelectedDtx()
{
    if (!AskYesNo(QStringLiteral("Tabellen in %1 wirklich laden ?").arg(DirEdit2->Text())))
        return;
    if (CheckTablesInUse() != 0)
        return;
    const QString dtxFolder = SourceFolder();
    const QString target = TargetFolder();
    // Emptying before load follows CBoxLeeren. The question whether to load anyway goes through
    // AskLoadAnyway, whose default answer is No.
    TDtxImportOptions options{CBoxLeeren->isChecked()};
    options.Confirm = AskLoadAnyway;
    RunSelected(QStringLiteral("Tabellen laden"), [&](const QString &table, TRunProgress &progress) -> Result<> {
        const Result<TDtxImportResult> r = ImportDtxIntoTable(dtxFolder, target, table, progress, options);
        if (!r)
            return ResultError(r.error());
        // Import notes are always collected as failures.
        m_failures << r->Notes(table);
        return ResultOk;
    });
}

void TFormTableTool::ExportSelectedToText()
{
    if (!AskYesNo(QStringLiteral("Tabellen aus %1 als TXT-Format kopieren ?").arg(SourceFolder())))
        return;
    const QString source = SourceFolder();
    const QString target = TargetFolder();
    RunSelected(QStringLiteral("Text erzeugen"), [&](const QString &table, TRunProgress &progress) -> Result<> {
        const Result<TTextExportResult> r = ExportTableToText(source, target, table, progress);
        if (!r)
            return ResultError(r.error());
        m_notes << r->Notes(table);
        return ResultOk;
    });
}

void TFormTableTool::ReindexSelectedTables(bool pack)
{
    const QString folder = SourceFolder();
    if (!AskYesNo(pack ? QStringLiteral("Tabellen in %1 wirklich packen und indizieren ?").arg(folder)
                       : QStringLiteral("Tabellen in %1 wirklich neu indizieren ?").arg(folder)))
        return;
    if (CheckTablesInUse() != 0)
        return;
    RunSelected(QStringLiteral("Tabellen indizieren"), [&](const QString &table, TRunProgress &progress) {
        return ReindexTable(folder, table, pack, progress);
    });
}

void TFormTableTool::EmptySelectedTables()
{
    const QString folder = SourceFolder();
    // Both questions must be answered yes before anything is emptied.
    if (!AskYesNo(QStringLiteral("Tabellen in %1 wirklich leeren ?").arg(folder))
        || !AskYesNo(QStringLiteral("2. Abfrage : Tabellen in  %1 wirklich leeren ?").arg(folder)))
        return;
    RunSelected(QStringLiteral("Tabellen leeren"), [&](const QString &table, TRunProgress &progress) {
        return EmptyTableFile(folder, table, progress);
    });
}
