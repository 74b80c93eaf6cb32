#pragma once
// Window layouts of Kora: the per-user native store, one group per window. Grids
// keep their columns (order and widths) there under their component names.
#include <QList>
#include <QSettings>

class QTableView;

QSettings KoraLayoutStore();
void SaveGridLayouts(const QString &section, const QList<QTableView *> &grids);
void RestoreGridLayouts(const QString &section, const QList<QTableView *> &grids);
