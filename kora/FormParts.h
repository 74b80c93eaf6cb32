#pragma once
// Pieces every Kora window builds the same way: its table components, tool-bar
// entries and the panels of its status bar.
#include <QList>
#include <QString>

class QAction;
class QLabel;
class QToolBar;
class QWidget;
class QObject;
class TAdsConnection;
class TAdsTable;

// A table component of a window: named, on the connection, closed.
TAdsTable *TableComponent(QObject *owner, const QString &name, TAdsConnection *connection, const QString &table);
// A tool-bar entry whose hint shows as tool tip and status tip.
QAction *ToolItem(QToolBar *bar, const QString &name, const QString &caption, const QString &hint);
// A row of sunken panels (width 0: they share the row), in `container`, which is
// named and left to the program (no language file reaches it).
QList<QLabel *> StatusPanels(QWidget *container, const QString &name, int count, int width = 0);
// Closes a window that may sit in an MDI frame. The frame is closed (it asks the
// window), so no empty frame is left behind; true when the window closed.
bool CloseWindow(QWidget *window);
