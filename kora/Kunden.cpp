/*
 * The customer master window: a tabbed form over the Kunden table, with MessInfo following the
 * current customer and Messdaten following the current measurement, plus a filter bar, a details
 * page and a measurements page. The constructor builds every widget and connection, but the tables
 * are opened and the grid models made only in FormShow, on the first show, so every handler checks
 * that the tables are active or the models exist. Edits are posted before refreshes, renames,
 * deletions and closing, and a pending customer-number change is turned into a rename before
 * navigation or close. The send-list buttons ask the instrument link about the device, pick or
 * open one send window through TSendForms, then add customers with AddToSendList. TCustomerState
 * carries the window's existence, visibility, selection and send-list flags to the rest of the
 * program.
 */
#include "kora/Kunden.h"

#include "kora/core/ChangeJournal.h"
#include "kora/core/CustomerState.h"
#include "platform/gui/data/DBEdit.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/FormParts.h"
#include "kora/core/Global.h"
#include "kora/HelpFile.h"
#include "kora/GridLayout.h"
#include "kora/Input1.h"
#include "kora/InstrumentLink.h"
#include "kora/KundenExport.h"
#include "kora/Lang.h"
#include "kora/core/MessageTables.h"
#include "kora/Paswd.h"
#include "kora/core/QVRClient.h"
#include "kora/ReportAusw.h"
#include "kora/SendList.h"
#include "kora/core/SendListCommands.h"
#include "kora/core/Settings.h"
#include "kora/core/TableUtils.h"
#include "kora/core/TransferDispatch.h"
#include "kora/link/LinkTexts.h"
#include "platform/Cp1252.h"
#include "platform/SaveFile.h"
#include "platform/Utf8Scan.h"
#include "platform/RegionalFormats.h"
#include "platform/DateValue.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Mapi.h"
#include "shared/Tools.h"
#include "shared/gui/InputDialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIconEngine>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A button inside a line edit shows its action's icon only: this one draws a text in
// the palette's text colour at whatever size the field asks for.
class TTextIconEngine : public QIconEngine
{
public:
    explicit TTextIconEngine(const QString &text) : m_text(text) {}
    // The text is drawn at three quarters of the rect height, never below 8 pixels: a 16-pixel
    // field gets a 12-pixel font, while a 10-pixel one would give 7 and so gets 8. A disabled icon
    // takes the palette's disabled text colour; every other mode takes the active one. The
    // painter's state is saved and restored, so the caller's font and pen are left as they were.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const QPalette palette = QGuiApplication::palette();
        QFont font = QGuiApplication::font();
        font.setPixelSize(qMax(8, rect.height() * 3 / 4));
        font.setBold(true);
        painter->save();
        painter->setFont(font);
        painter->setPen(palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::Text));
        painter->drawText(rect, Qt::AlignCenter, m_text);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon may ask for pixmaps instead of painting directly; a transparent pixmap of the
        // requested size is filled by paint, so both routes look the same.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }
    // The copy carries only the text, which is the engine's whole state.
    QIconEngine *clone() const override { return new TTextIconEngine(m_text); }

private:
    QString m_text;
};

// Entries of the message tables.
constexpr int kNeuerKundensatz = 0;      // StrHolderLang
constexpr int kKundennr = 1;
constexpr int kMessungLoeschen = 2;
constexpr int kKundeLoeschen = 3;
constexpr int kSchonInListe = 5;
constexpr int kListeVoll = 6;
constexpr int kFilterTexte = 7;          // 7 to 13, in criterion order
// The same number as kFilterTexte, but in another table, so the two do not collide.
constexpr int kKundeVorhanden = 7;       // StrHolderMsgdlg
constexpr int kFilterartWaehlen = 8;
constexpr int kAlleDatenLoeschen = 11;
constexpr int kMessdatenLoeschen = 12;
constexpr int kDatenverbindung = 17;     // StrHolder1

// The key of the Kunden table: its index, the master field that MessInfo and Messdaten follow, and
// the first grid column.
const QString kID = QStringLiteral("ID");
// Used by both the load and the save dialog of the notes; saving adds .TXT when the chosen name
// has no suffix.
const QString kFileFilter = QStringLiteral("Text files (*.TXT);;RichText files (*.RTF);;All files (*)");

// The object name is what a lookup by name, such as findChild, finds the entry by.
QAction *menuItem(QMenu *menu, const QString &name, const QString &caption)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// A plain widget button, unlike the QAction items that ToolItem puts on the tool bars.
QToolButton *button(QWidget *parent, const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    return b;
}

// The three device flags are not exclusive as data; each send handler tests them in its own order,
// and the first one set wins.
DeviceKindFlags deviceKind(const TKoraSettings &s)
{
    return {s.olddevice, s.newdevice, s.automatic};
}

// The grid's column titles (language files may set them anew).
void setTitles(TAdsTableModel *model, const QStringList &titles)
{
    // Column i gets title i; a list shorter than the model leaves the remaining titles as the
    // model gives them.
    for (int i = 0; i < titles.size(); ++i)
        model->setHeaderData(i, Qt::Horizontal, titles.at(i));
}

// Title clicks act on the grid's columns instead of selecting them.
void titleClicksOnly(TDBGrid *grid)
{
    // Without this, pressing a title would select the whole column; sectionClicked is still sent
    // and drives the title-click handlers.
    QObject::disconnect(grid->horizontalHeader(), &QHeaderView::sectionPressed, grid, &QTableView::selectColumn);
    grid->horizontalHeader()->setSectionsClickable(true);
}

// A mail address that a mail program would read as more than an address.
bool plainAddress(const QString &address)
{
    for (const QChar c : address)
        if (c == QLatin1Char('?') || c == QLatin1Char('&') || c.isSpace())
            return false;
    return true;
}

QString readTextFile(const QString &name, QString *error)
{
    // The error text is filled only when the file cannot be opened; an empty but readable file
    // returns an empty text with no error, which the caller treats as success.
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return QString();
    }
    return DecodeTextFile(f.readAll());
}

} // namespace

