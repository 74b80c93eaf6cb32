/*
 * The send-list window shows the table Sendeliste in a grid with its record count. It lets the
 * user remove the current record, empty the list (and, after asking, the staging table MessInfoTMP
 * of received measurements), or send the list to the instrument through a ZivSender built from the
 * link parts. A sending runs inside SBtSendenClick and pumps events, so m_busy blocks the buttons
 * and closeEvent; a close requested meanwhile is remembered in m_closeWhenDone and carried out
 * once the sending returns. TSendForms keeps at most one send window, ZIV or TDA, closing the
 * other kind first and bringing the window forward in the MDI area or as a plain window.
 */
#include "kora/SendList.h"

#include "kora/core/CustomerState.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/core/Global.h"
#include "kora/HelpFile.h"
#include "kora/FormParts.h"
#include "kora/GridLayout.h"
#include "kora/Lang.h"
#include "kora/core/MessageTables.h"
#include "kora/KoraLink.h"
#include "kora/core/Settings.h"
#include "kora/core/TableUtils.h"
#include "kora/link/LinkPort.h"
#include "kora/link/ListSend.h"
#include "platform/serial/Serial.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"
#include "shared/Tools.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <optional>

namespace {

// Entries of the message tables.
constexpr int kDatenWirklichLoeschen = 18;    // StrHolderLang
constexpr int kMarkiertenLoeschen = 21;
constexpr int kZwischentabelleLoeschen = 4;
constexpr int kDatensaetze = 16;              // StrHolder1

// The function-local static is built on the first call and lives until the program ends, so the
// pointer handed to ZivSender stays valid for as long as any send window exists.
const LinkTexts &sendTexts()
{
    static const TMessageTableTexts texts;
    return texts;
}

} // namespace

