// The editor's tabs and its file, edit, search and report commands.
#include "quillo/EditMain.h"

#include "quillo/AdsExplorer.h"
#include "quillo/EditorDialogs.h"
#include "quillo/KeywordFile.h"
#include "quillo/NimbraSettings.h"
#include "quillo/QuilloLogging.h"
#include "quillo/RepStart.h"
#include "quillo/ReportPath.h"
#include "quillo/ScriptEditor.h"
#include "quillo/ScriptFile.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/print/window/PrinterSetupFile.h"
#include "quillo/report/ReportEngine.h"

#include "shared/Funcs.h"
#include "shared/Tools.h"
#include "shared/gui/InputDialog.h"

#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/Paths.h"
#include "platform/gui/ActionIcon.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Marks a tab that has no file yet. The duplicate checks in OpenScriptTab and SaveTabAs skip tabs
// with this path, so several unnamed tabs can be open at once.
const QString kUnnamedPath = QStringLiteral("unnamed.qvr");
// SaveTab tests a tab's name against this value to decide whether it must ask for a file name
// first.
const QString kUnnamedName = QStringLiteral("Unnamed.qvr");
// Limits the recent list both when it is read from settings and in AddRecentFile. The tenth
// entry's menu number is shown as 0.
constexpr int kRecentFiles = 10;

// The path that tells whether two names are one file: symbolic links and "." or ".."
// resolved, letter case kept (another case is another file).
QString SameFileKey(const QString &path)
{
    const QFileInfo fi(path);
    // canonicalFilePath is empty for a file that does not exist yet, so the cleaned absolute path
    // is used instead and a new file still gets a key.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(fi.absoluteFilePath()) : canonical;
}

QString AbsoluteName(const QString &file)
{
    // Makes the path absolute and removes "." and ".." parts, but does not resolve symbolic links;
    // this is the form kept in tabs and in the recent list.
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

} // namespace

TFormEditMain::TFormEditMain(const QStringList &args, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormEditMain"));
    {
        const NimbraSettings settings(QStringLiteral("EditMain"));
        // This default stays in use unless a non-empty stored font string replaces it.
        m_editorFont = QFont(QStringLiteral("Liberation Mono"), 10);
        const QString font = settings.value(QStringLiteral("Font")).toString();
        if (!font.isEmpty())
            m_editorFont.fromString(font);
        m_recent = settings.value(QStringLiteral("RecentFiles")).toStringList().mid(0, kRecentFiles);
    }
    // BuildWidgets creates MnDatei and m_recentSeparator, which RebuildRecentMenu needs, so it
    // must run first.
    BuildWidgets();
    RebuildRecentMenu();

    // What the creation of the form does, in its order.
    ProgramDir = Paths::programDir();
    // value(0) gives an empty string when there are no arguments, so none of the tests below
    // match.
    const QString a1 = args.value(0);
    const QString f = UmlautToAscii(a1);
    // The form is "EXEC <report> <params…>". With "EXEC" alone neither the report nor the
    // parameters are set.
    if (f == QLatin1String("EXEC") && args.size() >= 2) {
        ExecReport = args.at(1);
        JobParams = args.mid(2);
    }
    // The extension is tested on the folded name, but the argument as given is stored.
    if (f.right(4) == QLatin1String(".QVR"))
        StartScriptFile = a1;
    if (f.right(4) == QLatin1String(".PMT"))
        StartPrintFile = a1;
    OpenFolder = ProgramDir;
    MainReport.clear();
    // The keyword file is written only when it is missing, and a failed write is only logged.
    if (!KeywordFile::Exists()) {
        // Tabs then have no highlighting; the program works on.
        const Result<> written = KeywordFile::WriteKeywordFile();
        if (!written)
            qCWarning(lcQuillo) << "keyword file not written:" << written.error();
    }
    JobCopies = 1;
    JobPreview = true;
    ExitMode = ExecPending = ScriptPending = PrintFilePending = false;
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TFormEditMain::Timer1Timer);
    // Each kind of pending start work sets its own flag and starts the same timer.
    if (!ExecReport.isEmpty()) {
        ExecPending = true;
        Timer1.start();
    }
    if (!StartScriptFile.isEmpty()) {
        ScriptPending = true;
        Timer1.start();
    }
    if (!StartPrintFile.isEmpty()) {
        PrintFilePending = true;
        Timer1.start();
    }
    // The first tick comes as soon as the event loop runs, not 100 ms later.
    if (Timer1.isActive())
        QTimer::singleShot(0, this, [this] {
            // Runs the tick only if the timer has not been stopped since it was queued.
            if (Timer1.isActive())
                Timer1Timer();
        });
    // An EXEC run or a print file keeps the window hidden at start; a script file alone does not.
    m_showAtStart = !ExecPending && !PrintFilePending;
    setWindowTitle(QStringLiteral("QVR Reportscript [ADS]"));
    // Empty when the environment variable is not set.
    m_unattendedPdf = qEnvironmentVariable(kPrintPdfEnv);
}

TformadsExplorer *TFormEditMain::Viewer() const
{
    return m_viewer;
}

TFormEditMain::~TFormEditMain()
{
    // The tabs go after this, and removing them changes the current page.
    Pages->disconnect(this);
    // The viewer is created without a parent in TableViewerClick, so it is deleted here. The check
    // skips a viewer that no longer exists.
    if (m_viewer)
        delete m_viewer.data();
}

