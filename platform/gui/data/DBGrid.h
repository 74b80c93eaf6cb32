#pragma once
// A data grid over a TAdsTableModel: read-only until a form switches editing on;
// its current row follows the table's cursor and moves it. What is typed into a
// cell counts as soon as it is typed: the first key puts the record into edit
// mode, and every post of the table (a navigator, a move, closing) takes the open
// cell's text first.
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>

class TAdsTableModel;

class TDBGrid : public QTableView
{
    Q_OBJECT
public:
    // What a form may change in how the grid reacts; the defaults are the forms' grid.
    enum Option {
        // Enter is taken and signalled instead of going to the view.
        SignalEnter = 0x1,
        // The end key and select-all read every record first.
        ReadAllOnEnd = 0x2,
        // Insert (alone) is signalled.
        SignalInsert = 0x4,
        // Escape in a cell drops its typing; Escape with no cell open cancels the
        // record's edit (an inserted record goes).
        EscapeCancels = 0x8,
        // A move the model refuses puts the grid back on the model's row.
        RestoreRowOnFailedMove = 0x10,
    };
    Q_DECLARE_FLAGS(Options, Option)

    explicit TDBGrid(const QString &name, QWidget *parent = nullptr);

    void SetOptions(Options options) { m_options = options; }
    Options GridOptions() const { return m_options; }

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
    // Insert, with SignalInsert.
    void InsertPressed();
    // The user chose a row (click, keys), also the one already current.
    void RowSelected(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // The end key goes to the table's last record, also when it is not read yet.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Every commit of a cell by the view (a move, Tab, Enter, the focus leaving): a text
    // the field refuses is told, and its cell stays open with it.
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    // The editor of the cell being edited, or nullptr.
    QWidget *openCell() const;
    // The open cell's text into the record; a text the field refuses throws and marks
    // the cell as refused.
    void commitCell(QWidget *editor);
    // The editor holds the text its field refused last.
    bool refused(QWidget *editor) const;
    // The table's record writer: the open cell's text into the record, the cell closed.
    // A text the field refuses throws and leaves the cell open with it.
    void writeOpenCell();
    void cellTyped();
    void followCursor(int row);
    void followModel();
    void backToRefusedCell();
    void readAll();
    TAdsTableModel *m_model = nullptr;
    QList<QMetaObject::Connection> m_modelConnections; // to the model and its table
    bool m_following = false;
    QPointer<QLineEdit> m_refused; // the open cell whose text its field refused
    QString m_refusedText;
    QPersistentModelIndex m_refusedCell; // where a refused move goes back to
    Options m_options = Options(SignalEnter | ReadAllOnEnd);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::Options)