TFormKunden::TFormKunden(TAdsConnection *connection, const TKundenServices &services, QWidget *parent)
    : QWidget(parent), Connection(connection), m_services(services)
{
    MarkForm(this, QStringLiteral("FormKunden"));
    setWindowTitle(QStringLiteral("Kunden Stammtabelle"));

    // The tables get their index settings here but are opened only in FormShow, where the master
    // links are also set.
    TableStamm = TableComponent(this, QStringLiteral("TableStamm"), connection, QStringLiteral("Kunden"));
    TableStamm->SetIndexFieldNames(kID);
    TableMessInfo = TableComponent(this, QStringLiteral("TableMessInfo"), connection, QStringLiteral("MessInfo"));
    TableMessInfo->SetIndexName(QStringLiteral("KUNDENNR"));
    tablemess = TableComponent(this, QStringLiteral("tablemess"), connection, QStringLiteral("Messdaten"));
    tablemess->SetIndexFieldNames(QStringLiteral("ID;MWNr"));
    TableMAWT = TableComponent(this, QStringLiteral("TableMAWT"), connection, QStringLiteral("MAWTemp"));
    TableMAWT->SetIndexFieldNames(QStringLiteral("KundenNr;ID"));

    // Dialog steps are function members so they can be swapped; the constructor installs the
    // interactive ones.
    AskNumber = ExecuteInput1;
    // From and to are in and out parameters in DateValue form; the dialog numbers its inputs from
    // 1. On cancel both stay untouched and false is returned.
    AskDateRange = [this](double &from, double &to) {
        TFormInputx dialog(TFormInputx::Variant::Kora, this);
        dialog.ResetInputs();
        dialog.CaptionText = QStringLiteral("Datumseingrenzung");
        dialog.HeaderText = QStringLiteral("Bitte geben Sie den gewünschten Zeitraum für die Kundenauswahl ein");
        dialog.InputCount = 2;
        dialog.InputLabel[1] = QStringLiteral("Von");
        dialog.InputLabel[2] = QStringLiteral("bis");
        dialog.InputIsDate[1] = dialog.InputIsDate[2] = true;
        dialog.InputDate[1] = from;
        dialog.InputDate[2] = to;
        if (!dialog.ExecuteInputs())
            return false;
        from = dialog.InputDate[1];
        to = dialog.InputDate[2];
        return true;
    };
    // The result is the DeleteConfirmed flag as it stands once the password dialog has closed.
    ConfirmDeletion = [this] {
        PasswordDlg(m_services.Settings).exec();
        return DeleteConfirmed;
    };
    // The date-range button takes today's date from here.
    Today = [] { return QDate::currentDate(); };

    // Menu.
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *datei = MainMenu1->addMenu(QStringLiteral("Datei"));
    datei->setObjectName(QStringLiteral("Datei1"));
    Schliessen1 = menuItem(datei, QStringLiteral("Schliessen1"), QStringLiteral("Schliessen"));
    QMenu *sonder = MainMenu1->addMenu(QStringLiteral("Sonderfunktionen"));
    sonder->setObjectName(QStringLiteral("Sonderfunktionen1"));
    ExportKunden1 = menuItem(sonder, QStringLiteral("ExportKunden1"), QStringLiteral("Export Kunden"));
    ExportMessdaten1 = menuItem(sonder, QStringLiteral("ExportMessdaten1"), QStringLiteral("Export Messdaten "));
    ImportCSV1 = menuItem(sonder, QStringLiteral("ImportCSV1"), QStringLiteral("Import CSV"));
    ExportCSV1 = menuItem(sonder, QStringLiteral("ExportCSV1"), QStringLiteral("Export CSV"));
    KundenImportausExcel1 = menuItem(sonder, QStringLiteral("KundenImportausExcel1"), QStringLiteral("Kunden Import aus Excel"));
    // Hidden, though its handler is connected below.
    KundenImportausExcel1->setVisible(false);
    QMenu *tabellen = MainMenu1->addMenu(QStringLiteral("Tabellen "));
    tabellen->setObjectName(QStringLiteral("Tabellen1"));
    Datenbankleeren1 = menuItem(tabellen, QStringLiteral("Datenbankleeren1"), QStringLiteral("Datenbank leeren"));
    MessDatenleeren1 = menuItem(tabellen, QStringLiteral("MessDatenleeren1"), QStringLiteral("MessDaten leeren"));
    QMenu *info = MainMenu1->addMenu(QStringLiteral("Info"));
    info->setObjectName(QStringLiteral("Info1"));
    Info2 = menuItem(info, QStringLiteral("Info2"), QStringLiteral("Info Gerät"));

    // Tool bar.
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtClose = ToolItem(ToolBar1, QStringLiteral("BtClose"), QStringLiteral("Schliessen"), QStringLiteral("Fenster schliessen"));
    ToolButton11 = ToolItem(ToolBar1, QStringLiteral("ToolButton11"), QStringLiteral("Hilfe"), QStringLiteral("Hilfe"));
    DBNavigator1 = new TDBNavigator(QStringLiteral("DBNavigator1"), ToolBar1);
    // No insert, delete or edit buttons: new customers and deletions go through Neu and Löschen,
    // which check numbers and confirm.
    DBNavigator1->SetVisibleButtons({TDBNavigator::First, TDBNavigator::Prior, TDBNavigator::Next, TDBNavigator::Last,
                                     TDBNavigator::Post, TDBNavigator::Cancel, TDBNavigator::Refresh});
    ToolBar1->addWidget(DBNavigator1);
    ToolButton2 = ToolItem(ToolBar1, QStringLiteral("ToolButton2"), QStringLiteral("Neu"), QStringLiteral("Neu"));
    btEdit = ToolItem(ToolBar1, QStringLiteral("btEdit"), QStringLiteral("Edit"), QStringLiteral("Edit"));
    ToolButton12 = ToolItem(ToolBar1, QStringLiteral("ToolButton12"), QStringLiteral("Löschen"), QStringLiteral("Löschen"));
    ToolButton5 = ToolItem(ToolBar1, QStringLiteral("ToolButton5"), QStringLiteral("Excel"),
                           QStringLiteral("Transferiert die Tabelle nach Excel"));
    BTDrucken = ToolItem(ToolBar1, QStringLiteral("BTDrucken"), QStringLiteral("Drucken"),
                         QStringLiteral("Druckt die Kunden als Barcodeliste"));

    // The pages are added in this order, so the tab order is Tabelle, Details, Messdaten.
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    buildTablePage();
    buildDetailsPage();
    buildMeasurementsPage();

    auto *status = new QWidget(this);
    // Three panels, each 200 wide; Timer1Timer writes all three.
    StatusBarKunden = StatusPanels(status, QStringLiteral("StatusBarKunden"), 3, 200);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(ToolBar1);
    layout->addWidget(PageControl, 1);
    layout->addWidget(status);

    // One-second status refresh; FormShow starts it and closeEvent stops it.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormKunden::Timer1Timer);

    // The report choice and the exports get the window's tables.
    QVRClient1 = new TQVRClient(this);
    QVRClient1->setObjectName(QStringLiteral("QVRClient1"));
    // The export object works on the same three table objects as the grids, so it sees the current
    // row and the filter.
    KundenExport = new TKundenExport(connection, {TableStamm, TableMessInfo, tablemess}, services.Progress, this);
    connect(BTDrucken, &QAction::triggered, this, [this] {
        OpenReportForm(Connection, {TableStamm, TableMessInfo, tablemess, QVRClient1}, this);
    });
    connect(ToolButton5, &QAction::triggered, this, &TFormKunden::ToolButton5Click);
    connect(ExportKunden1, &QAction::triggered, KundenExport, &TKundenExport::ExportKunden);
    // The menu item acts only on the Messdaten page; the Excel button calls the same export with
    // true instead of false.
    connect(ExportMessdaten1, &QAction::triggered, this, [this] {
        if (PageControl->currentWidget() == TabMessungen)
            KundenExport->ExportMessdaten(false);
    });
    connect(ExportCSV1, &QAction::triggered, KundenExport, &TKundenExport::ExportCSV1Click);
    // After an import the grids are refreshed so the new rows show.
    connect(ImportCSV1, &QAction::triggered, this, [this] {
        KundenExport->ImportCSV1Click();
        RefreshTables();
    });
    connect(KundenImportausExcel1, &QAction::triggered, this, [this] {
        KundenExport->KundenImportausExcel1Click();
        RefreshTables();
    });

    connect(Schliessen1, &QAction::triggered, this, [this] { CloseWindow(this); });
    connect(BtClose, &QAction::triggered, this, [this] { CloseWindow(this); });
    connect(ToolButton11, &QAction::triggered, this, [this] { ShowHelpFile(QStringLiteral("Kunden"), m_services.Settings); });
    connect(ToolButton2, &QAction::triggered, this, &TFormKunden::ToolButton2Click);
    connect(btEdit, &QAction::triggered, this, &TFormKunden::btEditClick);
    connect(ToolButton12, &QAction::triggered, this, &TFormKunden::ToolButton12Click);
    connect(Datenbankleeren1, &QAction::triggered, this, &TFormKunden::Datenbankleeren1Click);
    connect(MessDatenleeren1, &QAction::triggered, this, &TFormKunden::MessDatenleeren1Click);
    connect(Info2, &QAction::triggered, this, &TFormKunden::Info2Click);
    connect(PageControl, &QTabWidget::currentChanged, this, &TFormKunden::PageControlChange);
    connect(DBNavigator1, &TDBNavigator::BeforeAction, this, &TFormKunden::DBNavigator1BeforeAction);

    // The window announces itself and starts with an unchanged send list; the destructor and
    // closeEvent reset these flags.
    TCustomerState &state = m_services.State;
    state.SetCustomerFormExists(true);
    state.SetSendListChanged(false);
    connect(&state, &TCustomerState::MeasurementsFiled, this, &TFormKunden::RefreshTables);
    // dbGridStamm must already exist here, so buildTablePage has to run before this connection.
    connect(&state, &TCustomerState::ClearSelectionRequested, dbGridStamm, &QAbstractItemView::clearSelection);
    // The send buttons follow the send window's open state from now on; FormShow sets them once
    // for the state at the first show.
    connect(&m_services.SendForms, &TSendForms::OpenChanged, this, &TFormKunden::sendButtonsFor);
    resize(760, 520);
}

// A window destroyed without a close event still resets the shared flags, because the destructor
// repeats what closeEvent does.
TFormKunden::~TFormKunden()
{
    // The tables go with the window's children: nobody listens any more.
    for (TAdsTable *t : {TableStamm, TableMessInfo, tablemess})
        t->disconnect();
    TCustomerState &state = m_services.State;
    state.SetCustomerFormExists(false);
    state.SetCustomerFormShown(false);
    state.SetSendListChanged(false);
}