void TFormEditMain::SetDialogs(EditorDialogs *dialogs)
{
    m_dialogs = dialogs;
}

EditorDialogs &TFormEditMain::Dialogs() const
{
    // Uses the Qt dialogs when no dialogs were set; calling SetDialogs(nullptr) brings that
    // default back.
    return m_dialogs ? *m_dialogs : QtEditorDialogs::Instance();
}

QAction *TFormEditMain::AddCommand(QMenu *menu, const QString &name, const QString &text,
                                   void (TFormEditMain::*slot)(), const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, slot);
    return a;
}

void TFormEditMain::BuildWidgets()
{
    // ---- menus
    MnDatei = menuBar()->addMenu(QStringLiteral("&Datei"));
    MnDatei->setObjectName(QStringLiteral("MnDatei"));
    // These actions are kept so the tool buttons below can trigger the same commands.
    QAction *open = nullptr;
    QAction *close = nullptr;
    QAction *save = nullptr;
    AddCommand(MnDatei, QStringLiteral("MnNeu"), QStringLiteral("&Neu"), &TFormEditMain::NewClick);
    open = AddCommand(MnDatei, QStringLiteral("MnOeffnen"), QStringLiteral("&Öffnen"), &TFormEditMain::OpenClick);
    close = AddCommand(MnDatei, QStringLiteral("MnSchliessen"), QStringLiteral("S&chließen"), &TFormEditMain::CloseClick);
    save = AddCommand(MnDatei, QStringLiteral("MnSpeichern"), QStringLiteral("&Speichern"), &TFormEditMain::SaveClick,
                      QKeySequence(Qt::CTRL | Qt::Key_S));
    AddCommand(MnDatei, QStringLiteral("MnSpeichernUnter"), QStringLiteral("Speichern &unter"),
               &TFormEditMain::SaveAsClick);
    AddCommand(MnDatei, QStringLiteral("MnAlleSpeichern"), QStringLiteral("Alle speichern"), &TFormEditMain::SaveAllClick);
    AddCommand(MnDatei, QStringLiteral("MnAlleSchliessen"), QStringLiteral("Alle schließen"),
               &TFormEditMain::CloseAllClick);
    AddCommand(MnDatei, QStringLiteral("MnTabellenbetrachter"), QStringLiteral("Tabellenbetrachter"),
               &TFormEditMain::TableViewerClick);
    MnDatei->addSeparator();
    QAction *quit = MnDatei->addAction(QStringLiteral("E&nde"));
    quit->setObjectName(QStringLiteral("MnEnde"));
    // Going through QWidget::close sends closeEvent, so quitting from the menu runs the same
    // checks as closing the window.
    connect(quit, &QAction::triggered, this, &QWidget::close);
    // RebuildRecentMenu appends the recent files after this separator, so it must be the last item
    // of the menu built here; it is hidden while the list is empty.
    m_recentSeparator = MnDatei->addSeparator();

    // Turns a QsciScintilla member function into a slot that works on whichever editor is active
    // when the slot fires, and does nothing when no tab is open.
    const auto onEditor = [this](void (QsciScintilla::*call)()) {
        return [this, call] {
            if (TScriptEditor *ed = ActiveEditor())
                (ed->*call)();
        };
    };
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("MnBearbeiten"));
    // Captures `edit` by reference, which is valid because the helper is used only inside this
    // function.
    const auto editCommand = [&](const char *name, const QString &text, auto handler, const QKeySequence &key) {
        QAction *a = edit->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QAction *undo = editCommand("MnUndo", QStringLiteral("Rückgängig"), onEditor(&QsciScintilla::undo),
                                QKeySequence(Qt::CTRL | Qt::Key_Z));
    editCommand("MnRedo", QStringLiteral("Rück aufheben"), onEditor(&QsciScintilla::redo), QKeySequence());
    QAction *search = editCommand("MnSuchen", QStringLiteral("Suchen"), [this] { SearchClick(); },
                                  QKeySequence(Qt::CTRL | Qt::Key_F));
    editCommand("MnWeitersuchen", QStringLiteral("Weitersuchen"), [this] { SearchAgainClick(); }, QKeySequence(Qt::Key_F3));
    editCommand("MnErsetzen", QStringLiteral("Ersetzen"), [this] { ReplaceClick(); }, QKeySequence(Qt::CTRL | Qt::Key_R));
    editCommand("MnAlleErsetzen", QStringLiteral("Alle Ersetzen"), [this] { ReplaceAllClick(); }, QKeySequence());
    QAction *cut = editCommand("MnAusschneiden", QStringLiteral("&Ausschneiden"), onEditor(&QsciScintilla::cut), QKeySequence());
    QAction *copy = editCommand("MnKopieren", QStringLiteral("&Kopieren"), onEditor(&QsciScintilla::copy), QKeySequence());
    QAction *paste = editCommand("MnEinfuegen", QStringLiteral("&Einfügen"), onEditor(&QsciScintilla::paste), QKeySequence());
    editCommand("MnLoeschen", QStringLiteral("&Löschen"), onEditor(&QsciScintilla::removeSelectedText), QKeySequence());
    // selectAll takes a parameter, so it does not fit onEditor, which expects a member function
    // without arguments.
    editCommand("MnAllesSelektieren", QStringLiteral("Alles selektieren"),
                [this] {
                    if (TScriptEditor *ed = ActiveEditor())
                        ed->selectAll();
                },
                QKeySequence());

    QMenu *settings = menuBar()->addMenu(QStringLiteral("Einstellungen"));
    settings->setObjectName(QStringLiteral("MnEinstellungen"));
    AddCommand(settings, QStringLiteral("MnSchrift"), QStringLiteral("Schrift"), &TFormEditMain::FontClick);
    AddCommand(settings, QStringLiteral("MnRegistrieren"), QStringLiteral("Dateierweiterungen registrieren"),
               &TFormEditMain::RegisterClick);

    QMenu *report = menuBar()->addMenu(QStringLiteral("Report"));
    report->setObjectName(QStringLiteral("MnReport"));
    QAction *start = AddCommand(report, QStringLiteral("MnStart"), QStringLiteral("Start"), &TFormEditMain::StartClick);
    QAction *parameter =
        AddCommand(report, QStringLiteral("MnParameter"), QStringLiteral("Parameter"), &TFormEditMain::ParameterClick);
    MnHauptreport = AddCommand(report, QStringLiteral("MnHauptreport"), QStringLiteral("Hauptreport festlegen"),
                               &TFormEditMain::SetMainReportClick);
    AddCommand(report, QStringLiteral("MnHauptreportFreigeben"), QStringLiteral("Hauptreport freigeben"),
               &TFormEditMain::FreeMainReportClick);
    MnDruckerSetup = AddCommand(report, QStringLiteral("MnDruckerSetup"), QStringLiteral("Drucker Setup"),
                                &TFormEditMain::PrinterSetupClick);
    MnDruckerSetupLoeschen = AddCommand(report, QStringLiteral("MnDruckerSetupLoeschen"),
                                        QStringLiteral("Drucker Setup löschen"), &TFormEditMain::DeletePrinterSetupClick);

    QMenu *info = menuBar()->addMenu(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("MnInfo"));
    AddCommand(info, QStringLiteral("MnProgramminfo"), QStringLiteral("Programminfo"), &TFormEditMain::InfoClick);

    // ---- tool buttons
    QToolBar *tools = addToolBar(QStringLiteral("Werkzeuge"));
    tools->setObjectName(QStringLiteral("SpeedBar"));
    tools->setMovable(false);
    const auto button = [&](const char *name, const QString &hint, const char *icon, QStyle::StandardPixmap fallback,
                            QAction *action) {
        auto *b = new QToolButton(tools);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        b->setIcon(ActionIcon(QLatin1String(icon), fallback));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
        tools->addWidget(b);
        return b;
    };
    button("BtOeffnen", QStringLiteral("Report zur Bearbeitung öffnen"), "document-open", QStyle::SP_DialogOpenButton, open);
    button("BtSchliessen", QStringLiteral("Report schließen"), "document-close", QStyle::SP_DialogDiscardButton, close);
    button("BtSpeichern", QStringLiteral("Report speichern"), "document-save", QStyle::SP_DialogSaveButton, save);
    tools->addSeparator();
    button("BtRueckgaengig", QStringLiteral("Rückgängig"), "edit-undo", QStyle::SP_ArrowBack, undo);
    button("BtSuchen", QStringLiteral("Suchen"), "edit-find", QStyle::SP_FileDialogContentsView, search);
    button("BtAusschneiden", QStringLiteral("Ausschneiden"), "edit-cut", QStyle::SP_CustomBase, cut);
    button("BtKopieren", QStringLiteral("Kopieren"), "edit-copy", QStyle::SP_CustomBase, copy);
    button("BtEinfuegen", QStringLiteral("Einfügen"), "edit-paste", QStyle::SP_CustomBase, paste);
    tools->addSeparator();
    button("BtStart", QStringLiteral("Report starten"), "media-playback-start", QStyle::SP_MediaPlay, start);
    button("BtParameter", QStringLiteral("Report-Parameter"), "document-properties", QStyle::SP_FileDialogInfoView, parameter);
    BtDruckerSetup = button("BtDruckerSetup", QStringLiteral("Drucker Setup"), "document-print", QStyle::SP_ComputerIcon, MnDruckerSetup);
    // Stays disabled until UpdateTabStatus finds a printer setup file for the current tab.
    BtDruckerSetup->setEnabled(false);
    tools->addSeparator();
    auto *help = new QToolButton(tools);
    help->setObjectName(QStringLiteral("BtHilfe"));
    help->setToolTip(QStringLiteral("Hilfe"));
    help->setIcon(ActionIcon(QStringLiteral("help-contents"), QStyle::SP_DialogHelpButton));
    help->setAutoRaise(true);
    // The help button has no menu action and is connected directly to ShowHelp.
    connect(help, &QToolButton::clicked, this, &TFormEditMain::ShowHelp);
    tools->addWidget(help);
    button("BtEnde", QStringLiteral("Schließen"), "application-exit", QStyle::SP_DialogCloseButton, quit);

    // ---- tabs and side panel
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    Pages = new QTabWidget(m_splitter);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setDocumentMode(true);
    // currentChanged is also sent by addTab and removeTab; PagesChange then reads the slot from
    // the new current page's tag.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { PagesChange(); });
    MnTabPopup = new QMenu(this);
    MnTabPopup->setObjectName(QStringLiteral("MnTabPopup"));
    MnTabPopup->addAction(QStringLiteral("Schließen"), this, &TFormEditMain::CloseClick);
    MnTabPopup->addAction(QStringLiteral("Speichern"), this, &TFormEditMain::SaveClick);
    MnTabPopup->addAction(QStringLiteral("Speichern unter"), this, &TFormEditMain::SaveAsClick);
    // A right click on the tab row does not change the active tab.
    Pages->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Pages->tabBar(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { MnTabPopup->popup(Pages->tabBar()->mapToGlobal(pos)); });

    PageControl = new QTabWidget(m_splitter);
    PageControl->setObjectName(QStringLiteral("PageControl1"));
    // Every tab stays in sight: the panel is never narrower than its tab row.
    PageControl->setUsesScrollButtons(false);
    PageControl->setElideMode(Qt::ElideNone);
    const auto page = [this](const char *name, const QString &caption) {
        auto *w = new QWidget;
        w->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(2, 2, 2, 2);
        PageControl->addTab(w, caption);
        return l;
    };
    const auto control = [](auto *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    QVBoxLayout *befehle = page("TabBefehle", QStringLiteral("Befehle"));
    befehle->addWidget(new QLabel(QStringLiteral("Bereich")));
    EditBereich = control(new QComboBox, "EditBereich");
    EditBereich->setMaxVisibleItems(16);
    befehle->addWidget(EditBereich);
    ListBoxVorlage = control(new QListWidget, "ListBoxVorlage");
    befehle->addWidget(ListBoxVorlage, 1);

    QVBoxLayout *tabellen = page("TabTabellen", QStringLiteral("Tabellen"));
    tabellen->addWidget(new QLabel(QStringLiteral("Datenbank")));
    cboxAlias = control(new QComboBox, "cboxAlias");
    tabellen->addWidget(cboxAlias);
    tabellen->addWidget(new QLabel(QStringLiteral("Tabelle")));
    editTabelle = control(new QComboBox, "editTabelle");
    tabellen->addWidget(editTabelle);
    ListBoxFelder = control(new QListWidget, "ListBoxFelder");
    ListBoxFelder->setSelectionMode(QAbstractItemView::NoSelection);
    tabellen->addWidget(ListBoxFelder, 1);

    QVBoxLayout *drucker = page("TabDrucker", QStringLiteral("Drucker"));
    ListboxPrinter = control(new QListWidget, "ListboxPrinter");
    drucker->addWidget(ListboxPrinter);
    // The printer list is filled only the first time the "Drucker" page becomes current.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (!m_printersListed && PageControl->currentWidget() == ListboxPrinter->parentWidget())
            FillPrinterList();
    });

    // The tab area takes any extra width while the side panel keeps its own; 600 and 183 are the
    // starting widths.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes({600, 183});
    setCentralWidget(m_splitter);

    connect(EditBereich, &QComboBox::currentIndexChanged, this, [this] { EditBereichChange(); });
    connect(ListBoxVorlage, &QListWidget::itemDoubleClicked, this, [this] { ListBoxVorlageDblClick(); });
    connect(ListboxPrinter, &QListWidget::itemDoubleClicked, this, [this] { ListboxPrinterDblClick(); });
    // activated is sent only when the user picks an item, so filling these boxes from code does
    // not call the change handlers.
    connect(cboxAlias, &QComboBox::activated, this, [this] { cboxAliasChange(); });
    connect(editTabelle, &QComboBox::activated, this, [this] { editTabelleChange(); });

    // ---- status bar: caret, "modified", (empty), slot, path
    for (int i = 0; i < 5; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        if (i < 4) {
            StatusPanels[i]->setFixedWidth(75);
            statusBar()->addWidget(StatusPanels[i]);
        } else {
            StatusPanels[i]->setMinimumWidth(75);
            statusBar()->addWidget(StatusPanels[i], 1);
        }
    }
    resize(800, 600);
}

