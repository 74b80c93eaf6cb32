/*
 * Shows an open table in a grid model that reads records lazily by moving the table's own cursor.
 * m_rows caches the display texts of the rows read so far in table order, m_pos is the row the
 * table cursor stands on (-1 none) and StepTo keeps the two in step. Rows come in blocks through
 * LoadMore until the end is met (m_complete). A record being inserted appears as an extra row at
 * m_insertRow that m_rows does not hold. Edits, posts and cancels go through the table and end in
 * a reload around the cursor.
 */
#include "quillo/TableViewModel.h"

#include "shared/Tools.h"

#include <QApplication>
#include <QCursor>

namespace {

bool EditableType(FieldType type)
{
    // Memo, blob, graphic and byte fields are never editable in the grid; every other type can be.
    switch (type) {
    case FieldType::Memo:
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::Bytes:
    case FieldType::VarBytes:
        return false;
    default:
        return true;
    }
}

} // namespace

TTableViewModel::TTableViewModel(TAdsTable *table, QObject *parent) : QAbstractTableModel(parent), m_table(table) {}

void TTableViewModel::ShowError(const QString &text) const
{
    ::ShowError(text);
}

bool TTableViewModel::Browsing() const
{
    // Reading rows moves the table cursor, which is allowed only while no record is being edited
    // or inserted.
    return m_table && m_table->Active() && m_table->State() == TDataSetState::Browse;
}

QStringList TTableViewModel::ReadRow() const
{
    // The display texts of the current record, so the table must already stand on the row being
    // read.
    QStringList row;
    for (int i = 0; i < m_table->FieldCount(); ++i)
        row << m_table->Fields(i)->DisplayText();
    return row;
}

QVariantList TTableViewModel::RecordKey() const
{
    // The first record whose field values all equal the key counts as the same record after a
    // reload.
    QVariantList key;
    for (int i = 0; i < m_table->FieldCount(); ++i)
        key << m_table->Fields(i)->Value();
    return key;
}

void TTableViewModel::StepTo(int row)
{
    if (row == m_pos || row < 0)
        return;
    // Starts over from the first record when the position is unknown, the target is 0 or it is
    // nearer the start than m_pos; e.g. m_pos 10 and row 3 give First and three Next, row 6 gives
    // four Prior. The target must be a row already read.
    if (m_pos < 0 || row == 0 || row < m_pos - row) {
        m_table->First();
        m_pos = 0;
    }
    for (; m_pos < row; ++m_pos)
        m_table->Next();
    for (; m_pos > row; --m_pos)
        m_table->Prior();
}

void TTableViewModel::Reload()
{
    beginResetModel();
    m_rows.clear();
    m_pos = -1;
    m_insertRow = -1;
    m_complete = true;
    // The comma operator calls First before IsEmpty is asked, so the first row is read from the
    // table's beginning.
    if (Browsing() && (m_table->First(), !m_table->IsEmpty())) {
        m_rows << ReadRow();
        m_pos = 0;
        m_complete = false;
    }
    endResetModel();
    // The first row plus kBlock - 1 more fill one block.
    if (!m_complete)
        LoadMore(kBlock - 1);
    emit CursorChanged();
}

void TTableViewModel::ReloadAtCursor()
{
    // While an edit or insert is under way rows cannot be read without moving its record, so the
    // cached rows are only repainted.
    if (m_table && m_table->Active() && !Browsing()) {
        // An edit is pending: only its row can have changed.
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        }
        emit CursorChanged();
        return;
    }
    if (!Browsing() || m_table->IsEmpty()) {
        Reload();
        return;
    }
    const QVariantList key = RecordKey();
    beginResetModel();
    m_rows.clear();
    m_insertRow = -1;
    m_complete = false;
    m_table->First();
    int found = -1;
    // Reads from the first record until the remembered one; when the end comes first the whole
    // table has been read.
    for (int r = 0;; ++r) {
        m_rows << ReadRow();
        if (RecordKey() == key) {
            found = r;
            break;
        }
        m_table->Next();
        if (m_table->Eof()) {
            m_complete = true;
            break;
        }
    }
    // The table stands on the last row read, the found record or the table's last one.
    m_pos = int(m_rows.size()) - 1;
    // A record no longer found, e.g. one just deleted, puts the cursor on row 0.
    if (found < 0)
        StepTo(0);
    endResetModel();
    // Rows after the cursor's for the grid to show.
    if (!m_complete)
        LoadMore(kBlock - 1);
    emit CursorChanged();
}

