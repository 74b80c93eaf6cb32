/*
 * Presents a table as rows for Qt views by walking the table's cursor and keeping copies: for each
 * row the display texts of the shown fields and, as its key, the stored texts of every field.
 * Reload reads from the first record to the cursor's and on to a whole block; fetchMore and
 * loadMore add blocks later. Every read steps the cursor back to where it was with m_moving set,
 * so tableScrolled does not take the model's own steps for moves. tableScrolled and
 * tableStateChanged keep m_current and the rows in step with moves, posts and inserts on the
 * table. An inserted record is an extra row at m_insertRow whose cells, like those of the edited
 * row, come from the table's record buffer.
 */
#include "platform/gui/data/DataSetModel.h"

#include "platform/MessageService.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

namespace {

// Fields a grid cell cannot edit.
bool EditableType(FieldType type)
{
    // Only the type decides here; a read-only table is handled in flags.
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

// Runs a command on the table; its error goes to the error box. False when it failed.
template <typename Command>
bool Reported(Command command)
{
    // Only EAdsError is caught and shown; any other exception passes to the caller.
    try {
        command();
    } catch (const EAdsError &e) {
        MessageService::instance().showError(e.message());
        return false;
    }
    return true;
}

} // namespace

TAdsTableModel::TAdsTableModel(TAdsTable *table, const QStringList &fields, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_fields(fields), m_titles(fields), m_allFields(fields.isEmpty())
{
    connect(table, &TAdsTable::afterScroll, this, &TAdsTableModel::tableScrolled);
    connect(table, &TAdsTable::stateChanged, this, &TAdsTableModel::tableStateChanged);
    Reload();
}

QStringList TAdsTableModel::currentValues() const
{
    // A row's key is every field's stored text, not only the shown fields, so two records are told
    // apart whenever any field differs.
    QStringList values;
    for (int i = 0; i < m_table->FieldCount(); ++i)
        values << m_table->Fields(i)->AsString();
    return values;
}

QStringList TAdsTableModel::displayValues() const
{
    QStringList row;
    for (const QString &f : std::as_const(m_fields))
        row << m_table->FieldByName(f)->DisplayText();
    return row;
}

bool TAdsTableModel::active() const
{
    return m_table && m_table->Active();
}

bool TAdsTableModel::browsing() const
{
    return active() && m_table->State() == TDataSetState::Browse;
}

void TAdsTableModel::Reload()
{
    // Outside browse mode, or on an empty table, the model ends with no rows, no insert row and no
    // current row (-1).
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    m_current = -1;
    m_recordCount = 0;
    m_complete = true;
    m_insertRow = -1;
    m_insertChanged = false;
    m_postPending = false;
    if (m_allFields) {
        m_fields.clear();
        for (int i = 0; active() && i < m_table->FieldCount(); ++i)
            m_fields << m_table->Fields(i)->FieldName();
        m_titles = m_fields;
        m_tips.clear();
    }
    if (browsing() && !m_table->IsEmpty()) {
        // The cursor's record is remembered by key and found again by walking from the first
        // record; the walk is what gives it a row number.
        const QStringList current = currentValues();
        m_moving = true;
        m_complete = false;
        // From the first record up to the cursor's, then on to the end of a block.
        m_table->First();
        for (;;) {
            const QStringList key = currentValues();
            m_rows.append(displayValues());
            m_keys.append(key);
            // The first row whose key matches becomes current.
            if (key == current) {
                m_current = int(m_rows.size()) - 1;
                break;
            }
            m_table->Next();
            if (m_table->Eof()) {
                m_complete = true;
                break;
            }
        }
        // Reached only when the walk hit Eof without a match.
        if (m_current < 0) {
            // The cursor's record is gone: the first one becomes current.
            m_current = 0;
            m_table->First();
        } else {
            // Whole blocks, at least one row beyond the cursor's.
            const int beyond = (int(m_rows.size()) / kBlock + 1) * kBlock - int(m_rows.size());
            int read = 0;
            while (read < beyond) {
                m_table->Next();
                if (m_table->Eof()) {
                    m_complete = true;
                    break;
                }
                m_rows.append(displayValues());
                m_keys.append(currentValues());
                ++read;
            }
            // Steps back as many records as were read beyond, leaving the cursor on the current
            // record again.
            for (int i = 0; i < read; ++i)
                m_table->Prior();
        }
        // tableScrolled and updatePostedRow compare the table's count with this to detect records
        // added or deleted elsewhere.
        m_recordCount = m_complete ? int(m_rows.size()) : m_table->RecordCount();
        m_moving = false;
    }
    endResetModel();
    emit CurrentRowChanged(m_current);
}

void TAdsTableModel::loadMore(int count)
{
    // Nothing is read while suspended, while an insert row is shown, during an edit, or when no
    // row is current.
    if (m_complete || m_suspended || m_insertRow >= 0 || !browsing() || m_current < 0 || m_rows.isEmpty())
        return;
    QList<QStringList> rows, keys;
    m_moving = true;
    int steps = 0;
    // steps counts each Next that landed on a record, so as many Prior calls bring the cursor
    // back. Example: current row 3 of 10 held and count 5: 6 steps to the last row held, up to 5
    // more, then up to 11 Priors.
    for (int r = m_current; r < m_rows.size() - 1; ++r, ++steps)
        m_table->Next();
    for (int k = 0; k < count; ++k) {
        m_table->Next();
        if (m_table->Eof()) {
            m_complete = true;
            break;
        }
        ++steps;
        rows.append(displayValues());
        keys.append(currentValues());
    }
    for (int i = 0; i < steps; ++i)
        m_table->Prior();
    m_moving = false;
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    m_keys += keys;
    endInsertRows();
}

bool TAdsTableModel::catchUp(const QStringList &key)
{
    // Used when the cursor's record is not among the rows held.
    if (m_complete || m_keys.isEmpty())
        return false;
    QList<QStringList> rows{displayValues()}, keys{key};
    m_moving = true;
    int steps = 0;
    bool found = false;
    // Walks back at most one block looking for the last held row's key. Example: rows hold records
    // 1 to 100 and the cursor is on 103: back over 102 and 101 to 100, then 101 to 103 are
    // appended and 103 becomes current.
    while (steps < kBlock) {
        m_table->Prior();
        if (m_table->Bof())
            break;
        ++steps;
        const QStringList k = currentValues();
        if (k == m_keys.last()) {
            found = true;
            break;
        }
        rows.prepend(displayValues());
        keys.prepend(k);
    }
    for (int i = 0; i < steps; ++i)
        m_table->Next();
    m_moving = false;
    // Bof or a whole block without the key: nothing changes and the caller reloads.
    if (!found)
        return false;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    m_keys += keys;
    endInsertRows();
    setCurrent(int(m_rows.size()) - 1);
    return true;
}

bool TAdsTableModel::canFetchMore(const QModelIndex &parent) const
{
    // The same conditions as loadMore's first check, so a view only asks when a block can be read.
    return !parent.isValid() && !m_complete && !m_suspended && m_insertRow < 0 && browsing();
}

void TAdsTableModel::fetchMore(const QModelIndex &parent)
{
    if (!parent.isValid())
        loadMore(kBlock);
}

void TAdsTableModel::SetSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    // While suspended, table signals are ignored and nothing is read; resuming takes the table's
    // state as the last one seen and reloads, since the changes made meanwhile were not followed.
    if (!suspended) {
        m_lastState = m_table ? m_table->State() : TDataSetState::Inactive;
        Reload();
    }
}

// After an edit was posted: when the record kept its place (same count, same order
// key), only its row is read again instead of the whole table.
bool TAdsTableModel::updatePostedRow()
{
    if (m_current < 0 || m_current >= m_rows.size() || m_table->IsEmpty() || m_table->RecordCount() != m_recordCount)
        return false;
    const QStringList now = currentValues();
    const QStringList &before = m_keys.at(m_current);
    // Without a current index only the record count decides; a changed index field means the
    // record may now sit elsewhere in the order, so the caller reloads.
    if (const TAdsIndexDef *index = m_table->CurrentIndex()) {
        for (const QString &f : index->fields()) {
            // Keys are held by field position, so each index field name is turned into its
            // position.
            const int i = m_table->FieldByName(f)->Index();
            if (now.value(i) != before.value(i))
                return false;
        }
    }
    m_rows[m_current] = displayValues();
    m_keys[m_current] = now;
    emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
    return true;
}

void TAdsTableModel::setCurrent(int row, bool always)
{
    // always forces the signals for an unchanged row number, as for an insert row placed at the
    // current position.
    if (row == m_current && !always)
        return;
    m_current = row;
    // The whole vertical header is redrawn because the marker moves from the old row to the new
    // one.
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit CurrentRowChanged(row);
}

void TAdsTableModel::stepTo(int row)
{
    m_moving = true;
    // Row 0, and the last row once all are read, are reached with First and Last; any other row by
    // stepping one record at a time from the current row.
    if (row == 0) {
        m_table->First();
    } else if (row == m_rows.size() - 1 && m_complete) {
        m_table->Last();
    } else if (m_current >= 0) {
        for (int i = m_current; i < row; ++i)
            m_table->Next();
        for (int i = m_current; i > row; --i)
            m_table->Prior();
    }
    m_moving = false;
    setCurrent(row);
}

bool TAdsTableModel::MoveTo(int row)
{
    if (!active() || row < 0 || row >= rowCount())
        return false;
    if (m_table->State() != TDataSetState::Browse) {
        // A move onto the row being edited keeps the edit and counts as done.
        if (row == editRow())
            return true;
        const EditLeft left = leaveEdit();
        if (left.how == EditLeft::Failed)
            return false;
        if (left.how == EditLeft::Dropped) {
            // Example: an unchanged insert at row 4 is dropped and the rows below move up, so a
            // move to row 6 goes to row 5.
            if (left.insertRow >= 0 && row > left.insertRow)
                --row;
        } else if (!m_throughModel || left.moved) {
            // Over a table the rows are read anew after a post; a posted insert takes
            // its place in the order, and the cursor stays on it.
            return false;
        }
    }
    // A row not held (such as the slot the dropped insert row left) is refused; the current row
    // counts as reached.
    if (row == m_current || row >= m_rows.size())
        return row == m_current;
    stepTo(row);
    return true;
}

void TAdsTableModel::SetEditThroughModel(bool on)
{
    // A reset, because flags, data and header texts all depend on this mode.
    beginResetModel();
    m_throughModel = on;
    endResetModel();
}

void TAdsTableModel::ReloadAtCursor()
{
    // Reload reads no rows outside browse mode, so during an edit all cells and row headers are
    // only redrawn.
    if (active() && !browsing()) {
        // An edit is pending: only its row can have changed.
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
            emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        }
        emit CurrentRowChanged(m_current);
        return;
    }
    Reload();
}