// ---- tabs

int TFormEditMain::SlotOfPage(QWidget *page) const
{
    // Reads the slot number stored by OpenScriptTab. No page, which means no tab is open, gives 0,
    // the value for "no current tab".
    return page ? page->property("tag").toInt() : 0;
}

bool TFormEditMain::AnyTabModified() const
{
    // Slots are numbered from 1 to kSlots, and slot 0 never holds a tab.
    for (int i = 1; i <= kSlots; ++i)
        if (m_slots[i].Editor && m_slots[i].Editor->isModified())
            return true;
    return false;
}

bool TFormEditMain::OpenScriptTab(const QString &file)
{
    // An empty `file` means a new unnamed tab. The path is added to the recent list before any
    // checks, so it stays there even when opening fails below.
    const QString path = file.isEmpty() ? QString() : AbsoluteName(file);
    if (!path.isEmpty())
        AddRecentFile(path);
    int slot = 0;
    // Takes the free slot with the lowest number.
    for (int i = 1; i <= kSlots && slot == 0; ++i)
        if (!m_slots[i].Editor)
            slot = i;
    if (slot == 0) {
        ShowError(QStringLiteral("Kein weiters Fenster möglich"));
        return false;
    }
    if (!path.isEmpty()) {
        const QString key = SameFileKey(path);
        for (int i = 1; i <= kSlots; ++i) {
            // Compares resolved keys, so a path reached through a link or written with ".." is
            // still found as already open.
            if (m_slots[i].Editor && m_slots[i].TabPath != kUnnamedPath && SameFileKey(m_slots[i].TabPath) == key) {
                ShowError(QStringLiteral("Datei bereits offen"));
                return false;
            }
        }
    }
    QString text;
    // A path that does not exist opens an empty tab under that path, and the file is first created
    // when the tab is saved.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        const Result<QString> loaded = ScriptFile::Load(path);
        if (!loaded) {
            ShowError(loaded.error());
            return false;
        }
        text = *loaded;
    }

    TabSlot &s = m_slots[slot];
    if (!path.isEmpty()) {
        s.TabPath = path;
        s.TabName = QFileInfo(path).fileName();
        // Takes up to three characters after the last dot, e.g. "report.qvr" gives "qvr" and
        // "a.backup" gives "bac"; a name without a dot gives an empty extension.
        s.TabExt = s.TabName.contains(QLatin1Char('.')) ? s.TabName.mid(s.TabName.lastIndexOf(QLatin1Char('.')) + 1, 3)
                                                        : QString();
    } else {
        s.TabPath = kUnnamedPath;
        s.TabName = kUnnamedName;
        s.TabExt = QStringLiteral("QVR");
    }
    s.Page = new QWidget;
    s.Page->setObjectName(QStringLiteral("TabSheet%1").arg(slot));
    s.Page->setProperty("tag", slot);
    auto *layout = new QVBoxLayout(s.Page);
    layout->setContentsMargins(0, 0, 0, 0);
    s.Editor = new TScriptEditor(m_editorFont, s.Page);
    s.Editor->setObjectName(QStringLiteral("Editor%1").arg(slot));
    layout->addWidget(s.Editor);
    s.Editor->setText(text);
    // Clearing the undo buffer stops undo from going back past the loaded text, and
    // setModified(false) marks the loaded text as unchanged.
    s.Editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    s.Editor->setModified(false);
    s.Editor->SetKeywordLists(KeywordFile::ReadKeywordFile());
    TScriptEditor *editor = s.Editor;
    // Only the active editor updates the caret and "modified" panels, so changes in background
    // tabs are ignored.
    const auto caret = [this, editor] {
        if (editor == ActiveEditor())
            UpdateCaretStatus();
    };
    connect(editor, &TScriptEditor::CaretMoved, this, caret);
    connect(editor, &QsciScintilla::modificationChanged, this, caret);
    qCInfo(lcQuillo).noquote() << "tab" << slot << "opened:" << s.TabPath;

    // addTab can already send currentChanged, for example for the first tab. CurrentTab and the
    // status are therefore set again explicitly after the tab is made current.
    Pages->addTab(s.Page, s.TabName);
    Pages->setCurrentWidget(s.Page);
    CurrentTab = slot;
    UpdateTabStatus();
    UpdateCaretStatus();
    return true;
}

