#pragma once
// A grid model over a table: the records in the table's order, one column per
// chosen field, titles that a language file can set. The records are read through
// the table's cursor a block at a time, up to the cursor's record and as the view
// scrolls, so a large table is never read whole for a grid. The table's cursor is
// the current row; the record being edited or inserted shows its edit buffer (an
// inserted record as an extra last row, or at the cursor's row for a grid that
// edits through the model).
//
// The model follows the table whoever moves or changes it. A grid that edits
// through the model (the table viewer) uses its commands below: every cell of the
// cursor's row takes input, and the commands report failures in the error box.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

class TAdsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kBlock = 256;

    // Without fields: a column for every field of the table as it is open.
    TAdsTableModel(TAdsTable *table, const QStringList &fields, QObject *parent = nullptr);

    TAdsTable *Table() const { return m_table; }
    QStringList FieldNames() const { return m_fields; }
    // Reads the records anew up to the cursor's record and on to the end of a block
    // (whole blocks, at least one row beyond the cursor's).
    void Reload();
    // All records are read.
    bool Complete() const { return m_complete; }
    // The cursor's row, -1 when the table is empty or closed.
    int CurrentRow() const { return m_current; }
    // Moves the table's cursor to a row, leaving the edit first (LeaveEdit). False
    // when the cursor did not get there (a post failed, or the posted record moved).
    bool MoveTo(int row);
    // Leaves the record being edited: it is brought up to date from the grid's open
    // cell, then an inserted record that no cell changed is dropped and any other
    // edit posted. False when that failed (reported; the edit stays).
    bool LeaveEdit();
    // Writes what a cell editor holds through `commit` (the view's commitData) and
    // throws the error of a value the field refuses, so that the post which asked
    // stops. setData never throws: Qt's commit cannot take an exception.
    void CommitCell(const std::function<void()> &commit);
    // While suspended the model ignores the table (bulk changes through it); the
    // end of the suspension reads the records anew.
    void SetSuspended(bool suspended);
    bool Suspended() const { return m_suspended; }
    // Cells of the edited record take input only while this is set.
    void SetEditing(bool editing) { m_editing = editing; }
    bool Editing() const { return m_editing; }

    // Editing through the model: any cell of the cursor's row takes input (the first
    // change starts the edit), an inserted record shows at the cursor's row and the
    // row header shows the table's state.
    void SetEditThroughModel(bool on);
    // The row of an inserted record not yet posted, -1 when there is none.
    int InsertRow() const { return m_insertRow; }
    // Reads anew up to the cursor's record; while an edit is pending only shows its
    // row again.
    void ReloadAtCursor();
    // Commands on the table through the model.
    void First();
    void Prior();
    void Next();
    void Last();
    void Insert();
    void Edit();
    bool Post();
    void Cancel();
    // Deletes the cursor's record, after the question when `ask`.
    void Delete(bool ask);
    void Refresh();
    // Leaving the grid: an inserted record that was never changed is dropped.
    void CancelUnchangedInsert();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The cursor's row changed (after a move, a post or a reload).
    void CurrentRowChanged(int row);

private:
    void tableScrolled();
    void tableStateChanged();
    QStringList currentValues() const;
    QStringList displayValues() const;
    bool browsing() const;
    // Reads up to `count` rows after the last one read; the cursor stays.
    void loadMore(int count);
    // The cursor went past the rows read (a Next or a short jump): reads the rows
    // up to it. False when the rows read are not within a block before it.
    bool catchUp(const QStringList &key);
    int editRow() const;
    // `always`: tells the grid even when the row stays (rows were inserted before it).
    void setCurrent(int row, bool always = false);
    bool updatePostedRow();
    bool active() const;
    // UpdateRecord on the table; false when a cell refused its text (reported).
    bool updateRecord();
    bool unchangedInsert() const;
    // How a pending edit was left: an unchanged insert is dropped, anything else posted.
    struct EditLeft {
        enum How { Failed, Dropped, Posted } how = Failed;
        int insertRow = -1; // where the dropped insert stood
        bool moved = false; // an insert was posted, or the post moved the cursor's row
    };
    EditLeft leaveEdit();
    void stepTo(int row);

    QPointer<TAdsTable> m_table;
    QStringList m_fields;
    QStringList m_titles;
    QStringList m_tips;
    QList<QStringList> m_rows;
    QList<QStringList> m_keys; // all field values of each record, to find the cursor
    int m_current = -1;
    int m_recordCount = 0; // as the table counted at the last reload
    bool m_complete = true;
    int m_insertRow = -1;
    bool m_insertChanged = false;
    bool m_throughModel = false;
    bool m_allFields = false;
    bool m_editing = false;
    bool m_moving = false;
    bool m_suspended = false;
    bool m_postPending = false;
    bool m_committingCell = false;
    std::optional<EAdsError> m_refusal; // of the cell written by CommitCell
    TDataSetState m_lastState = TDataSetState::Inactive;
};
