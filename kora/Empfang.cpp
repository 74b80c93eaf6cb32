/*
 * Hosts the receive window shared by the ZIV and TDA protocols: a button row, a grid over the
 * receiver's staging table and three status panels. The public constructor builds the ZIV variant
 * with a ZivReceiver. The other constructor only builds widgets from a Variant and lets subclasses
 * plug in their receiver through the virtual receive, running, cancelRun, staging and records
 * steps. A receive holds the link, blocks the staging table's signals and reloads the grid once at
 * the end. Take-over and assignment go to the TReceiveActions callbacks, and window geometry is
 * stored per variant in the user settings.
 */
#include "kora/Empfang.h"

#include "kora/About.h"
#include "platform/gui/data/DBGrid.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/FormParts.h"
#include "kora/HelpFile.h"
#include "kora/core/Global.h"
#include "kora/ReceiveActions.h"
#include "kora/KoraLink.h"
#include "kora/Lang.h"
#include "kora/core/Settings.h"
#include "kora/link/ZivReceive.h"
#include "platform/tables/AdsTable.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

QSettings layoutStore()
{
    // Native, per-user settings store; each variant keeps its values in its own group, named by
    // layoutSection.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VOQ"), QStringLiteral("Kora"));
}

QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QString &hint = QString())
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    if (!hint.isEmpty()) {
        b->setToolTip(hint);
        b->setStatusTip(hint);
    }
    b->setMinimumSize(80, 44);
    // The parent must already have a layout; the button is appended to it after its hint is set.
    parent->layout()->addWidget(b);
    return b;
}

// The staging table's records change many times in a run: the grid is read once
// afterwards instead of after every post.
class GridHold
{
public:
    // blockSignals returns the previous state, which the destructor restores, so an inner hold
    // never unblocks signals an outer hold still needs blocked. Example: the outer hold stores
    // false and the inner one stores true; ending the inner hold leaves signals blocked.
    explicit GridHold(TAdsTable &table) : m_table(table), m_was(table.blockSignals(true)) {}
    ~GridHold() { m_table.blockSignals(m_was); }

private:
    TAdsTable &m_table;
    bool m_was;
};

} // namespace

TFormEmpfang::TFormEmpfang(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions, QWidget *parent)
    : TFormEmpfang(link, connection, actions,
                   {"FormEmpfang", "EMPFANGSLISTE  ZIV Protokoll", "Empfang",
                    {QStringLiteral("ID"), QStringLiteral("Name1"), QStringLiteral("Zeit")}},
                   parent)
{
    // PanelsChanged refreshes the status panels each time the receiver changes their texts or the
    // cancel button's visibility.
    m_ziv = std::make_unique<ZivReceiver>(link.Port(), link.Host(), link.Progress(), *connection, &link.Texts());
    m_ziv->ShowProtocolInfo = [] { ShowProtocolInfo(); };
    m_ziv->PanelsChanged = [this] { showPanels(); };
}

TFormEmpfang::TFormEmpfang(TKoraLink &link, TAdsConnection *connection, const TReceiveActions &actions,
                           const Variant &variant, QWidget *parent)
    : QWidget(parent), m_link(link), m_actions(actions), m_connection(connection)
{
    build(variant);
    // Buttons follow the link's busy state, which can also change through other windows.
    connect(&m_link, &TKoraLink::busyChanged, this, &TFormEmpfang::UpdateButtons);
}

TFormEmpfang::~TFormEmpfang() = default;

