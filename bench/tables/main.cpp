// The table layer against plain SQLite calls doing the same work, on 100,000
// customers: bulk append, full scan in key order, find-key of 10,000 random numbers,
// a filtered count. Each phase runs several rounds, the layer and SQLite taking turns
// (which goes first alternates), and the best round of each side counts, so drift of
// a busy machine lands on both sides. The ratio (layer / SQLite) is taken from the
// wall clock, which also counts waits for the disk; the processor time of the thread
// is printed beside, as on a shared machine it is the steadier figure. Both sides deliver the same texts and checksum
// them; any difference in contents fails the run.
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>

namespace {

// Rows per table, for every phase.
constexpr int kCustomers = 100000;
constexpr int kFinds = 10000;
// Filtered counts per round; the round times all of them together.
constexpr int kCounts = 20;
constexpr int kRounds = 5;      // of the phases that write or read everything
constexpr int kShortRounds = 11; // of the short ones, whose best needs more tries

// Shared schema of the layer and plain tables. The plain insert binds by 1-based position in this
// list; for example, ID is entry 8, so it is parameter 9.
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
    // date holds the German form handed to the layer; isoDate holds the YYYY-MM-DD form the plain
    // side inserts. The stored-row check confirms both end up the same.
    QString id, name, street, plz, ort, tel, date;
    QString isoDate;
};

double ratio(qint64 layer, qint64 plain)
{
    // Both times are clamped to at least 1 ns so a zero never divides; for example, 0 against 5
    // gives 1/5. A ratio above 1 means the layer was slower.
    return double(qMax<qint64>(layer, 1)) / double(qMax<qint64>(plain, 1));
}