bool TFormEditMain::CloseTab(int slot)
{
    if (slot < 1 || slot > kSlots || !m_slots[slot].Editor)
        return false;
    TabSlot &s = m_slots[slot];
    if (s.Editor->isModified()) {
        const int answer = MessageService::instance().askYesNoCancel(
            QStringLiteral("Bestätigen"), QStringLiteral("Speichere Änderungen in %1?").arg(s.TabPath));
        // Yes saves and No discards; any other answer, such as Cancel, keeps the tab open.
        if (answer != ModalResult::Yes && answer != ModalResult::No)
            return false;
        // A save that did not happen (failed, or its dialog cancelled) keeps the tab.
        if (answer == ModalResult::Yes && !SaveTab(slot))
            return false;
    }
    QWidget *page = s.Page;
    // The slot is emptied before the tab is removed, so a PagesChange caused by removeTab no
    // longer sees this editor. Deleting the page also deletes the editor inside it.
    s = TabSlot{};
    Pages->removeTab(Pages->indexOf(page));
    delete page;
    // Makes the open tab with the lowest slot number current, not the neighbour of the tab that
    // was closed.
    ActivateTab(0);
    return true;
}

void TFormEditMain::ActivateTab(int slot)
{
    // When the slot is out of range or empty, the open tab with the lowest slot is used. With no
    // tabs, slot stays 0 and PagesChange clears the status panels.
    if (slot < 1 || slot > kSlots || !m_slots[slot].Editor) {
        slot = 0;
        for (int i = 1; i <= kSlots && slot == 0; ++i)
            if (m_slots[i].Editor)
                slot = i;
    }
    if (slot > 0)
        Pages->setCurrentWidget(m_slots[slot].Page);
    PagesChange();
}