void TFormEmpfang::build(const Variant &variant)
{
    MarkForm(this, QString::fromLatin1(variant.formName));
    setWindowTitle(QString::fromLatin1(variant.caption));
    m_columns = variant.columns;
    m_layoutSection = QString::fromLatin1(variant.layoutSection);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    new QHBoxLayout(Panel1);
    BTEmpfang = button(Panel1, QStringLiteral("BTEmpfang"), QStringLiteral("vom Gerät"),
                       QStringLiteral("Daten vom VOQ 320 zum PC Übertragen"));
    BtKundenzuordnung = button(Panel1, QStringLiteral("BtKundenzuordnung"), QStringLiteral("Daten\nzuordnen"));
    SBtClear = button(Panel1, QStringLiteral("SBtClear"), QStringLiteral("alle Daten\nÜbernehmen"));
    SBtCancel = button(Panel1, QStringLiteral("SBtCancel"), QStringLiteral("ABBRUCH"),
                       QStringLiteral("Unterbricht den Datentransfer bei Störungen "));
    // The stretch pushes help and exit to the right end of the row.
    qobject_cast<QHBoxLayout *>(Panel1->layout())->addStretch();
    BtHelp = button(Panel1, QStringLiteral("BtHelp"), QStringLiteral("Hilfe"));
    SBTExit = button(Panel1, QStringLiteral("SBTExit"), QStringLiteral("Ende"));

    RxDBGrid1 = new TDBGrid(QStringLiteral("RxDBGrid1"), this);

    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto *status = new QHBoxLayout(StatusBar1);
    status->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(StatusBar1);
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setProperty(kGeneratedProperty, true);
        // Only the last panel gets stretch factor 1, so it takes the remaining width.
        status->addWidget(panel, i == 2 ? 1 : 0);
        StatusPanels << panel;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel1);
    layout->addWidget(RxDBGrid1, 1);
    layout->addWidget(StatusBar1);

    connect(BTEmpfang, &QPushButton::clicked, this, &TFormEmpfang::BTEmpfangClick);
    connect(BtKundenzuordnung, &QPushButton::clicked, this, &TFormEmpfang::BtKundenzuordnungClick);
    connect(SBtClear, &QPushButton::clicked, this, &TFormEmpfang::SBtClearClick);
    connect(SBtCancel, &QPushButton::clicked, this, &TFormEmpfang::SBtCancelClick);
    connect(BtHelp, &QPushButton::clicked, this, &TFormEmpfang::BtHelpClick);
    connect(SBTExit, &QPushButton::clicked, this, &TFormEmpfang::SBTExitClick);
    resize(560, 360);
}

void TFormEmpfang::showEvent(QShowEvent *event)
{
    TranslateForm(this);
    // On the first show only, the cancel button is hidden until the receiver asks for it, and the
    // stored geometry is restored.
    if (!m_shownOnce) {
        m_shownOnce = true;
        SBtCancel->hide();
        restoreLayout();
    }
    // staging() is virtual and reaches a subclass's version only after construction is complete,
    // so the model is created on first show rather than in build.
    if (!m_model) {
        m_model = new TAdsTableModel(&staging(), m_columns, this);
        RxDBGrid1->SetTableModel(m_model);
        // The language file may title the columns now that they exist.
        TranslateForm(this);
    }
    UpdateButtons();
    QWidget::showEvent(event);
}

void TFormEmpfang::closeEvent(QCloseEvent *event)
{
    if (running()) {
        // The run ends first (it pumps events on this window's behalf); the window
        // closes once it has.
        m_closeRequested = true;
        cancelRun();
        event->ignore();
        return;
    }
    saveLayout();
    QWidget::closeEvent(event);
    // closed is emitted only once the window really closes, after the layout has been saved.
    emit closed();
}

bool TFormEmpfang::Running() const { return running(); }

TAdsTable &TFormEmpfang::StagingTable() { return staging(); }

// Without a ZIV receiver, as in a subclass, this reports not running unless overridden.
bool TFormEmpfang::running() const { return m_ziv && m_ziv->Running(); }

void TFormEmpfang::cancelRun()
{
    if (m_ziv)
        m_ziv->RequestClose();
}

TAdsTable &TFormEmpfang::staging() { return m_ziv->Staging(); }

void TFormEmpfang::receive()
{
    // The port and program folder are read on each receive, so settings changed in between take
    // effect.
    m_ziv->ComPort = quint32(m_link.Settings().ComPort);
    m_ziv->ProgramDir = ProgramDir();
    m_ziv->BTEmpfangClick();
}

