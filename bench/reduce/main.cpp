// The data reduction of a table of 100,000 service records, about half of them older
// than the cutoff: ours writes the old records to a DTX file and deletes them in one
// transaction. The baseline does the same with plain SQLite and plain code: one
// transaction, the old records read in the table's order and written as dump lines
// to a file beside its place that is synced and renamed, then one
// DELETE ... WHERE date < cutoff, then the commit. Both start from copies of the
// same file, measured in the same run.
#include "tabwick/ops/Dtx.h"
#include "tabwick/ops/RunProgress.h"

#include "platform/DateValue.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// kRuns runs of each side; only the best time of each counts.
constexpr int kRecords = 100000;
constexpr int kRuns = 7;
// With dates spread evenly over 2020 to 2023, a cutoff of 1 January 2022 puts about half of the
// dated records before it.
const QDate kCutoff(2022, 1, 1);

// plainReduce addresses columns by index: 2 Datum, 4 Abgasverlust, 6 Erledigt and 7 Bemerkung.
// This relies on SELECT * returning them in this order.
QList<TAdsFieldDef> serviceFields()
{
    return {{QStringLiteral("ID"), FieldType::String, 20, 0},
            {QStringLiteral("KundenID"), FieldType::String, 40, 0},
            {QStringLiteral("Datum"), FieldType::Date, 0, 0},
            {QStringLiteral("Techniker"), FieldType::String, 30, 0},
            {QStringLiteral("Abgasverlust"), FieldType::Float, 0, 0},
            {QStringLiteral("CO"), FieldType::Integer, 0, 0},
            {QStringLiteral("Erledigt"), FieldType::Boolean, 0, 0},
            {QStringLiteral("Bemerkung"), FieldType::Memo, 0, 0},
            {QStringLiteral("Info"), FieldType::String, 120, 0}};
}

// A unique index on ID and a non-unique one on KundenID.
const QList<TAdsIndexDef> kIndexes = {{QStringLiteral("ID"), QStringLiteral("ID"), TAdsIndexDef::Unique},
                                      {QStringLiteral("KUNDE"), QStringLiteral("KundenID"), {}}};

// Dates spread over 2020 to 2023 in no order, so old and new records alternate in
// the file; every 50th record has no date and stays.
int fill(const QString &folder)
{
    // Builds the model table in one transaction. It returns the number of dated records before the
    // cutoff, counted during insertion; both sides must delete exactly that many.
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    c.CreateTable(QStringLiteral("Wartung"), serviceFields(), kIndexes);
    TAdsTable t;
    t.SetConnection(&c);
    t.SetTableName(QStringLiteral("Wartung"));
    t.Open();
    t.BeginTransaction();
    const char *const names[] = {"Schulze", "Öztürk", "Weiß", "Bäcker"};
    const QDate first(2020, 1, 1);
    int old = 0;
    quint32 seed = 4711;
    for (int i = 0; i < kRecords; ++i) {
        // A linear congruential step with a fixed seed, so every build yields the same table.
        seed = seed * 1103515245u + 12345u;
        t.Append();
        t.Fields(0)->SetAsString(QStringLiteral("W%1").arg(i, 7, 10, QLatin1Char('0')));
        // i % 9973 makes customer numbers repeat; i = 9974 gives K000001.
        t.Fields(1)->SetAsString(QStringLiteral("K%1").arg(i % 9973, 6, 10, QLatin1Char('0')));
        // Every 50th record has no date and is not counted in old. In SQL a NULL Datum < cutoff is
        // not true, so the baseline keeps it as well.
        if (i % 50 != 0) {
            // The low bits of this generator vary poorly, so it shifts by 8 first. Offsets 0 to
            // 1460 cover 2020-01-01 to 2023-12-31: 366 + 3 * 365 = 1461 days.
            const QDate d = first.addDays(int((seed >> 8) % 1461));
            t.Fields(2)->SetAsDateTime(DateValue::fromDate(d));
            old += d < kCutoff ? 1 : 0;
        }
        t.Fields(3)->SetAsString(QString::fromUtf8(names[i % 4]));
        t.Fields(4)->SetAsFloat(double(i % 120) / 10.0);
        t.Fields(5)->SetAsInteger(int(seed % 80));
        t.Fields(6)->SetAsBoolean(i % 3 != 0);
        // Every fourth record gets a two-line memo with CRLF, which exercises the memo block of
        // the dump.
        if (i % 4 == 0)
            t.Fields(7)->SetAsString(QStringLiteral("Düse getauscht; Brenner eingestellt\r\nnächste Wartung %1").arg(i));
        t.Fields(8)->SetAsString(QStringLiteral("Abgasmessung bestanden, Anlage %1").arg(i * 7));
        t.Post();
    }
    t.Commit();
    return old;
}

