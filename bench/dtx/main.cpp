// Dumps a table of 100,000 customers to DTX and loads the dump into an empty table,
// against the sqlite3 command-line tool exporting the same rows to CSV and importing
// them into an empty table of the same columns, measured in the same run: the runs
// take turns (which side goes first alternates) and the best run of each side counts.
// The ratios are of the wall clock, which also counts waits for the disk (the dump's
// sync); processor time (ours, and the tool's as our child process), the steadier
// figure on a shared machine, is printed beside.
// The reloaded table must hold what the source holds, value for value, or the run fails.
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/RunProgress.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kCustomers = 100000;
constexpr int kRuns = 7;

QList<TAdsFieldDef> customerFields()
{
    auto text = [](const char *name, int size) { return TAdsFieldDef{QString::fromLatin1(name), FieldType::String, size, 0}; };
    return {text("Name1", 100), text("Name2", 100), text("Firma1", 100), text("Firma2", 100), text("Strasse", 100),
            text("PLZ", 20), text("Ort", 100), {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0}, text("ID", 40),
            text("Anlagennummer", 40), text("Auftrag", 2), {QStringLiteral("LastDate"), FieldType::Date, 0, 0},
            {QStringLiteral("NextDate"), FieldType::Date, 0, 0}, text("Tel1", 15), text("tel2", 15), text("Mobil", 15),
            text("EMail", 30), text("Info", 120)};
}

const QList<TAdsIndexDef> kIndexes = {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique}};

void fill(const QString &folder)
{
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(QStringLiteral("Kunden"));
    t.Open();
    t.BeginTransaction();
    const char *const towns[] = {"Görlitz", "München", "Köln", "Hamburg", "Würzburg"};
    for (int i = 0; i < kCustomers; ++i) {
        t.Append();
        t.Fields(0)->SetAsString(QStringLiteral("Müller %1").arg(i));
        if (i % 4 == 0)
            t.Fields(1)->SetAsString(QStringLiteral("Hausverwaltung"));
        if (i % 5 == 0)
            t.Fields(2)->SetAsString(QStringLiteral("Heizungsbau Schmidt & Söhne; GmbH"));
        t.Fields(4)->SetAsString(QStringLiteral("Lindenstraße %1").arg(i % 200 + 1));
        t.Fields(5)->SetAsString(QStringLiteral("%1").arg(10000 + i % 89999));
        t.Fields(6)->SetAsString(QString::fromUtf8(towns[i % 5]));
        if (i % 3 == 0)
            t.Fields(7)->SetAsString(QStringLiteral("Brenner gewartet\r\nDüse getauscht %1\r\n").arg(i));
        t.Fields(8)->SetAsString(QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0')));
        t.Fields(9)->SetAsString(QStringLiteral("A-%1").arg(i * 7));
        t.Fields(10)->SetAsString(QStringLiteral("J"));
        t.Fields(11)->SetAsString(QStringLiteral("%1.%2.2023").arg(i % 28 + 1).arg(i % 12 + 1));
        if (i % 2)
            t.Fields(12)->SetAsString(QStringLiteral("%1.%2.2024").arg(i % 28 + 1).arg(i % 12 + 1));
        t.Fields(13)->SetAsString(QStringLiteral("0351 %1").arg(400000 + i));
        if (i % 3 == 1)
            t.Fields(15)->SetAsString(QStringLiteral("0171 %1").arg(1000000 + i));
        if (i % 2 == 0)
            t.Fields(16)->SetAsString(QStringLiteral("kunde%1@example.org").arg(i));
        t.Post();
        if (i % 5000 == 4999) {
            t.Commit();
            t.BeginTransaction();
        }
    }
    t.Commit();
}

// Processor time of this program and of its finished child processes, in seconds.
double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A run's time by the clock on the wall and by the processor time it took (which
// leaves out the time a busy machine gives to other programs); the sqlite3 tool's
// runs count the processor time of the tool.
struct Time
{
    double wall = 0;
    double cpu = 0;
};

Time seconds(const std::function<bool()> &work, bool *ok, bool child = false)
{
    const int who = child ? RUSAGE_CHILDREN : RUSAGE_SELF;
    const double cpu = cpuSeconds(who);
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return {double(timer.nsecsElapsed()) / 1e9, cpuSeconds(who) - cpu};
}

bool sqlite(const QString &db, const QByteArray &script)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db});
    p.write(script);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3: %s\n", p.readAllStandardError().constData());
        return false;
    }
    return true;
}

Time best(const QList<Time> &times)
{
    Time b{1e300, 1e300};
    for (const Time &t : times) {
        b.wall = std::min(b.wall, t.wall);
        b.cpu = std::min(b.cpu, t.cpu);
    }
    return b;
}