bool TAdsTableModel::updateRecord()
{
    return Reported([this] { m_table->UpdateRecord(); });
}

bool TAdsTableModel::unchangedInsert() const
{
    return active() && m_table->State() == TDataSetState::Insert && !m_insertChanged;
}

TAdsTableModel::EditLeft TAdsTableModel::leaveEdit()
{
    // Order: the bound editors' text into the record, then an unchanged insert is cancelled,
    // otherwise the record is posted. Any failure returns Failed with the edit still open.
    EditLeft left;
    // The editors' text first: it decides whether an insert was changed.
    if (!updateRecord())
        return left;
    if (unchangedInsert()) {
        left.insertRow = m_insertRow;
        // The insert row goes with the reload that follows the table's return to browse mode.
        Cancel();
        left.how = EditLeft::Dropped;
        return left;
    }
    const bool inserted = m_table->State() == TDataSetState::Insert;
    const int before = m_current;
    if (!Post())
        return left;
    left.how = EditLeft::Posted;
    // moved tells MoveTo that its row numbers may be stale: a posted insert takes its place in the
    // order, and a post that changed m_current reread the rows.
    left.moved = inserted || m_current != before;
    return left;
}

bool TAdsTableModel::LeaveEdit()
{
    if (!active() || m_table->State() == TDataSetState::Browse)
        return true;
    return leaveEdit().how != EditLeft::Failed;
}