void TFormEditMain::PagesChange()
{
    CurrentTab = SlotOfPage(Pages->currentWidget());
    UpdateTabStatus();
    UpdateCaretStatus();
}

bool TFormEditMain::WriteTab(int slot)
{
    TabSlot &s = m_slots[slot];
    const Result<> saved = ScriptFile::Save(s.TabPath, s.Editor->text());
    // When the write fails, the tab stays marked as modified.
    if (!saved) {
        ShowError(saved.error());
        return false;
    }
    s.Editor->setModified(false);
    UpdateCaretStatus();
    return true;
}

bool TFormEditMain::SaveTab(int slot)
{
    if (slot < 1 || slot > kSlots || !m_slots[slot].Editor)
        return false;
    // An unnamed tab is recognised by its name, so saving it always asks for a file name first.
    if (m_slots[slot].TabName == kUnnamedName)
        return SaveTabAs(slot);
    return WriteTab(slot);
}

bool TFormEditMain::SaveTabAs(int slot)
{
    if (slot < 1 || slot > kSlots || !m_slots[slot].Editor)
        return false;
    TabSlot &s = m_slots[slot];
    const QString chosen =
        Dialogs().SaveScriptAs(this, s.TabPath, s.TabExt, UmlautToAscii(s.TabExt) == QLatin1String("QVR"));
    // An empty result means the dialog was cancelled, and nothing is changed.
    if (chosen.isEmpty())
        return false;
    raise();
    activateWindow();
    const QString path = AbsoluteName(chosen);
    const QString key = SameFileKey(path);
    // The tab's own slot is skipped, so saving under its current name is allowed.
    for (int i = 1; i <= kSlots; ++i) {
        if (i != slot && m_slots[i].Editor && m_slots[i].TabPath != kUnnamedPath && SameFileKey(m_slots[i].TabPath) == key) {
            ShowError(QStringLiteral("Datei bereits offen"));
            return false;
        }
    }
    // The old path and name are put back when the write fails. TabExt is not changed by Save As.
    const TabSlot before = s;
    s.TabPath = path;
    s.TabName = QFileInfo(path).fileName();
    if (!WriteTab(slot)) {
        s.TabPath = before.TabPath;
        s.TabName = before.TabName;
        return false;
    }
    Pages->setTabText(Pages->indexOf(s.Page), s.TabName);
    UpdateCaretStatus();
    UpdateTabStatus();
    return true;
}

