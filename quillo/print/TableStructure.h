#pragma once
// The figures of a field in the table structure prints of both programs.
#include "platform/tables/AdsTypes.h"

#include <QString>

namespace TableStructure {

// The bytes shown for a field: the declared size of text, byte, blob, memo and
// picture fields, else the storage size of its type.
int FieldSize(const TAdsFieldDef &def);
// ":" and the decimals of a BCD field (at most 8 characters in all); else empty.
QString DecimalsText(const TAdsFieldDef &def);

} // namespace TableStructure
