// The customer window's table work against plain SQLite calls doing the same
// writes and reads, on 5,000 customers: an address edit posted while the grid shows
// the table, name filters applied to the grid, and the take-over of 200 received
// measurements (header, 17 value rows, date of last measurement, staging record,
// one transaction each). Ours and SQLite take turns, round by round, so a busy
// machine slows both alike; each side counts with its median round. Prints each
// ratio (ours / SQLite) and the worst. Fails (exit 1) when the two sides do not
// end with the same rows.
#include "kora/core/CustomerState.h"
#include "platform/gui/data/DataSetModel.h"
#include "kora/TakeOver.h"
#include "kora/KoraLink.h"
#include "kora/link/LinkTexts.h"
#include "kora/link/TdaRecords.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Customer IDs run K00000 to K04999; the five-digit zero padding in fill makes text order match
// number order.
constexpr int kCustomers = 5000;
// Both edit sides touch the first 200 customers in ID order, and oursEdits checks the grid's first
// 200 rows against them.
constexpr int kEdits = 200;
// filterText(i) runs from "nummer 10" to "nummer 409". For example, "nummer 10" is contained in
// the names of customers 10, 100 to 109 and 1000 to 1099, so 111 rows.
constexpr int kFilters = 400;
// Staged records go to customers K00000, K00007 … K01393 (i * 7). All of them exist, so
// oursTakeOver requires all 200 to be filed.
constexpr int kMeasurements = 200;
// With five rounds, median takes index 2 of the sorted times, which is the middle one.
constexpr int kRounds = 5;
// Every staged record carries this same measurement line, behind a leading "\r", so each one
// converts to the same value rows on both sides.
const QString kLine = QStringLiteral("2;2303151430;1;21.5;180;60;8.1;12;0;-0.1;1.6;9.2;5;7;0;0;0;0;0;0");
// Column 0 (ID) is what oursFilters reads back, and column 3 (Strasse) is what oursEdits checks
// after its edits.
const QStringList kGridFields = {"ID", "Name1", "Firma1", "Strasse", "PLZ", "Ort", "Anlagennummer", "LastDate"};

// Answers No to every overwrite question. This matches plainTakeOver, which leaves a record staged
// when a header with the same customer, time and type is already filed.
struct NeverAsked : TOverwriteQuestion
{
    OverwriteAnswer Ask(const QString &, const QString &) override { return OverwriteAnswer::No; }
};

// std::exit does not run the destructors of main's locals, so the temporary folders stay on disk
// after a failure.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
    std::exit(1);
}

// Both times are raised to at least 1 ns, so a zero never divides. Example: ours 30 ms against 20
// ms gives 1.5; anything above 1 means ours was slower.
double ratio(qint64 ours, qint64 plain) { return double(qMax<qint64>(ours, 1)) / double(qMax<qint64>(plain, 1)); }

// Example: 12,500,000 ns gives 12.5 ms.
double ms(qint64 ns) { return double(ns) / 1e6; }