TReceivedRecords TFormEmpfang::records()
{
    TReceivedRecords r;
    r.Tda = false;
    r.Form = this;
    r.Staging = &staging();
    return r;
}

void TFormEmpfang::UpdateButtons()
{
    // Receiving needs both this window and the link idle; take-over and assignment also need their
    // callback to be set.
    const bool idle = !running() && !m_link.Busy();
    BTEmpfang->setEnabled(idle);
    SBtClear->setEnabled(idle && bool(m_actions.TakeOverAfterReceive));
    BtKundenzuordnung->setEnabled(idle && bool(m_actions.AssignReceived));
}

void TFormEmpfang::BTEmpfangClick()
{
    // Guard against starting a second run while one is active or the link is held elsewhere.
    if (running() || m_link.Busy())
        return;
    {
        // Leaving the block destroys these in reverse order: the staging signals come back first,
        // then Done clears the cancel request and reloads the grid once, and last the Run ends,
        // all before the close check below.
        TKoraLink::Run run(m_link);
        struct Done
        {
            TFormEmpfang &form;
            ~Done()
            {
                form.m_link.Progress().ClearCancelRequest();
                form.reloadGrid();
            }
        } done{*this};
        GridHold hold(staging());
        receive();
    }
    // A close asked for during the run is carried out now, queued so it happens after this handler
    // has returned.
    if (m_closeRequested)
        QMetaObject::invokeMethod(this, [this] { CloseWindow(this); }, Qt::QueuedConnection);
}

void TFormEmpfang::SBtCancelClick()
{
    if (m_ziv) {
        // The grid is reloaded because cancelling may change the staged records; panel 0 keeps its
        // text while panels 1 and 2 are cleared.
        m_ziv->SBtCancelClick();
        reloadGrid();
    }
    StatusPanels.at(1)->clear();
    StatusPanels.at(2)->clear();
    SBtCancel->hide();
}

void TFormEmpfang::SBTExitClick() { CloseWindow(this); }

void TFormEmpfang::BtHelpClick() { ShowHelpFile(QStringLiteral("Empfang"), m_link.Settings()); }

void TFormEmpfang::SBtClearClick()
{
    // Take-over is refused while a run is active or without a callback; afterwards the grid is
    // reloaded and the subclass may act, as the TDA window closes itself.
    if (running() || !m_actions.TakeOverAfterReceive)
        return;
    m_actions.TakeOverAfterReceive(records());
    reloadGrid();
    afterTakeOver();
}

void TFormEmpfang::BtKundenzuordnungClick()
{
    if (running() || !m_actions.AssignReceived)
        return;
    m_actions.AssignReceived(records());
    reloadGrid();
}

void TFormEmpfang::showPanels()
{
    if (!m_ziv)
        return;
    // The receiver's three panel texts are copied in order, and cancel is shown only when the
    // receiver asks for it.
    for (int i = 0; i < 3; ++i)
        StatusPanels.at(i)->setText(m_ziv->Panel[i]);
    SBtCancel->setVisible(m_ziv->CancelButtonVisible);
}

void TFormEmpfang::reloadGrid()
{
    if (m_model)
        m_model->Reload();
    UpdateButtons();
}

void TFormEmpfang::restoreLayout()
{
    QSettings store = layoutStore();
    store.beginGroup(m_layoutSection);
    // Inside an MDI area the form sits in a QMdiSubWindow, so that frame's geometry is used and
    // its place within the area is kept.
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    // With nothing stored yet, the size set in build stays.
    if (store.contains(QStringLiteral("Geometry")))
        frame->restoreGeometry(store.value(QStringLiteral("Geometry")).toByteArray());
}

void TFormEmpfang::saveLayout()
{
    QSettings store = layoutStore();
    store.beginGroup(m_layoutSection);
    QWidget *frame = qobject_cast<QMdiSubWindow *>(parentWidget()) ? parentWidget() : this;
    store.setValue(QStringLiteral("Geometry"), frame->saveGeometry());
}
