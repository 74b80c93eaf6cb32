/*
 * Walks the records a table currently shows and copies them into another table without moving the
 * user's cursor. ForEachShownRecord either opens a second table on the same connection with the
 * same index and filter, or walks the table itself. In the second case TKeepPosition and a signal
 * blocker guard the walk. CopyShownRecords builds on it, matching fields by name.
 */
#include "kora/core/TableCopy.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QSignalBlocker>

#include <utility>

namespace {

// Memo, blob, graphic and byte fields are left out of the key used to find the record again.
bool isPlain(FieldType t)
{
    return t != FieldType::Memo && t != FieldType::Blob && t != FieldType::Graphic && t != FieldType::Bytes
           && t != FieldType::VarBytes;
}

} // namespace

TKeepPosition::TKeepPosition(TAdsTable *table) : m_table(table)
{
    if (!table || !table->Active() || table->IsEmpty())
        return;
    QStringList names;
    // With a current index its fields make the key; without one, every plain field does.
    if (const TAdsIndexDef *index = table->CurrentIndex())
        names = index->fields();
    else
        for (const TAdsFieldDef &def : table->FieldDefs())
            if (isPlain(def.type))
                names << def.name;
    for (const QString &name : names)
        m_values << table->FieldByName(name)->Value();
    // Locate later gets the names joined by ';' and the values in the same order.
    m_fields = names.join(QLatin1Char(';'));
}

TKeepPosition::~TKeepPosition()
{
    try {
        Restore();
    } catch (...) {
        // Going back is a courtesy; the error that unwinds matters more.
    }
}

bool TKeepPosition::Restore()
{
    // std::exchange empties the field list. A second Restore, or the destructor after an explicit
    // Restore, then returns false without moving.
    const QString fields = std::exchange(m_fields, QString());
    if (fields.isEmpty() || !m_table || !m_table->Active())
        return false;
    return m_table->Locate(fields, m_values);
}

void ForEachShownRecord(TAdsTable &table, const std::function<void(const TAdsDataSet &record)> &visit)
{
    if (!table.Active())
        table.Open();
    if (table.State() != TDataSetState::Browse)
        table.Post();
    // A table of its own when the view is only a filter: the shown table does not move.
    if (!table.MasterSource() && !table.HasRange() && table.Connection()) {
        TAdsTable view;
        view.SetConnection(table.Connection());
        view.SetTableName(table.TableName());
        if (!table.IndexName().isEmpty())
            view.SetIndexName(table.IndexName());
        else if (!table.IndexFieldNames().isEmpty())
            view.SetIndexFieldNames(table.IndexFieldNames());
        view.SetFilter(table.Filter());
        view.Open();
        for (view.First(); !view.Eof(); view.Next())
            visit(view);
        return;
    }
    // Declared before the blocker, so the blocker ends first and the position is restored with
    // signals back on.
    TKeepPosition keep(&table);
    {
        const QSignalBlocker quiet(&table);
        for (table.First(); !table.Eof(); table.Next())
            visit(table);
    }
}

int CopyShownRecords(TAdsTable &source, TAdsTable &target)
{
    QList<QPair<int, int>> pairs; // source field, target field
    int copied = 0;
    ForEachShownRecord(source, [&](const TAdsDataSet &record) {
        // The name mapping is built once, from the first record. With no records the target is
        // untouched and 0 is returned.
        if (pairs.isEmpty())
            for (int i = 0; i < record.FieldCount(); ++i)
                if (const TAdsField *f = target.FindField(record.Fields(i)->FieldName()))
                    pairs.append({i, f->Index()});
        // Target fields missing from the mapping keep whatever Append gives them.
        target.Append();
        for (const auto &[from, to] : pairs)
            target.Fields(to)->SetValue(record.Fields(from)->Value());
        target.Post();
        ++copied;
    });
    return copied;
}