QString TFormEditMain::SetupFileOf(const QString &reportPath)
{
    // The setup file is the report path with the ".CFG" extension, as found by
    // PrinterSetupFile::Locate.
    return PrinterSetupFile::Locate(ChangeExt(reportPath, QStringLiteral(".CFG")));
}

void TFormEditMain::UpdateCaretStatus()
{
    TScriptEditor *ed = ActiveEditor();
    if (!ed) {
        StatusPanels[0]->clear();
        StatusPanels[1]->clear();
        return;
    }
    StatusPanels[1]->setText(ed->isModified() ? QStringLiteral("modified") : QString());
    StatusPanels[0]->setText(QStringLiteral("%1 : %2").arg(ed->CaretLine() + 1).arg(ed->CaretColumn() + 1));
}

void TFormEditMain::UpdateTabStatus()
{
    if (!ActiveEditor()) {
        StatusPanels[3]->clear();
        StatusPanels[4]->clear();
        return;
    }
    StatusPanels[3]->setText(QString::number(CurrentTab));
    StatusPanels[4]->setText(m_slots[CurrentTab].TabPath);
    // The file is checked on every status update. The result enables the setup button and the
    // delete command, and chooses between "bearbeiten" and "erstellen" in the menu text.
    const bool setup = QFileInfo(SetupFileOf(m_slots[CurrentTab].TabPath)).isFile();
    BtDruckerSetup->setEnabled(setup);
    MnDruckerSetupLoeschen->setEnabled(setup);
    MnDruckerSetup->setText(setup ? QStringLiteral("Drucker Setup bearbeiten") : QStringLiteral("Drucker Setup erstellen"));
}

// ---- recent files and placement

void TFormEditMain::AddRecentFile(const QString &file)
{
    // An existing entry moves to the top instead of appearing twice. The strings are compared
    // exactly, so one file written two ways gives two entries.
    m_recent.removeAll(file);
    m_recent.prepend(file);
    while (m_recent.size() > kRecentFiles)
        m_recent.removeLast();
    SaveSetting(QStringLiteral("RecentFiles"), m_recent);
    RebuildRecentMenu();
}