void TTableViewModel::LoadMore(int count)
{
    if (m_complete || !Browsing() || m_rows.isEmpty())
        return;
    // The cursor goes to the last cached row to read on and returns to m_pos afterwards; m_pos
    // counts along so StepTo stays in step.
    const int back = m_pos;
    QList<QStringList> rows;
    StepTo(int(m_rows.size()) - 1);
    for (int k = 0; k < count; ++k) {
        m_table->Next();
        if (m_table->Eof()) {
            m_complete = true;
            break;
        }
        ++m_pos;
        rows << ReadRow();
    }
    StepTo(back);
    // Views are told about new rows only when any were read.
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

bool TTableViewModel::canFetchMore(const QModelIndex &parent) const
{
    // Views ask for more rows while scrolling; only the top level has rows.
    return !parent.isValid() && !m_complete && Browsing();
}

void TTableViewModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        LoadMore(kBlock);
}

void TTableViewModel::SetCursorRow(int row)
{
    const int old = m_pos;
    m_pos = row;
    // The whole vertical header is repainted because the cursor mark leaves one row and appears on
    // another.
    if (old != row && rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit CursorChanged();
}

void TTableViewModel::DropInsertRow()
{
    if (m_insertRow < 0)
        return;
    const int row = m_insertRow;
    beginRemoveRows(QModelIndex(), row, row);
    m_insertRow = -1;
    endRemoveRows();
    m_insertChanged = false;
}

bool TTableViewModel::MoveTo(int row)
{
    if (!m_table || !m_table->Active() || row < 0 || row >= rowCount())
        return false;
    if (m_table->State() == TDataSetState::Insert) {
        if (row == m_insertRow)
            return true;
        // A changed insert is posted, which may move the record to its place in the order, so the
        // requested row no longer means the same record.
        if (m_insertChanged) {
            // The posted record takes its place in the order; the cursor stays on it.
            Post();
            return false;
        }
        const int insertRow = m_insertRow;
        Cancel();
        // Removing the insert row shifts later rows up, e.g. insert row 2 and target 5 becomes 4.
        if (row > insertRow)
            --row;
    } else if (m_table->State() == TDataSetState::Edit) {
        if (row == m_pos)
            return true;
        const int before = m_pos;
        // A post that leaves the cursor elsewhere after the reload makes the move fail.
        if (!Post() || m_pos != before)
            return false;
    }
    // A target past the cached rows, e.g. the removed insert row at the end, is not moved to.
    if (row == m_pos || row >= m_rows.size())
        return row == m_pos;
    StepTo(row);
    SetCursorRow(row);
    return true;
}

bool TTableViewModel::LeaveEdit()
{
    if (!m_table || !m_table->Active())
        return false;
    // An insert with nothing typed is dropped instead of posted.
    if (m_table->State() == TDataSetState::Insert && !m_insertChanged) {
        Cancel();
        return true;
    }
    return Post();
}

void TTableViewModel::First()
{
    if (LeaveEdit())
        MoveTo(0);
}

void TTableViewModel::Prior()
{
    if (LeaveEdit() && m_pos > 0)
        MoveTo(m_pos - 1);
}

void TTableViewModel::Next()
{
    if (!LeaveEdit())
        return;
    // At the last cached row a further block is read so there may be a next row.
    if (m_pos + 1 >= m_rows.size())
        LoadMore(kBlock);
    if (m_pos + 1 < rowCount())
        MoveTo(m_pos + 1);
}

void TTableViewModel::Last()
{
    if (!LeaveEdit())
        return;
    // Reads in large blocks until the end so the last record's row is known.
    while (!m_complete && Browsing())
        LoadMore(kBlock * 16);
    if (!m_rows.isEmpty())
        MoveTo(int(m_rows.size()) - 1);
}

void TTableViewModel::Insert()
{
    if (!m_table || !m_table->Active() || m_table->State() == TDataSetState::Insert)
        return;
    if (m_table->State() == TDataSetState::Edit && !Post())
        return;
    try {
        m_table->Insert();
    } catch (const EAdsError &e) {
        ShowError(e.message());
        return;
    }
    // The insert row takes the cursor's row, or row 0 when there is none, and pushes the rows
    // below it down.
    const int row = m_pos < 0 ? 0 : m_pos;
    beginInsertRows(QModelIndex(), row, row);
    m_insertRow = row;
    m_insertChanged = false;
    endInsertRows();
    SetCursorRow(row);
}

void TTableViewModel::Edit()
{
    if (!Browsing() || m_table->IsEmpty())
        return;
    try {
        m_table->Edit();
    } catch (const EAdsError &e) {
        ShowError(e.message());
        // After a refused Edit the rows are re-read to show the stored state.
        ReloadAtCursor();
        return;
    }
    emit headerDataChanged(Qt::Vertical, m_pos, m_pos);
    emit CursorChanged();
}

bool TTableViewModel::Post()
{
    // Nothing to post counts as success.
    if (!m_table || !m_table->Active() || m_table->State() == TDataSetState::Browse)
        return true;
    try {
        m_table->Post();
    } catch (const EAdsError &e) {
        ShowError(e.message());
        return false;
    }
    m_insertChanged = false;
    // The posted record may now sort elsewhere, so rows are re-read and the cursor found again.
    ReloadAtCursor();
    return true;
}

void TTableViewModel::Cancel()
{
    if (!m_table || !m_table->Active() || m_table->State() == TDataSetState::Browse)
        return;
    const bool inserting = m_table->State() == TDataSetState::Insert;
    m_table->Cancel();
    if (inserting) {
        const int row = m_insertRow;
        DropInsertRow();
        // The cursor stayed on the record it stood on before the insert.
        SetCursorRow(m_rows.isEmpty() ? -1 : qMin(row, int(m_rows.size()) - 1));
    } else if (m_pos >= 0) {
        emit dataChanged(index(m_pos, 0), index(m_pos, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, m_pos, m_pos);
        emit CursorChanged();
    }
}

void TTableViewModel::CancelUnchangedInsert()
{
    if (m_table && m_table->Active() && m_table->State() == TDataSetState::Insert && !m_insertChanged)
        Cancel();
}

void TTableViewModel::Delete(bool ask)
{
    if (!m_table || !m_table->Active())
        return;
    if (m_table->State() == TDataSetState::Insert) {
        Cancel();
        return;
    }
    // Only a browsed, non-empty table deletes; asking can be skipped with ask false.
    if (m_table->IsEmpty() || (ask && !AskYesNo(QStringLiteral("Datensatz löschen?"))))
        return;
    try {
        m_table->Delete();
    } catch (const EAdsError &e) {
        ShowError(e.message());
    }
    // Rows are re-read even after a refused delete.
    ReloadAtCursor();
}

void TTableViewModel::Refresh()
{
    // A pending edit is posted first; a refused post stops the refresh.
    if (!Browsing() && !Post())
        return;
    if (!m_table || !m_table->Active())
        return;
    try {
        m_table->Refresh();
    } catch (const EAdsError &e) {
        ShowError(e.message());
    }
    ReloadAtCursor();
}

int TTableViewModel::rowCount(const QModelIndex &parent) const
{
    // The insert row adds one row that m_rows does not hold.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_insertRow >= 0 ? 1 : 0);
}

int TTableViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_table ? 0 : m_table->FieldCount();
}

QVariant TTableViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole) || !m_table || !m_table->Active())
        return QVariant();
    const int row = index.row();
    // The cursor's record is the table's current one: edits start from its stored
    // form, and a record being edited shows its buffer.
    const bool buffer = row == m_insertRow
                        || (row == m_pos && (m_table->State() == TDataSetState::Edit || role == Qt::EditRole)
                            && !m_table->IsEmpty());
    if (buffer) {
        const TAdsField *f = m_table->Fields(index.column());
        return role == Qt::EditRole ? f->AsString() : f->DisplayText();
    }
    // Rows below the insert row map one up into m_rows, e.g. insert row 2 makes view row 3 show
    // stored row 2.
    const int stored = m_insertRow >= 0 && row > m_insertRow ? row - 1 : row;
    if (stored < 0 || stored >= m_rows.size())
        return QVariant();
    return m_rows.at(stored).value(index.column());
}