void TAdsTableModel::CommitCell(const std::function<void()> &commit)
{
    // While m_committingCell is set, setData keeps a refused value here instead of showing it; it
    // is thrown after commit returns, so the grid can keep the cell open. A refusal left from
    // before is cleared first.
    m_refusal.reset();
    m_committingCell = true;
    commit();
    m_committingCell = false;
    if (m_refusal) {
        const EAdsError refusal = *m_refusal;
        m_refusal.reset();
        throw refusal;
    }
}

void TAdsTableModel::First()
{
    if (active() && LeaveEdit())
        MoveTo(0);
}

void TAdsTableModel::Prior()
{
    if (active() && LeaveEdit() && m_current > 0)
        MoveTo(m_current - 1);
}

void TAdsTableModel::Next()
{
    if (!active() || !LeaveEdit())
        return;
    // At the last row held one more block is read first; at the table's end nothing moves.
    if (m_current + 1 >= m_rows.size())
        loadMore(kBlock);
    if (m_current + 1 < rowCount())
        MoveTo(m_current + 1);
}

void TAdsTableModel::Last()
{
    if (!active() || !LeaveEdit())
        return;
    // Reads sixteen blocks at a time until the end or until the table leaves browse mode, then
    // moves to the last row.
    while (!m_complete && browsing())
        loadMore(kBlock * 16);
    if (!m_rows.isEmpty())
        MoveTo(int(m_rows.size()) - 1);
}