// Of one side's rounds, in nanoseconds.
qint64 median(QList<qint64> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// SQLITE_DONE and SQLITE_ROW are step's normal results, so one check serves open, prepare, step
// and exec alike. Any other code ends the program with the connection's message.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(QStringLiteral("sqlite: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

void bindText(sqlite3_stmt *st, int i, const QString &s)
{
    // The length is the UTF-8 byte count, not the character count. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, which is needed because u is gone when this function returns.
    const QByteArray u = s.toUtf8();
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// An empty text is stored as null, as the table layer stores it.
void bindTextOrNull(sqlite3_stmt *st, int i, const QString &s)
{
    if (s.isEmpty())
        sqlite3_bind_null(st, i);
    else
        bindText(st, i, s);
}

// NULL becomes "<null>" so that sameRows tells a null apart from an empty text. plainTakeOver
// tests Messdaten against the same marker.
QString columnText(sqlite3_stmt *st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return QStringLiteral("<null>");
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
}

sqlite3 *openFile(const QString &path)
{
    sqlite3 *db = nullptr;
    // The flags omit SQLITE_OPEN_CREATE, so a missing table file fails here instead of becoming an
    // empty database.
    check(sqlite3_open_v2(qPrintable(path), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    // A length of -1 makes SQLite read the statement up to its terminating NUL.
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db);
    return st;
}

// Every row of a query on a table file, each column as text.
QList<QStringList> rowsOf(const QString &path, const char *sql)
{
    // Each call opens and closes its own connection, so it reads only what the sides have
    // committed.
    sqlite3 *db = openFile(path);
    sqlite3_stmt *st = prepare(db, sql);
    QList<QStringList> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            row << columnText(st, c);
        rows << row;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The comparison stops at the first difference, naming the row index and both rows joined by '|'.
// It depends on order, so every query passed in sorts.
void sameRows(const QString &what, const QString &ours, const QString &plain, const char *sql)
{
    const QList<QStringList> a = rowsOf(ours, sql);
    const QList<QStringList> b = rowsOf(plain, sql);
    if (a.size() != b.size())
        fail(QStringLiteral("%1: %2 rows against %3").arg(what).arg(a.size()).arg(b.size()));
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            fail(QStringLiteral("%1, row %2: %3 against %4").arg(what).arg(i).arg(a[i].join(u'|'), b[i].join(u'|')));
}

void copyFolder(const QString &from, const QString &to)
{
    const QDir source(from);
    // Only plain files are copied. QFile::copy refuses to overwrite an existing file, so every
    // target here is a fresh temporary folder.
    for (const QString &f : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(f), to + QLatin1Char('/') + f))
            fail(QStringLiteral("cannot copy %1").arg(f));
}

// The delivered tables with the customers and a staged TDA record each.
void fill(const QString &folder)
{
    // The delivered tables come first, and the customers and staged records are appended to them.
    // Each table takes all its appends in one transaction, committed at the end.
    copyFolder(QStringLiteral(DIST_DIR "/Daten"), folder);
    TAdsConnection c;
    c.SetConnectPath(folder);
    c.Connect();
    TAdsTable customers, staging;
    // Opens both tables and starts a transaction on each, in one loop.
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
        // Every seventh customer gets one staged record. Zeit grows by one per record, so no two
        // records share a customer and a time.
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

// A new text each round: the engine writes nothing for a value that stays.
QString newStreet(int round, int i) { return QStringLiteral("Neuer Weg %1-%2").arg(round).arg(i); }

// The customer table of a folder in number order, as the customer window opens it.
void openCustomers(const QString &folder, TAdsConnection &connection, TAdsTable &t)
{
    connection.SetConnectPath(folder);
    connection.Connect();
    t.SetConnection(&connection);
    t.SetTableName(QStringLiteral("Kunden"));
    // The ID index makes First and Next walk in ID order, which matches plainEdits' ORDER BY "ID"
    // LIMIT 200.
    t.SetIndexFieldNames(QStringLiteral("ID"));
    t.Open();
}

QString filterText(int i) { return QStringLiteral("nummer %1").arg(i + 10); }

// Address edits posted while the grid shows the whole table; `tableAlone` gets the
// same edits without a grid.
qint64 oursEdits(const QString &folder, int round, qint64 *tableAlone)
{
    TAdsConnection connection;
    TAdsTable t;
    openCustomers(folder, connection, t);
    QElapsedTimer timer;
    t.First();
    timer.start();
    for (int i = 0; i < kEdits; ++i) {
        t.Edit();
        t.FieldByName(QStringLiteral("Strasse"))->SetAsString(QStringLiteral("Weg %1-%2").arg(round).arg(i));
        t.Post();
        t.Next();
    }
    *tableAlone = timer.nsecsElapsed();
    // The model is built only after the first pass, so that pass runs with no grid attached.
    TAdsTableModel model(&t, kGridFields);
    t.First();
    timer.start();
    for (int i = 0; i < kEdits; ++i) {
        t.Edit();
        t.FieldByName(QStringLiteral("Strasse"))->SetAsString(newStreet(round, i));
        t.Post();
        t.Next();
    }
    const qint64 elapsed = timer.nsecsElapsed();
    // Checked outside the timing: row i of the grid must be the i-th customer in ID order, showing
    // its new street.
    for (int i = 0; i < kEdits; ++i)
        if (model.index(i, 3).data().toString() != newStreet(round, i))
            fail(QStringLiteral("the grid did not follow edit %1").arg(i));
    return elapsed;
}

qint64 plainEdits(const QString &folder, int round)
{
    // Without BEGIN, each UPDATE runs as its own transaction.
    sqlite3 *db = openFile(folder + QStringLiteral("/Kunden.adt"));
    // The keys are read before the timer starts, so only the writes and reads are measured.
    sqlite3_stmt *ids = prepare(db, "SELECT \"ID\" FROM records ORDER BY \"ID\" LIMIT ?");
    sqlite3_bind_int(ids, 1, kEdits);
    QStringList keys;
    while (sqlite3_step(ids) == SQLITE_ROW)
        keys << columnText(ids, 0);
    sqlite3_finalize(ids);
    // Only the newStreet values are written, the same as ours' final pass, so sameRows in main
    // finds equal tables.
    sqlite3_stmt *update = prepare(db, "UPDATE records SET \"Strasse\" = ? WHERE \"ID\" = ?");
    sqlite3_stmt *read = prepare(db, "SELECT * FROM records WHERE \"ID\" = ?");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kEdits; ++i) {
        bindText(update, 1, newStreet(round, i));
        bindText(update, 2, keys.at(i));
        check(sqlite3_step(update), db);
        sqlite3_reset(update);
        bindText(read, 1, keys.at(i));
        // A found row returns SQLITE_ROW, which check accepts. The statement is then reset without
        // reading the whole result.
        check(sqlite3_step(read), db);
        sqlite3_reset(read);
    }
    const qint64 elapsed = timer.nsecsElapsed();
    sqlite3_finalize(update);
    sqlite3_finalize(read);
    sqlite3_close(db);
    return elapsed;
}

// Name filters applied to the grid, as the filter bar does it: the grid reads the
// rows once, after the filter is set, and is scrolled to its end.
qint64 oursFilters(const QString &folder, QList<QStringList> *ids)
{
    TAdsConnection connection;
    TAdsTable t;
    openCustomers(folder, connection, t);
    TAdsTableModel model(&t, kGridFields);
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (int i = 0; i < kFilters; ++i) {
        timer.start();
        // Suspending the model around SetFilter means it reads the rows only once, after the
        // filter is set.
        model.SetSuspended(true);
        // Customer names are written "Nummer" while the filter text is "nummer", so this matching
        // must ignore case for the lists to equal plainFilters' lists, which main checks.
        t.SetFilter({{QStringLiteral("Name1"), TAdsFilterCondition::Contains, filterText(i), true}});
        model.SetSuspended(false);
        // Fetching until nothing is left loads every filtered row, as when scrolling to the end.
        // Reading the IDs afterwards is not timed.
        while (model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        elapsed += timer.nsecsElapsed();
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.index(r, 0).data().toString();
        ids->append(shown);
    }
    return elapsed;
}

qint64 plainFilters(const QString &folder, QList<QStringList> *ids)
{
    sqlite3 *db = openFile(folder + QStringLiteral("/Kunden.adt"));
    // Upper-casing both sides gives a contains that ignores case. SQLite's upper() folds only
    // ASCII, which suffices for these names.
    sqlite3_stmt *st = prepare(db, "SELECT * FROM records WHERE instr(upper(\"Name1\"), ?) > 0 ORDER BY \"ID\"");
    // The ID column is looked up once from the statement's metadata, before any step. fail does
    // not return, so the lambda needs no return after it.
    const int idColumn = [&] {
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (qstrcmp(sqlite3_column_name(st, c), "ID") == 0)
                return c;
        fail(QStringLiteral("no ID column"));
    }();
    QElapsedTimer timer;
    qint64 elapsed = 0;
    for (int i = 0; i < kFilters; ++i) {
        QStringList shown;
        timer.start();
        // Rebinding after sqlite3_reset replaces the previous filter's text.
        bindText(st, 1, filterText(i).toUpper());
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Each matched row costs the text of all its columns, not only ID.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sqlite3_column_text(st, c);
            shown << columnText(st, idColumn);
        }
        sqlite3_reset(st);
        elapsed += timer.nsecsElapsed();
        ids->append(shown);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return elapsed;
}

// Only TakeOverAll is timed, on a fresh state, with the question always answered No. Anything
// other than 200 filed records fails the run.
qint64 oursTakeOver(const QString &folder)
{
    TAdsConnection connection;
    connection.SetConnectPath(folder);
    connection.Connect();
    NeverAsked question;
    TCustomerState state;
    TMeasurementTakeOver takeOver(connection, question, state);
    QElapsedTimer timer;
    timer.start();
    const TTakeOverResult r = takeOver.TakeOverAll(TransferProtocol::Tda);
    const qint64 elapsed = timer.nsecsElapsed();
    if (r.Filed != kMeasurements)
        fail(QStringLiteral("filed %1 of %2 measurements").arg(r.Filed).arg(kMeasurements));
    return elapsed;
}

// What a hand-written program with the same duties does, timed like ours from the
// opening of the files: put right what an interrupted run left (a journal, value
// rows above the highest header, marked staged records), read the staged records,
// and for each one check the customer and whether it is filed already, convert its
// line, and under the folder's lock write rows, header, date and removal in one
// transaction each, committed between the writing of a synced journal and its
// synced removal.
qint64 plainTakeOver(const QString &folder)
{
    const TMessageTableTexts texts;
    const QString d = folder + QLatin1Char('/');
    QElapsedTimer timer;
    timer.start();
    sqlite3 *values = openFile(d + QStringLiteral("Messdaten.adt"));
    sqlite3 *headers = openFile(d + QStringLiteral("MessInfo.adt"));
    sqlite3 *customers = openFile(d + QStringLiteral("Kunden.adt"));
    sqlite3 *staging = openFile(d + QStringLiteral("MessInfoTMP.adt"));
    sqlite3 *fuels = openFile(d + QStringLiteral("Brennstoff.adt"));
    sqlite3 *errors = nullptr;
    sqlite3_stmt *errorText = nullptr;

    // On an empty header table, max is NULL and sqlite3_column_int gives 0, so the first new
    // header ID is 1.
    sqlite3_stmt *maxId = prepare(headers, "SELECT max(\"ID\") FROM records");
    auto highestId = [&] {
        check(sqlite3_step(maxId), headers);
        const int highest = sqlite3_column_int(maxId, 0);
        sqlite3_reset(maxId);
        return highest;
    };
    const QByteArray journal = QFile::encodeName(d + QStringLiteral("AENDERUNG.JNL"));
    // The journal is written under this name and then renamed, so AENDERUNG.JNL only ever appears
    // whole.
    const QByteArray journalNew = journal + ".neu";
    auto lockFolder = [&] {
        // flock on the folder's descriptor takes an exclusive lock that lasts until the descriptor
        // is closed.
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            fail(QStringLiteral("folder not locked"));
        // A journal that is already present means an unfinished change, and the run fails.
        if (::access(journal.constData(), F_OK) == 0)
            fail(QStringLiteral("a journal before the take-over"));
        return fd;
    };
    ::close(lockFolder());
    // Value rows whose ID is above the highest header belong to no header and are deleted, in
    // autocommit.
    sqlite3_stmt *orphans = prepare(values, "DELETE FROM records WHERE \"ID\" > ?");
    sqlite3_bind_int(orphans, 1, highestId());
    check(sqlite3_step(orphans), values);
    sqlite3_finalize(orphans);
    // trim of NULL gives NULL and NULL <> '' is not true, so null Messungen are not counted as
    // marked.
    sqlite3_stmt *marked = prepare(staging, "SELECT count(*) FROM records WHERE trim(\"Messungen\") <> ''");
    check(sqlite3_step(marked), staging);
    if (sqlite3_column_int(marked, 0) != 0)
        fail(QStringLiteral("marked staged records before the take-over"));
    sqlite3_finalize(marked);

    struct Staged
    {
        qint64 rowid;
        QString customer, zeit, messdaten;
        int kind, fuel;
    };
    // Sorting by customer and time means one customer's records are filed in time order.
    sqlite3_stmt *staged = prepare(staging, "SELECT rowid, \"ID\", \"Zeit\", \"Typ\", \"Brennstoffnr\", \"Messdaten\" "
                                            "FROM records ORDER BY \"ID\", \"Zeit\"");
    QList<Staged> records;
    while (sqlite3_step(staged) == SQLITE_ROW)
        records.append({sqlite3_column_int64(staged, 0), columnText(staged, 1), columnText(staged, 2),
                        columnText(staged, 5), sqlite3_column_int(staged, 3), sqlite3_column_int(staged, 4)});
    sqlite3_finalize(staged);

    sqlite3_stmt *customerExists = prepare(customers, "SELECT 1 FROM records WHERE \"ID\" = ?");
    sqlite3_stmt *findFiled = prepare(headers, "SELECT \"Zeit\" FROM records WHERE \"KundenNr\" = ? AND \"Zeit\" = ? AND \"TypNr\" = ?");
    sqlite3_stmt *fuelName = prepare(fuels, "SELECT \"German\" FROM records WHERE \"BrennstoffNr\" = ?");
    sqlite3_stmt *staleValues = prepare(values, "DELETE FROM records WHERE \"ID\" = ?");
    sqlite3_stmt *insertHeader = prepare(headers, "INSERT INTO records (\"KundenNr\", \"ID\", \"Brennstoff\", \"Zeit\", \"Typ\", \"TypNr\") VALUES (?, ?, ?, ?, ?, ?)");
    sqlite3_stmt *insertValue = prepare(values, "INSERT INTO records (\"ID\", \"MWNr\", \"Wert\", \"Einheit\", \"KurzBez\") VALUES (?, ?, ?, ?, ?)");
    // LastDate is set only when it is null or earlier, so filing an older measurement never moves
    // it back.
    sqlite3_stmt *updateDate = prepare(customers, "UPDATE records SET \"LastDate\" = ?1 WHERE \"ID\" = ?2 AND (\"LastDate\" IS NULL OR \"LastDate\" < ?1)");
    sqlite3_stmt *deleteStaged = prepare(staging, "DELETE FROM records WHERE rowid = ?");
    auto run = [](sqlite3_stmt *st, sqlite3 *db) {
        check(sqlite3_step(st), db);
        sqlite3_reset(st);
    };
    auto exec = [](sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); };
    TdaValueContext context;
    context.texts = &texts;
    // ErrorCode.adt is opened only on the first lookup. An unknown code gives an empty text.
    context.errorText = [&](int type, int code) {
        if (!errors) {
            errors = openFile(d + QStringLiteral("ErrorCode.adt"));
            errorText = prepare(errors, "SELECT \"GERMAN\" FROM records WHERE \"Typ\" = ? AND \"Code\" = ?");
        }
        sqlite3_bind_int(errorText, 1, type);
        sqlite3_bind_int(errorText, 2, code);
        const QString t = sqlite3_step(errorText) == SQLITE_ROW ? columnText(errorText, 0) : QString();
        sqlite3_reset(errorText);
        return t;
    };

    for (const Staged &s : std::as_const(records)) {
        if (s.messdaten.isEmpty() || s.messdaten == QLatin1String("<null>"))
            continue; // another protocol's record
        bindText(customerExists, 1, s.customer);
        const bool known = sqlite3_step(customerExists) == SQLITE_ROW;
        sqlite3_reset(customerExists);
        // A record whose customer is unknown stays staged.
        if (!known)
            continue;
        bindText(findFiled, 1, s.customer);
        bindText(findFiled, 2, s.zeit);
        sqlite3_bind_int(findFiled, 3, s.kind);
        const bool filed = sqlite3_step(findFiled) == SQLITE_ROW;
        sqlite3_reset(findFiled);
        if (filed)
            continue; // asked, answered "Nein": stays staged
        // Conversion and the fuel lookup happen before the lock, which keeps the locked stretch to
        // the writes.
        const QList<TdaValueRow> rows = TdaValueRows(s.kind, s.messdaten, context);
        sqlite3_bind_int(fuelName, 1, s.fuel);
        const QString fuel = sqlite3_step(fuelName) == SQLITE_ROW ? columnText(fuelName, 0) : QString();
        sqlite3_reset(fuelName);
        // Each record commits its header before the next lookup, so IDs run on consecutively.
        // Example: highest 0 gives 1, then 2, up to 200.
        const int id = highestId() + 1;

        const int folderFd = lockFolder();
        for (sqlite3 *db : {values, headers, customers, staging})
            exec(db, "BEGIN IMMEDIATE");
        sqlite3_bind_int(staleValues, 1, id);
        // Deletes any value rows already filed under the new ID before the fresh rows go in.
        run(staleValues, values);
        for (const TdaValueRow &row : rows) {
            sqlite3_bind_int(insertValue, 1, id);
            sqlite3_bind_int(insertValue, 2, row.mwnr);
            // An empty value is stored as "----". Empty units and labels go in as null, as
            // bindTextOrNull does.
            bindText(insertValue, 3, row.value.isEmpty() ? QStringLiteral("----") : row.value);
            bindTextOrNull(insertValue, 4, row.unit);
            bindTextOrNull(insertValue, 5, row.label);
            run(insertValue, values);
        }
        bindText(insertHeader, 1, s.customer);
        sqlite3_bind_int(insertHeader, 2, id);
        bindTextOrNull(insertHeader, 3, fuel);
        bindText(insertHeader, 4, s.zeit);
        bindText(insertHeader, 5, texts.text(MsgTable::Kurzform, TdaTypeNameEntry(s.kind)));
        sqlite3_bind_int(insertHeader, 6, s.kind);
        run(insertHeader, headers);
        // LastDate gets the first ten characters of the time's text, and updateDate compares them
        // as text.
        bindText(updateDate, 1, s.zeit.left(10));
        bindText(updateDate, 2, s.customer);
        run(updateDate, customers);
        sqlite3_bind_int64(deleteStaged, 1, s.rowid);
        run(deleteStaged, staging);
        const QByteArray intent = QStringLiteral("{\"change\":\"file\",\"customer\":\"%1\",\"header\":%2,"
                                                 "\"staged\":{\"customer\":\"%1\",\"kind\":%3,\"record\":%4,"
                                                 "\"zeit\":45000.604166666664}}\n")
                                      .arg(s.customer).arg(id).arg(s.kind).arg(s.rowid)
                                      .toUtf8();
        // The order is: write the temporary file, fdatasync it, close it, rename it to the
        // journal, then fsync the folder so the rename itself is on disk. All of this happens
        // before any COMMIT, and any failure ends the run.
        const int journalFd = ::open(journalNew.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (journalFd < 0 || ::write(journalFd, intent.constData(), size_t(intent.size())) != intent.size()
            || ::fdatasync(journalFd) != 0 || ::close(journalFd) != 0
            || ::rename(journalNew.constData(), journal.constData()) != 0 || ::fsync(folderFd) != 0)
            fail(QStringLiteral("journal not written"));
        // The four commits happen one after another while the journal is on disk. A journal left
        // behind is refused by the next lockFolder.
        for (sqlite3 *db : {values, headers, customers, staging})
            exec(db, "COMMIT");
        // The journal is removed and the folder synced after the commits. Closing folderFd then
        // releases the lock.
        if (::unlink(journal.constData()) != 0 || ::fsync(folderFd) != 0)
            fail(QStringLiteral("journal not removed"));
        ::close(folderFd);
    }
    // errorText and errors stay null when no error text was looked up; sqlite3_finalize and
    // sqlite3_close accept null.
    for (sqlite3_stmt *st : {maxId, customerExists, findFiled, fuelName, staleValues, insertHeader, insertValue,
                             updateDate, deleteStaged, errorText})
        sqlite3_finalize(st);
    for (sqlite3 *db : {values, headers, customers, staging, fuels, errors})
        sqlite3_close(db);
    // The time includes closing the files.
    return timer.nsecsElapsed();
}

// Both sides of a round, in turns: ours first in even rounds, SQLite first in odd ones.
template<typename Ours, typename Plain>
void inTurns(int round, Ours ours, Plain plain)
{
    // Alternating which side goes first means neither side always runs on a warmer cache or a
    // quieter machine.
    if (round % 2 == 0) {
        ours();
        plain();
    } else {
        plain();
        ours();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir filled, oursDir, plainDir;
    fill(filled.path());
    // The edit and filter folders are shared by all rounds, so each round's edits overwrite the
    // previous round's.
    copyFolder(filled.path(), oursDir.path());
    copyFolder(filled.path(), plainDir.path());
    const QString oursCustomers = oursDir.path() + QStringLiteral("/Kunden.adt");
    const QString plainCustomers = plainDir.path() + QStringLiteral("/Kunden.adt");

    QList<qint64> oursEdit, tableEdit, plainEdit, oursFilter, plainFilter, oursTake, plainTake;
    for (int round = 0; round < kRounds; ++round) {
        inTurns(round, [&] {
            qint64 alone = 0;
            oursEdit << oursEdits(oursDir.path(), round, &alone);
            tableEdit << alone;
        }, [&] { plainEdit << plainEdits(plainDir.path(), round); });
        // All 5000 customers are compared, including those holding the untimed "Weg" pass that the
        // second pass overwrote.
        sameRows(QStringLiteral("customers after the edits"), oursCustomers, plainCustomers,
                 "SELECT * FROM records ORDER BY \"ID\"");

        QList<QStringList> oursIds, plainIds;
        inTurns(round, [&] { oursFilter << oursFilters(oursDir.path(), &oursIds); },
                [&] { plainFilter << plainFilters(plainDir.path(), &plainIds); });
        // Filter i's ID list must match on both sides in content and in order.
        for (int i = 0; i < kFilters; ++i)
            if (oursIds.at(i) != plainIds.at(i))
                fail(QStringLiteral("filter '%1': %2 rows against %3").arg(filterText(i)).arg(oursIds.at(i).size()).arg(plainIds.at(i).size()));

        // Each round gets fresh copies of the filled folder, because a take-over deletes the
        // staged records it files. These folders are removed at the end of the loop body.
        QTemporaryDir oursTakeDir, plainTakeDir;
        copyFolder(filled.path(), oursTakeDir.path());
        copyFolder(filled.path(), plainTakeDir.path());
        inTurns(round, [&] { oursTake << oursTakeOver(oursTakeDir.path()); },
                [&] { plainTake << plainTakeOver(plainTakeDir.path()); });
        const QString o = oursTakeDir.path() + QLatin1Char('/');
        const QString p = plainTakeDir.path() + QLatin1Char('/');
        sameRows(QStringLiteral("measurement headers"), o + QStringLiteral("MessInfo.adt"), p + QStringLiteral("MessInfo.adt"),
                 "SELECT * FROM records ORDER BY \"ID\"");
        sameRows(QStringLiteral("measured values"), o + QStringLiteral("Messdaten.adt"), p + QStringLiteral("Messdaten.adt"),
                 "SELECT * FROM records ORDER BY \"ID\", \"MWNr\"");
        sameRows(QStringLiteral("staged records"), o + QStringLiteral("MessInfoTMP.adt"), p + QStringLiteral("MessInfoTMP.adt"),
                 "SELECT * FROM records ORDER BY rowid");
        sameRows(QStringLiteral("customers after the take-over"), o + QStringLiteral("Kunden.adt"), p + QStringLiteral("Kunden.adt"),
                 "SELECT * FROM records ORDER BY \"ID\"");
    }

    // Each ratio compares median against median, so one slow round on either side does not decide
    // it.
    const double r1 = ratio(median(oursEdit), median(plainEdit));
    const double r2 = ratio(median(oursFilter), median(plainFilter));
    const double r3 = ratio(median(oursTake), median(plainTake));
    std::printf("customers: %d, median of %d rounds, ours and sqlite in turns\n", kCustomers, kRounds);
    std::printf("%d edits posted, grid open:  ours %.1f ms (table alone %.1f ms), sqlite %.1f ms, ratio %.2f\n", kEdits,
                ms(median(oursEdit)), ms(median(tableEdit)), ms(median(plainEdit)), r1);
    std::printf("%d name filters on the grid: ours %.1f ms, sqlite %.1f ms, ratio %.2f\n", kFilters, ms(median(oursFilter)),
                ms(median(plainFilter)), r2);
    std::printf("%d measurements taken over:  ours %.1f ms, sqlite %.1f ms, ratio %.2f\n", kMeasurements, ms(median(oursTake)),
                ms(median(plainTake)), r3);
    std::printf("worst ratio: %.2f\n", qMax(r1, qMax(r2, r3)));
    return 0;
}
