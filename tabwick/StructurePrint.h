#pragma once
// The print command lines of the structure print ("Struktur drucken").
#include "platform/tables/AdsTypes.h"

#include <QStringList>

// Title, page header (date and page number) and the start of the body with the
// time of the print (`now`, days since 30.12.1899).
QStringList StructurePrintHeader(double now);
// One table: its name, a line per field (name, type, size, BCD decimals, the Float
// and Curr marks) and a line per index (name, key fields).
QStringList StructurePrintTable(const QString &table, const QList<TAdsFieldDef> &fields,
                                const QList<TAdsIndexDef> &indexes);
// A table starts on a new page once the body has passed this height (mm).
inline constexpr double kStructurePageLimit = 250;