void TAdsTableModel::Insert()
{
    // The new row appears through tableStateChanged, not here.
    if (active() && LeaveEdit())
        Reported([this] { m_table->Insert(); });
}

void TAdsTableModel::Edit()
{
    if (!browsing() || m_table->IsEmpty())
        return;
    // A failed Edit redraws or reloads around the cursor, so the grid drops what it showed for the
    // edit.
    if (!Reported([this] { m_table->Edit(); }))
        ReloadAtCursor();
}

bool TAdsTableModel::Post()
{
    if (!active() || m_table->State() == TDataSetState::Browse)
        return true;
    return Reported([this] { m_table->Post(); });
}

void TAdsTableModel::Cancel()
{
    if (!active() || m_table->State() == TDataSetState::Browse)
        return;
    m_table->Cancel();
}

void TAdsTableModel::CancelUnchangedInsert()
{
    if (unchangedInsert())
        Cancel();
}

void TAdsTableModel::Delete(bool ask)
{
    if (!active())
        return;
    // In insert mode Delete cancels the new record without asking.
    if (m_table->State() == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_table->IsEmpty() || (ask && !MessageService::instance().askYesNo(QStringLiteral("Datensatz löschen?"))))
        return;
    if (!Reported([this] { m_table->Delete(); }))
        ReloadAtCursor();
}

void TAdsTableModel::Refresh()
{
    if (!active() || !LeaveEdit())
        return;
    Reported([this] { m_table->Refresh(); });
    // The rows are read anew whether or not the table's Refresh succeeded.
    ReloadAtCursor();
}

void TAdsTableModel::tableScrolled()
{
    // Ignored while suspended, while the model steps the cursor itself, and during an edit.
    if (m_suspended || m_moving || !m_table || m_table->State() != TDataSetState::Browse)
        return;
    // The first scroll after an edit returned to browse mode: the row is updated in place, or
    // everything is read again.
    if (m_postPending) {
        m_postPending = false;
        if (!updatePostedRow())
            Reload();
        return;
    }
    if (m_table->IsEmpty()) {
        if (!m_rows.isEmpty())
            Reload();
        return;
    }
    // A record deleted or added through the table (not through this model).
    if (m_table->RecordCount() != m_recordCount) {
        Reload();
        return;
    }
    const QStringList key = currentValues();
    // Moves by one are the usual case: look next door first.
    for (int r : {m_current + 1, m_current - 1, m_current})
        if (r >= 0 && r < m_keys.size() && m_keys.at(r) == key) {
            setCurrent(r);
            return;
        }
    const int found = int(m_keys.indexOf(key));
    if (found >= 0)
        setCurrent(found);
    else if (!catchUp(key))
        Reload();
}

void TAdsTableModel::tableStateChanged()
{
    if (!m_table || m_suspended)
        return;
    // The previous state is needed to tell an edit's end (deferred) from other returns to browse
    // mode.
    const TDataSetState previous = m_lastState;
    m_lastState = m_table->State();
    switch (m_table->State()) {
    case TDataSetState::Insert:
        if (m_insertRow < 0) {
            // Editing through the model the new record shows where the cursor stood.
            const int row = m_throughModel ? qMax(m_current, 0) : int(m_rows.size());
            beginInsertRows(QModelIndex(), row, row);
            m_insertRow = row;
            m_insertChanged = false;
            endInsertRows();
            setCurrent(row, true);
        }
        break;
    case TDataSetState::Edit:
        if (m_current >= 0)
            emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
        break;
    case TDataSetState::Browse:
        // The table shows the posted record only after this signal: the row is
        // read at the scroll that follows.
        if (previous == TDataSetState::Edit && m_insertRow < 0) {
            m_postPending = true;
            break;
        }
        Reload();
        break;
    case TDataSetState::Inactive:
        Reload();
        break;
    }
    // Editing through the model the cursor's row header shows the state.
    if (m_throughModel && m_current >= 0 && m_current < rowCount())
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
}

