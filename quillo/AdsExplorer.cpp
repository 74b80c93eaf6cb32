/*
 * A table viewer window: the user types a table name of the current alias, opens it into a grid
 * that edits through a model, picks a sort order from the table's indexes, edits memo fields,
 * prints the table's structure or empties it. Table1 and m_model are shared by every handler, and
 * each action that replaces or closes the shown table goes through CloseTable (or the model's
 * LeaveEdit) first. A pending edit is thus posted before the action, and an edit that cannot be
 * posted cancels the action. The global ViewerOpen flag is true from construction until
 * destruction.
 */
#include "quillo/AdsExplorer.h"

#include "quillo/NimbraSettings.h"
#include "quillo/StrEditDlg.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/gui/data/DataSetModel.h"
#include "quillo/print/window/PrintForm.h"
#include "quillo/print/PrintCommand.h"
#include "quillo/print/TableStructure.h"

#include "platform/tables/AdsTableOps.h"
#include "shared/Tools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Set in the constructor and cleared in the destructor, so it is true exactly while a viewer
// window exists.
bool ViewerOpen = false;

namespace {


// Overrides the cursor for the scope; the destructor restores it on every exit, including the
// early returns after a caught EAdsError.
struct WaitCursor
{
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// True when the field is one of the current index's fields(), compared without case; false when
// the table has no current index.
bool InCurrentIndex(const TAdsTable &table, const QString &field)
{
    const TAdsIndexDef *index = table.CurrentIndex();
    if (!index)
        return false;
    for (const QString &f : index->fields())
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Builds print-command lines for the table's structure: a title, the table name, then one framed
// row per field and one per index, with horizontal rules of 150 between the blocks.
QStringList TableStructureLines(const TAdsTable &table)
{
    using PrintCommand::Cell;
    using PrintCommand::LineH;
    using PrintCommand::LineV;
    using PrintCommand::Move;
    const QString nl = PrintCommand::Plain(PrintCommand::Op::NL);
    QStringList lines{PrintCommand::Title(QStringLiteral("Tabellenstruktur")), nl,
                      PrintCommand::Append(QStringLiteral("Tabelle : ") + table.TableName()), nl, Move('Y', '+', 1),
                      LineH(150)};
    for (const TAdsFieldDef &def : table.FieldDefs()) {
        // The cell widths 60+20+20+27+20 plus the move of 3 add up to 150, so the closing vertical
        // line meets the end of LineH(150).
        lines << LineV(0) << Cell(u'L', 60, def.name) << Cell(u'L', 20, FieldTypeName(quint8(def.type)))
              << Cell(u'R', 20, QString::number(TableStructure::FieldSize(def))) << Move('X', '+', 3)
              << Cell(u'L', 27, TableStructure::DecimalsText(def))
              << Cell(u'L', 20, InCurrentIndex(table, def.name) ? QStringLiteral("(index)") : QString()) << LineV(0)
              << nl;
    }
    lines << LineH(150);
    // The index cells take only 50+90=140, so the row reaches the right edge by moving to 150
    // before its closing line.
    for (const TAdsIndexDef &index : table.IndexDefs())
        lines << LineV(0) << Cell(u'L', 50, index.name) << Cell(u'L', 90, index.expression) << Move('X', 0, 150)
              << LineV(0) << nl;
    lines << LineH(150) << nl;
    return lines;
}

// ---- viewer

TformadsExplorer::TformadsExplorer(TFormPrint &print, QWidget *parent) : QMainWindow(parent), m_print(print)
{
    setObjectName(QStringLiteral("formadsExplorer"));
    setWindowTitle(QStringLiteral("Tabellenbetrachter"));
    setAttribute(Qt::WA_DeleteOnClose);
    ViewerOpen = true;
    Connection.SetServerTypes(AliasServers{true, true, false});
    Table1.SetConnection(&Connection);

    QMenu *viewer = menuBar()->addMenu(QStringLiteral("Tabellenbetrachter"));
    viewer->addAction(QStringLiteral("Schließen"), this, &QWidget::close);
    QMenu *special = menuBar()->addMenu(QStringLiteral("Sonderfunktionen"));
    MnStrukturDrucken = special->addAction(QStringLiteral("Tabellenstruktur drucken"), this,
                                           &TformadsExplorer::PrintTableStructure);
    special->addSeparator();
    MnTabelleLeeren = special->addAction(QStringLiteral("Tabelle leeren"), this, &TformadsExplorer::TabelleLeerenClick);
    // The viewer has no help of its own.
    menuBar()->addAction(QStringLiteral("Hilfe"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral(" Tabelle "), central));
    cboxTables = new QComboBox(central);
    cboxTables->setObjectName(QStringLiteral("cboxTables"));
    cboxTables->setEditable(true);
    cboxTables->setMinimumWidth(200);
    row1->addWidget(cboxTables);
    BtOeffnen = new QPushButton(QStringLiteral("Öffnen"), central);
    BtOeffnen->setObjectName(QStringLiteral("BtOeffnen"));
    row1->addWidget(BtOeffnen);
    BtSchliessen = new QPushButton(QStringLiteral("Schließen"), central);
    BtSchliessen->setObjectName(QStringLiteral("BtSchliessen"));
    row1->addWidget(BtSchliessen);
    row1->addStretch();
    layout->addLayout(row1);

    auto *row2 = new QHBoxLayout;
    DBNavigator1 = new TDBNavigator(QStringLiteral("DBNavigator1"), central);
    DBNavigator1->SetHint(TDBNavigator::Post, QStringLiteral("Datensatz speichern"));
    row2->addWidget(DBNavigator1);
    row2->addWidget(new QLabel(QStringLiteral("Index  "), central));
    CBIndex = new QComboBox(central);
    CBIndex->setObjectName(QStringLiteral("CBIndex"));
    CBIndex->setMinimumWidth(200);
    row2->addWidget(CBIndex);
    row2->addStretch();
    layout->addLayout(row2);

    m_model = new TAdsTableModel(&Table1, {}, this);
    m_model->SetEditThroughModel(true);
    DBGrid1 = new TDBGrid(QStringLiteral("DBGrid1"), central);
    // Enter goes to the cell editor; a move the model refuses leaves the grid on the record.
    DBGrid1->SetOptions(TDBGrid::SignalInsert | TDBGrid::EscapeCancels | TDBGrid::RestoreRowOnFailedMove);
    DBGrid1->SetTableModel(m_model);
    // Cells always take input: the model posts and cancels them itself.
    DBGrid1->SetEditing(true);
    // The row header is fixed at two widths of "M".
    DBGrid1->verticalHeader()->setFixedWidth(DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2);
    layout->addWidget(DBGrid1, 1);
    DBNavigator1->SetModel(m_model);
    connect(DBNavigator1, &TDBNavigator::AfterAction, DBGrid1, [this] { DBGrid1->setFocus(); });
    setCentralWidget(central);

    connect(BtOeffnen, &QPushButton::clicked, this, &TformadsExplorer::BtOeffnenClick);
    connect(BtSchliessen, &QPushButton::clicked, this, &TformadsExplorer::BtSchliessenClick);
    // Any edit of the name closes the open table, unless its pending edit cannot be posted, in
    // which case it stays open.
    connect(cboxTables, &QComboBox::editTextChanged, this, [this] { CloseTable(); });
    connect(CBIndex, &QComboBox::activated, this, &TformadsExplorer::CBIndexChange);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TformadsExplorer::DBGrid1DblClick);
    connect(DBGrid1, &TDBGrid::DeletePressed, this, [this] { m_model->Delete(true); });
    connect(DBGrid1, &TDBGrid::InsertPressed, this, [this] { m_model->Insert(); });
    connect(m_model, &TAdsTableModel::CurrentRowChanged, this, &TformadsExplorer::TableStateChanged);
    connect(&Table1, &TAdsTable::stateChanged, this, &TformadsExplorer::TableStateChanged);
    // Leaving the grid drops an inserted record that was never changed.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        const auto inGrid = [this](QWidget *w) { return w && (w == DBGrid1 || DBGrid1->isAncestorOf(w)); };
        if (inGrid(old) && !inGrid(now) && now && now->window() == this)
            m_model->CancelUnchangedInsert();
    });

