// Customer CSV files: any three files (customers, measurement headers, measured
// values; the input's form feeds separate them, without one it is a customer file
// alone) import into a data folder or are refused, all or nothing.
#include "FuzzSupport.h"

#include "kora/KundenExport.h"
#include "kora/MInfo.h"
#include "platform/DateValue.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

const QStringList kTables{QStringLiteral("Kunden"), QStringLiteral("MessInfo"), QStringLiteral("Messdaten")};
QString g_pristine, g_data;

void add(TAdsConnection &c, const QString &table, const QList<QPair<QString, QVariant>> &fields)
{
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(table);
    t.Open();
    t.Append();
    for (const auto &f : fields)
        f.second.typeId() == QMetaType::Double ? t.FieldByName(f.first)->SetAsDateTime(f.second.toDouble())
                                               : t.FieldByName(f.first)->SetValue(f.second);
    t.Post();
}

qint64 records(TAdsConnection &c, const QString &table)
{
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(table);
    t.Open();
    return t.RecordCount();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::Init(argc, argv, Fuzz::App::Widgets);
    g_pristine = Fuzz::WorkDir() + QStringLiteral("/pristine");
    g_data = Fuzz::WorkDir() + QStringLiteral("/Daten");
    Fuzz::CopyDeliveredTables(g_pristine);
    Fuzz::CopyDeliveredTables(g_data);
    // One customer with one stored measurement: imports may meet both.
    TAdsConnection c;
    c.SetConnectPath(g_pristine);
    c.Connect();
    add(c, QStringLiteral("Kunden"), {{QStringLiteral("ID"), QStringLiteral("K9")}, {QStringLiteral("Name1"), QStringLiteral("Vorhanden")}});
    add(c, QStringLiteral("MessInfo"), {{QStringLiteral("KundenNr"), QStringLiteral("K9")}, {QStringLiteral("ID"), 500},
                                        {QStringLiteral("Typ"), 2},
                                        {QStringLiteral("Zeit"), DateValue::fromDateTime(QDateTime(QDate(2020, 1, 1), QTime(9, 0)))}});
    add(c, QStringLiteral("Messdaten"), {{QStringLiteral("ID"), 500}, {QStringLiteral("MWNr"), 1}, {QStringLiteral("Wert"), QStringLiteral("3,5")}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The tables as the fixture made them.
    for (const QString &t : kTables) {
        const QString target = g_data + QLatin1Char('/') + t + QStringLiteral(".adt");
        QFile::remove(target);
        if (!AdsFile::removeCompanions(target, nullptr) || !QFile::copy(g_pristine + QLatin1Char('/') + t + QStringLiteral(".adt"), target))
            abort();
    }
    const QList<QByteArray> parts = Fuzz::SplitInput(Fuzz::Bytes(data, size), "\f", 3);
    const QString file = Fuzz::WriteFile(QStringLiteral("IMPORT.CSV"), parts.value(0));
    Fuzz::WriteFile(QStringLiteral("IMPORT_MI.CSV"), parts.value(1));
    Fuzz::WriteFile(QStringLiteral("IMPORT_MD.CSV"), parts.value(2));

    TAdsConnection connection;
    connection.SetConnectPath(g_data);
    connection.Connect();
    QList<qint64> before;
    for (const QString &t : kTables)
        before << records(connection, t);
    // One progress window for the run, as the program has.
    static auto *progress = new TFormMInfo;
    TKundenExport e(&connection, {}, *progress);
    const Result<> r = e.ImportCsvFiles(file, parts.size() == 1);
    if (!r) {
        // Refused: nothing of it is kept.
        for (int i = 0; i < kTables.size(); ++i)
            if (records(connection, kTables[i]) != before[i]) {
                std::fprintf(stderr, "a refused import left records in %s\n", qPrintable(kTables[i]));
                abort();
            }
    }
    return 0;
}