void TFormKunden::buildTablePage()
{
    TabTabelle = new QWidget(PageControl);
    TabTabelle->setObjectName(QStringLiteral("TabTabelle"));
    PageControl->addTab(TabTabelle, QStringLiteral("Tabelle"));

    auto *label = new QLabel(QStringLiteral("Filterart"), TabTabelle);
    label->setObjectName(QStringLiteral("Label1"));
    EditFilterart = new QComboBox(TabTabelle);
    EditFilterart->setObjectName(QStringLiteral("EditFilterart"));
    // The item positions are the criterion kinds that the filter code compares currentIndex with
    // (TCustomerFilter::NoKind, TCustomerFilter::DateRange, and those FilterCriteria.Add takes),
    // so reordering the items changes what each one filters.
    EditFilterart->addItems({QString(), QStringLiteral("Kundennummer"), QStringLiteral("Name"), QStringLiteral("Firma"),
                             QStringLiteral("Postleitzahl"), QStringLiteral("Strasse"), QStringLiteral("von -bis Datum "),
                             QString()});
    auto *label2 = new QLabel(QStringLiteral("  Wert"), TabTabelle);
    label2->setObjectName(QStringLiteral("Label2"));
    EditFilterWert = new QLineEdit(TabTabelle);
    EditFilterWert->setObjectName(QStringLiteral("EditFilterWert"));
    // A QAction of its own: the text-and-position overload would be QWidget's
    // addAction(text, shortcut), which puts no button into the field.
    EditFilterWertButton = new QAction(QIcon(new TTextIconEngine(QStringLiteral("…"))), QStringLiteral("…"), EditFilterWert);
    EditFilterWertButton->setObjectName(QStringLiteral("EditFilterWertButton"));
    // Enabled only while the date-range kind is chosen, by EditFilterartChange.
    EditFilterWertButton->setEnabled(false);
    EditFilterWert->addAction(EditFilterWertButton, QLineEdit::TrailingPosition);
    BtAddFilter = button(TabTabelle, QStringLiteral("BtAddFilter"), QStringLiteral("Filter"), QStringLiteral("Filter aktivieren"));
    BtAlle = button(TabTabelle, QStringLiteral("BtAlle"), QStringLiteral("Alle"),
                    QStringLiteral("Alle Datensätze markieren und in Sendeliste übergeben"));
    BtDataToList = button(TabTabelle, QStringLiteral("BtDataToList"), QStringLiteral("Einzeln"),
                          QStringLiteral("Daten einzeln zur\nSendeliste hinzufügen"));
    // BtAddFilter becomes enabled when a value is typed; BtAlle and BtDataToList follow
    // sendButtonsFor.
    for (QToolButton *b : {BtAddFilter, BtAlle, BtDataToList})
        b->setEnabled(false);

    PanelFilterinfo = new QWidget(TabTabelle);
    PanelFilterinfo->setObjectName(QStringLiteral("PanelFilterinfo"));
    RxSpeedButton1 = button(PanelFilterinfo, QStringLiteral("RxSpeedButton1"), QStringLiteral("X"), QStringLiteral("Filter aufheben"));
    auto *filterLabel = new QLabel(QStringLiteral("Filter = "), PanelFilterinfo);
    filterLabel->setObjectName(QStringLiteral("Label3"));
    LableFilter = new QLabel(PanelFilterinfo);
    LableFilter->setObjectName(QStringLiteral("LableFilter"));
    // Plain text, so a filter value that looks like markup is shown as typed.
    LableFilter->setTextFormat(Qt::PlainText);
    auto *panelLayout = new QHBoxLayout(PanelFilterinfo);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(RxSpeedButton1);
    panelLayout->addWidget(filterLabel);
    panelLayout->addWidget(LableFilter, 1);
    // Shown by BtAddFilterClick while criteria exist, hidden again by the X button.
    PanelFilterinfo->hide();

    dbGridStamm = new TDBGrid(QStringLiteral("dbGridStamm"), TabTabelle);
    dbGridStamm->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended row selection: zurSendeliste1Click sends every selected row.
    dbGridStamm->setSelectionMode(QAbstractItemView::ExtendedSelection);
    titleClicksOnly(dbGridStamm);
    // The context menu is built from the grid's own actions, so no separate popup menu is needed.
    dbGridStamm->setContextMenuPolicy(Qt::ActionsContextMenu);
    zurSendeliste1 = new QAction(QStringLiteral("zur Sendeliste"), dbGridStamm);
    zurSendeliste1->setObjectName(QStringLiteral("zurSendeliste1"));
    zurSendeliste1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Ctrl+S acts only while the grid has the focus, so it does not collide with other shortcuts
    // of the window.
    zurSendeliste1->setShortcutContext(Qt::WidgetShortcut);
    Kundenmarkieren1 = new QAction(QStringLiteral("Kunden markieren"), dbGridStamm);
    Kundenmarkieren1->setObjectName(QStringLiteral("Kundenmarkieren1"));
    Kundenmarkieren1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    Kundenmarkieren1->setVisible(false);
    dbGridStamm->addAction(zurSendeliste1);
    dbGridStamm->addAction(Kundenmarkieren1);
    PopupMenu1 = nullptr;

    auto *bar = new QHBoxLayout;
    bar->addWidget(label);
    bar->addWidget(EditFilterart);
    bar->addWidget(label2);
    bar->addWidget(EditFilterWert, 1);
    bar->addWidget(BtAddFilter);
    bar->addWidget(BtAlle);
    bar->addWidget(BtDataToList);
    auto *layout = new QVBoxLayout(TabTabelle);
    layout->addLayout(bar);
    layout->addWidget(PanelFilterinfo);
    layout->addWidget(dbGridStamm, 1);

    connect(EditFilterart, &QComboBox::currentIndexChanged, this, &TFormKunden::EditFilterartChange);
    connect(EditFilterWert, &QLineEdit::textChanged, this, &TFormKunden::EditFilterWertChange);
    // Enter in the value field applies the filter as the Filter button does.
    connect(EditFilterWert, &QLineEdit::returnPressed, this, &TFormKunden::BtAddFilterClick);
    connect(EditFilterWertButton, &QAction::triggered, this, &TFormKunden::EditFilterWertButtonClick);
    connect(BtAddFilter, &QToolButton::clicked, this, &TFormKunden::BtAddFilterClick);
    connect(BtAlle, &QToolButton::clicked, this, &TFormKunden::BtAlleClick);
    connect(BtDataToList, &QToolButton::clicked, this, &TFormKunden::BtDataToListClick);
    connect(RxSpeedButton1, &QToolButton::clicked, this, &TFormKunden::RxSpeedButton1Click);
    connect(zurSendeliste1, &QAction::triggered, this, &TFormKunden::zurSendeliste1Click);
    connect(dbGridStamm, &QAbstractItemView::doubleClicked, this, &TFormKunden::dbGridStammDblClick);
    connect(dbGridStamm, &TDBGrid::RowSelected, this, &TFormKunden::dbGridStammRowSelect);
    connect(dbGridStamm->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormKunden::dbGridStammTitleClick);
}