void check(int rc, sqlite3 *db)
{
    // SQLITE_DONE and SQLITE_ROW count as success beside SQLITE_OK, so step results can pass
    // through here too. Anything else prints the message and exits with 1.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

void bindText(sqlite3_stmt *st, int i, const QString &s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is destroyed when
    // this function returns.
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Order-dependent checksum of texts; both sides feed it the same way.
struct Checksum
{
    quint64 value = 0;
    qint64 chars = 0;
    void add(QStringView s)
    {
        // Multiplying before adding makes the order count, and the +1 lets even an empty text
        // change the value.
        value = value * 1000003u + qHash(s) + 1;
        // The total length lets the comparisons below reject a run in which both sides read
        // nothing.
        chars += s.size();
    }
    bool operator==(const Checksum &) const = default;
};

// The German form the layer shows for a stored "YYYY-MM-DD".
QString germanDate(const QString &iso)
{
    // Anything that is not exactly 10 characters with dashes at positions 4 and 7 is returned
    // unchanged; for example, the empty text of a NULL date.
    if (iso.size() != 10 || iso.at(4) != QLatin1Char('-') || iso.at(7) != QLatin1Char('-'))
        return iso;
    // For example, 2020-01-05 becomes 05.01.2020.
    const QChar out[10] = {iso[8], iso[9], QLatin1Char('.'), iso[5], iso[6], QLatin1Char('.'), iso[0], iso[1], iso[2], iso[3]};
    return QString(out, 10);
}

// Checksum of a table file's stored rows in rowid order, read plainly (no timing).
quint64 storedChecksum(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    // Rowid order is the order of appending, so two tables filled from the same customer list
    // compare row for row.
    check(sqlite3_prepare_v2(db, "SELECT * FROM records ORDER BY rowid", -1, &st, nullptr), db);
    quint64 h = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int i = 0; i < n; ++i) {
            const int type = sqlite3_column_type(st, i);
            const auto *p = static_cast<const char *>(sqlite3_column_blob(st, i));
            // The type code goes into the hash with the bytes, so a NULL and an empty text in the
            // same column give different sums.
            h = h * 1000003u + quint64(type) * 7919u + qHash(QByteArrayView(p, sqlite3_column_bytes(st, i))) + 1;
        }
    sqlite3_finalize(st);
    return h;
}

qint64 threadCpuNs()
{
    timespec ts{};
    // Processor time of the calling thread only, in nanoseconds.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A side's best round: by the clock on the wall and by the processor time of this
// thread (which leaves out the time a busy machine gives to other programs).
struct Best
{
    // Starts at the maximum so the first round always replaces it.
    qint64 wall = std::numeric_limits<qint64>::max();
    qint64 cpu = std::numeric_limits<qint64>::max();
};

// Runs both sides `count` times in turns and keeps each side's best times.
void rounds(const std::function<void(int)> &layer, const std::function<void(int)> &plain, Best *layerBest,
            Best *plainBest, int count = kRounds)
{
    QElapsedTimer timer;
    for (int r = 0; r < count; ++r)
        for (int k = 0; k < 2; ++k) {
            // Even rounds run the layer first and odd rounds run SQLite first; for example, r = 1,
            // k = 0 gives false, so SQLite goes first.
            const bool ours = (k == 0) == (r % 2 == 0);
            const qint64 cpu = threadCpuNs();
            timer.start();
            (ours ? layer : plain)(r);
            const qint64 wall = timer.nsecsElapsed();
            Best *best = ours ? layerBest : plainBest;
            best->wall = std::min(best->wall, wall);
            best->cpu = std::min(best->cpu, threadCpuNs() - cpu);
        }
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
    auto layerName = [](int r) { return QStringLiteral("Layer%1").arg(r); };
    auto plainName = [](int r) { return QStringLiteral("Plain%1").arg(r); };
    // One empty pair of tables per round, created before any timing, so each append round starts
    // from an empty table and table creation is not timed.
    for (int r = 0; r < kRounds; ++r) {
        connection.CreateTable(layerName(r), kFields, indexes);
        connection.CreateTable(plainName(r), kFields, indexes);
    }

    static const char *const towns[] = {"Berlin", "Hamburg", "München", "Köln", "Essen", "Bremen", "Kiel", "Ulm"};
    QList<Customer> customers;
    // Fixed seed, so customers and search keys are the same on every run.
    QRandomGenerator rng(4711);
    for (int i = 0; i < kCustomers; ++i) {
        Customer c;
        // The random nine-digit part can repeat, but the appended index i keeps each ID unique
        // under the unique index; for example, 42 and i = 7 give K0000000427. Key order therefore
        // differs from append order.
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

    // Bulk append, each round into empty tables of its own.
    Best layerAppend, plainAppend;
    rounds(
        [&](int r) {
            TAdsTable t;
            t.SetConnection(&connection);
            t.SetTableName(layerName(r));
            t.SetIndexName("ID");
            t.Open();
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
        },
        [&](int r) {
            sqlite3 *db = nullptr;
            // The plain side opens the layer's own table file directly and writes to the same
            // records table.
            check(sqlite3_open_v2(qPrintable(connection.TablePath(plainName(r))), &db, SQLITE_OPEN_READWRITE, nullptr), db);
            // BEGIN IMMEDIATE takes the write lock at once; all rows commit in one transaction,
            // like the layer's BeginTransaction and Commit.
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            QString cols, marks;
            // Column list and ? markers are built from kFields in order, with names quoted.
            for (int i = 0; i < kFields.size(); ++i) {
                cols += (i ? ", \"" : "\"") + kFields[i].name + "\"";
                marks += i ? ", ?" : "?";
            }
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(db, qPrintable("INSERT INTO records (" + cols + ") VALUES (" + marks + ")"), -1, &st, nullptr), db);
            for (const Customer &c : std::as_const(customers)) {
                // Bindings survive sqlite3_reset, so every parameter is set to NULL first; fields
                // not bound below then stay NULL for each row.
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
            sqlite3_close(db);
        },
        &layerAppend, &plainAppend);
    // Every appended table holds the same stored rows.
    QList<quint64> stored;
    // Runs after timing: all tables written by both sides must hash the same as the first.
    for (int r = 0; r < kRounds; ++r)
        for (const QString &name : {layerName(r), plainName(r)}) {
            sqlite3 *db = nullptr;
            check(sqlite3_open_v2(qPrintable(connection.TablePath(name)), &db, SQLITE_OPEN_READONLY, nullptr), db);
            stored << storedChecksum(db);
            sqlite3_close(db);
        }
    const bool appendSame = std::all_of(stored.begin(), stored.end(), [&](quint64 h) { return h == stored.first(); });

    sqlite3 *db = nullptr;
    // Later phases read Plain0 through SQLite and Layer0 through the layer; appendSame shows they
    // hold the same rows.
    check(sqlite3_open_v2(qPrintable(connection.TablePath(plainName(0))), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    const QString layerTable = layerName(0);
    const auto openLayer = [&](TAdsTable &t, const QString &index) {
        t.SetConnection(&connection);
        t.SetTableName(layerTable);
        if (!index.isEmpty())
            t.SetIndexName(index);
        t.Open();
    };

    // Full scan in key order, every field read as the text the layer shows.
    Best layerScan, plainScan;
    Checksum layerRows, plainRows;
    rounds(
        [&](int) {
            Checksum sum;
            TAdsTable t;
            openLayer(t, QStringLiteral("ID"));
            const int n = t.FieldCount();
            // Every field of every row is read through AsString in ID order; the plain side has to
            // produce the same texts.
            for (t.First(); !t.Eof(); t.Next())
                for (int i = 0; i < n; ++i)
                    sum.add(t.Fields(i)->AsString());
            layerRows = sum;
        },
        [&](int) {
            Checksum sum;
            sqlite3_stmt *st = nullptr;
            // Column 0 is the rowid and is skipped by starting at 1; the rowid breaks ties in ID
            // order.
            check(sqlite3_prepare_v2(db, "SELECT rowid, * FROM records ORDER BY \"ID\", rowid", -1, &st, nullptr), db);
            const int n = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int i = 1; i < n; ++i) {
                    QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                                  sqlite3_column_bytes(st, i));
                    // i - 1 maps the column back to kFields because of the leading rowid; date
                    // columns pass through germanDate to match the layer's text.
                    if (kFields.at(i - 1).type == FieldType::Date)
                        s = germanDate(s);
                    sum.add(s);
                }
            sqlite3_finalize(st);
            plainRows = sum;
        },
        &layerScan, &plainScan);

    // Find-key of random customer numbers.
    QStringList keys;
    // Drawn from the same seeded generator after the customers, so the keys repeat across runs.
    // Keys may repeat, and every key exists.
    for (int i = 0; i < kFinds; ++i)
        keys << customers[rng.bounded(kCustomers)].id;
    Best layerFind, plainFind;
    Checksum layerFound, plainFound;
    rounds(
        [&](int) {
            Checksum sum;
            TAdsTable t;
            openLayer(t, QStringLiteral("ID"));
            for (const QString &k : std::as_const(keys))
                if (t.FindKey({k}))
                    sum.add(t.FieldByName(QStringLiteral("Name1"))->AsString());
            layerFound = sum;
        },
        [&](int) {
            Checksum sum;
            sqlite3_stmt *st = nullptr;
            // Column 1 of the result is Name1, because the rowid takes column 0.
            check(sqlite3_prepare_v2(db, "SELECT rowid, * FROM records WHERE \"ID\" = ? ORDER BY \"ID\", rowid LIMIT 1", -1, &st, nullptr), db);
            for (const QString &k : std::as_const(keys)) {
                bindText(st, 1, k);
                if (sqlite3_step(st) == SQLITE_ROW)
                    sum.add(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                              sqlite3_column_bytes(st, 1)));
                // Reset lets the statement be reused; the next bind replaces the key.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
            plainFound = sum;
        },
        &layerFind, &plainFind, kShortRounds);

    // Filtered count.
    Best layerCount, plainCount;
    int layerN = 0, plainN = 0;
    rounds(
        [&](int) {
            TAdsTable t;
            openLayer(t, QString());
            // Ort is Köln for i % 8 == 3, which is 12,500 of the 100,000 customers.
            t.SetFilter({{"Ort", TAdsFilterCondition::Equal, QStringLiteral("Köln")}});
            // Only the last count is kept; all kCounts calls are timed.
            for (int i = 0; i < kCounts; ++i)
                layerN = t.RecordCount();
        },
        [&](int) {
            sqlite3_stmt *st = nullptr;
            check(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM records WHERE \"Ort\" = ?", -1, &st, nullptr), db);
            for (int i = 0; i < kCounts; ++i) {
                bindText(st, 1, QStringLiteral("Köln"));
                sqlite3_step(st);
                plainN = sqlite3_column_int(st, 0);
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        },
        &layerCount, &plainCount, kShortRounds);
    sqlite3_close(db);

    bool same = true;
    auto compare = [&](const char *what, bool ok) {
        if (!ok)
            std::fprintf(stderr, "layer and SQLite disagree: %s\n", what);
        same = same && ok;
    };
    compare("stored rows after the bulk append", appendSame);
    // The chars > 0 condition keeps two empty scans from counting as agreement.
    compare("texts of the full scan", layerRows == plainRows && layerRows.chars > 0);
    compare("records found by key", layerFound == plainFound && layerFound.chars > 0);
    // Requiring a positive count likewise rules out both sides finding nothing.
    compare("filtered count", layerN == plainN && layerN > 0);
    if (!same)
        return 1;
    const struct { const char *what; Best layer, plain; } rows[] = {
        {"bulk append", layerAppend, plainAppend},
        {"full scan", layerScan, plainScan},
        {"find-key", layerFind, plainFind},
        {"filtered count", layerCount, plainCount},
    };
    std::printf("%d customers, best of %d rounds in turns (%d for find-key and count); wall clock, and processor time "
                "of the thread\n",
                kCustomers, kRounds, kShortRounds);
    double worst = 0, worstCpu = 0;
    for (const auto &r : rows) {
        // Layer over SQLite by wall clock, beside the same ratio of thread processor time.
        const double x = ratio(r.layer.wall, r.plain.wall);
        const double c = ratio(r.layer.cpu, r.plain.cpu);
        worst = qMax(worst, x);
        worstCpu = qMax(worstCpu, c);
        std::printf("%-15s layer %8.1f ms  sqlite %8.1f ms  ratio %.2f   cpu: layer %8.1f ms  sqlite %8.1f ms  ratio %.2f\n",
                    r.what, r.layer.wall / 1e6, r.plain.wall / 1e6, x, r.layer.cpu / 1e6, r.plain.cpu / 1e6, c);
    }
    // Processor-time ratio, printed as the steadier figure on a shared machine.
    std::printf("processor time: worst ratio %.2f\n", worstCpu);
    // Worst wall-clock ratio over the four phases.
    std::printf("worst ratio: %.2f\n", worst);
    return 0;
}