TFormSenden::TFormSenden(TAdsConnection *connection, TCustomerState &state, const TSendLinkParts &link, QWidget *parent)
    : QWidget(parent), m_state(state), m_link(link)
{
    MarkForm(this, QStringLiteral("FormSenden"));
    setWindowTitle(QStringLiteral("Sendeliste"));
    // Both tables are ordered by ID, so the grid and ReadSendList see the list in ID order.
    TableListe = TableComponent(this, QStringLiteral("TableListe"), connection, QStringLiteral("Sendeliste"));
    TableListe->SetIndexName(QStringLiteral("ID"));
    TableEmpfang = TableComponent(this, QStringLiteral("TableEmpfang"), connection, QStringLiteral("MessInfoTMP"));
    TableEmpfang->SetIndexName(QStringLiteral("ID"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SBtSenden = ToolItem(ToolBar1, QStringLiteral("SBtSenden"), QStringLiteral("zum Gerät"),
                         QStringLiteral("Senden von ausgewählten Daten zu einem VOQ 320 Gerät."));
    SBtClear = ToolItem(ToolBar1, QStringLiteral("SBtClear"), QStringLiteral("Sendeliste\nleeren"),
                        QStringLiteral("Alle Einträge der Sendeliste löschen"));
    Btdatensatzloeschen = ToolItem(ToolBar1, QStringLiteral("Btdatensatzloeschen"), QStringLiteral("Aus Sendeliste\nentfernen"),
                                   QStringLiteral("Markierter Datensatz wird gelöscht"));
    SBtCancel = ToolItem(ToolBar1, QStringLiteral("SBtCancel"), QStringLiteral("\nABBRUCH"),
                         QStringLiteral("Unterbricht den Datentransfer bei Störungen "));
    BtHelp = ToolItem(ToolBar1, QStringLiteral("BtHelp"), QStringLiteral("Hilfe"), QStringLiteral("Hilfe"));
    SbtExit = ToolItem(ToolBar1, QStringLiteral("SbtExit"), QStringLiteral("Ende"), QStringLiteral("Fenster schliessen"));

    LabelDatenanzahl = new QLabel(this);
    LabelDatenanzahl->setObjectName(QStringLiteral("LabelDatenanzahl"));
    LabelDatenanzahl->setTextFormat(Qt::PlainText);
    RxDBGrid1 = new TDBGrid(QStringLiteral("RxDBGrid1"), this);

    auto *status = new QWidget(this);
    StatusPanels = ::StatusPanels(status, QStringLiteral("StatusBar1"), 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ToolBar1);
    layout->addWidget(LabelDatenanzahl);
    layout->addWidget(RxDBGrid1, 1);
    layout->addWidget(status);

    // The sender is made only when port, host and progress are all given; otherwise m_sender stays
    // null, and sending, showPanels and the cancel paths do nothing with it.
    if (m_link.Port && m_link.Host && m_link.Progress) {
        m_sender = std::make_unique<ZivSender>(*m_link.Port, *m_link.Host, *m_link.Progress, &sendTexts());
        m_sender->Changed = [this] { showPanels(); };
    }

    connect(SBtSenden, &QAction::triggered, this, [this] { SBtSendenClick(); });
    connect(SBtClear, &QAction::triggered, this, &TFormSenden::SBtClearClick);
    connect(Btdatensatzloeschen, &QAction::triggered, this, &TFormSenden::BtdatensatzloeschenClick);
    connect(SBtCancel, &QAction::triggered, this, &TFormSenden::SBtCancelClick);
    connect(BtHelp, &QAction::triggered, this, [this] { ShowHelpFile(QStringLiteral("senden"), *m_link.Settings); });
    connect(SbtExit, &QAction::triggered, this, [this] { CloseWindow(this); });

    // The window starts with the list marked unchanged, and both tables are opened here so that
    // UpdateCount and the grid model find them active.
    m_state.SetSendListChanged(false);
    OpenIfClosed(*TableListe);
    OpenIfClosed(*TableEmpfang);
    resize(420, 360);
}

TFormSenden::~TFormSenden()
{
    // Drops every connection from the table's signals, so that nothing the table emits while the
    // window's children are destroyed reaches slots of this window.
    TableListe->disconnect();
}

// The base columns; the TDA window adds its own column and uses a separate layout section.
QStringList TFormSenden::GridFields() const { return {QStringLiteral("ID"), QStringLiteral("Name1")}; }

void TFormSenden::setupGrid()
{
    // showEvent runs on every show, so the model is made only once; the saved column layout is
    // restored after the model exists, because the columns come from it.
    if (Model)
        return;
    Model = new TAdsTableModel(TableListe, GridFields(), this);
    RxDBGrid1->SetTableModel(Model);
    RestoreGridLayouts(LayoutSection(), {RxDBGrid1});
}

void TFormSenden::showEvent(QShowEvent *event)
{
    setupGrid();
    TranslateForm(this);
    // The cancel action stays hidden until showPanels finds a running sending or the sender asks
    // for it.
    SBtCancel->setVisible(false);
    UpdateCount();
    QWidget::showEvent(event);
}

void TFormSenden::closeEvent(QCloseEvent *event)
{
    // A sending pumps events: it is stopped and the window closes once it returns.
    if (m_busy) {
        // The event is ignored so that the window stays open; after ZivSend returns,
        // SBtSendenClick sees m_closeWhenDone and closes the window.
        if (m_sender)
            m_sender->Cancel();
        m_closeWhenDone = true;
        event->ignore();
        return;
    }
    SaveGridLayouts(LayoutSection(), {RxDBGrid1});
    // The port is closed only when no holder owns it, so another user of the port keeps it open.
    if (m_link.Port && !m_link.Port->holder())
        m_link.Port->serial().Close();
    QWidget::closeEvent(event);
}

void TFormSenden::UpdateCount()
{
    OpenIfClosed(*TableListe);
    // The prefix comes from the message table, followed by "= " and the count; with 12 records the
    // label reads the prefix, then "= 12".
    LabelDatenanzahl->setText(StrHolder1(kDatensaetze) + QStringLiteral("= ") + QString::number(TableListe->RecordCount()));
}

void TFormSenden::BeginBulk()
{
    // BeginBulk and EndBulk must be called in pairs: while suspended, the grid does not refresh
    // for each added record, and EndBulk resumes it and updates the count once. Before the first
    // show, Model is null and only the count is updated.
    if (Model)
        Model->SetSuspended(true);
}

void TFormSenden::EndBulk()
{
    if (Model)
        Model->SetSuspended(false);
    UpdateCount();
}

void TFormSenden::showPanels()
{
    if (!m_sender)
        return;
    // Copies the sender's three panel texts into the three status panels made in the constructor.
    for (int i = 0; i < 3; ++i)
        StatusPanels.at(i)->setText(m_sender->Panel[i]);
    SBtCancel->setVisible(m_sender->CancelButtonVisible || m_sender->Running());
}

void TFormSenden::SBtSendenClick()
{
    // ZivSend pumps events, so a second click could otherwise start a nested sending.
    if (m_busy || !m_sender)
        return;
    m_busy = true;
    // The main window's link commands wait while the sending runs.
    std::optional<TKoraLink::Run> run;
    // The optional ends with this function, so the Run covers both reading the list and sending
    // it.
    if (m_link.Link)
        run.emplace(*m_link.Link);
    m_state.SetSendListChanged(false);
    // Resets the flag so that a cancel from an earlier sending does not stop this one. A negative
    // port setting is clamped to zero; for example, -1 becomes 0.
    m_sender->CancelFlag = false;
    m_sender->ComPort = quint32(qMax(0, m_link.Settings->ComPort));
    SBtSenden->setEnabled(false);
    // The grid does not follow the list while it is read and sent.
    Model->SetSuspended(true);
    // The whole list is read before sending begins, so the sender works on this snapshot.
    const QList<SendListEntry> list = ReadSendList(*TableListe);
    m_sender->ZivSend(list);
    Model->SetSuspended(false);
    SBtSenden->setEnabled(true);
    m_busy = false;
    showPanels();
    if (m_closeWhenDone)
        QTimer::singleShot(0, this, [this] { CloseWindow(this); });
}

void TFormSenden::ClearList()
{
    // The list is emptied first; the staging table is emptied only after the question and only if
    // it holds records.
    EmptyExclusive(*TableListe);
    OpenIfClosed(*TableEmpfang);
    // Received records never taken over are not thrown away unasked.
    if (TableEmpfang->RecordCount() > 0 && AskYesNo(StrHolderLang(kZwischentabelleLoeschen)))
        EmptyExclusive(*TableEmpfang);
}

void TFormSenden::SBtClearClick()
{
    if (m_busy || !AskYesNo(StrHolderLang(kDatenWirklichLoeschen)))
        return;
    OpenIfClosed(*TableListe);
    // ClearList runs only on a non-empty list, so the staging question is not asked for an empty
    // one. Platform errors are shown instead of propagated, and the count and customer state are
    // reset either way.
    if (TableListe->RecordCount() > 0) {
        try {
            ClearList();
        } catch (const EPlatformError &e) {
            ShowError(e.message());
        }
    }
    UpdateCount();
    m_state.SetSendListChanged(false);
    m_state.SetSendListCount(0);
}

void TFormSenden::BtdatensatzloeschenClick()
{
    if (m_busy || !AskYesNo(StrHolderLang(kMarkiertenLoeschen)))
        return;
    OpenIfClosed(*TableListe);
    // Deletes the table's current record; the count then handed to the customer state is read
    // after the delete.
    if (!TableListe->IsEmpty())
        TableListe->Delete();
    UpdateCount();
    m_state.SetSendListChanged(false);
    m_state.SetSendListCount(TableListe->RecordCount());
}

void TFormSenden::SBtCancelClick()
{
    // Stops the sender and closes the port unless a holder owns it; panels 1 and 2 are cleared,
    // while panel 0 keeps its text.
    if (m_sender)
        m_sender->Cancel();
    if (m_link.Port && !m_link.Port->holder())
        m_link.Port->serial().Close();
    StatusPanels.at(1)->clear();
    StatusPanels.at(2)->clear();
    SBtCancel->setVisible(false);
}

bool TSendForms::TdaOpen() const { return m_form && m_form->IsTda(); }

TFormSenden *TSendForms::Open(bool tda)
{
    // When a window of the other kind is open and refuses to close, nothing is opened. When it
    // does close, it is deleted at once so that the QPointer is null and a new window is made
    // below.
    if (m_form && m_form->IsTda() != tda) {
        if (!CloseWindow(m_form))
            return nullptr;
        delete m_form.data();
    }
    if (!m_form) {
        // The ZIV window needs the port alone.
        if (!tda && CloseReceiveForms)
            CloseReceiveForms();
        // Without a factory, or when the factory returns null, the caller gets nullptr and no
        // signal is emitted.
        if (!Create)
            return nullptr;
        TFormSenden *form = Create(tda);
        if (!form)
            return nullptr;
        // Closing destroys the window, which nulls m_form and, through the destroyed signal, emits
        // OpenChanged(false).
        form->setAttribute(Qt::WA_DeleteOnClose);
        m_form = form;
        connect(form, &QObject::destroyed, this, [this] { emit OpenChanged(false); });
        emit OpenChanged(true);
    }
    // Inside the MDI area the frame is restored, shown and activated; a bare window is only shown
    // and raised.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(m_form->parentWidget())) {
        if (frame->isMinimized())
            frame->showNormal();
        frame->show();
        if (frame->mdiArea())
            frame->mdiArea()->setActiveSubWindow(frame);
    } else {
        m_form->show();
        m_form->raise();
    }
    return m_form;
}
