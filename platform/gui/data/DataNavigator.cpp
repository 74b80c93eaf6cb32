/*
 * A row of ten tool buttons that run table commands, either on the table itself or, once a model
 * is set, through that TAdsTableModel. The constructor builds the buttons in Button order and
 * routes every click through Click. Click emits BeforeAction, runs the command, sets the enabled
 * states again and emits AfterAction. UpdateButtons applies the model's rules when a model is set,
 * else the table's, and also runs on each of the table's scroll and state signals and, with a
 * model, on each row change.
 */
#include "platform/gui/data/DataNavigator.h"

#include "platform/MessageService.h"
#include "platform/gui/data/DataSetModel.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QHBoxLayout>
#include <QToolButton>

TDBNavigator::TDBNavigator(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    m_hints = {QStringLiteral("Erster Datensatz"),      QStringLiteral("Vorheriger Datensatz"),
               QStringLiteral("Nächster Datensatz"),    QStringLiteral("Letzter Datensatz"),
               QStringLiteral("Datensatz einfügen"),    QStringLiteral("Datensatz löschen"),
               QStringLiteral("Datensatz bearbeiten"),  QStringLiteral("Bearbeitung speichern"),
               QStringLiteral("Bearbeitung abbrechen"), QStringLiteral("Daten aktualisieren")};
    // One glyph per button in Button order; the array's size ties it to ButtonCount.
    static const char *const glyphs[ButtonCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "▲", "✔", "✘", "↻"};
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(glyphs[i]));
        b->setToolTip(m_hints.at(i));
        b->setAutoRaise(true);
        layout->addWidget(b);
        // i is captured by value, so each lambda keeps its own button's index.
        connect(b, &QToolButton::clicked, this, [this, i] { Click(Button(i)); });
        m_buttons.append(b);
    }
    UpdateButtons();
}

void TDBNavigator::SetDataSet(TAdsTable *table)
{
    // Only this navigator's connections to the old table are dropped; the table's other receivers
    // keep theirs.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        connect(table, &TAdsTable::afterScroll, this, &TDBNavigator::UpdateButtons);
        connect(table, &TAdsTable::stateChanged, this, &TDBNavigator::UpdateButtons);
    }
    UpdateButtons();
}

void TDBNavigator::SetModel(TAdsTableModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // The model's table becomes the navigator's table, so table signals update the buttons as well
    // as the model's row changes.
    SetDataSet(model ? model->Table() : nullptr);
    if (model)
        connect(model, &TAdsTableModel::CurrentRowChanged, this, &TDBNavigator::UpdateButtons);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(const QList<Button> &buttons)
{
    // Every button not in the list is hidden; for example {First, Last} leaves two buttons shown.
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons.at(i)->setVisible(buttons.contains(Button(i)));
}

void TDBNavigator::SetHint(int n, const QString &hint)
{
    // An index outside the ten hints is ignored.
    if (n < 0 || n >= m_hints.size())
        return;
    m_hints[n] = hint;
    m_buttons.at(n)->setToolTip(hint);
}

void TDBNavigator::Click(Button b)
{
    // With a model, every command goes through it: moves, Insert and Refresh leave a pending edit
    // first, and Post is LeaveEdit, so an inserted record with no changed cell is dropped rather
    // than posted.
    if (TAdsTableModel *m = m_model) {
        if (!m_table || !m_table->Active())
            return;
        emit BeforeAction(b);
        switch (b) {
        case First: m->First(); break;
        case Prior: m->Prior(); break;
        case Next: m->Next(); break;
        case Last: m->Last(); break;
        case Insert: m->Insert(); break;
        // true makes the model ask before deleting; in insert mode it cancels the new record
        // instead.
        case Delete: m->Delete(true); break;
        case Edit: m->Edit(); break;
        case Post: m->LeaveEdit(); break;
        case Cancel: m->Cancel(); break;
        case Refresh: m->Refresh(); break;
        case ButtonCount: break;
        }
        UpdateButtons();
        emit AfterAction(b);
        return;
    }
    TAdsTable *t = m_table;
    if (!t || !t->Active())
        return;
    emit BeforeAction(b);
    switch (b) {
    case First: t->First(); break;
    case Prior: t->Prior(); break;
    case Next: t->Next(); break;
    case Last: t->Last(); break;
    case Insert: t->Insert(); break;
    case Delete:
        // An empty table has nothing to delete; answering No leaves the record.
        if (!t->IsEmpty() && MessageService::instance().askYesNo(QStringLiteral("Datensatz löschen?")))
            t->Delete();
        break;
    case Edit: t->Edit(); break;
    case Post:
        // Outside edit or insert mode there is nothing to post.
        if (t->State() == TDataSetState::Edit || t->State() == TDataSetState::Insert)
            t->Post();
        break;
    case Cancel: t->Cancel(); break;
    case Refresh: t->Refresh(); break;
    case ButtonCount: break;
    }
    UpdateButtons();
    emit AfterAction(b);
}

void TDBNavigator::UpdateButtons()
{
    if (m_model) {
        updateForModel();
        return;
    }
    const bool active = m_table && m_table->Active();
    // Without a model: moves, Insert and Refresh only in browse mode; First and Prior are off at
    // the start (Bof), Next and Last at the end (Eof); Delete and Edit need a record; Post and
    // Cancel only while editing.
    const bool editing = active && (m_table->State() == TDataSetState::Edit || m_table->State() == TDataSetState::Insert);
    const bool browse = active && !editing;
    const bool hasRecord = active && !m_table->IsEmpty();
    const bool bof = !active || m_table->Bof();
    const bool eof = !active || m_table->Eof();
    m_buttons.at(First)->setEnabled(browse && !bof);
    m_buttons.at(Prior)->setEnabled(browse && !bof);
    m_buttons.at(Next)->setEnabled(browse && !eof);
    m_buttons.at(Last)->setEnabled(browse && !eof);
    m_buttons.at(Insert)->setEnabled(browse);
    m_buttons.at(Delete)->setEnabled(browse && hasRecord);
    m_buttons.at(Edit)->setEnabled(browse && hasRecord);
    m_buttons.at(Post)->setEnabled(editing);
    m_buttons.at(Cancel)->setEnabled(editing);
    m_buttons.at(Refresh)->setEnabled(browse);
}

void TDBNavigator::updateForModel()
{
    // Any state other than browse counts as editing here.
    const bool open = m_table && m_table->Active();
    const bool editing = open && m_table->State() != TDataSetState::Browse;
    const bool any = open && !m_table->IsEmpty();
    const bool back = any && m_model->CurrentRow() > 0;
    // With a model, moves, Insert, Delete and Refresh stay on during an edit because the model
    // leaves it first. First and Prior need a row before the current one (off on row 0). Next and
    // Last need only a record, so they stay on at the last row held. Edit needs a record in browse
    // mode.
    const bool enabled[ButtonCount] = {back, back, any, any, open, any, any && !editing, editing, editing, open};
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons.at(i)->setEnabled(enabled[i]);
}
