#include "platform/gui/data/DBGrid.h"

#include "platform/gui/data/DataSetModel.h"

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
    TEnterCommitsDelegate(TDBGrid *grid, std::function<void()> typed)
        : QStyledItemDelegate(grid), m_typed(std::move(typed))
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

    // The field refused what `editor` holds; its losing the focus does not commit it again.
    void Refused(QWidget *editor)
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        m_refused = line;
        m_refusedText = line ? line->text() : QString();
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QLineEdit *>(object);
        // The box that tells a refused text takes the focus from its cell: Qt's delegate
        // would commit the same text again and tell it twice, then close the cell. Left
        // unchanged, the cell stays open with its text for a correction.
        if (editor && event->type() == QEvent::FocusOut && editor == m_refused && editor->text() == m_refusedText)
            return false;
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
    std::function<void()> m_typed;
    QPointer<QLineEdit> m_refused;
    QString m_refusedText;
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
    setItemDelegate(new TEnterCommitsDelegate(this, [this] { cellTyped(); }));
    SetEditing(false);
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                if (hint == QAbstractItemDelegate::SubmitModelCache)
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
    return state() == EditingState ? indexWidget(currentIndex()) : nullptr;
}

void TDBGrid::writeOpenCell()
{
    QWidget *editor = openCell();
    if (!editor || !m_model)
        return;
    try {
        m_model->CommitCell([&] { commitData(editor); });
    } catch (const EAdsError &) {
        // Whoever asked for the post tells the refusal; the cell stays open for a correction.
        if (auto *delegate = dynamic_cast<TEnterCommitsDelegate *>(itemDelegate()))
            delegate->Refused(editor);
        throw;
    }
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
    QTableView::currentChanged(current, previous);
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
