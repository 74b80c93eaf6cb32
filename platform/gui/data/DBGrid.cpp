#include "platform/gui/data/DBGrid.h"

#include "platform/MessageService.h"
#include "platform/gui/data/DataSetModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace {

// Enter in a cell editor hands the editor's text to the model and closes the editor
// before anything else sees the key. Qt's own delegate does both only after the key
// has gone on to the grid, so a form that posts on Enter posted the record without
// the text being typed, and the late commit then found its editor gone.
class TEnterCommitsDelegate : public QStyledItemDelegate
{
public:
    TEnterCommitsDelegate(TDBGrid *grid, std::function<void()> typed, std::function<bool(QWidget *)> refused)
        : QStyledItemDelegate(grid), m_grid(grid), m_typed(std::move(typed)), m_refused(std::move(refused))
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            connect(line, &QLineEdit::textEdited, this, [this] { m_typed(); });
        return editor;
    }

    // The model shows the row anew when its record goes into edit mode: what the
    // user has typed stays in the cell.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && line->isModified())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (editor && event->type() == QEvent::FocusOut) {
            // The focus goes to another cell or to the grid (a click, a key that moves):
            // the grid's move commits the cell, once, and can refuse to leave it.
            QWidget *now = QApplication::focusWidget();
            if (now && now != editor && (now == m_grid || m_grid->isAncestorOf(now)) && !editor->isAncestorOf(now))
                return false;
            // A refused text loses the focus to its error box, or the user looks
            // elsewhere: it is not committed again, and the cell stays open with it.
            if (m_refused(editor))
                return false;
        }
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && editor->hasAcceptableInput()) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid *m_grid;
    std::function<void()> m_typed;
    std::function<bool(QWidget *)> m_refused;
};

} // namespace

TDBGrid::TDBGrid(const QString &name, QWidget *parent) : QTableView(parent)
{
    setObjectName(name);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setShowGrid(true);
    setItemDelegate(new TEnterCommitsDelegate(
        this, [this] { cellTyped(); }, [this](QWidget *editor) { return refused(editor); }));
    SetEditing(false);
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache && !refused(editor))
                    emit EnterPressed();
            });
    connect(this, &QAbstractItemView::pressed, this, [this](const QModelIndex &index) { emit RowSelected(index.row()); });
}

void TDBGrid::SetTableModel(TAdsTableModel *model)
{
    // A model set before no longer moves or closes anything here.
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = model;
    setModel(model);
    model->Table()->AddRecordWriter(this, [this] { writeOpenCell(); });
    // An edit that ended otherwise (cancelled, the table closed) takes the open
    // cell's typing with it.
    m_modelConnections << connect(model->Table(), &TAdsTable::stateChanged, this, [this] {
        QWidget *editor = openCell();
        if (editor && m_model && m_model->Table()->State() != TDataSetState::Edit
            && m_model->Table()->State() != TDataSetState::Insert)
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    });
    m_modelConnections << connect(model, &TAdsTableModel::CurrentRowChanged, this, &TDBGrid::followCursor);
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this,
                                  [this] { followCursor(m_model->CurrentRow()); });
    followCursor(model->CurrentRow());
}

void TDBGrid::SetEditing(bool on)
{
    if (m_model)
        m_model->SetEditing(on);
    // Typing, F2 or a double click opens a cell; moving alone does not, so a value the
    // program sets meanwhile is not overwritten by a stale cell editor.
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed
                       : QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(on);
}

bool TDBGrid::Editing() const { return m_model && m_model->Editing(); }

void TDBGrid::cellTyped()
{
    // The first key starts the edit (a record editing through the model is in
    // browse mode until then); a refused edit reads the row anew and the cell goes.
    if (m_model)
        m_model->Edit();
}

QWidget *TDBGrid::openCell() const
{
    if (state() != EditingState)
        return nullptr;
    // A refused cell is the open one also while a move away from it is undone.
    if (m_refused)
        return m_refused;
    return indexWidget(currentIndex());
}

bool TDBGrid::refused(QWidget *editor) const
{
    return editor && editor == m_refused && m_refused->text() == m_refusedText;
}

void TDBGrid::commitCell(QWidget *editor)
{
    if (!m_model) {
        QTableView::commitData(editor);
        return;
    }
    try {
        m_model->CommitCell([&] { QTableView::commitData(editor); });
    } catch (const EAdsError &) {
        // Marked before anyone tells it: the error box takes the focus from the cell.
        m_refused = qobject_cast<QLineEdit *>(editor);
        m_refusedText = m_refused ? m_refused->text() : QString();
        throw;
    }
    m_refused = nullptr;
}

void TDBGrid::commitData(QWidget *editor)
{
    try {
        commitCell(editor);
    } catch (const EAdsError &e) {
        MessageService::instance().showError(e.message());
    }
}

void TDBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A refused text stays in its cell for a correction (no next cell, no Enter);
    // only taking the typing back closes it.
    if (refused(editor) && hint != QAbstractItemDelegate::RevertModelCache)
        return;
    if (editor == m_refused)
        m_refused = nullptr;
    QTableView::closeEditor(editor, hint);
}

void TDBGrid::writeOpenCell()
{
    QWidget *editor = openCell();
    if (!editor || !m_model)
        return;
    // Whoever asked for the post tells a refusal; the cell stays open for a correction.
    commitCell(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if ((m_options & SignalEnter) && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit EnterPressed();
        return;
    }
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        emit DeletePressed();
        return;
    }
    if ((m_options & SignalInsert) && event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        emit InsertPressed();
        return;
    }
    if ((m_options & EscapeCancels) && event->key() == Qt::Key_Escape && m_model) {
        m_model->Cancel();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Commits the cell being left; a refused one stays open.
    QTableView::currentChanged(current, previous);
    if (!m_following && current != previous && refused(indexWidget(previous))) {
        // Neither the record nor the grid leaves the refused cell: the grid goes back
        // to it once the view has finished its own move.
        m_refusedCell = previous;
        QMetaObject::invokeMethod(this, &TDBGrid::backToRefusedCell, Qt::QueuedConnection);
        return;
    }
    if (m_options & RestoreRowOnFailedMove) {
        if (m_following || !m_model || !current.isValid() || current.row() == m_model->CurrentRow())
            return;
        // The model stays where it was (a post failed or moved the record): so does the grid,
        // once the view has finished its own move.
        if (!m_model->MoveTo(current.row()))
            QMetaObject::invokeMethod(this, &TDBGrid::followModel, Qt::QueuedConnection);
        else
            emit RowSelected(current.row());
        return;
    }
    if (!m_following && m_model && current.isValid() && current.row() != previous.row()) {
        m_model->MoveTo(current.row());
        emit RowSelected(current.row());
    }
}

void TDBGrid::followCursor(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    m_following = true;
    setCurrentIndex(m_model->index(row, column));
    m_following = false;
}

void TDBGrid::backToRefusedCell()
{
    QWidget *editor = m_refusedCell.isValid() ? indexWidget(m_refusedCell) : nullptr;
    if (!editor)
        return;
    m_following = true;
    setCurrentIndex(m_refusedCell);
    m_following = false;
    editor->setFocus();
}

void TDBGrid::followModel()
{
    if (m_model)
        followCursor(m_model->CurrentRow());
}

void TDBGrid::readAll()
{
    while (m_model && m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
}

void TDBGrid::selectAll()
{
    if (m_options & ReadAllOnEnd)
        readAll();
    QTableView::selectAll();
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (cursorAction == MoveEnd && (m_options & ReadAllOnEnd))
        readAll();
    return QTableView::moveCursor(cursorAction, modifiers);
}
