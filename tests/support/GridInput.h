#pragma once
// A user's hands on a data grid: clicks on cells and typing into them.
#include "platform/gui/data/DBGrid.h"

#include <QAbstractItemModel>
#include <QTest>

namespace GridInput {

inline void Click(TDBGrid *grid, int row, int column)
{
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// The editor of the grid's current cell, or nullptr when none is open.
inline QWidget *OpenEditor(TDBGrid *grid) { return grid->indexWidget(grid->currentIndex()); }

// Types into the cell's open editor, or the first key opens it. `end` (Enter, Tab)
// closes it; 0 leaves it open. False when no editor opened.
[[nodiscard]] inline bool Type(TDBGrid *grid, int row, int column, const QString &text, int end = 0)
{
    const QModelIndex index = grid->model()->index(row, column);
    QWidget *editor = grid->indexWidget(index);
    QString rest = text;
    if (!editor) {
        grid->setCurrentIndex(index);
        QTest::keyClick(grid, text.at(0).toLatin1());
        editor = grid->indexWidget(index);
        rest.remove(0, 1);
    }
    if (!editor)
        return false;
    QTest::keyClicks(editor, rest);
    if (end)
        QTest::keyClick(editor, Qt::Key(end));
    return true;
}

} // namespace GridInput
