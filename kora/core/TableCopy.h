#pragma once
// Walking and copying what a table shows without losing the user's place in it.
#include <QStringList>
#include <QVariantList>

#include <functional>

class TAdsDataSet;
class TAdsTable;

// Remembers the record a table stands on (by the fields of its index, or by all its
// plain fields in natural order) and goes back to it when destroyed, also while an
// error unwinds. Nothing happens when the table was closed or empty.
class TKeepPosition
{
public:
    explicit TKeepPosition(TAdsTable *table);
    ~TKeepPosition();
    TKeepPosition(const TKeepPosition &) = delete;
    TKeepPosition &operator=(const TKeepPosition &) = delete;
    // Goes back now instead of at destruction. False when the record is gone.
    bool Restore();

private:
    TAdsTable *m_table;
    QString m_fields;
    QVariantList m_values;
};

// Calls `visit` for every record the table shows (its filter, range and master
// link), in its order. The table's cursor is back where it was afterwards; its
// windows and details do not follow the walk.
void ForEachShownRecord(TAdsTable &table, const std::function<void(const TAdsDataSet &record)> &visit);

// Appends every record that `source` shows to `target` (open), field by field by
// name; fields the target lacks are left out. Returns the number of records.
int CopyShownRecords(TAdsTable &source, TAdsTable &target);