int TAdsTableModel::editRow() const
{
    if (!m_table)
        return -1;
    if (m_table->State() == TDataSetState::Insert)
        return m_insertRow;
    if (m_table->State() == TDataSetState::Edit)
        return m_current;
    return -1;
}

int TAdsTableModel::rowCount(const QModelIndex &parent) const
{
    // The insert row adds one to the rows held.
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_insertRow >= 0 ? 1 : 0);
}

int TAdsTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant TAdsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    const int row = index.row();
    // Editing through the model, a cell's editor starts from the stored form of the
    // cursor's record.
    const bool buffer = row == editRow()
                        || (m_throughModel && role == Qt::EditRole && row == m_current && active()
                            && !m_table->IsEmpty());
    if (buffer) {
        TAdsField *f = m_table->FindField(m_fields.at(index.column()));
        return f ? (role == Qt::EditRole ? f->AsString() : f->DisplayText()) : QVariant();
    }
    // Rows below the insert row are shifted: with the insert row at 3, row 5 shows stored row 4.
    const int stored = m_insertRow >= 0 && row > m_insertRow ? row - 1 : row;
    if (stored < 0 || stored >= m_rows.size())
        return QVariant();
    return m_rows.at(stored).value(index.column());
}

bool TAdsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Over a table only the edited row takes values; through the model only the current row, which
    // goes into edit mode here at the first changed value.
    if (role != Qt::EditRole || !index.isValid() || !active() || !(flags(index) & Qt::ItemIsEditable)
        || index.row() != (m_throughModel ? m_current : editRow()))
        return false;
    TAdsField *f = m_table->FieldByName(m_fields.at(index.column()));
    // The same text is no change: an insert left so stays unchanged.
    if (f->AsString() == value.toString())
        return false;
    try {
        if (m_table->State() == TDataSetState::Browse)
            m_table->Edit();
        f->SetAsString(value.toString());
    } catch (const EAdsError &e) {
        // The cell keeps its text; a post that asked for it stops (CommitCell).
        if (m_committingCell)
            m_refusal = e;
        else
            MessageService::instance().showError(e.message());
        return false;
    }
    // Only a real change marks an insert as changed, which keeps leaveEdit from dropping it.
    if (m_table->State() == TDataSetState::Insert)
        m_insertChanged = true;
    emit dataChanged(index, index);
    // Through the model the row header shows the edit mark, and listeners to the current row see
    // it again.
    if (m_throughModel) {
        emit headerDataChanged(Qt::Vertical, m_current, m_current);
        emit CurrentRowChanged(m_current);
    }
    return true;
}

Qt::ItemFlags TAdsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Through the model, every field of an editable type in an open, writable table is editable on
    // any row, though setData takes values only for the current row; otherwise only the edited row
    // is, and only with editing on.
    if (m_throughModel) {
        if (index.isValid() && active() && !m_table->ReadOnly()) {
            const TAdsField *field = m_table->FindField(m_fields.value(index.column()));
            if (field && EditableType(field->DataType()))
                f |= Qt::ItemIsEditable;
        }
        return f;
    }
    if (m_editing && index.isValid() && index.row() == editRow())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TAdsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titles.value(section);
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole && !m_tips.value(section).isEmpty())
        return m_tips.value(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        // Only the current row has a header text: "*" for an insert and "I" for an edit through
        // the model, "▶" otherwise.
        if (section != m_current)
            return QString();
        if (m_throughModel && m_table) {
            if (m_table->State() == TDataSetState::Insert)
                return QStringLiteral("*");
            if (m_table->State() == TDataSetState::Edit)
                return QStringLiteral("I");
        }
        return QStringLiteral("▶");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TAdsTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return false;
    // Tooltips are stored without a header signal; m_tips grows to the title count when one is
    // first set.
    if (role == Qt::ToolTipRole) {
        m_tips.resize(m_titles.size());
        m_tips[section] = value.toString();
        return true;
    }
    if (role != Qt::EditRole)
        return false;
    m_titles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
