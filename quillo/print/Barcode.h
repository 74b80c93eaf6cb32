#pragma once
// Bar-code encoders of the print form: Code 39 full ASCII (wide bars twice the narrow
// ones) and EAN-128 in a fixed code set, FNC1 after the start. They give the symbol
// as widths in modules, bars and spaces alternating from the first bar to the last;
// quiet zones and the human-readable text are the caller's.
#include <QString>
#include <QVector>

namespace Barcode {

// The BP command's bar-code types.
enum Type { Code39Extended = 1, Ean128A = 2, Ean128B = 3, Ean128C = 4 };

// Empty when the data is empty or holds characters the type cannot encode
// (Code 39 and code set B: ASCII only; set A: codes 0..95; set C: an even number of digits).
QVector<int> Modules(int type, const QString &data);

QVector<int> Code39Modules(const QString &data);

// Symbol values of an EAN-128 symbol: start (103, 104 or 105 for set A, B, C), FNC1
// (102), the data, the mod-103 check and the stop (106). Empty as for Modules.
QVector<int> Ean128Values(int type, const QString &data);
QVector<int> Code128Modules(const QVector<int> &values);

} // namespace Barcode
