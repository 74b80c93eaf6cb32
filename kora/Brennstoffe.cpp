/*
 * Edits the fuel table in a grid, under a toolbar with a navigator and actions for new, change and
 * delete. The constructor only builds widgets and connections. The table is opened and the grid
 * model created on the first show; a later show reopens a closed table and reloads the model. The
 * new and change actions make the grid editable, and it returns to read-only whenever the table
 * goes back to browse state. Closing posts any pending edit and closes the table, and the window
 * stays open if that fails.
 */
#include "kora/Brennstoffe.h"

#include "platform/gui/data/DBGrid.h"
#include "platform/tables/AdsConnection.h"
#include "platform/gui/data/DataNavigator.h"
#include "platform/tables/AdsConnection.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/FormParts.h"
#include "kora/core/Global.h"
#include "kora/HelpFile.h"
#include "kora/Lang.h"
#include "kora/core/TableUtils.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QAction>
#include <QCloseEvent>
#include <QToolBar>
#include <QVBoxLayout>


TFormBrennstoff::TFormBrennstoff(TAdsConnection *connection, const TKoraSettings &settings, QWidget *parent) : QWidget(parent)
{
    MarkForm(this, QStringLiteral("FormBrennstoff"));
    setWindowTitle(QStringLiteral("Brennstoffe "));
    // The index on BrennstoffNr orders records by number, which BtNeuClick relies on: Last() then
    // lands on the highest number.
    TableBrennstoff = TableComponent(this, QStringLiteral("TableBrennstoff"), connection, QStringLiteral("Brennstoff"));
    TableBrennstoff->SetIndexFieldNames(QStringLiteral("BrennstoffNr"));

    SpeedBar1 = new QToolBar(this);
    SpeedBar1->setObjectName(QStringLiteral("SpeedBar1"));
    SpeedBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    BtExit = ToolItem(SpeedBar1, QStringLiteral("BtExit"), QStringLiteral("Ende"), QStringLiteral("Exit"));
    BtHelp = ToolItem(SpeedBar1, QStringLiteral("BtHelp"), QStringLiteral("Hilfe"), QStringLiteral("Hilfe"));
    DBNBrennstoff = new TDBNavigator(QStringLiteral("DBNBrennstoff"), SpeedBar1);
    // Insert and Delete are left off the navigator, so new records only come through BtNeu, which
    // assigns the number, and deletes only through the delete action or the grid's Delete key.
    DBNBrennstoff->SetVisibleButtons({TDBNavigator::First, TDBNavigator::Prior, TDBNavigator::Next, TDBNavigator::Last,
                                      TDBNavigator::Post, TDBNavigator::Cancel, TDBNavigator::Refresh});
    SpeedBar1->addWidget(DBNBrennstoff);
    BtNeu = ToolItem(SpeedBar1, QStringLiteral("BtNeu"), QStringLiteral("Neu"), QStringLiteral("Neuen Brennstoff einpflegen"));
    BtEdit = ToolItem(SpeedBar1, QStringLiteral("BtEdit"), QStringLiteral("Ändern"),
                       QStringLiteral("Angewählten Datensatz verändern"));
    BtLoeschen = ToolItem(SpeedBar1, QStringLiteral("BtLoeschen"), QStringLiteral("Löschen"),
                           QStringLiteral("Angewählten Datensatz löschen"));

    DBGridBrennstoff = new TDBGrid(QStringLiteral("DBGridBrennstoff"), this);
    // Escape in the grid cancels the current edit of the record.
    DBGridBrennstoff->SetOptions(DBGridBrennstoff->GridOptions() | TDBGrid::EscapeCancels);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SpeedBar1);
    layout->addWidget(DBGridBrennstoff);

    connect(BtExit, &QAction::triggered, this, [this] { CloseWindow(this); });
    connect(BtHelp, &QAction::triggered, this, [&settings] { ShowHelpFile(QStringLiteral("Brennstoffe"), settings); });
    connect(BtNeu, &QAction::triggered, this, &TFormBrennstoff::BtNeuClick);
    connect(BtEdit, &QAction::triggered, this, &TFormBrennstoff::BtEditClick);
    connect(BtLoeschen, &QAction::triggered, this, &TFormBrennstoff::BtLoeschenClick);
    connect(DBGridBrennstoff, &TDBGrid::EnterPressed, this, &TFormBrennstoff::GridEnter);
    connect(DBGridBrennstoff, &TDBGrid::DeletePressed, this, &TFormBrennstoff::GridDelete);
    // After every post (and cancel) the grid is read-only again.
    connect(TableBrennstoff, &TAdsTable::stateChanged, this, [this] {
        // stateChanged fires on every state change; only the return to Browse, after a post or a
        // cancel, resets the grid.
        if (TableBrennstoff->State() == TDataSetState::Browse)
            browseOnly();
    });
    resize(560, 320);
}

