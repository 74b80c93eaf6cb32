/*
 * Derives a field's printed byte count and decimals text from its definition alone; for example, a
 * BCD field with 2 decimals gives ":2", and any other type gives empty text.
 */
#include "quillo/print/TableStructure.h"

namespace TableStructure {

int FieldSize(const TAdsFieldDef &def)
{
    switch (def.type) {
    case FieldType::String:
    case FieldType::Bytes:
    case FieldType::VarBytes:
    case FieldType::Blob:
    case FieldType::Memo:
    case FieldType::Graphic:
        return def.size;
    default:
        return FieldStorageSize(def.type);
    }
}

QString DecimalsText(const TAdsFieldDef &def)
{
    if (def.type != FieldType::BCD)
        return QString();
    return (QLatin1Char(':') + QString::number(def.decimals)).left(8);
}

} // namespace TableStructure