    resize(760, 480);
    // Without saved geometry the window keeps the 760×480 set above.
    const QByteArray geometry = NimbraSettings(QStringLiteral("adsexpl")).value(QStringLiteral("Geometry")).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // No table is open yet, so this disables the structure and empty entries.
    TableStateChanged();
}

TformadsExplorer::~TformadsExplorer()
{
    // The window's children go after this and move the focus on their way.
    disconnect(m_focusWatch);
    ViewerOpen = false;
    Table1.Close();
}

// Geometry is saved before the close is decided, so it is stored even when the close is refused
// because the pending edit cannot be posted.
void TformadsExplorer::closeEvent(QCloseEvent *event)
{
    NimbraSettings settings(QStringLiteral("adsexpl"));
    settings.setValue(QStringLiteral("Geometry"), saveGeometry());
    if (!CloseTable()) {
        event->ignore();
        return;
    }
    event->accept();
}

// The alias changes only when the shown table could be closed. The blocker keeps setEditText from
// firing editTextChanged and closing again. The window is shown in either case.
void TformadsExplorer::ShowTableViewer(const QString &alias, const QString &table)
{
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // An edit that cannot be posted stays on the screen with its table.
    if (CloseTable()) {
        Connection.Disconnect();
        Connection.SetAliasName(alias);
        const QSignalBlocker block(cboxTables);
        cboxTables->clear();
        cboxTables->setEditText(table);
    }
    show();
    raise();
    activateWindow();
}

