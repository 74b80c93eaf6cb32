// The customer window's table work against plain SQLite calls doing the same
// writes and reads, on 5,000 customers: an address edit posted while the grid shows
// the table, a name filter applied to the grid, and the take-over of 200 received
// measurements (header, 17 value rows, date of last measurement, staging record,
// one transaction each). Prints each ratio (ours / SQLite) and the worst.
#include "kora/core/CustomerState.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/TakeOver.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>

namespace {

constexpr int kCustomers = 5000;
constexpr int kEdits = 200;
constexpr int kFilters = 20;
constexpr int kMeasurements = 200;
const QString kLine = QStringLiteral("2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0");

struct NeverAsked : TOverwriteQuestion
{
    OverwriteAnswer Ask(const QString &, const QString &) override { return OverwriteAnswer::No; }
};

double ratio(qint64 ours, qint64 plain) { return double(qMax<qint64>(ours, 1)) / double(qMax<qint64>(plain, 1)); }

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

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(qPrintable(path), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    return st;
}

// One copy of the delivered tables with the customers and a staged TDA record each.
void fill(const QString &folder)
{
    const QDir source(QStringLiteral(DIST_DIR "/Daten"));
    for (const QString &f : source.entryList({QStringLiteral("*.adt")}, QDir::Files))
        QFile::copy(source.filePath(f), folder + QLatin1Char('/') + f);
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    TAdsTable customers, staging;
    for (auto [t, name] : {std::pair{&customers, "Kunden"}, std::pair{&staging, "MessInfoTMP"}}) {
        t->SetConnection(&c);
        t->SetTableName(QString::fromLatin1(name));
        t->Open();
        t->BeginTransaction();
    }
    for (int i = 0; i < kCustomers; ++i) {
        customers.Append();
        customers.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K%1").arg(i, 5, 10, QLatin1Char('0')));
        customers.FieldByName(QStringLiteral("Name1"))->SetAsString(QStringLiteral("Kunde Nummer %1").arg(i));
        customers.FieldByName(QStringLiteral("Strasse"))->SetAsString(QStringLiteral("Hauptstraße %1").arg(i % 200));
        customers.FieldByName(QStringLiteral("PLZ"))->SetAsString(QString::number(10000 + i % 900));
        customers.Post();
    }
    for (int i = 0; i < kMeasurements; ++i) {
        staging.Append();
        staging.FieldByName(QStringLiteral("ID"))->SetAsString(QStringLiteral("K%1").arg(i * 7, 5, 10, QLatin1Char('0')));
        staging.FieldByName(QStringLiteral("Typ"))->SetAsInteger(2);
        staging.FieldByName(QStringLiteral("Zeit"))->SetAsDateTime(45000.5 + i);
        staging.FieldByName(QStringLiteral("Brennstoffnr"))->SetAsInteger(1);
        staging.FieldByName(QStringLiteral("Messdaten"))->SetAsString(QStringLiteral("\r") + kLine);
        staging.Post();
    }
    customers.Commit();
    staging.Commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir oursDir, plainDir;
    fill(oursDir.path());
    fill(plainDir.path());
    TAdsConnection connection;
    connection.SetConnectPath(oursDir.path());
    connection.Connect();
    QElapsedTimer timer;

    // Address edits posted while the grid shows the whole table.
    qint64 oursEdit = 0, plainEdit = 0, tableEdit = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName(QStringLiteral("Kunden"));
        t.SetIndexFieldNames(QStringLiteral("ID"));
        t.Open();
        // The same edits without a grid: what the grid adds to the table's own work.
        t.First();
        timer.start();
        for (int i = 0; i < kEdits; ++i) {
            t.Edit();
            t.FieldByName(QStringLiteral("Strasse"))->SetAsString(QStringLiteral("Weg %1").arg(i));
            t.Post();
            t.Next();
        }
        tableEdit = timer.elapsed();
        TAdsTableModel model(&t, {"ID", "Name1", "Firma1", "Strasse", "PLZ", "Ort", "Anlagennummer", "LastDate"});
        t.First();
        timer.start();
        for (int i = 0; i < kEdits; ++i) {
            t.Edit();
            t.FieldByName(QStringLiteral("Strasse"))->SetAsString(QStringLiteral("Neuer Weg %1").arg(i));
            t.Post();
            t.Next();
        }
        oursEdit = timer.elapsed();
        if (model.index(kEdits - 1, 3).data().toString() != QStringLiteral("Neuer Weg %1").arg(kEdits - 1))
            std::fprintf(stderr, "grid did not follow the edit\n");
    }
    {
        sqlite3 *db = openFile(plainDir.path() + QStringLiteral("/Kunden.adt"));
        sqlite3_stmt *ids = prepare(db, "SELECT \"ID\" FROM records ORDER BY \"ID\" LIMIT ?");
        sqlite3_bind_int(ids, 1, kEdits);
        QStringList keys;
        while (sqlite3_step(ids) == SQLITE_ROW)
            keys << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(ids, 0)));
        sqlite3_finalize(ids);
        sqlite3_stmt *update = prepare(db, "UPDATE records SET \"Strasse\" = ? WHERE \"ID\" = ?");
        sqlite3_stmt *read = prepare(db, "SELECT * FROM records WHERE \"ID\" = ?");
        timer.start();
        for (int i = 0; i < kEdits; ++i) {
            bindText(update, 1, QStringLiteral("Neuer Weg %1").arg(i));
            bindText(update, 2, keys.at(i));
            check(sqlite3_step(update), db);
            sqlite3_reset(update);
            bindText(read, 1, keys.at(i));
            check(sqlite3_step(read), db);
            sqlite3_reset(read);
        }
        plainEdit = timer.elapsed();
        sqlite3_finalize(update);
        sqlite3_finalize(read);
        sqlite3_close(db);
    }

    // A name filter applied to the grid: the rows it lets through read for the grid.
    qint64 oursFilter = 0, plainFilter = 0;
    int oursRows = 0, plainRows = 0;
    {
        TAdsTable t;
        t.SetConnection(&connection);
        t.SetTableName(QStringLiteral("Kunden"));
        t.SetIndexFieldNames(QStringLiteral("ID"));
        t.Open();
        TAdsTableModel model(&t, {"ID", "Name1", "Firma1", "Strasse", "PLZ", "Ort", "Anlagennummer", "LastDate"});
        timer.start();
        // As the filter bar does it: the grid reads the rows once, after the filter is set.
        for (int i = 0; i < kFilters; ++i) {
            model.SetSuspended(true);
            t.SetFilter({{QStringLiteral("Name1"), TAdsFilterCondition::Contains, QStringLiteral("nummer %1").arg(i + 10), true}});
            model.SetSuspended(false);
            oursRows += model.rowCount();
        }
        oursFilter = timer.elapsed();
    }
    {
        sqlite3 *db = openFile(plainDir.path() + QStringLiteral("/Kunden.adt"));
        sqlite3_stmt *st = prepare(db, "SELECT * FROM records WHERE instr(upper(\"Name1\"), ?) > 0 ORDER BY \"ID\"");
        timer.start();
        for (int i = 0; i < kFilters; ++i) {
            bindText(st, 1, QStringLiteral("NUMMER %1").arg(i + 10));
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(st); ++c)
                    sqlite3_column_text(st, c);
                ++plainRows;
            }
            sqlite3_reset(st);
        }
        plainFilter = timer.elapsed();
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    if (oursRows != plainRows)
        std::fprintf(stderr, "filter rows differ: %d against %d\n", oursRows, plainRows);

    // The take-over of the staged measurements.
    qint64 oursTake = 0, plainTake = 0;
    {
        NeverAsked question;
        TCustomerState state;
        TMeasurementTakeOver takeOver(connection, question, state);
        timer.start();
        const TTakeOverResult r = takeOver.TakeOverAll(TransferProtocol::Tda);
        oursTake = timer.elapsed();
        if (r.Filed != kMeasurements)
            std::fprintf(stderr, "filed %d of %d\n", r.Filed, kMeasurements);
    }
    {
        const QString d = plainDir.path() + QLatin1Char('/');
        sqlite3 *values = openFile(d + QStringLiteral("Messdaten.adt"));
        sqlite3 *headers = openFile(d + QStringLiteral("MessInfo.adt"));
        sqlite3 *customers = openFile(d + QStringLiteral("Kunden.adt"));
        sqlite3 *staging = openFile(d + QStringLiteral("MessInfoTMP.adt"));
        sqlite3_stmt *staged = prepare(staging, "SELECT rowid, \"ID\", \"Zeit\", \"Messdaten\" FROM records ORDER BY \"ID\", \"Zeit\"");
        QList<std::tuple<qint64, QString, QString>> records;
        while (sqlite3_step(staged) == SQLITE_ROW)
            records.append({sqlite3_column_int64(staged, 0), QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(staged, 1))),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(staged, 2)))});
        sqlite3_finalize(staged);
        sqlite3_stmt *insertHeader = prepare(headers, "INSERT INTO records (\"KundenNr\", \"ID\", \"Zeit\", \"Typ\", \"TypNr\") VALUES (?, ?, ?, 'Bimsch-Messung', 2)");
        sqlite3_stmt *insertValue = prepare(values, "INSERT INTO records (\"ID\", \"MWNr\", \"Wert\", \"Einheit\", \"KurzBez\") VALUES (?, ?, ?, ?, ?)");
        sqlite3_stmt *updateDate = prepare(customers, "UPDATE records SET \"LastDate\" = ? WHERE \"ID\" = ?");
        sqlite3_stmt *deleteStaged = prepare(staging, "DELETE FROM records WHERE rowid = ?");
        const QStringList fields = kLine.split(QLatin1Char(';'));
        timer.start();
        int id = 0;
        for (const auto &[rowid, customer, zeit] : std::as_const(records)) {
            for (sqlite3 *db : {values, headers, customers, staging})
                check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            ++id;
            bindText(insertHeader, 1, customer);
            sqlite3_bind_int(insertHeader, 2, id);
            bindText(insertHeader, 3, zeit);
            check(sqlite3_step(insertHeader), headers);
            sqlite3_reset(insertHeader);
            for (int n = 1; n <= 17; ++n) {
                sqlite3_bind_int(insertValue, 1, id);
                sqlite3_bind_int(insertValue, 2, n);
                bindText(insertValue, 3, fields.value(n + 2));
                bindText(insertValue, 4, QStringLiteral("°C"));
                bindText(insertValue, 5, QStringLiteral("Traum"));
                check(sqlite3_step(insertValue), values);
                sqlite3_reset(insertValue);
            }
            bindText(updateDate, 1, zeit.left(10));
            bindText(updateDate, 2, customer);
            check(sqlite3_step(updateDate), customers);
            sqlite3_reset(updateDate);
            sqlite3_bind_int64(deleteStaged, 1, rowid);
            check(sqlite3_step(deleteStaged), staging);
            sqlite3_reset(deleteStaged);
            for (sqlite3 *db : {values, headers, customers, staging})
                check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        plainTake = timer.elapsed();
        for (sqlite3_stmt *st : {insertHeader, insertValue, updateDate, deleteStaged})
            sqlite3_finalize(st);
        for (sqlite3 *db : {values, headers, customers, staging})
            sqlite3_close(db);
    }

    const double r1 = ratio(oursEdit, plainEdit);
    const double r2 = ratio(oursFilter, plainFilter);
    const double r3 = ratio(oursTake, plainTake);
    std::printf("customers: %d\n", kCustomers);
    std::printf("%d edits posted, grid open:  ours %lld ms (table alone %lld ms), sqlite %lld ms, ratio %.2f\n", kEdits,
                qint64(oursEdit), qint64(tableEdit), qint64(plainEdit), r1);
    std::printf("%d name filters on the grid: ours %lld ms, sqlite %lld ms, ratio %.2f\n", kFilters, qint64(oursFilter), qint64(plainFilter), r2);
    std::printf("%d measurements taken over:  ours %lld ms, sqlite %lld ms, ratio %.2f\n", kMeasurements, qint64(oursTake), qint64(plainTake), r3);
    std::printf("worst ratio: %.2f\n", qMax(r1, qMax(r2, r3)));
    return 0;
}