void TFormEditMain::RebuildRecentMenu()
{
    // Deleting the old actions also removes them from the menu.
    qDeleteAll(m_recentActions);
    m_recentActions.clear();
    for (int i = 0; i < m_recent.size(); ++i) {
        const QString file = m_recent.at(i);
        // Gives the accelerators 1 to 9 and 0 for the tenth entry, e.g. i = 9 gives "&0 <path>".
        QAction *a = MnDatei->addAction(QStringLiteral("&%1 %2").arg(i + 1 == 10 ? 0 : i + 1).arg(file));
        a->setObjectName(QStringLiteral("MnRecent%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, file] { OpenRecentFile(file); });
        m_recentActions << a;
    }
    m_recentSeparator->setVisible(!m_recent.isEmpty());
}

void TFormEditMain::OpenRecentFile(const QString &file)
{
    raise();
    activateWindow();
    OpenScriptTab(file);
    // The folder is updated even when the tab could not be opened.
    OpenFolder = ReportPath::Folder(file);
}

void TFormEditMain::SaveSetting(const QString &key, const QVariant &value)
{
    NimbraSettings settings(QStringLiteral("EditMain"));
    settings.setValue(key, value);
}

void TFormEditMain::RestorePlacement()
{
    // The stored geometry is applied only once; later shows keep the window where it is.
    if (m_placementRestored)
        return;
    m_placementRestored = true;
    const NimbraSettings settings(QStringLiteral("EditMain"));
    const QByteArray geometry = settings.value(QStringLiteral("Geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

void TFormEditMain::SavePlacement()
{
    SaveSetting(QStringLiteral("Geometry"), saveGeometry());
}

void TFormEditMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events sent by the window system, such as restoring from minimized, are skipped; only a
    // show the program itself requests restores the placement and fills the side panel.
    if (event->spontaneous())
        return;
    RestorePlacement();
    FillSidePanel();
}

void TFormEditMain::closeEvent(QCloseEvent *event)
{
    // A run or its printing is on the stack: the program cannot end under it; a
    // run is told to stop.
    if (RunUnderWay()) {
        // The close is refused either way, and a run that has been aborted lets a later close go
        // through once it has stopped.
        if (m_engine && m_engine->Running())
            m_engine->Abort();
        event->ignore();
        return;
    }
    // The table viewer posts its pending edit first; when it cannot, nothing closes.
    if (m_viewer && !m_viewer->close()) {
        event->ignore();
        return;
    }
    // Each modified tab asks in turn. A cancel at any tab stops the close, but the tabs already
    // closed stay closed.
    for (int i = 1; i <= kSlots; ++i) {
        if (m_slots[i].Editor && !CloseTab(i)) {
            event->ignore();
            return;
        }
    }
    // The placement is saved only when every tab is closed and the close goes ahead.
    SavePlacement();
    event->accept();
    RequestQuit();
}

// ---- file commands

void TFormEditMain::NewClick()
{
    OpenScriptTab(QString());
}

void TFormEditMain::OpenClick()
{
    const QString file = Dialogs().OpenScript(this, OpenFolder);
    if (file.isEmpty())
        return;
    raise();
    activateWindow();
    OpenScriptTab(file);
    OpenFolder = ReportPath::Folder(AbsoluteName(file));
}

void TFormEditMain::CloseClick()
{
    if (CurrentTab)
        CloseTab(CurrentTab);
}

void TFormEditMain::SaveClick()
{
    if (CurrentTab)
        SaveTab(CurrentTab);
}

void TFormEditMain::SaveAsClick()
{
    if (CurrentTab)
        SaveTabAs(CurrentTab);
}

void TFormEditMain::SaveAllClick()
{
    for (int i = 1; i <= kSlots; ++i)
        if (m_slots[i].Editor && m_slots[i].Editor->isModified())
            SaveTab(i);
}

void TFormEditMain::CloseAllClick()
{
    for (int i = 1; i <= kSlots; ++i)
        if (m_slots[i].Editor)
            CloseTab(i);
}

void TFormEditMain::TableViewerClick()
{
    // Without a print form the viewer cannot be created, and the command does nothing.
    if (!m_print)
        return;
    // The viewer is created once and reused; it has no parent and is deleted in the destructor.
    if (!m_viewer)
        m_viewer = new TformadsExplorer(*m_print);
    m_viewer->ShowTableViewer(cboxAlias->currentText(), editTabelle->currentText());
}

// ---- search and replace

bool TFormEditMain::SearchOnce()
{
    TScriptEditor *ed = ActiveEditor();
    if (!ed || !ed->FindForward(SearchText))
        return false;
    ed->setFocus();
    return true;
}

bool TFormEditMain::AskReplace()
{
    // Repaints so the found text is shown selected before the modal question appears.
    ActiveEditor()->repaint();
    if (!AskYesNo(QStringLiteral("Ersetzen ?")))
        return false;
    ActiveEditor()->ReplaceSelection(ReplaceText);
    return true;
}

void TFormEditMain::SearchClick()
{
    if (!ActiveEditor())
        return;
    QString text = SearchText;
    // The dialog starts with the previous search text, and Cancel leaves that text unchanged.
    if (!Dialogs().InputQuery(this, QStringLiteral("Suchen"), QStringLiteral("Text"), &text))
        return;
    SearchText = text;
    // A plain search turns replace mode off, so F3 only searches again.
    ReplaceMode = false;
    SearchOnce();
}

void TFormEditMain::SearchAgainClick()
{
    if (!ActiveEditor() || SearchText.isEmpty())
        return;
    if (!SearchOnce()) {
        ShowInfo(QStringLiteral("Kein weiters Vorkommen gefunden"));
        return;
    }
    // In replace mode, F3 offers to replace each new match it finds.
    if (ReplaceMode)
        AskReplace();
}

bool TFormEditMain::ReplaceDialog(bool all)
{
    TInputFields fields;
    fields.ResetFields();
    fields.InputCount = 2;
    fields.CaptionText = QStringLiteral("Text ersetzen");
    fields.InputLabel[1] = QStringLiteral("Suchen");
    fields.InputValue[1] = SearchText;
    fields.InputLabel[2] = QStringLiteral("Ersetzen");
    fields.InputValue[2] = ReplaceText;
    if (all)
        fields.HeaderText = QStringLiteral("Alle Vorkommen des Suchtextes\nwerden durch den Ersetztext ersetzt!\n"
                                           "Es erfolgt keine Sicherheitsabfrage.");
    if (!Dialogs().ExecuteInputs(this, fields))
        return false;
    // The mode and both texts are stored even when the search text is empty; the false result then
    // stops the caller from searching.
    ReplaceMode = true;
    SearchText = fields.InputValue[1];
    ReplaceText = fields.InputValue[2];
    return !SearchText.isEmpty();
}

void TFormEditMain::ReplaceClick()
{
    if (!ActiveEditor() || !ReplaceDialog(false))
        return;
    if (!SearchOnce()) {
        ShowInfo(QStringLiteral("Kein Vorkommen gefunden"));
        return;
    }
    AskReplace();
}

void TFormEditMain::ReplaceAllClick()
{
    TScriptEditor *ed = ActiveEditor();
    if (!ed || !ReplaceDialog(true))
        return;
    // Each search starts after the text just inserted, so this ends at the end.
    ed->beginUndoAction();
    while (SearchOnce())
        ed->ReplaceSelection(ReplaceText);
    ed->endUndoAction();
}

// ---- settings, report and help commands

void TFormEditMain::FontClick()
{
    // The dialog starts with the active editor's font, or with the stored font when no tab is
    // open.
    QFont font = ActiveEditor() ? ActiveEditor()->EditorFont() : m_editorFont;
    if (!Dialogs().ChooseFont(this, &font))
        return;
    raise();
    activateWindow();
    // Only the active editor gets the new font; other open tabs keep theirs, and m_editorFont is
    // used for tabs opened later.
    if (TScriptEditor *ed = ActiveEditor())
        ed->SetEditorFont(font);
    m_editorFont = font;
    SaveSetting(QStringLiteral("Font"), font.toString());
}

void TFormEditMain::RegisterClick()
{
    const QString program = QCoreApplication::applicationFilePath();
    // The first failure is reported and the second registration is not tried.
    try {
        RegisterFileType(QStringLiteral("QVRReport"), QStringLiteral("QVR-Report-Datei"), QStringLiteral(".qvr"), program);
        RegisterFileType(QStringLiteral("PMTPrintfile"), QStringLiteral("PMT-Print-Datei"), QStringLiteral(".pmt"),
                         program);
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
}

void TFormEditMain::StartClick()
{
    if (!m_repStart || RunUnderWay())
        return;
    DevelopMode = true;
    // The destructor clears DevelopMode on every way out of this function, including an exception
    // from the run.
    struct ClearDevelopMode
    {
        ~ClearDevelopMode() { DevelopMode = false; }
    } clear;
    // Modified tabs are saved before the run. A failed save is reported but does not stop the run.
    SaveAllClick();
    // A main report, when one is set, is run instead of the current tab; with no tab open the path
    // is empty.
    m_repStart->StartReportFile(!MainReport.isEmpty() ? MainReport : CurrentTab ? m_slots[CurrentTab].TabPath : QString());
}

void TFormEditMain::ParameterClick()
{
    SaveAllClick();
    if (m_repStart)
        m_repStart->ShowReportParameters(!MainReport.isEmpty() ? MainReport
                                         : CurrentTab           ? m_slots[CurrentTab].TabPath
                                                                : QString());
}

void TFormEditMain::SetMainReportClick()
{
    if (!CurrentTab)
        return;
    // The path is copied at this moment, so a later Save As of that tab does not change the main
    // report.
    MainReport = m_slots[CurrentTab].TabPath;
    MnHauptreport->setText(QStringLiteral("Hauptreport : ") + m_slots[CurrentTab].TabName);
}

void TFormEditMain::FreeMainReportClick()
{
    MainReport.clear();
    MnHauptreport->setText(QStringLiteral("Hauptreport festlegen"));
}

void TFormEditMain::PrinterSetupClick()
{
    if (!CurrentTab)
        return;
    const QString file = SetupFileOf(m_slots[CurrentTab].TabPath);
    // Default settings are used when there is no setup file or it cannot be read.
    PrinterSettings settings;
    if (QFileInfo(file).isFile()) {
        const Result<PrinterSettings> saved = PrinterSetupFile::Read(file);
        if (saved)
            settings = *saved;
    }
    // The file is written only when the dialog is accepted; the status update then shows whether a
    // setup file exists.
    if (Dialogs().PrinterSetup(this, &settings)) {
        const Result<> written = PrinterSetupFile::Write(file, settings);
        if (!written)
            ShowError(written.error());
    }
    UpdateTabStatus();
}

void TFormEditMain::DeletePrinterSetupClick()
{
    if (!CurrentTab)
        return;
    const QString file = SetupFileOf(m_slots[CurrentTab].TabPath);
    // A missing file is not reported; only a failed removal of an existing file is.
    if (QFileInfo(file).isFile() && !QFile::remove(file))
        ShowError(QStringLiteral("Die Datei %1 kann nicht gelöscht werden.").arg(file));
    UpdateTabStatus();
}

void TFormEditMain::InfoClick()
{
    ShowInfo(QStringLiteral("QVR Reportgenerator\nVersion 1.3,002-p42"));
}

void TFormEditMain::ShowHelp()
{
    // The help viewer's settings: beside the program, else in the user's settings.
    const QString name = QStringLiteral("Verdix.ini");
    QString ini;
    // The program folder is searched first; the file name is matched without regard to letter
    // case.
    for (const QString &folder : {ProgramDir, Paths::withSlash(QStandardPaths::writableLocation(
                                                  QStandardPaths::GenericConfigLocation))}) {
        if (!folder.isEmpty() && Paths::existsNoCase(folder, name)) {
            ini = Paths::findNoCase(folder, name);
            break;
        }
    }
    if (ini.isEmpty())
        return;
    // The folder of the help viewer comes from the "Path" key of the [Explorer] section, and
    // without it nothing starts.
    const QString path = IniFile(ini).readString(QStringLiteral("Explorer"), QStringLiteral("Path"));
    if (path.isEmpty())
        return;
    // Tries the name without an extension first, then with ".exe".
    QString viewer = Paths::findNoCase(path, QStringLiteral("Helvix"));
    if (!QFileInfo(viewer).isFile())
        viewer = Paths::findNoCase(path, QStringLiteral("Helvix.exe"));
    ExecuteFile(viewer, QStringLiteral("Drelvik"), path);
}