void TFormKunden::buildDetailsPage()
{
    TabDetails = new QWidget(PageControl);
    TabDetails->setObjectName(QStringLiteral("TabDetails"));
    PageControl->addTab(TabDetails, QStringLiteral("Details"));

    // A length of zero or less leaves the edit's default limit.
    auto edit = [this](const QString &name, int maxLength) {
        auto *e = new TDBEdit(name, TabDetails);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    DBEditID = edit(QStringLiteral("DBEditID"), 16);
    // The number is never written through the field; a typed number reaches the table only through
    // RenameCustomerNumber, which checks it.
    DBEditID->WritesField = false;
    DBEditName1 = edit(QStringLiteral("DBEditName1"), 23);
    DBEditName2 = edit(QStringLiteral("DBEditName2"), 100);
    DBEditFirma1 = edit(QStringLiteral("DBEditFirma1"), 100);
    DBEditFirma2 = edit(QStringLiteral("DBEditFirma2"), 100);
    DBEditTel1 = edit(QStringLiteral("DBEditTel1"), 15);
    DBEdittel2 = edit(QStringLiteral("DBEdittel2"), 15);
    DBEditStrasse = edit(QStringLiteral("DBEditStrasse"), 100);
    DBEditPLZ = edit(QStringLiteral("DBEditPLZ"), 20);
    DBEditOrt = edit(QStringLiteral("DBEditOrt"), 100);
    DBEditAnlagennummer = edit(QStringLiteral("DBEditAnlagennummer"), 40);
    DBEditMobil = edit(QStringLiteral("DBEditMobil"), 15);
    DBEditEMail = edit(QStringLiteral("DBEditEMail"), 30);
    RxBMailto = button(TabDetails, QStringLiteral("RxBMailto"), QStringLiteral("Mail to"), QStringLiteral("Mail to"));
    DBMemoInfo = new TDBMemo(QStringLiteral("DBMemoInfo"), TabDetails);
    DBMemoInfo->MaxLength = 120;
    DBMemoInfo->setToolTip(QStringLiteral("Info auch im Report"));
    DBMemoInfo->setMaximumHeight(60);
    // The number starts locked and grey; btEditClick unlocks it.
    setIdEditable(false);

    auto *form = new QGridLayout;
    // Each row puts its label in column c and its widget in column c+1, giving two label/field
    // pairs side by side; the e-mail row is built by hand because it holds an edit and a button.
    auto row = [&](int r, int c, const QString &labelName, const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, TabDetails);
        l->setObjectName(labelName);
        form->addWidget(l, r, c);
        form->addWidget(w, r, c + 1);
    };
    row(0, 0, QStringLiteral("LabelID"), QStringLiteral("Kundennr."), DBEditID);
    row(1, 0, QStringLiteral("LabelName1"), QStringLiteral("Name"), DBEditName1);
    row(2, 0, QStringLiteral("LabelName2"), QStringLiteral("Name 2"), DBEditName2);
    row(3, 0, QStringLiteral("LabelFirma1"), QStringLiteral("Firma"), DBEditFirma1);
    row(4, 0, QStringLiteral("LabelFirma2"), QStringLiteral("Firma 2"), DBEditFirma2);
    row(5, 0, QStringLiteral("LabelTel1"), QStringLiteral("Tel."), DBEditTel1);
    row(6, 0, QStringLiteral("Labeltel2"), QStringLiteral("Tel 2/Fax"), DBEdittel2);
    row(0, 2, QStringLiteral("LabelStrasse"), QStringLiteral("Strasse"), DBEditStrasse);
    row(1, 2, QStringLiteral("LabelPLZ"), QStringLiteral("PLZ."), DBEditPLZ);
    row(2, 2, QStringLiteral("LabelOrt"), QStringLiteral("Ort"), DBEditOrt);
    row(3, 2, QStringLiteral("LabelAnlage"), QStringLiteral("Anlage"), DBEditAnlagennummer);
    row(4, 2, QStringLiteral("LabelMobil"), QStringLiteral("Mobil"), DBEditMobil);
    auto *mail = new QHBoxLayout;
    mail->addWidget(DBEditEMail, 1);
    mail->addWidget(RxBMailto);
    auto *mailLabel = new QLabel(QStringLiteral("E-Mail"), TabDetails);
    mailLabel->setObjectName(QStringLiteral("LabelEMail"));
    form->addWidget(mailLabel, 5, 2);
    form->addLayout(mail, 5, 3);
    row(6, 2, QStringLiteral("LabelInfo"), QStringLiteral("Info"), DBMemoInfo);

    auto *notesBar = new QToolBar(TabDetails);
    notesBar->setObjectName(QStringLiteral("ToolBar2"));
    notesBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Panelpos = new QLabel(notesBar);
    Panelpos->setObjectName(QStringLiteral("Panelpos"));
    Panelpos->setMinimumWidth(80);
    notesBar->addWidget(Panelpos);
    BtUndo = ToolItem(notesBar, QStringLiteral("BtUndo"), QStringLiteral("Rückgängig"), QStringLiteral("Rückgängig"));
    BtCut = ToolItem(notesBar, QStringLiteral("BtCut"), QStringLiteral("Ausschneiden"), QStringLiteral("Ausschneiden"));
    Btkopieren = ToolItem(notesBar, QStringLiteral("Btkopieren"), QStringLiteral("Kopieren"), QStringLiteral("Kopieren"));
    BtEinfuegen = ToolItem(notesBar, QStringLiteral("BtEinfuegen"), QStringLiteral("Einfügen"), QStringLiteral("Einfügen"));
    BTOpen = ToolItem(notesBar, QStringLiteral("BTOpen"), QStringLiteral("Laden"), QStringLiteral("Text aus Datei laden"));
    BtSave = ToolItem(notesBar, QStringLiteral("BtSave"), QStringLiteral("Speichern"), QStringLiteral("Text in Datei speichern"));
    dbMemo = new TDBMemo(QStringLiteral("dbMemo"), TabDetails);
    // Tab inserts a tab character in the notes instead of moving the focus.
    dbMemo->setTabChangesFocus(false);

    auto *layout = new QVBoxLayout(TabDetails);
    layout->addLayout(form);
    layout->addWidget(notesBar);
    layout->addWidget(dbMemo, 1);

    connect(BtUndo, &QAction::triggered, dbMemo, &QPlainTextEdit::undo);
    connect(BtCut, &QAction::triggered, dbMemo, &QPlainTextEdit::cut);
    connect(Btkopieren, &QAction::triggered, dbMemo, &QPlainTextEdit::copy);
    connect(BtEinfuegen, &QAction::triggered, dbMemo, &QPlainTextEdit::paste);
    connect(BTOpen, &QAction::triggered, this, &TFormKunden::BTOpenClick);
    connect(BtSave, &QAction::triggered, this, &TFormKunden::BtSaveClick);
    connect(dbMemo, &QPlainTextEdit::cursorPositionChanged, this, &TFormKunden::ShowCursorPosition);
    connect(RxBMailto, &QToolButton::clicked, this, &TFormKunden::RxBMailtoClick);
    // Enter in these edits makes a new customer.
    for (TDBEdit *e : {DBEditName1, DBEditName2, DBEditFirma1, DBEditFirma2, DBEditStrasse, DBEditPLZ, DBEditOrt,
                       DBEditAnlagennummer, DBEditMobil, DBEditEMail})
        connect(e, &QLineEdit::returnPressed, this, &TFormKunden::DBEditName1KeyPress);
}

void TFormKunden::buildMeasurementsPage()
{
    TabMessungen = new QWidget(PageControl);
    TabMessungen->setObjectName(QStringLiteral("TabMessungen"));
    PageControl->addTab(TabMessungen, QStringLiteral("Messdaten"));
    // Browsing and refresh only: the measurement list is not edited here.
    DBNavigator2 = new TDBNavigator(QStringLiteral("DBNavigator2"), TabMessungen);
    DBNavigator2->SetVisibleButtons({TDBNavigator::First, TDBNavigator::Prior, TDBNavigator::Next, TDBNavigator::Last,
                                     TDBNavigator::Refresh});
    DBEditMessID = new TDBEdit(QStringLiteral("DBEditMessID"), TabMessungen);
    DBEditMessName1 = new TDBEdit(QStringLiteral("DBEditMessName1"), TabMessungen);
    // These two mirror the current customer's number and name; FormShow binds them to TableStamm,
    // not to MessInfo.
    for (TDBEdit *e : {DBEditMessID, DBEditMessName1}) {
        e->WritesField = false;
        e->setReadOnly(true);
    }
    // RXDBGrid2 lists the customer's measurements and sorts on title clicks; RXDBGrid1 shows the
    // values of the current measurement and keeps the header's default behaviour.
    RXDBGrid2 = new TDBGrid(QStringLiteral("RXDBGrid2"), TabMessungen);
    RXDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    titleClicksOnly(RXDBGrid2);
    RXDBGrid1 = new TDBGrid(QStringLiteral("RXDBGrid1"), TabMessungen);
    RXDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *splitter = new QSplitter(TabMessungen);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->addWidget(RXDBGrid2);
    splitter->addWidget(RXDBGrid1);

    auto *top = new QHBoxLayout;
    top->addWidget(DBNavigator2);
    top->addWidget(DBEditMessID);
    top->addWidget(DBEditMessName1, 1);
    auto *layout = new QVBoxLayout(TabMessungen);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    connect(RXDBGrid2->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormKunden::RXDBGrid2TitleClick);
}