// Returns false only when LeaveEdit fails. After Close, the index list is emptied and the model
// reloaded so the grid shows no rows.
bool TformadsExplorer::CloseTable()
{
    // What was typed is posted first (an insert nothing was typed into goes); a post
    // that fails keeps the table open with its edit.
    if (!m_model->LeaveEdit())
        return false;
    Table1.Close();
    CBIndex->clear();
    m_model->Reload();
    return true;
}

void TformadsExplorer::TableStateChanged()
{
    const bool open = Table1.Active();
    MnTabelleLeeren->setEnabled(open);
    MnStrukturDrucken->setEnabled(open);
}

void TformadsExplorer::SetColumnWidths()
{
    // Fifteen digit widths plus 8 pixels: with a "0" of 7 pixels, 7×15+8 = 113.
    const int width = DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 15 + 8;
    for (int c = 0; c < m_model->columnCount(); ++c)
        DBGrid1->setColumnWidth(c, width);
}

// Index name and index fields are cleared so the table opens without a chosen order and
// non-exclusive. The connection is made only when not yet connected. On an error the model is
// reloaded to show the closed table.
void TformadsExplorer::BtOeffnenClick()
{
    if (!CloseTable())
        return;
    const WaitCursor wait;
    Table1.SetIndexFieldNames(QString());
    Table1.SetIndexName(QString());
    Table1.SetTableName(cboxTables->currentText());
    Table1.SetExclusive(false);
    try {
        if (!Connection.IsConnected())
            Connection.Connect();
        Table1.Open();
    } catch (const EAdsError &e) {
        m_model->Reload();
        ShowError(e.message());
        return;
    }
    m_model->Reload();
    SetColumnWidths();
    // The empty first entry stands for no index; the other entries are index expressions, which
    // CBIndexChange passes as index field names.
    CBIndex->addItem(QString());
    for (const TAdsIndexDef &index : Table1.IndexDefs())
        CBIndex->addItem(index.expression);
}

void TformadsExplorer::BtSchliessenClick()
{
    CloseTable();
}

// Does nothing on a closed table or when the pending edit cannot be posted. The grid reloads at
// the cursor even when setting the order failed.
void TformadsExplorer::CBIndexChange()
{
    if (!Table1.Active() || !m_model->LeaveEdit())
        return;
    try {
        Table1.SetIndexFieldNames(CBIndex->currentText());
    } catch (const EAdsError &e) {
        ShowError(e.message());
    }
    m_model->ReloadAtCursor();
}

// Only a memo column opens the editor; columns beyond the table's field count are ignored. The
// reload shows the edited text.
void TformadsExplorer::DBGrid1DblClick()
{
    if (!Table1.Active())
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || current.column() >= Table1.FieldCount())
        return;
    TAdsField *field = Table1.Fields(current.column());
    if (field->DataType() != FieldType::Memo)
        return;
    EditMemoField(Table1, field->FieldName(), this);
    m_model->ReloadAtCursor();
}

void TformadsExplorer::PrintTableStructure()
{
    if (!Table1.Active())
        return;
    // Output is reset, filled line by line and finished, in that order.
    m_print.ResetOutput();
    for (const QString &line : TableStructureLines(Table1))
        m_print.AddLine(line);
    m_print.FinishOutput();
}

void TformadsExplorer::TabelleLeerenClick()
{
    // Only the table the window shows can be emptied.
    if (!Table1.Active())
        return;
    // Two confirmations are needed; declining either one leaves the table as it is.
    if (!AskYesNo(QStringLiteral("Tabelle wirklich leeren ?"))
        || !AskYesNo(QStringLiteral("2. Abfrage: Tabelle wirklich leeren ?")))
        return;
    const WaitCursor wait;
    try {
        EmptyExclusive(Table1);
    } catch (const EAdsError &e) {
        ShowError(e.message());
    }
    // Whether or not emptying failed, the table may be closed afterwards; its index list is then
    // cleared, and the model is reloaded in every case.
    if (!Table1.Active())
        CBIndex->clear();
    m_model->Reload();
}