bool fresh(const QString &emptyModel, const QString &target)
{
    QFile::remove(target);
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    return QFile::copy(emptyModel, target);
}

// Every stored value of the table file's records in key order, with its type; empty
// when the file cannot be read.
QList<QByteArray> storedValues(const QString &path)
{
    QList<QByteArray> out;
    sqlite3 *db = nullptr;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "SELECT * FROM records ORDER BY \"ID\", rowid", -1, &st, nullptr) == SQLITE_OK) {
        const int n = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < n; ++i) {
                const auto *p = static_cast<const char *>(sqlite3_column_blob(st, i));
                out << QByteArray::number(sqlite3_column_type(st, i)) + ':' + QByteArray(p, sqlite3_column_bytes(st, i));
            }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty()) {
        std::fprintf(stderr, "the sqlite3 tool is missing (scripts/setup.sh installs it)\n");
        return 1;
    }
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    const QString dst = tmp.filePath(QStringLiteral("dst"));
    const QString model = tmp.filePath(QStringLiteral("model"));
    const QString base = tmp.filePath(QStringLiteral("base"));
    for (const QString &d : {src, dst, model, base})
        QDir().mkpath(d);
    {
        TAdsConnection c;
        c.SetConnectPath(src);
        c.Connect();
        c.CreateTable(QStringLiteral("Kunden"), customerFields(), kIndexes);
        c.SetConnectPath(model);
        c.Connect();
        c.CreateTable(QStringLiteral("Kunden"), customerFields(), kIndexes);
    }
    fill(src);
    const QString emptyModel = model + QStringLiteral("/Kunden.adt");
    const QString csv = base + QStringLiteral("/kunden.csv");
    const QString baseDb = base + QStringLiteral("/Kunden.adt");

    TRunProgress progress;
    bool ok = true;
    QList<Time> dump, load, csvOut, csvIn;
    auto ours = [&] {
        dump << seconds([&] {
            const Result<TDtxExportResult> r = ExportTableToDtx(src, dst, QStringLiteral("Kunden"), progress);
            return r && r->Records == kCustomers;
        }, &ok);
        ok = fresh(emptyModel, dst + QStringLiteral("/Kunden.adt")) && ok;
        load << seconds([&] {
            const Result<TDtxImportResult> r = ImportDtxIntoTable(dst, dst, QStringLiteral("Kunden"), progress);
            return r && r->Stored == kCustomers && r->ValueErrors == 0;
        }, &ok);
    };
    auto baseline = [&] {
        csvOut << seconds([&] {
            return sqlite(src + QStringLiteral("/Kunden.adt"),
                          ".mode csv\n.output " + csv.toUtf8() + "\nSELECT * FROM records;\n");
        }, &ok, true);
        ok = fresh(emptyModel, baseDb) && ok;
        csvIn << seconds([&] { return sqlite(baseDb, ".mode csv\n.import " + csv.toUtf8() + " records\n"); }, &ok, true);
    };
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2 == 0) {
            ours();
            baseline();
        } else {
            baseline();
            ours();
        }
    }
    const QList<QByteArray> source = storedValues(src + QStringLiteral("/Kunden.adt"));
    if (source.isEmpty() || source != storedValues(dst + QStringLiteral("/Kunden.adt"))) {
        std::fprintf(stderr, "the reloaded table differs from the source\n");
        return 1;
    }
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const Time d = best(dump), l = best(load), co = best(csvOut), ci = best(csvIn);
    const double dumpRatio = d.wall / co.wall;
    const double loadRatio = l.wall / ci.wall;
    std::printf("%d customers, best of %d runs in turns (seconds: wall clock, processor time)\n", kCustomers, kRuns);
    std::printf("%-34s %8.3f %8.3f   file %lld bytes\n", "DTX dump (ours)", d.wall, d.cpu,
                qint64(QFileInfo(dst + QStringLiteral("/Kunden.dtx")).size()));
    std::printf("%-34s %8.3f %8.3f   file %lld bytes\n", "CSV export (sqlite3 tool)", co.wall, co.cpu,
                qint64(QFileInfo(csv).size()));
    std::printf("%-34s %8.3f %8.3f\n", "DTX load into empty table (ours)", l.wall, l.cpu);
    std::printf("%-34s %8.3f %8.3f\n", "CSV import (sqlite3 tool)", ci.wall, ci.cpu);
    std::printf("wall clock: dump ratio %.2f, load ratio %.2f\n", dumpRatio, loadRatio);
    std::printf("processor time: dump ratio %.2f, load ratio %.2f\n", d.cpu / co.cpu, l.cpu / ci.cpu);
    std::printf("worst ratio: %.2f\n", std::max(dumpRatio, loadRatio));
    return 0;
}
