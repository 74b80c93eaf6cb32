/*
 * Builds the common parts of a window: a table component bound to a connection and table name, a
 * tool-bar action with its hint, a row of status labels, and the closing of a window that may sit
 * in an MDI frame. Each part is given the owner, bar or container as its Qt parent, so it is
 * deleted with that parent.
 */
#include "kora/FormParts.h"

#include "kora/Lang.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolBar>

TAdsTable *TableComponent(QObject *owner, const QString &name, TAdsConnection *connection, const QString &table)
{
    auto *t = new TAdsTable(owner);
    t->setObjectName(name);
    t->SetConnection(connection);
    t->SetTableName(table);
    return t;
}

QAction *ToolItem(QToolBar *bar, const QString &name, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, bar);
    a->setObjectName(name);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    bar->addAction(a);
    return a;
}

QList<QLabel *> StatusPanels(QWidget *container, const QString &name, int count, int width)
{
    container->setObjectName(name);
    // The container is marked like its panels, which carry program text only.
    container->setProperty(kGeneratedProperty, true);
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QLabel *> panels;
    for (int i = 0; i < count; ++i) {
        auto *panel = new QLabel(container);
        // With a fixed width, each panel gets stretch 0 and a trailing stretch takes the rest, so
        // the panels pack to the left. With width 0, each panel gets stretch 1, and the row is
        // shared equally.
        if (width > 0)
            panel->setFixedWidth(width);
        // Status text is shown literally, so a '<' in it is never read as markup.
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setProperty(kGeneratedProperty, true);
        layout->addWidget(panel, width > 0 ? 0 : 1);
        panels << panel;
    }
    if (width > 0)
        layout->addStretch(1);
    return panels;
}

bool CloseWindow(QWidget *window)
{
    // qobject_cast yields null when there is no parent or the parent is not an MDI frame, and then
    // the window itself is closed.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
        return frame->close();
    return window->close();
}