void TFormKunden::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // FormShow runs once, at the first show; later shows, such as after a minimize, skip it.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TFormKunden::FormShow()
{
    TranslateForm(this);
    // Open-state changes sent before the window was shown were missed, so the buttons are set from
    // the current state.
    sendButtonsFor(m_services.SendForms.IsOpen());
    EditFilterWertButton->setEnabled(false);
    m_services.State.SetCustomerFormShown(true);
    try {
        // The master opens first and each detail gets its master link before it opens: MessInfo
        // follows the customer's ID, Messdaten the measurement's ID. On failure the method returns
        // before any model exists, which later handlers detect through null models or closed
        // tables.
        OpenIfClosed(*TableStamm);
        TableMessInfo->SetMasterSource(TableStamm, kID);
        OpenIfClosed(*TableMessInfo);
        tablemess->SetMasterSource(TableMessInfo, kID);
        OpenIfClosed(*tablemess);
    } catch (const EPlatformError &e) {
        ShowError(e.message());
        return;
    }
    // The window always starts unfiltered, with no criteria and no kind chosen.
    TableStamm->ClearFilter();
    FilterCriteria.Clear();
    EditFilterart->setCurrentIndex(0);

    // Column 7 is LastDate; dbGridStammTitleClick tests that position, so reordering these fields
    // breaks its refresh.
    StammModel = new TAdsTableModel(TableStamm,
                                    {kID, QStringLiteral("Name1"), QStringLiteral("Firma1"), QStringLiteral("Strasse"),
                                     QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Anlagennummer"),
                                     QStringLiteral("LastDate")},
                                    this);
    setTitles(StammModel, {kID, QStringLiteral("Name"), QStringLiteral("Firma"), QStringLiteral("Strasse"), QStringLiteral("PLZ"),
                           QStringLiteral("Ort"), QStringLiteral("Anlagennummer"), QStringLiteral("LastDate")});
    StammModel->setHeaderData(7, Qt::Horizontal, QStringLiteral("Wenn Sie hier klicken wird das Datum neu gelesen"),
                              Qt::ToolTipRole);
    dbGridStamm->SetTableModel(StammModel);
    MessInfoModel = new TAdsTableModel(TableMessInfo, {QStringLiteral("Zeit"), QStringLiteral("Typ"), QStringLiteral("Brennstoff")}, this);
    RXDBGrid2->SetTableModel(MessInfoModel);
    MessModel = new TAdsTableModel(tablemess, {QStringLiteral("KurzBez"), QStringLiteral("Wert"), QStringLiteral("Einheit")}, this);
    RXDBGrid1->SetTableModel(MessModel);
    // Layouts are stored under "Kunden" and saved in closeEvent.
    RestoreGridLayouts(QStringLiteral("Kunden"), {dbGridStamm, RXDBGrid2, RXDBGrid1});

    DBNavigator1->SetDataSet(TableStamm);
    DBNavigator2->SetDataSet(TableMessInfo);
    const QList<std::pair<TDBEdit *, const char *>> fields = {
        {DBEditID, "ID"},           {DBEditName1, "Name1"},     {DBEditName2, "Name2"},
        {DBEditFirma1, "Firma1"},   {DBEditFirma2, "Firma2"},   {DBEditTel1, "Tel1"},
        {DBEdittel2, "tel2"},       {DBEditStrasse, "Strasse"}, {DBEditPLZ, "PLZ"},
        {DBEditOrt, "Ort"},         {DBEditAnlagennummer, "Anlagennummer"},
        {DBEditMobil, "Mobil"},     {DBEditEMail, "EMail"},     {DBEditMessID, "ID"},
        {DBEditMessName1, "Name1"},
    };
    for (const auto &[edit, field] : fields)
        edit->SetField(TableStamm, QLatin1String(field));
    DBMemoInfo->SetField(TableStamm, QStringLiteral("Info"));
    dbMemo->SetField(TableStamm, QStringLiteral("Bemerkung"));
    // The language file may title the columns now that they exist.
    TranslateForm(this);
    Timer1->start();
    // Called once at once so the status bar is filled without waiting a second.
    Timer1Timer();
}

void TFormKunden::closeEvent(QCloseEvent *event)
{
    // What was typed is kept: a changed customer number is carried over as before a
    // navigator button, an open edit is posted; when that fails the window stays.
    DBNavigator1BeforeAction();
    try {
        // A failing post keeps the window open, with the timer still running and the shared flags
        // unchanged.
        PostWithBooleanDefaults(*TableStamm);
    } catch (const EPlatformError &e) {
        event->ignore();
        ShowError(e.message());
        return;
    }
    Timer1->stop();
    // No model means FormShow failed, so there is no layout to save.
    if (StammModel)
        SaveGridLayouts(QStringLiteral("Kunden"), {dbGridStamm, RXDBGrid2, RXDBGrid1});
    TCustomerState &state = m_services.State;
    state.SetCustomerFormExists(false);
    state.SetCustomerFormShown(false);
    state.SetSendListChanged(false);
    QWidget::closeEvent(event);
}

void TFormKunden::sendButtonsFor(bool sendFormOpen)
{
    BtAlle->setEnabled(sendFormOpen);
    BtDataToList->setEnabled(sendFormOpen);
}

QString TFormKunden::currentCustomer() const
{
    // An empty number stands for no customer; goToCustomer ignores it and the list code checks for
    // it before reading.
    if (!TableStamm->Active() || TableStamm->IsEmpty())
        return QString();
    return TableStamm->FieldByName(kID)->AsString();
}

SendListEntry TFormKunden::currentEntry() const
{
    // Reads the current row without checking the table; callers make sure it is active and not
    // empty first.
    return {currentCustomer(), TableStamm->FieldByName(QStringLiteral("Name1"))->AsString(),
            TableStamm->FieldByName(QStringLiteral("Anlagennummer"))->AsString()};
}

bool TFormKunden::Filtered() const { return TableStamm->IsFiltered(); }

void TFormKunden::goToCustomer(const QString &number)
{
    // Seeks on the ID index set in the constructor.
    if (!number.isEmpty())
        TableStamm->FindKey({number});
}

void TFormKunden::RefreshTables()
{
    if (!TableStamm->Active())
        return;
    try {
        // Posted first so a refresh does not lose what is being typed; the current number is read
        // before the refresh and sought again after it. The models reload even when an error was
        // shown.
        PostWithBooleanDefaults(*TableStamm);
        const QString current = currentCustomer();
        TableStamm->Refresh();
        goToCustomer(current);
        if (TableMessInfo->Active())
            TableMessInfo->Refresh();
        if (tablemess->Active())
            tablemess->Refresh();
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    for (TAdsTableModel *m : {StammModel, MessInfoModel, MessModel})
        if (m)
            m->Reload();
}

// --- New customer, rename, delete ------------------------------------------------

void TFormKunden::DBEditName1KeyPress() { ToolButton2Click(); }

void TFormKunden::ToolButton2Click()
{
    try {
        OpenIfClosed(*TableStamm);
        // Only an open edit is posted here; an insert left by an earlier failure would be handled
        // by the catch below.
        if (TableStamm->State() == TDataSetState::Edit)
            PostWithBooleanDefaults(*TableStamm);
        // A change a crash left is put right first: a rename it completes takes its
        // number before the new customer can.
        if (!TChangeJournal::Recover(*Connection).isEmpty())
            RefreshTables();
        // Every customer counts, whatever the filter shows.
        QString number = ProposeCustomerNumber(*Connection);
        const QString caption = StrHolderLang(kNeuerKundensatz);
        const QString prompt = StrHolderLang(kKundennr);
        // A cancel at either prompt ends the step with nothing added; otherwise it asks again
        // until the number is not taken.
        if (!AskNumber(caption, prompt, number))
            return;
        while (CustomerExists(*Connection, number)) {
            ShowInfo(StrHolderMsgdlg(kKundeVorhanden));
            if (!AskNumber(caption, prompt, number))
                return;
        }
        PageControl->setCurrentWidget(TabDetails);
        // The record is posted right after the number is set, so it exists in the table before the
        // user types the rest.
        TableStamm->Append();
        TableStamm->FieldByName(kID)->SetAsString(number);
        PostWithBooleanDefaults(*TableStamm);
        // A filter that does not let the new customer through is lifted, so that
        // the customer can be filled in.
        if (currentCustomer() != number) {
            RxSpeedButton1Click();
            goToCustomer(number);
        }
        DBEditName1->setFocus();
    } catch (const EPlatformError &e) {
        // Only an unfinished insert is cancelled; an edit whose post failed stays as it was.
        if (TableStamm->State() == TDataSetState::Insert)
            TableStamm->Cancel();
        ShowError(e.message());
    }
}

void TFormKunden::setIdEditable(bool editable)
{
    m_idEditable = editable;
    DBEditID->setReadOnly(!editable);
    DBEditID->setAutoFillBackground(true);
    QPalette pal = DBEditID->palette();
    // White while the number may be typed, grey (192, 192, 192) while it is locked.
    pal.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(192, 192, 192));
    DBEditID->setPalette(pal);
}

void TFormKunden::btEditClick()
{
    // A toggle on the Details page only: the first click unlocks and focuses the number, the
    // second locks it and carries out the rename.
    if (PageControl->currentWidget() != TabDetails)
        return;
    if (!m_idEditable) {
        setIdEditable(true);
        DBEditID->setFocus();
        return;
    }
    setIdEditable(false);
    RenameCustomerNumber();
}