// Removes the target and SQLite's side files, so no journal left from a previous run applies to
// the new copy. QFile::copy does not overwrite an existing file.
bool fresh(const QString &model, const QString &target)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(target + QLatin1String(suffix));
    return QFile::copy(model, target);
}

double seconds(const std::function<bool()> &work, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    *ok = work() && *ok;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Plain code for a value of the dump: code page 1252, ";" as the byte 0xB8.
void appendText(QByteArray &out, const unsigned char *utf8)
{
    if (!utf8)
        return;
    // toLatin1 turns characters outside Latin-1 into '?'. A ';' inside a value becomes 0xB8, since
    // ';' separates the values.
    const QByteArray latin = QString::fromUtf8(reinterpret_cast<const char *>(utf8)).toLatin1();
    for (char ch : latin)
        out += ch == ';' ? char(0xB8) : ch;
}

// The baseline: returns the number of records deleted, -1 on an error.
int plainReduce(const QString &db, const QString &dumpPath, const QString &cutoff)
{
    sqlite3 *h = nullptr;
    // Opens read-write without creating, so a missing file is an error.
    if (sqlite3_open_v2(db.toUtf8().constData(), &h, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return -1;
    // Prints SQLite's last error message, closes the handle and returns -1 for every error path.
    auto fail = [h] {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(h));
        sqlite3_close(h);
        return -1;
    };
    // IMMEDIATE takes the write lock at the start, so the rows read and the rows later deleted
    // come from the same state.
    if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    const QByteArray cut = cutoff.toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT * FROM records WHERE Datum < ?1 ORDER BY rowid", -1, &st, nullptr) != SQLITE_OK)
        return fail();
    // The date compares as text. ISO dates such as "2021-12-31" < "2022-01-01" sort like the
    // dates. cut outlives the statement, which SQLITE_STATIC requires.
    sqlite3_bind_text(st, 1, cut.constData(), int(cut.size()), SQLITE_STATIC);
    const QString temp = dumpPath + QStringLiteral(".tmp");
    const int fd = ::open(temp.toUtf8().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QByteArray out;
    out.reserve(1 << 21);
    out += "* Wartung : exportiert 01.01.2024 12:00:00\r\n";
    const int columns = sqlite3_column_count(st);
    for (int i = 0; i < columns; ++i)
        out += QByteArray("F") + sqlite3_column_name(st, i) + "\r\n";
    // Writes only once the buffer reaches 1 MiB, or when forced. A short write counts as a
    // failure. The 2 MiB reserve leaves room for the record that crosses the threshold.
    auto flush = [&](bool always) {
        if (out.size() < (1 << 20) && !always)
            return true;
        const bool written = ::write(fd, out.constData(), size_t(out.size())) == out.size();
        out.clear();
        return written;
    };
    bool ok = fd >= 0;
    while (ok && sqlite3_step(st) == SQLITE_ROW) {
        out += '>';
        for (int i = 0; i < columns; ++i) {
            const unsigned char *v = sqlite3_column_text(st, i);
            if (i == 2 && v) { // YYYY-MM-DD as DD.MM.YYYY
                const char *d = reinterpret_cast<const char *>(v);
                // "2021-03-07" becomes "07.03.2021".
                const char shown[] = {d[8], d[9], '.', d[5], d[6], '.', d[0], d[1], d[2], d[3]};
                out.append(shown, 10);
            } else if (i == 4 && v) {
                // Decimal comma: "7.2" becomes "7,2".
                out += QByteArray(reinterpret_cast<const char *>(v)).replace('.', ',');
            } else if (i == 6 && v) {
                out += sqlite3_column_int(st, i) ? "True" : "False";
            } else if (i == 7) {
                // The value line holds a placeholder. The memo text follows in the M 7 block, one
                // "!" line per line, with a trailing '\r' dropped, so "a\r\nb" gives "!a" and
                // "!b". A NULL memo leaves the block empty.
                out += "[MEMO]";
            } else {
                appendText(out, v);
            }
            out += ';';
        }
        out += "\r\nM 7\r\n";
        if (const unsigned char *memo = sqlite3_column_text(st, 7)) {
            for (const QByteArray &line : QByteArray(reinterpret_cast<const char *>(memo)).split('\n')) {
                out += '!';
                appendText(out, reinterpret_cast<const unsigned char *>(line.chopped(line.endsWith('\r') ? 1 : 0).constData()));
                out += "\r\n";
            }
        }
        out += "END M\r\n";
        ok = flush(false);
    }
    sqlite3_finalize(st);
    // The rest is written and synced before the rename, so the file at dumpPath is complete on
    // disk.
    ok = ok && flush(true) && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // The dump reaches its final name before the DELETE runs, and the commit comes last.
    ok = ok && ::rename(temp.toUtf8().constData(), dumpPath.toUtf8().constData()) == 0;
    if (!ok)
        return fail();
    if (sqlite3_prepare_v2(h, "DELETE FROM records WHERE Datum < ?1", -1, &st, nullptr) != SQLITE_OK)
        return fail();
    sqlite3_bind_text(st, 1, cut.constData(), int(cut.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail();
    // sqlite3_changes gives the rows removed by this DELETE; main compares it with old.
    const int deleted = sqlite3_changes(h);
    if (sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail();
    sqlite3_close(h);
    return deleted;
}

// The first value of each record line: the records a dump holds, in its order.
QByteArrayList recordIds(const QString &path)
{
    // Takes the text between '>' and the first ';' of each record line, so ">W0000001;K000001;..."
    // gives "W0000001".
    QFile f(path);
    QByteArrayList ids;
    if (!f.open(QIODevice::ReadOnly))
        return ids;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith('>'))
            ids << line.mid(1, line.indexOf(';') - 1);
    return ids;
}

double best(const QList<double> &times)
{
    // Never empty here: every run appends one time to each list.
    return *std::min_element(times.begin(), times.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString model = tmp.filePath(QStringLiteral("model"));
    const QString ours = tmp.filePath(QStringLiteral("ours"));
    const QString plain = tmp.filePath(QStringLiteral("plain"));
    for (const QString &d : {model, ours, plain})
        QDir().mkpath(d);
    const int old = fill(model);
    const QString modelFile = model + QStringLiteral("/Wartung.adt");

    TRunProgress progress;
    TDtxExportOptions options;
    options.Reduce = true;
    options.ReduceDateField = QStringLiteral("Datum");
    options.ReduceCutoff = DateValue::fromDate(kCutoff);
    bool ok = true;
    QList<double> reduce, baseline;
    for (int run = 0; run < kRuns; ++run) {
        // Each run starts from a fresh copy of the model, so both sides always remove the same
        // records.
        ok = fresh(modelFile, ours + QStringLiteral("/Wartung.adt")) && ok;
        reduce << seconds([&] {
            const Result<TDtxExportResult> r = ExportTableToDtx(ours, ours, QStringLiteral("Wartung"), progress, options);
            // Ours counts only if it reports both Deleted and Records equal to old.
            return r && r->Deleted == old && r->Records == old;
        }, &ok);
        ok = fresh(modelFile, plain + QStringLiteral("/Wartung.adt")) && ok;
        baseline << seconds([&] {
            return plainReduce(plain + QStringLiteral("/Wartung.adt"), plain + QStringLiteral("/Wartung.dtx"),
                               kCutoff.toString(Qt::ISODate)) == old;
        }, &ok);
    }
    // Both removed the same records and dumped them in the same order.
    const QByteArrayList dumped = recordIds(ours + QStringLiteral("/Wartung.dtx"));
    // Compares the dumps of the last run: the same count and the same IDs in the same order.
    ok = ok && dumped.size() == old && dumped == recordIds(plain + QStringLiteral("/Wartung.dtx"));
    if (!ok) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    // Above 1 means ours is slower than the baseline.
    const double ratio = best(reduce) / best(baseline);
    std::printf("%d service records, %d older than %s removed, best of %d runs (seconds)\n", kRecords, old,
                qPrintable(kCutoff.toString(QStringLiteral("dd.MM.yyyy"))), kRuns);
    std::printf("%-40s %8.3f   dump %lld bytes\n", "reduction (ours)", best(reduce),
                qint64(QFileInfo(ours + QStringLiteral("/Wartung.dtx")).size()));
    std::printf("%-40s %8.3f   dump %lld bytes\n", "DELETE ... WHERE + plain dump (SQLite)", best(baseline),
                qint64(QFileInfo(plain + QStringLiteral("/Wartung.dtx")).size()));
    std::printf("worst ratio: %.2f\n", ratio);
    return 0;
}
