/*
 * Builds the print command lines of a table structure report as string lists, with each element
 * being one command made by the PrintCommand helpers. StructurePrintHeader gives the report title,
 * the page header and the first body lines. StructurePrintTable gives the block for one table: a
 * rule, one row per field, a rule, one row per index and a closing rule.
 */
#include "tabwick/StructurePrint.h"

#include "quillo/print/PrintCommand.h"
#include "quillo/print/TableStructure.h"

#include "platform/RegionalFormats.h"

using PrintCommand::Append;
using PrintCommand::Cell;
using PrintCommand::Fill;
using PrintCommand::Font;
using PrintCommand::LineH;
using PrintCommand::LineV;
using PrintCommand::Move;
using PrintCommand::Op;
using PrintCommand::Plain;

QStringList StructurePrintHeader(double now)
{
    const RegionalFormats &formats = RegionalFormats::instance();
    const QString nl = Plain(Op::NL);
    // The lines between HBegin and HEnd form the page header, which holds the date and the page
    // number field PN. The full date and time of the print appear only in the body.
    return {PrintCommand::Title(QStringLiteral("Quindel Tabellenstruktur")),
            Plain(Op::HBegin),
            Font(8, QString(), QStringLiteral("Arial"), Fill::Zeros),
            Cell(u'L', 90, QStringLiteral("Tabellenstruktur")),
            Cell(u'R', 85, formats.formatDate(now) + QStringLiteral("     Seite ")),
            Plain(Op::PN),
            nl,
            Move('Y', '+', 1),
            LineH(180),
            nl,
            nl,
            nl,
            Plain(Op::HEnd),
            Font(12, QStringLiteral("B"), QStringLiteral("Arial"), Fill::Zeros),
            Append(QStringLiteral("Tabellenstruktur")),
            Font(10, QString(), QStringLiteral("Arial"), Fill::Zeros),
            Move('X', '+', 30),
            Append(QStringLiteral("Stand ") + formats.formatDateTime(now)),
            nl,
            nl};
}

QStringList StructurePrintTable(const QString &table, const QList<TAdsFieldDef> &fields,
                                const QList<TAdsIndexDef> &indexes)
{
    const QString nl = Plain(Op::NL);
    QStringList lines{nl, Append(QStringLiteral("Tabelle : ") + table), nl, Move('Y', '+', 1), LineH(150)};
    for (const TAdsFieldDef &def : fields) {
        // The cell widths 60 + 20 + 20, the move of 3, then 27 + 10 + 10 add up to 150. This
        // matches the LineH(150) rules, so the vertical lines at both ends meet them.
        lines << LineV(0) << Cell(u'L', 60, def.name) << Cell(u'L', 20, FieldTypeName(quint8(def.type)))
              << Cell(u'R', 20, QString::number(TableStructure::FieldSize(def))) << Move('X', '+', 3)
              << Cell(u'L', 27, TableStructure::DecimalsText(def))
              << Cell(u'L', 10, def.type == FieldType::Float ? QStringLiteral("Float") : QString())
              << Cell(u'L', 10, def.type == FieldType::Currency ? QStringLiteral("Curr") : QString()) << LineV(0)
              << nl;
    }
    lines << LineH(150);
    for (const TAdsIndexDef &index : indexes)
        lines << LineV(0) << Cell(u'L', 50, index.name) << Cell(u'L', 90, index.expression) << Move('X', 0, 150)
              << LineV(0) << nl;
    lines << LineH(150) << nl << nl << nl;
    return lines;
}