void TFormKunden::PageControlChange()
{
    // A tab change with a typed number renames at once; RenameCustomerNumber locks the field
    // itself on refusal, and the lock follows in every case.
    if (!DBEditID->HoldsChange())
        return;
    RenameCustomerNumber();
    setIdEditable(false);
}

void TFormKunden::DBNavigator1BeforeAction()
{
    // btEditClick acts only on the Details page, so on the other pages a navigator button leaves
    // the typed number as it is.
    if (m_idEditable && DBEditID->HoldsChange())
        btEditClick();
}

void TFormKunden::RenameCustomerNumber()
{
    // Nothing happens without a customer or when the field holds no change.
    if (!TableStamm->Active() || TableStamm->IsEmpty() || !DBEditID->HoldsChange())
        return;
    const QString oldNumber = currentCustomer();
    const QString newNumber = DBEditID->text();
    // On refusal the old number goes back into the field, the field locks and the focus returns,
    // with the reason shown.
    auto keepOld = [&](const QString &why) {
        ShowInfo(why);
        DBEditID->setText(oldNumber);
        setIdEditable(false);
        DBEditID->setFocus();
    };
    try {
        // Posted first so other fields typed meanwhile are in the table before the number changes.
        PostWithBooleanDefaults(*TableStamm);
        switch (RenameCustomer(*Connection, oldNumber, newNumber)) {
        case RenameOutcome::Taken:
            keepOld(StrHolderMsgdlg(kKundeVorhanden));
            return;
        case RenameOutcome::TakenMeanwhile:
            keepOld(QStringLiteral("Die Kundennummer %1 hat inzwischen ein anderes Programm vergeben. Kunde %2 "
                                   "behält seine Nummer.")
                        .arg(newNumber, oldNumber));
            return;
        case RenameOutcome::Blank:
            keepOld(QStringLiteral("Die Kundennummer darf nicht leer sein."));
            return;
        // Nothing to tell the user: the field just shows the old number again.
        case RenameOutcome::Unchanged:
        case RenameOutcome::Missing:
            DBEditID->setText(oldNumber);
            return;
        case RenameOutcome::Renamed:
            break;
        }
    } catch (const EPlatformError &e) {
        DBEditID->setText(oldNumber);
        ShowError(e.message());
        return;
    }
    // Listeners learn the old and new number; RefreshTables returns to the number it read before
    // refreshing, which may still be the old one, so the new number is sought afterwards.
    m_services.State.CustomerRenamed(oldNumber, newNumber);
    setIdEditable(false);
    RefreshTables();
    goToCustomer(newNumber);
}

