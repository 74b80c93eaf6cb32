#pragma once
// The grid model of the table viewer: the records of a table in its current order,
// read through the table's cursor a block at a time as the grid scrolls, so a large
// table is never read whole. The table's cursor is the current row; the record being
// edited or inserted shows its edit buffer, an inserted record as a row of its own at
// the cursor.
//
// Every change goes through this model (grid, navigator, memo dialog), so its rows
// follow the table; after a post or a delete the rows are read again up to the
// cursor's record.
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

class TTableViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kBlock = 256;

    explicit TTableViewModel(TAdsTable *table, QObject *parent = nullptr);

    // Reads the first block anew; the cursor goes to the first record.
    void Reload();
    // Reads anew up to the record the cursor stands on (after the order or the
    // records changed under it).
    void ReloadAtCursor();

    // The cursor's row, -1 when there is none.
    int CursorRow() const { return m_pos; }
    // The row of an inserted record not yet posted, -1 when there is none.
    int InsertRow() const { return m_insertRow; }
    bool Complete() const { return m_complete; }

    // Moves the cursor to a row. An inserted record that was never changed is dropped
    // (its row goes); other edits are posted first. False when the cursor did not get
    // there (a post failed and was reported, or the rows changed by the post).
    bool MoveTo(int row);
    void First();
    void Prior();
    void Next();
    void Last();
    void Insert();
    void Edit();
    // Both report failures and return false then.
    bool Post();
    void Cancel();
    // Deletes the cursor's record after the question (when `ask`).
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
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // The cursor's row or the table's state changed.
    void CursorChanged();

private:
    bool Browsing() const;
    // Drops an unchanged inserted record or posts the edit; false when a post failed.
    bool LeaveEdit();
    QStringList ReadRow() const;
    QVariantList RecordKey() const;
    // Moves the table's cursor to a loaded row (the table in browse state).
    void StepTo(int row);
    // Reads up to `count` further rows; the cursor stays where it was.
    void LoadMore(int count);
    void SetCursorRow(int row);
    void DropInsertRow();
    void ShowError(const QString &text) const;

    QPointer<TAdsTable> m_table;
    QList<QStringList> m_rows;
    bool m_complete = true;
    int m_pos = -1;
    int m_insertRow = -1;
    bool m_insertChanged = false;
};
