#include "platform/gui/data/DataSetModel.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

TAdsTableModel::TAdsTableModel(TAdsTable *table, const QStringList &fields, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_fields(fields), m_titles(fields)
{
    connect(table, &TAdsTable::afterScroll, this, &TAdsTableModel::tableScrolled);
    connect(table, &TAdsTable::stateChanged, this, &TAdsTableModel::tableStateChanged);
    Reload();
}

QStringList TAdsTableModel::currentValues() const
{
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

bool TAdsTableModel::browsing() const
{
    return m_table && m_table->Active() && m_table->State() == TDataSetState::Browse;
}

void TAdsTableModel::Reload()
{
    beginResetModel();
    m_rows.clear();
    m_keys.clear();
    m_current = -1;
    m_recordCount = 0;
    m_complete = true;
    m_inserting = false;
    m_postPending = false;
    if (browsing() && !m_table->IsEmpty()) {
        const QStringList current = currentValues();
        m_moving = true;
        m_complete = false;
        // From the first record up to the cursor's, then a block beyond it.
        m_table->First();
        for (;;) {
            const QStringList key = currentValues();
            m_rows.append(displayValues());
            m_keys.append(key);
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
        if (m_current < 0) {
            // The cursor's record is gone: the first one becomes current.
            m_current = 0;
            m_table->First();
        } else {
            int read = 0;
            while (read < kBlock) {
                m_table->Next();
                if (m_table->Eof()) {
                    m_complete = true;
                    break;
                }
                m_rows.append(displayValues());
                m_keys.append(currentValues());
                ++read;
            }
            for (int i = 0; i < read; ++i)
                m_table->Prior();
        }
        m_recordCount = m_complete ? int(m_rows.size()) : m_table->RecordCount();
        m_moving = false;
    }
    endResetModel();
    emit CurrentRowChanged(m_current);
}

void TAdsTableModel::loadMore(int count)
{
    if (m_complete || m_suspended || m_inserting || !browsing() || m_current < 0 || m_rows.isEmpty())
        return;
    QList<QStringList> rows, keys;
    m_moving = true;
    int steps = 0;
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
    if (m_complete || m_keys.isEmpty())
        return false;
    QList<QStringList> rows{displayValues()}, keys{key};
    m_moving = true;
    int steps = 0;
    bool found = false;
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
    return !parent.isValid() && !m_complete && !m_suspended && !m_inserting && browsing();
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
    if (const TAdsIndexDef *index = m_table->CurrentIndex()) {
        for (const QString &f : index->fields()) {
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

void TAdsTableModel::setCurrent(int row)
{
    if (row == m_current)
        return;
    m_current = row;
    if (rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    emit CurrentRowChanged(row);
}

void TAdsTableModel::MoveTo(int row)
{
    if (!m_table || !m_table->Active() || row < 0 || row >= m_rows.size() || row == m_current)
        return;
    if (m_table->State() != TDataSetState::Browse) {
        // A move posts the edit; the rows are read anew after it.
        m_table->Post();
        return;
    }
    m_moving = true;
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

void TAdsTableModel::tableScrolled()
{
    if (m_suspended || m_moving || !m_table || m_table->State() != TDataSetState::Browse)
        return;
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
    const TDataSetState previous = m_lastState;
    m_lastState = m_table->State();
    switch (m_table->State()) {
    case TDataSetState::Insert:
        if (!m_inserting) {
            const int row = int(m_rows.size());
            beginInsertRows(QModelIndex(), row, row);
            m_inserting = true;
            endInsertRows();
            setCurrent(row);
        }
        break;
    case TDataSetState::Edit:
        if (m_current >= 0)
            emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
        break;
    case TDataSetState::Browse:
        // The table shows the posted record only after this signal: the row is
        // read at the scroll that follows.
        if (previous == TDataSetState::Edit && !m_inserting) {
            m_postPending = true;
            break;
        }
        Reload();
        break;
    case TDataSetState::Inactive:
        Reload();
        break;
    }
}

int TAdsTableModel::editRow() const
{
    if (!m_table)
        return -1;
    if (m_table->State() == TDataSetState::Insert)
        return int(m_rows.size());
    if (m_table->State() == TDataSetState::Edit)
        return m_current;
    return -1;
}

int TAdsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_inserting ? 1 : 0);
}

int TAdsTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fields.size()); }

QVariant TAdsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (index.row() == editRow()) {
        TAdsField *f = m_table->FindField(m_fields.at(index.column()));
        return f ? (role == Qt::EditRole ? f->AsString() : f->DisplayText()) : QVariant();
    }
    if (index.row() >= m_rows.size())
        return QVariant();
    return m_rows.at(index.row()).value(index.column());
}

bool TAdsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() != editRow())
        return false;
    // Conversion errors reach the general error box; the cell keeps its value.
    m_table->FieldByName(m_fields.at(index.column()))->SetAsString(value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TAdsTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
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
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == m_current ? QStringLiteral("▶") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TAdsTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return false;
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
