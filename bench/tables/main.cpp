// The table layer against plain SQLite calls doing the same work, on 100,000
// customers: bulk append, full scan in key order, find-key of 10,000 random numbers,
// a filtered count. Prints each ratio (layer time / SQLite time).
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kCustomers = 100000;
constexpr int kFinds = 10000;
constexpr int kCounts = 20;

const QList<TAdsFieldDef> kFields = {
    {"Name1", FieldType::String, 100, 0},  {"Name2", FieldType::String, 100, 0},
    {"Firma1", FieldType::String, 100, 0}, {"Firma2", FieldType::String, 100, 0},
    {"Strasse", FieldType::String, 100, 0}, {"PLZ", FieldType::String, 20, 0},
    {"Ort", FieldType::String, 100, 0},    {"Bemerkung", FieldType::Memo, 0, 0},
    {"ID", FieldType::String, 40, 0},      {"Anlagennummer", FieldType::String, 40, 0},
    {"Auftrag", FieldType::String, 2, 0},  {"LastDate", FieldType::Date, 0, 0},
    {"NextDate", FieldType::Date, 0, 0},   {"Tel1", FieldType::String, 15, 0},
    {"tel2", FieldType::String, 15, 0},    {"Mobil", FieldType::String, 15, 0},
    {"EMail", FieldType::String, 30, 0},   {"Info", FieldType::String, 120, 0},
};

struct Customer
{
    QString id, name, street, plz, ort, tel, date;
    QString isoDate;
};

