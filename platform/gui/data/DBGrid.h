#pragma once
// A data grid over a TAdsTableModel: read-only until a form switches editing on;
// its current row follows the table's cursor and moves it.
#include <QTableView>

class TAdsTableModel;

class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGrid(const QString &name, QWidget *parent = nullptr);

    void SetTableModel(TAdsTableModel *model);
    TAdsTableModel *TableModel() const { return m_model; }
    // Editing on: cells of the edited record take input and Tab moves between cells.
    void SetEditing(bool on);
    bool Editing() const;
    // Every record, also those not read yet.
    void selectAll() override;

signals:
    // Enter, in the grid or in a cell being edited.
    void EnterPressed();
    // The keyboard's delete command (Ctrl+Delete).
    void DeletePressed();
    // The user chose a row (click, keys), also the one already current.
    void RowSelected(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The end key goes to the table's last record, also when it is not read yet.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followCursor(int row);
    void readAll();
    TAdsTableModel *m_model = nullptr;
    bool m_following = false;
};
