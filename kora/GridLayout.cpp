/*
 * Saves and restores the header state (column order and widths) of table views in a per-user
 * native settings store. Each section is a group, and each view is keyed by its object name, so
 * the names must be unique and stable within a section.
 */
#include "kora/GridLayout.h"

#include <QHeaderView>
#include <QTableView>

QSettings KoraLayoutStore()
{
    // These organization and application names decide where the native store keeps its entries.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VOQ"), QStringLiteral("Kora"));
}

void SaveGridLayouts(const QString &section, const QList<QTableView *> &grids)
{
    QSettings store = KoraLayoutStore();
    store.beginGroup(section);
    for (QTableView *g : grids)
        store.setValue(g->objectName(), g->horizontalHeader()->saveState());
}

void RestoreGridLayouts(const QString &section, const QList<QTableView *> &grids)
{
    QSettings store = KoraLayoutStore();
    store.beginGroup(section);
    for (QTableView *g : grids) {
        const QByteArray state = store.value(g->objectName()).toByteArray();
        // A stored layout of another column set is left alone.
        if (!state.isEmpty() && g->model())
            g->horizontalHeader()->restoreState(state);
    }
}
