#include "tabwick/StructurePrint.h"

#include "quillo/print/TableStructure.h"

#include "platform/RegionalFormats.h"

QStringList StructurePrintHeader(double now)
{
    const RegionalFormats &formats = RegionalFormats::instance();
    return {QStringLiteral("TIQuindel Tabellenstruktur"),
            QStringLiteral("H+"),
            QStringLiteral("ZE008   Arial"),
            QStringLiteral("TL090Tabellenstruktur"),
            QStringLiteral("TR085") + formats.formatDate(now) + QStringLiteral("     Seite "),
            QStringLiteral("PN"),
            QStringLiteral("NL"),
            QStringLiteral("Y+001"),
            QStringLiteral("LH180"),
            QStringLiteral("NL"),
            QStringLiteral("NL"),
            QStringLiteral("NL"),
            QStringLiteral("H-"),
            QStringLiteral("ZE012B  Arial"),
            QStringLiteral("T+Tabellenstruktur"),
            QStringLiteral("ZE010   Arial"),
            QStringLiteral("X+030"),
            QStringLiteral("T+Stand ") + formats.formatDateTime(now),
            QStringLiteral("NL"),
            QStringLiteral("NL")};
}

QStringList StructurePrintTable(const QString &table, const QList<TAdsFieldDef> &fields,
                                const QList<TAdsIndexDef> &indexes)
{
    QStringList lines{QStringLiteral("NL"), QStringLiteral("T+Tabelle : ") + table, QStringLiteral("NL"),
                      QStringLiteral("Y+001"), QStringLiteral("LH150")};
    for (const TAdsFieldDef &def : fields) {
        lines << QStringLiteral("LV000") << QStringLiteral("TL060") + def.name
              << QStringLiteral("TL020") + FieldTypeName(quint8(def.type))
              << QStringLiteral("TR020") + QString::number(TableStructure::FieldSize(def)) << QStringLiteral("X+003")
              << QStringLiteral("TL027") + TableStructure::DecimalsText(def)
              << (def.type == FieldType::Float ? QStringLiteral("TL010Float") : QStringLiteral("TL010"))
              << (def.type == FieldType::Currency ? QStringLiteral("TL010Curr") : QStringLiteral("TL010"))
              << QStringLiteral("LV000") << QStringLiteral("NL");
    }
    lines << QStringLiteral("LH150");
    for (const TAdsIndexDef &index : indexes)
        lines << QStringLiteral("LV000") << QStringLiteral("TL050") + index.name << QStringLiteral("TL090") + index.expression
              << QStringLiteral("XX150") << QStringLiteral("LV000") << QStringLiteral("NL");
    lines << QStringLiteral("LH150") << QStringLiteral("NL") << QStringLiteral("NL") << QStringLiteral("NL");
    return lines;
}
