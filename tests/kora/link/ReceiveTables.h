#pragma once
// Customers in and staged records out, for the receive tests.
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QStringList>

// The instrument memory of the receive tests: customers K1 to K4 and every record kind.
inline QString FixtureMemoryFile()
{
    // Not __FILE__: a compiler cache may make it relative to the build folder.
    return QStringLiteral(SOURCE_DIR "/tests/kora/link/data/memory.txt");
}

// Its records as the TDA receive stages them, with the customers K1 "Anna Alt" and
// K2 "Bert Bau" known.
inline const QStringList kFixtureMemoryFields{"ID", "Typ", "Name1", "Typbez", "Zeit", "Brennstoffnr"};
inline const QStringList kFixtureMemoryStaged{
    "K1|2|Anna Alt|Bimsch-Messung|15.03.2023 14:30:00|1",
    "K1|3|Anna Alt|CO-Messung|15.03.2023 14:30:00|1",
    "K1|4|Anna Alt|Dichtigkeitsprüfung|15.03.2023 15:00:00|",
    "K2|5|Bert Bau|Brennersteuerung|15.03.2023 15:10:00|",
    "K2|6|Bert Bau|Festbrennstoffmessung|15.03.2023 15:20:00|7",
    "K2|7|Bert Bau|Brennersteuerung|15.03.2023 15:30:00|",
    "K2|8|Bert Bau|Brennersteuerung|15.03.2023 15:40:00|",
    "K3|9||Flowmessung|15.03.2023 15:50:00|",
    "K3|10||Flowmessung|15.03.2023 15:51:00|",
    "K3|11||QA Mittelwertmessung|15.03.2023 16:00:00|1",
    "K3|12||Mittelwert Druck/Zug|15.03.2023 16:10:00|",
};

// "value|value|..." of the fields of every staged record in ID;Zeit;Typ order.
inline QStringList StagedRows(TAdsConnection &connection, const QStringList &fields)
{
    TAdsTable t;
    t.SetConnection(&connection);
    t.SetTableName(QStringLiteral("MessInfoTMP"));
    t.SetIndexFieldNames(QStringLiteral("ID;Zeit;Typ"));
    t.Open();
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList parts;
        for (const QString &f : fields) {
            TAdsField *field = t.FieldByName(f);
            parts << (field->DataType() == FieldType::Memo ? field->AsString() : field->DisplayText());
        }
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

inline void AddCustomer(TAdsConnection &connection, const QString &id, const QString &name)
{
    TAdsTable t;
    t.SetConnection(&connection);
    t.SetTableName(QStringLiteral("Kunden"));
    t.Open();
    t.Append();
    t.FieldByName(QStringLiteral("ID"))->SetAsString(id);
    t.FieldByName(QStringLiteral("Name1"))->SetAsString(name);
    t.Post();
}