// disconnect() with no arguments drops every connection of the table, including the stateChanged
// lambda, so the state change as the table closes cannot reach a form already being torn down.
TFormBrennstoff::~TFormBrennstoff()
{
    // The table closes as the window's children go: nobody listens any more.
    TableBrennstoff->disconnect();
}

void TFormBrennstoff::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    // Only a closed table is opened here; when it is reopened the model already exists and is only
    // reloaded.
    if (!TableBrennstoff->Active()) {
        OpenIfClosed(*TableBrennstoff);
        if (!Model) {
            // The model shows the fuel number and the four language names, in that column order.
            Model = new TAdsTableModel(TableBrennstoff,
                                       {QStringLiteral("BrennstoffNr"), QStringLiteral("German"), QStringLiteral("English"),
                                        QStringLiteral("Swedish"), QStringLiteral("Italian")},
                                       this);
            DBGridBrennstoff->SetTableModel(Model);
            // The language file may title the columns now that they exist.
            TranslateForm(this);
        } else {
            Model->Reload();
        }
        // The navigator is bound only after the table is open.
        DBNBrennstoff->SetDataSet(TableBrennstoff);
    }
    QWidget::showEvent(event);
}

void TFormBrennstoff::closeEvent(QCloseEvent *event)
{
    // What was typed is kept: an open edit is posted (a new fuel nothing was typed
    // into goes); when that fails the window stays.
    if (Model && !Model->LeaveEdit()) {
        event->ignore();
        return;
    }
    // PostAndClose reports failure as EPlatformError; ignoring the event keeps the window open
    // while the message is shown.
    try {
        PostAndClose(*TableBrennstoff);
    } catch (const EPlatformError &e) {
        event->ignore();
        ShowError(e.message());
        return;
    }
    QWidget::closeEvent(event);
}

void TFormBrennstoff::browseOnly() { DBGridBrennstoff->SetEditing(false); }

void TFormBrennstoff::BtNeuClick()
{
    // The table may still be closed if the window was never shown; opening it first lets Last and
    // FieldByName work.
    OpenIfClosed(*TableBrennstoff);
    // If the open edit cannot be left, no new record is appended.
    if (Model && !Model->LeaveEdit())
        return;
    TableBrennstoff->Last();
    // Because of the index, the last record has the highest number; an empty table gives 0, so the
    // first fuel gets 1. Example: the last fuel is 12, so the new one gets 13.
    const int last = TableBrennstoff->IsEmpty() ? 0 : TableBrennstoff->FieldByName(QStringLiteral("BrennstoffNr"))->AsInteger();
    // Once the highest record reaches kMaxFuelNumber, no further number is handed out and the user
    // must renumber an existing fuel.
    if (last >= kMaxFuelNumber) {
        ShowInfo(QStringLiteral("Die höchste Brennstoffnummer %1 ist vergeben. Bitte ändern Sie die Nummer eines "
                                "vorhandenen Brennstoffs.")
                     .arg(kMaxFuelNumber));
        return;
    }
    // Editing is switched on before Append so the new row can be typed into at once.
    DBGridBrennstoff->SetEditing(true);
    TableBrennstoff->Append();
    TableBrennstoff->FieldByName(QStringLiteral("BrennstoffNr"))->SetAsInteger(last + 1);
    // The appended record is taken to be the model's last row. The cursor goes to column 1, the
    // German name, because the number is already filled in.
    const int row = Model->rowCount() - 1;
    DBGridBrennstoff->setCurrentIndex(Model->index(row, 1));
    DBGridBrennstoff->setFocus();
}

void TFormBrennstoff::BtEditClick()
{
    OpenIfClosed(*TableBrennstoff);
    // The grid stays editable until the table returns to Browse, by a post, a cancel or Enter in
    // the grid.
    TableBrennstoff->Edit();
    DBGridBrennstoff->SetEditing(true);
    DBGridBrennstoff->setFocus();
}

void TFormBrennstoff::BtLoeschenClick()
{
    // A closed or empty table has nothing to delete; unlike GridDelete, this action asks no
    // question.
    if (!TableBrennstoff->Active() || TableBrennstoff->IsEmpty())
        return;
    TableBrennstoff->Delete();
}

void TFormBrennstoff::GridEnter()
{
    // Editing ends first, then a record in edit or insert state is posted; the post returns the
    // table to Browse, which also triggers browseOnly through stateChanged.
    browseOnly();
    if (TableBrennstoff->State() == TDataSetState::Edit || TableBrennstoff->State() == TDataSetState::Insert)
        TableBrennstoff->Post();
}

void TFormBrennstoff::GridDelete()
{
    if (!TableBrennstoff->Active() || TableBrennstoff->IsEmpty())
        return;
    // The Delete key in the grid asks for confirmation before deleting the current record.
    if (AskYesNo(QStringLiteral("Datensatz löschen?")))
        TableBrennstoff->Delete();
}