double ratio(qint64 layer, qint64 plain)
{
    return double(qMax<qint64>(layer, 1)) / double(qMax<qint64>(plain, 1));
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void bindText(sqlite3_stmt *st, int i, const QString &s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QList<TAdsIndexDef> indexes = {{"ID", "ID", TAdsIndexDef::Unique}};
    TAdsConnection connection;
    connection.SetConnectPath(dir.path());
    connection.Connect();
    connection.CreateTable("Layer", kFields, indexes);
    connection.CreateTable("Plain", kFields, indexes);

    static const char *const towns[] = {"Berlin", "Hamburg", "München", "Köln", "Essen", "Bremen", "Kiel", "Ulm"};
    QList<Customer> customers;
    QRandomGenerator rng(4711);
    for (int i = 0; i < kCustomers; ++i) {
        Customer c;
        c.id = QStringLiteral("K%1").arg(int(rng.bounded(1000000000)), 9, 10, QLatin1Char('0')) + QString::number(i);
        c.name = QStringLiteral("Kunde Nummer %1").arg(i);
        c.street = QStringLiteral("Hauptstraße %1").arg(i % 200);
        c.plz = QStringLiteral("%1").arg(10000 + i % 89999);
        c.ort = QString::fromUtf8(towns[i % 8]);
        c.tel = QStringLiteral("0%1").arg(300000 + i);
        const QDate d = QDate(2020, 1, 1).addDays(i % 1500);
        c.date = d.toString(QStringLiteral("dd.MM.yyyy"));
        c.isoDate = d.toString(QStringLiteral("yyyy-MM-dd"));
        customers << c;
    }

    // Bulk append.
    QElapsedTimer timer;
    qint64 layerAppend = 0, plainAppend = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName("Layer");
        t.SetIndexName("ID");
        t.Open();
        timer.start();
        t.BeginTransaction();
        for (const Customer &c : std::as_const(customers)) {
            t.Append();
            t.FieldByName(QStringLiteral("ID"))->SetAsString(c.id);
            t.FieldByName(QStringLiteral("Name1"))->SetAsString(c.name);
            t.FieldByName(QStringLiteral("Strasse"))->SetAsString(c.street);
            t.FieldByName(QStringLiteral("PLZ"))->SetAsString(c.plz);
            t.FieldByName(QStringLiteral("Ort"))->SetAsString(c.ort);
            t.FieldByName(QStringLiteral("Tel1"))->SetAsString(c.tel);
            t.FieldByName(QStringLiteral("LastDate"))->SetAsString(c.date);
            t.Post();
        }
        t.Commit();
        layerAppend = timer.elapsed();
    }
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(qPrintable(connection.TablePath("Plain")), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    {
        timer.start();
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
        QString cols, marks;
        for (int i = 0; i < kFields.size(); ++i) {
            cols += (i ? ", \"" : "\"") + kFields[i].name + "\"";
            marks += i ? ", ?" : "?";
        }
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, qPrintable("INSERT INTO records (" + cols + ") VALUES (" + marks + ")"), -1, &st, nullptr), db);
        for (const Customer &c : std::as_const(customers)) {
            for (int i = 1; i <= kFields.size(); ++i)
                sqlite3_bind_null(st, i);
            bindText(st, 9, c.id);
            bindText(st, 1, c.name);
            bindText(st, 5, c.street);
            bindText(st, 6, c.plz);
            bindText(st, 7, c.ort);
            bindText(st, 14, c.tel);
            bindText(st, 12, c.isoDate);
            check(sqlite3_step(st), db);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        plainAppend = timer.elapsed();
    }

    // Full scan in key order, every field read as text.
    qint64 layerScan = 0, plainScan = 0;
    qsizetype layerChars = 0, plainChars = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName("Layer");
        t.SetIndexName("ID");
        t.Open();
        timer.start();
        const int n = t.FieldCount();
        for (t.First(); !t.Eof(); t.Next())
            for (int i = 0; i < n; ++i)
                layerChars += t.Fields(i)->AsString().size();
        layerScan = timer.elapsed();
    }
    {
        timer.start();
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT rowid, * FROM records ORDER BY \"ID\", rowid", -1, &st, nullptr), db);
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 1; i < n; ++i)
                plainChars += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                                sqlite3_column_bytes(st, i)).size();
        sqlite3_finalize(st);
        plainScan = timer.elapsed();
    }

    // Find-key of random customer numbers.
    QStringList keys;
    for (int i = 0; i < kFinds; ++i)
        keys << customers[rng.bounded(kCustomers)].id;
    qint64 layerFind = 0, plainFind = 0;
    int layerFound = 0, plainFound = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName("Layer");
        t.SetIndexName("ID");
        t.Open();
        timer.start();
        for (const QString &k : std::as_const(keys))
            if (t.FindKey({k}))
                layerFound += !t.FieldByName(QStringLiteral("Name1"))->AsString().isEmpty();
        layerFind = timer.elapsed();
    }
    {
        timer.start();
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT rowid, * FROM records WHERE \"ID\" = ? ORDER BY \"ID\", rowid LIMIT 1", -1, &st, nullptr), db);
        for (const QString &k : std::as_const(keys)) {
            bindText(st, 1, k);
            if (sqlite3_step(st) == SQLITE_ROW)
                plainFound += !QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))).isEmpty();
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        plainFind = timer.elapsed();
    }

    // Filtered count.
    qint64 layerCount = 0, plainCount = 0;
    int layerN = 0, plainN = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName("Layer");
        t.Open();
        t.SetFilter({{"Ort", TAdsFilterCondition::Equal, QStringLiteral("Köln")}});
        timer.start();
        for (int i = 0; i < kCounts; ++i)
            layerN = t.RecordCount();
        layerCount = timer.elapsed();
    }
    {
        timer.start();
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records WHERE \"Ort\" = ?", -1, &st, nullptr), db);
        for (int i = 0; i < kCounts; ++i) {
            bindText(st, 1, QStringLiteral("Köln"));
            sqlite3_step(st);
            plainN = sqlite3_column_int(st, 0);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        plainCount = timer.elapsed();
    }
    sqlite3_close(db);

    if (layerChars != plainChars || layerFound != plainFound || layerN != plainN || layerN == 0) {
        std::fprintf(stderr, "layer and SQLite disagree (%lld/%lld chars, %d/%d found, %d/%d counted)\n",
                     (long long)layerChars, (long long)plainChars, layerFound, plainFound, layerN, plainN);
        // Dates are shown in the German form by the layer: same length, so counts agree.
        return 1;
    }
    const struct { const char *what; qint64 layer, plain; } rows[] = {
        {"bulk append", layerAppend, plainAppend},
        {"full scan", layerScan, plainScan},
        {"find-key", layerFind, plainFind},
        {"filtered count", layerCount, plainCount},
    };
    double worst = 0;
    for (const auto &r : rows) {
        const double x = ratio(r.layer, r.plain);
        worst = qMax(worst, x);
        std::printf("%-15s layer %6lld ms  sqlite %6lld ms  ratio %.2f\n", r.what, (long long)r.layer, (long long)r.plain, x);
    }
    std::printf("worst ratio: %.2f\n", worst);
    return 0;
}