void TFormKunden::ToolButton12Click()
{
    if (!TableStamm->Active() || TableStamm->IsEmpty())
        return;
    try {
        PostWithBooleanDefaults(*TableStamm);
        const QString customer = currentCustomer();
        // On the Messdaten page Löschen works on the selected measurement, on the other pages on
        // the whole customer.
        if (PageControl->currentWidget() == TabMessungen) {
            if (!TableMessInfo->Active() || TableMessInfo->IsEmpty())
                return;
            const int id = TableMessInfo->FieldByName(kID)->AsInteger();
            // A measurement without values is left alone without a question.
            if (MeasurementValueCount(*Connection, id) < 1)
                return;
            // Declining the deletion still recomputes the customer's last date.
            if (AskYesNo(StrHolderLang(kMessungLoeschen)))
                DeleteMeasurement(*Connection, id);
            else
                UpdateLastDate(*Connection, customer);
        } else {
            if (!AskYesNo(StrHolderLang(kKundeLoeschen)))
                return;
            DeleteCustomer(*Connection, customer);
            // An empty new number tells the listeners that the customer is gone.
            m_services.State.CustomerRenamed(customer, QString());
        }
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    // Refreshed whether or not an error was shown.
    RefreshTables();
}

// --- Filter bar ---------------------------------------------------------------

void TFormKunden::EditFilterartChange()
{
    // The date kind makes the value read-only and filled by the … button; every kind change clears
    // the value, and typed kinds get the focus.
    const bool dates = EditFilterart->currentIndex() == TCustomerFilter::DateRange;
    EditFilterWert->setReadOnly(dates);
    EditFilterWertButton->setEnabled(dates);
    EditFilterWert->clear();
    if (!dates)
        EditFilterWert->setFocus();
}

void TFormKunden::EditFilterWertChange()
{
    // Any chosen kind enables the Filter button as soon as the text changes, even to empty.
    if (EditFilterart->currentIndex() != TCustomerFilter::NoKind) {
        BtAddFilter->setEnabled(true);
        return;
    }
    if (EditFilterWert->text().isEmpty())
        return;
    ShowInfo(StrHolderMsgdlg(kFilterartWaehlen));
    // Clearing sends textChanged again with an empty text, which stops at the empty check above,
    // so the message shows once.
    EditFilterWert->clear();
    EditFilterart->setFocus();
}

void TFormKunden::EditFilterWertButtonClick()
{
    // The default range is the previous full week: dayOfWeek 1 is Monday, so on a Wednesday the
    // loop goes back two days; from is seven days before that Monday and to is that Monday. On a
    // Monday the loop does not run.
    QDate monday = Today();
    while (monday.dayOfWeek() != 1)
        monday = monday.addDays(-1);
    double from = DateValue::fromDate(monday.addDays(-7));
    double to = DateValue::fromDate(monday);
    if (!AskDateRange(from, to))
        return;
    // The dates are kept for BtAddFilterClick; the field only shows them in the regional date
    // format.
    FilterFromDate = from;
    FilterToDate = to;
    const RegionalFormats &rf = RegionalFormats::instance();
    EditFilterWert->setText(rf.formatDate(from) + QStringLiteral(" bis ") + rf.formatDate(to));
}

void TFormKunden::BtAddFilterClick()
{
    if (EditFilterWert->text().isEmpty() || !TableStamm->Active())
        return;
    // Each click adds one more criterion; they are cleared only by the X button and by FormShow.
    FilterCriteria.Add(EditFilterart->currentIndex(), EditFilterWert->text(), FilterFromDate, FilterToDate);
    applyFilter();
    QStringList descriptions;
    // One text per criterion kind, from kFilterTexte to kFilterTexte + CriterionCount - 1 in the
    // language table, for the panel's description.
    for (int i = 0; i < TCustomerFilter::CriterionCount; ++i)
        descriptions << StrHolderLang(kFilterTexte + i);
    LableFilter->setText(FilterCriteria.PanelText(descriptions));
    PanelFilterinfo->setVisible(!FilterCriteria.IsEmpty());
    // Clearing re-enables the Filter button through EditFilterWertChange, so it must be disabled
    // after the clear, not before.
    EditFilterWert->clear();
    BtAddFilter->setEnabled(false);
}

void TFormKunden::applyFilter()
{
    // The grid reads the rows once, after the filter is set.
    if (StammModel)
        StammModel->SetSuspended(true);
    try {
        PostWithBooleanDefaults(*TableStamm);
        if (FilterCriteria.IsEmpty())
            TableStamm->ClearFilter();
        else
            TableStamm->SetFilter(FilterCriteria.Conditions());
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    if (StammModel)
        StammModel->SetSuspended(false);
}

void TFormKunden::RxSpeedButton1Click()
{
    if (!TableStamm->Active())
        return;
    // All criteria go at once; ToolButton2Click also calls this to make a new customer visible.
    FilterCriteria.Clear();
    applyFilter();
    PanelFilterinfo->hide();
}

// --- Grids --------------------------------------------------------------------

void TFormKunden::dbGridStammDblClick()
{
    // Only a single selected row opens its measurements; double-clicking within a multi-row
    // selection does not.
    if (dbGridStamm->selectionModel() && dbGridStamm->selectionModel()->selectedRows().size() == 1)
        PageControl->setCurrentWidget(TabMessungen);
}

// The shared state learns the current number, empty when there is no customer.
void TFormKunden::dbGridStammRowSelect() { m_services.State.SetSelectedCustomer(currentCustomer()); }

void TFormKunden::dbGridStammTitleClick(int column)
{
    // Only the LastDate title reacts: the last dates are recomputed for the customers the current
    // filter lets through.
    if (column != 7 || !TableStamm->Active())
        return;
    try {
        PostWithBooleanDefaults(*TableStamm);
        UpdateLastDates(*Connection, TableStamm->Filter());
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    RefreshTables();
}

void TFormKunden::RXDBGrid2TitleClick(int column)
{
    // While a receive window is open the measurement index stays as it is.
    if (m_services.ReceiveFormOpen && m_services.ReceiveFormOpen())
        return;
    TAdsTable &t = *TableMessInfo;
    try {
        const TAdsIndexDef *index = t.CurrentIndex();
        // A toggle: a descending index goes back to KUNDENNR; otherwise a descending Tag1 index is
        // built for the time column (0) or the type column (1) and used. Other columns add no
        // index but still switch to Tag1.
        if (index && index->descending()) {
            t.SetIndexName(QStringLiteral("KUNDENNR"));
        } else {
            const QString key = column == 0   ? QStringLiteral("KundenNr;ZEIT;TypNr")
                                : column == 1 ? QStringLiteral("KundenNr;TypNr")
                                              : QString();
            // Adding an index needs the table open exclusively, so it is reopened alone, the index
            // added, then reopened shared with the new index.
            t.Close();
            t.SetExclusive(true);
            t.Open();
            if (!key.isEmpty())
                t.AddIndex({QStringLiteral("Tag1"), key, TAdsIndexDef::Descending});
            t.Close();
            t.SetExclusive(false);
            t.SetIndexName(QStringLiteral("Tag1"));
            t.Open();
        }
    } catch (const EPlatformError &e) {
        // On failure the table goes back to shared use with KUNDENNR; a second failure to open is
        // swallowed so only the first error is shown.
        t.Close();
        t.SetExclusive(false);
        t.SetIndexName(QStringLiteral("KUNDENNR"));
        try {
            t.Open();
        } catch (const EPlatformError &) {
        }
        ShowError(e.message());
    }
    if (MessInfoModel)
        MessInfoModel->Reload();
}

void TFormKunden::ToolButton5Click()
{
    // The Excel export follows the page; on the Details page the button does nothing.
    if (PageControl->currentWidget() == TabTabelle)
        KundenExport->ExportKunden();
    else if (PageControl->currentWidget() == TabMessungen)
        KundenExport->ExportMessdaten(true);
}

void TFormKunden::Timer1Timer()
{
    if (!TableStamm->Active())
        return;
    // Panel 0 shows the record count, panel 1 is cleared and panel 2 shows the current date and
    // time in the regional format.
    StatusBarKunden.at(0)->setText(QStringLiteral("Datensätze : ") + QString::number(TableStamm->RecordCount()));
    StatusBarKunden.at(1)->clear();
    StatusBarKunden.at(2)->setText(RegionalFormats::instance().formatDateTime(DateValue::fromDateTime(QDateTime::currentDateTime())));
}

// --- Details ------------------------------------------------------------------

void TFormKunden::RxBMailtoClick()
{
    const QString address = DBEditEMail->text().trimmed();
    if (address.isEmpty())
        return;
    // The address alone goes to the mail program, never a query or a second line.
    if (!plainAddress(address)) {
        ShowInfo(QStringLiteral("Die E-Mail-Adresse \"%1\" ist ungültig.").arg(address));
        return;
    }
    try {
        // Only the recipient is given, with the SMTP: prefix; any std::exception from the mail
        // call ends in a short message.
        SendMapiMail(QString(), QString(), QString(), QString(), QString(), QString(), QStringLiteral("SMTP:") + address, false);
    } catch (const std::exception &) {
        ShowInfo(QStringLiteral("Error Sendmail"));
    }
}

void TFormKunden::Info2Click()
{
    // Triggers the main window's device-info action only when that window exists and the action is
    // found and enabled; otherwise nothing happens.
    if (QWidget *main = Language().MainWindow)
        if (auto *action = main->findChild<QAction *>(QStringLiteral("InfoGert2")); action && action->isEnabled())
            action->trigger();
}

void TFormKunden::ShowCursorPosition()
{
    const QTextCursor c = dbMemo->textCursor();
    // Line and column are shown from 1: a cursor at the very start shows "1 / 1".
    Panelpos->setText(QString::number(c.blockNumber() + 1) + QStringLiteral(" / ") + QString::number(c.positionInBlock() + 1));
}

void TFormKunden::BTOpenClick()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Load text file"), QString(), kFileFilter);
    if (name.isEmpty())
        return;
    QString error;
    const QString text = readTextFile(name, &error);
    // The error text, not the content, decides failure, so an empty file loads as empty notes.
    if (!error.isEmpty()) {
        ShowError(QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(name, error));
        return;
    }
    // The file replaces the whole text of the notes.
    dbMemo->setPlainText(text);
}

void TFormKunden::BtSaveClick()
{
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Save as"), QString(), kFileFilter);
    if (name.isEmpty())
        return;
    // A name without suffix gets .TXT: "notes" becomes "notes.TXT", while "notes.rtf" is kept
    // although plain text is written.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".TXT");
    bool lost = false;
    // Line ends become CR LF and the text is encoded as Cp1252; lost reports characters that had
    // no place in that code page.
    const QByteArray bytes = Cp1252::encode(dbMemo->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")), &lost);
    if (Result<> saved = SaveWholeFile(name, bytes); !saved) {
        ShowError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden: %2").arg(name, saved.error()));
        return;
    }
    if (lost)
        ShowInfo(QStringLiteral("Zeichen, die in der Datei nicht gespeichert werden können, stehen dort als \"?\"."));
}

// --- Emptying -----------------------------------------------------------------

void TFormKunden::Datenbankleeren1Click()
{
    // The yes/no question comes only after the password dialog confirmed.
    if (!ConfirmDeletion() || !AskYesNo(StrHolderMsgdlg(kAlleDatenLoeschen)))
        return;
    try {
        // The open edit is discarded, not posted, since every customer goes; passing TableStamm
        // empties the customers along with the measurements.
        TableStamm->Cancel();
        EmptyCustomerTables(*Connection, *tablemess, *TableMessInfo, TableStamm);
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    // Listeners are told even when an error was shown.
    m_services.State.CustomersEmptied();
    RefreshTables();
}

void TFormKunden::MessDatenleeren1Click()
{
    if (!ConfirmDeletion() || !AskYesNo(StrHolderMsgdlg(kMessdatenLoeschen)))
        return;
    try {
        PostWithBooleanDefaults(*TableStamm);
        // Without TableStamm the customers stay and only the measurement tables are emptied; the
        // open edit is posted first.
        EmptyCustomerTables(*Connection, *tablemess, *TableMessInfo, nullptr);
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    RefreshTables();
}

// --- Send list ----------------------------------------------------------------

TFormKunden::DeviceAnswer TFormKunden::askDevice(bool version, bool drainFirst)
{
    DeviceAnswer a;
    TInstrumentLink *link = m_services.Link;
    // Without a link the answer stays as DeviceAnswer constructs it.
    if (!link)
        return a;
    if (drainFirst)
        link->DrainInput();
    if (version) {
        // Only the first three characters of the version are kept, and the input is drained before
        // the capacity command.
        a.Version = link->EnterServiceAndGetVersion().left(3);
        a.LinkError = link->LinkError();
        link->DrainInput();
    }
    a.Capacity = link->Command(QLatin1Char('R'), 301, QString());
    // The first error wins: the capacity command's error counts only when the version step had
    // none.
    if (a.LinkError == 0)
        a.LinkError = link->LinkError();
    return a;
}

TFormSenden *TFormKunden::sendFormFor(bool tda)
{
    TSendForms &forms = m_services.SendForms;
    // One send window at a time: an open one of the other kind refuses the request with a message
    // and null.
    if (forms.IsOpen() && forms.TdaOpen() != tda) {
        ShowInfo(StrHolder1(kDatenverbindung));
        return nullptr;
    }
    // A TDA window about to be opened fresh starts with the link's lines cleared.
    if (!forms.IsOpen() && tda)
        if (TInstrumentLink *link = m_services.Link)
            link->ClearLines();
    return forms.Open(tda);
}

TFormSenden *TFormKunden::listForAdding(int *capacity)
{
    const DeviceKindFlags kind = deviceKind(m_services.Settings);
    TSendForms &forms = m_services.SendForms;
    TFormSenden *form = nullptr;
    bool tda = false;
    // Automatic takes whatever window is open, new devices only a TDA window, old devices only a
    // ZIV window; none fitting gives a message and null.
    if (kind.automatic) {
        tda = forms.TdaOpen();
        form = forms.Current();
    } else if (kind.newdevice) {
        tda = true;
        form = forms.TdaOpen() ? forms.Current() : nullptr;
    } else if (kind.olddevice) {
        form = forms.IsOpen() && !forms.TdaOpen() ? forms.Current() : nullptr;
    }
    if (!form) {
        ShowInfo(StrHolder1(kDatenverbindung));
        return nullptr;
    }
    // A ZIV list always has kZivCapacity, whatever the caller passed.
    if (!tda)
        *capacity = TFormSenden::kZivCapacity;
    return form;
}

bool TFormKunden::AddCurrentCustomerToSendList(int capacity)
{
    if (!TableStamm->Active() || TableStamm->IsEmpty())
        return false;
    TFormSenden *form = listForAdding(&capacity);
    if (!form)
        return false;
    TAdsTable &list = *form->TableListe;
    OpenIfClosed(list);
    // The count is taken before adding; a full list for old devices shows it after the message.
    const int count = list.RecordCount();
    TCustomerState &state = m_services.State;
    state.SetSendListCount(count);
    switch (AddToSendList(list, currentEntry(), capacity)) {
    case SendAddResult::Full: {
        QString text = StrHolderLang(kListeVoll);
        if (deviceKind(m_services.Settings).olddevice)
            text += QString::number(count);
        ShowInfo(text);
        return false;
    }
    case SendAddResult::Duplicate:
        ShowInfo(StrHolderLang(kSchonInListe));
        // A duplicate counts as success so a loop over several rows goes on.
        return true;
    case SendAddResult::Added:
        break;
    }
    state.SetSendListChanged(true);
    state.SetSendListCount(count + 1);
    form->UpdateCount();
    // Moves to the next customer, so repeated Einzeln clicks walk down the grid.
    TableStamm->Next();
    return true;
}

bool TFormKunden::capacityOf(const DeviceAnswer &answer, int *capacity)
{
    // The capacity reply is parsed by ListCapacity; a bad reply shows its error and stops the
    // caller.
    const Result<int> c = ListCapacity(answer.Capacity);
    if (!c) {
        ShowError(c.error());
        return false;
    }
    *capacity = *c;
    return true;
}

bool TFormKunden::askTdaKind(QString (*errorText)(int linkError), int *capacity)
{
    const DeviceAnswer a = askDevice(true, false);
    // A link error ends the step with the message that errorText makes from the error number.
    if (a.LinkError != 0) {
        ShowError(errorText(a.LinkError));
        return false;
    }
    // A TDA window is opened only when none is open and the instrument reports a TDA version.
    if (!m_services.SendForms.IsOpen() && IsTdaVersion(a.Version))
        sendFormFor(true);
    return capacityOf(a, capacity);
}

void TFormKunden::BtDataToListClick()
{
    const DeviceKindFlags kind = deviceKind(m_services.Settings);
    TSendForms &forms = m_services.SendForms;
    int capacity = TFormSenden::kZivCapacity;
    try {
        PostWithBooleanDefaults(*TableStamm);
        // Automatic asks the instrument only when no send window is open, and picks the window
        // kind from the version.
        if (kind.automatic) {
            if (!forms.IsOpen()) {
                const DeviceAnswer a = askDevice(true, false);
                if (!sendFormFor(IsTdaVersion(a.Version)) || !capacityOf(a, &capacity))
                    return;
            }
        } else if (kind.newdevice) {
            if (!askTdaKind(TdaErrorText, &capacity))
                return;
        } else if (kind.olddevice) {
            // Old devices are not asked; the ZIV window is opened or taken.
            if (!sendFormFor(false))
                return;
        }
        AddCurrentCustomerToSendList(capacity);
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
}

void TFormKunden::fillList(TFormSenden *form, int capacity)
{
    TAdsTable &list = *form->TableListe;
    OpenIfClosed(list);
    // The bulk calls bracket the whole fill, and EndBulk runs also after an error.
    form->BeginBulk();
    TCustomerState &state = m_services.State;
    try {
        // The customers shown, read through a handle of their own so that the
        // window's grid does not follow every one.
        TAdsTable shown;
        shown.SetConnection(Connection);
        shown.SetTableName(QStringLiteral("Kunden"));
        shown.SetIndexFieldNames(kID);
        shown.SetReadOnly(true);
        shown.Open();
        if (TableStamm->IsFiltered())
            shown.SetFilter(TableStamm->Filter());
        for (shown.First(); !shown.Eof(); shown.Next()) {
            const SendListEntry e{shown.FieldByName(kID)->AsString(), shown.FieldByName(QStringLiteral("Name1"))->AsString(),
                                  shown.FieldByName(QStringLiteral("Anlagennummer"))->AsString()};
            const SendAddResult r = AddToSendList(list, e, capacity);
            // The first full answer stops the fill with one message; duplicates are skipped
            // without a word.
            if (r == SendAddResult::Full) {
                ShowInfo(StrHolderLang(kListeVoll));
                break;
            }
            if (r == SendAddResult::Added)
                state.SetSendListChanged(true);
        }
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    // The shared count is taken from the list itself, so it also covers rows already there.
    state.SetSendListCount(list.RecordCount());
    TableStamm->First();
    form->EndBulk();
}

void TFormKunden::BtAlleClick()
{
    const DeviceKindFlags kind = deviceKind(m_services.Settings);
    try {
        PostWithBooleanDefaults(*TableStamm);
        // Automatic reads the version with command R 2 instead of entering service; askDevice then
        // drains the input before asking the capacity.
        if (kind.automatic) {
            TInstrumentLink *link = m_services.Link;
            DeviceAnswer a;
            if (link) {
                link->DrainInput();
                a.Version = link->Command(QLatin1Char('R'), 2, QString()).left(3);
            }
            const DeviceAnswer b = askDevice(false, true);
            a.Capacity = b.Capacity;
            // A non-TDA version is refused while a TDA window is open, otherwise fills a ZIV list
            // with its fixed capacity.
            if (!IsTdaVersion(a.Version)) {
                if (m_services.SendForms.TdaOpen()) {
                    ShowInfo(StrHolder1(kDatenverbindung));
                    return;
                }
                if (TFormSenden *form = sendFormFor(false))
                    fillList(form, TFormSenden::kZivCapacity);
                return;
            }
            int capacity = 0;
            if (!capacityOf(a, &capacity))
                return;
            if (TFormSenden *form = sendFormFor(true))
                fillList(form, capacity);
        } else if (kind.newdevice) {
            // New devices are asked only for the capacity; no version is read.
            const DeviceAnswer a = askDevice(false, true);
            int capacity = 0;
            if (!capacityOf(a, &capacity))
                return;
            if (TFormSenden *form = sendFormFor(true))
                fillList(form, capacity);
        } else if (kind.olddevice) {
            // Old devices need no instrument question: the ZIV list gets its fixed capacity.
            if (TFormSenden *form = sendFormFor(false))
                fillList(form, TFormSenden::kZivCapacity);
        }
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
}

void TFormKunden::zurSendeliste1Click()
{
    if (!StammModel || !TableStamm->Active() || TableStamm->IsEmpty())
        return;
    const DeviceKindFlags kind = deviceKind(m_services.Settings);
    TSendForms &forms = m_services.SendForms;
    QItemSelectionModel *selection = dbGridStamm->selectionModel();
    // The current row joins the selection.
    selection->select(StammModel->index(StammModel->CurrentRow(), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QList<int> rows;
    for (const QModelIndex &i : selection->selectedRows())
        rows << i.row();
    // Sorted so customers join the list in grid order, not in the order they were selected.
    std::sort(rows.begin(), rows.end());
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    // Restores the cursor on every return, including the early ones and after an error.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    int capacity = TFormSenden::kZivCapacity;
    try {
        PostWithBooleanDefaults(*TableStamm);
        if (kind.automatic) {
            const DeviceAnswer a = askDevice(true, false);
            if (!forms.IsOpen() && !sendFormFor(IsTdaVersion(a.Version)))
                return;
            // The capacity is parsed only when the open window is a TDA one; a ZIV window keeps
            // kZivCapacity.
            if (forms.TdaOpen() && !capacityOf(a, &capacity))
                return;
        } else if (kind.olddevice) {
            if (!sendFormFor(false))
                return;
        } else if (kind.newdevice) {
            if (!askTdaKind(TdaSelectionErrorText, &capacity))
                return;
        }
        for (int row : std::as_const(rows)) {
            StammModel->MoveTo(row);
            // A refusal, such as a full list, moves back to the failed row, clears the selection
            // and stops; rows already added stay in the list.
            if (!AddCurrentCustomerToSendList(capacity)) {
                StammModel->MoveTo(row);
                dbGridStamm->clearSelection();
                return;
            }
        }
        // Adding moves one row on, so the cursor is put back on the last row that was sent.
        if (!rows.isEmpty())
            StammModel->MoveTo(rows.last());
    } catch (const EPlatformError &e) {
        ShowError(e.message());
    }
    // The selection is cleared also after an error.
    dbGridStamm->clearSelection();
}