bool TTableViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || !m_table || !m_table->Active())
        return false;
    // Only the cursor's row can take values, since the table can change only its current record.
    if (index.row() != m_pos || !(flags(index) & Qt::ItemIsEditable))
        return false;
    TAdsField *f = m_table->Fields(index.column());
    // An unchanged value in browse state starts no edit.
    if (m_table->State() == TDataSetState::Browse && f->AsString() == value.toString())
        return false;
    try {
        if (m_table->State() == TDataSetState::Browse)
            m_table->Edit();
        f->SetAsString(value.toString());
    } catch (const EAdsError &e) {
        ShowError(e.message());
        return false;
    }
    if (m_table->State() == TDataSetState::Insert)
        m_insertChanged = true;
    emit dataChanged(index, index);
    emit headerDataChanged(Qt::Vertical, m_pos, m_pos);
    emit CursorChanged();
    return true;
}

Qt::ItemFlags TTableViewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_table && m_table->Active() && !m_table->ReadOnly()
        && EditableType(m_table->Fields(index.column())->DataType()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TTableViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return m_table && section < m_table->FieldCount() ? m_table->Fields(section)->FieldName() : QVariant();
    // Only the cursor's row shows a mark: "*" while inserting, "I" while editing, "▶" otherwise.
    if (section != m_pos || !m_table)
        return QString();
    switch (m_table->State()) {
    case TDataSetState::Insert: return QStringLiteral("*");
    case TDataSetState::Edit: return QStringLiteral("I");
    default: return QStringLiteral("▶");
    }
}
