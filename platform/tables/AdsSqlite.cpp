#include "platform/tables/AdsSqlite.h"

#include "platform/Logging.h"
#include "platform/tables/AdsTempSpace.h"
#include "platform/tables/AdsWait.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <optional>

namespace {

int initialLockWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(Sql::kLockWaitEnv, &ok);
    return ok && ms >= 0 ? ms : 30000;
}

std::atomic<int> g_lockWaitMs{initialLockWaitMs()};

// This thread's wait for an engine lock; a told one ends when the call that
// waited returns (Sql::waited).
thread_local std::optional<AdsWait> t_engineWait;

// What a connection waits for: its table file, or the files a query attached.
QString waitedFor(sqlite3 *db)
{
    QStringList names;
    for (int i = 0; const char *schema = sqlite3_db_name(db, i); ++i) {
        const char *file = sqlite3_db_filename(db, schema);
        if (file && *file)
            names << QFileInfo(QString::fromUtf8(file)).fileName();
    }
    return names.size() == 1 ? QStringLiteral("die Tabelle ") + names.first()
                             : QStringLiteral("die Tabellen ") + names.join(QStringLiteral(", "));
}

// SQLite's own timeout sleeps up to 100 ms between tries, so a waiting program can
// miss the short gaps between another program's transactions for a long time.
// AdsWait tries again every millisecond at first, then every few.
int busyHandler(void *db, int count)
{
    if (count == 0 || !t_engineWait) {
        // A new wait: one told before it has ended with the call that waited.
        if (t_engineWait && t_engineWait->told())
            t_engineWait->done();
        t_engineWait.emplace();
    }
    const bool again = t_engineWait->again([db] { return waitedFor(static_cast<sqlite3 *>(db)); });
    Sql::t_engineWaitTold = t_engineWait->told();
    return again ? 1 : 0;
}

void upperFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    // Filters fold every record: plain ASCII, the common case, is folded straight
    // into a buffer the engine takes over.
    auto *out = static_cast<unsigned char *>(sqlite3_malloc(n + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    int i = 0;
    for (; i < n && p[i] < 0x80; ++i)
        out[i] = p[i] >= 'a' && p[i] <= 'z' ? p[i] - 32 : p[i];
    if (i == n) {
        out[n] = 0;
        sqlite3_result_text(ctx, reinterpret_cast<char *>(out), n, sqlite3_free);
        return;
    }
    sqlite3_free(out);
    const QByteArray folded = AdsValue::upperAnsi(QString::fromUtf8(reinterpret_cast<const char *>(p), n)).toUtf8();
    sqlite3_result_text(ctx, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// The UTF-8 of `text` into `out`, reusing its memory. Surrogates (characters
// beyond the first 65,536, or broken halves of them) go through Qt's converter.
void toUtf8Into(QByteArray &out, const QString &text)
{
    const qsizetype n = text.size();
    const char16_t *src = reinterpret_cast<const char16_t *>(text.constData());
    out.resize(3 * n);
    auto *d = reinterpret_cast<unsigned char *>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = src[i];
        if (u < 0x80) {
            *d++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *d++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *d++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            out = text.toUtf8();
            return;
        }
    }
    out.truncate(reinterpret_cast<char *>(d) - out.constData());
}

bool execQuiet(sqlite3 *db, const char *sql) noexcept
{
    return Sql::waited(sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) == SQLITE_OK;
}

} // namespace

SqlDb::SqlDb(const QString &path, Mode mode)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == Mode::Create || mode == Mode::Memory)
        flags |= SQLITE_OPEN_CREATE;
    if (mode == Mode::Memory)
        flags |= SQLITE_OPEN_URI; // report queries attach their tables by URI
    if (mode == Mode::Unwritable)
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    const QByteArray name = mode == Mode::Memory       ? QByteArray(":memory:")
                            : mode == Mode::Unwritable ? Sql::readOnlyUri(path).toUtf8()
                                                       : path.toUtf8();
    // A report query's temporary files are bounded (AdsTempSpace.h).
    const char *vfs = mode == Mode::Memory ? TempSpace::vfsName() : nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &m_db, flags, vfs);
    if (rc != SQLITE_OK) {
        const QString text = m_db ? Sql::errorText(m_db) : QStringLiteral("out of memory");
        close();
        throw EAdsError(QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, text),
                        EAdsError::NotFound);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, busyHandler, m_db);
    // A double-quoted name that matches no column must be an error, never a text.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_create_function(m_db, "adt_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, upperFunction,
                            nullptr, nullptr);
    if (mode == Mode::ReadOnly || mode == Mode::Unwritable) {
        execQuiet(m_db, "PRAGMA query_only = 1");
    } else if (mode == Mode::Table && !sqlite3_db_readonly(m_db, "main")) {
        // Files of earlier builds use a rollback journal: readers then wait for
        // every writer. Moved to WAL on their first writable open; when another
        // program keeps that from happening now, a later open does it.
        try {
            SqlStmt st(m_db, QStringLiteral("PRAGMA journal_mode"));
            if (st.step() && st.columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
                st.reset();
                if (!execQuiet(m_db, "PRAGMA journal_mode = WAL"))
                    qCInfo(lcTables, "%s bleibt vorerst im alten Journalmodus: %s", qPrintable(path),
                           sqlite3_errmsg(m_db));
            }
        } catch (...) {
            close();
            throw;
        }
    }
}

SqlDb::~SqlDb()
{
    close();
}

SqlDb &SqlDb::operator=(SqlDb &&o) noexcept
{
    if (this != &o) {
        close();
        m_db = o.m_db;
        o.m_db = nullptr;
    }
    return *this;
}

void SqlDb::close() noexcept
{
    if (!m_db)
        return;
    // v2 defers the close until every statement is finalized, so an order mistake
    // elsewhere costs a late close, never a crash.
    if (sqlite3_close_v2(m_db) != SQLITE_OK)
        qCWarning(lcTables, "Tabelle nicht sauber geschlossen: %s", sqlite3_errmsg(m_db));
    m_db = nullptr;
}

void SqlDb::exec(const QString &sql)
{
    Sql::exec(m_db, sql);
}

SqlStmt::SqlStmt(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (Sql::waited(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr)) != SQLITE_OK)
        throw Sql::error(db);
}

SqlStmt::~SqlStmt()
{
    sqlite3_finalize(m_stmt);
}

SqlStmt &SqlStmt::operator=(SqlStmt &&o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_stmt = o.m_stmt;
        m_db = o.m_db;
        m_text = std::move(o.m_text);
        o.m_stmt = nullptr;
    }
    return *this;
}

void SqlStmt::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray &b = *static_cast<const QByteArray *>(value.constData());
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QString: {
            // Into the files' UTF-8 here (Qt's converter is faster than SQLite's), in a
            // buffer of this statement that the engine reads without copying.
            if (index < 1)
                Sql::fail(m_db, QStringLiteral("bind"));
            if (m_text.size() < size_t(index))
                m_text.resize(size_t(index));
            QByteArray &u = m_text[size_t(index) - 1];
            toUtf8Into(u, *static_cast<const QString *>(value.constData()));
            rc = sqlite3_bind_text(m_stmt, index, u.constData(), int(u.size()), SQLITE_STATIC);
            break;
        }
        default: {
            const QByteArray u = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        Sql::fail(m_db, QStringLiteral("bind"));
}

void SqlStmt::bindAll(const QList<QVariant> &values)
{
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values.at(i));
}

bool SqlStmt::step()
{
    const int rc = Sql::waited(sqlite3_step(m_stmt));
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const EAdsError e = Sql::error(m_db);
    sqlite3_reset(m_stmt);
    throw e;
}

void SqlStmt::reset() noexcept
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqlStmt::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QVariant SqlStmt::column(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT: {
        // Moved into the variant: copying it in would count the text's references up
        // and down once more for every value of every row read.
        QVariant v(QMetaType::fromType<QString>());
        *static_cast<QString *>(v.data()) = columnText(i);
        return v;
    }
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, i);
        QVariant v(QMetaType::fromType<QByteArray>());
        *static_cast<QByteArray *>(v.data()) = QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i));
        return v;
    }
    default:
        return QVariant();
    }
}

qint64 SqlStmt::columnInt64(int i) const
{
    return sqlite3_column_int64(m_stmt, i);
}

QString SqlStmt::columnText(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

SqlSavepoint::SqlSavepoint(sqlite3 *db) : m_db(db)
{
    Sql::exec(m_db, QStringLiteral("SAVEPOINT adt_change"));
}

SqlSavepoint::~SqlSavepoint()
{
    if (!m_open)
        return;
    if (!execQuiet(m_db, "ROLLBACK TO adt_change") || !execQuiet(m_db, "RELEASE adt_change"))
        qCWarning(lcTables, "Änderung nicht zurückgenommen: %s", sqlite3_errmsg(m_db));
}

void SqlSavepoint::release()
{
    Sql::exec(m_db, QStringLiteral("RELEASE adt_change"));
    m_open = false;
}

SqlTransaction::SqlTransaction(sqlite3 *db) : m_db(db)
{
    Sql::exec(m_db, QStringLiteral("BEGIN IMMEDIATE"));
}

SqlTransaction::~SqlTransaction()
{
    rollback();
}

void SqlTransaction::commit()
{
    if (!m_open)
        return;
    Sql::exec(m_db, QStringLiteral("COMMIT"));
    m_open = false;
}

void SqlTransaction::rollback() noexcept
{
    if (!m_open)
        return;
    m_open = false;
    // Nothing to do when SQLite already rolled back on its own (after a failed commit).
    if (!sqlite3_get_autocommit(m_db) && !execQuiet(m_db, "ROLLBACK"))
        qCWarning(lcTables, "Transaktion nicht zurückgenommen: %s", sqlite3_errmsg(m_db));
}

namespace {

int pageSizeOf(sqlite3 *db)
{
    SqlStmt st(db, QStringLiteral("PRAGMA page_size"));
    return st.step() ? int(st.columnInt64(0)) : 0;
}

// Copies the rest and ends the backup; finishing sets the destination's error when
// the step failed.
void finishBackup(sqlite3_backup *backup, sqlite3 *dest, const QString &table)
{
    const int rc = Sql::waited(sqlite3_backup_step(backup, -1));
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finished != SQLITE_OK)
        throw Sql::error(dest, table);
}

} // namespace

SqlReplaceHold::SqlReplaceHold(const QString &path, const QString &scratch, const QString &table)
    : m_table(table), m_dest(path, SqlDb::Mode::Table)
{
    m_pageSize = pageSizeOf(m_dest.get());
    QFile::remove(scratch);
    m_scratch = SqlDb(scratch, SqlDb::Mode::Create);
    // Unjournaled: the scratch only passes pages on, and what lasts is the table
    // file's commit. A first page, so that the first step finds pages left to copy
    // (a source without pages would be copied at once, emptying the file).
    m_scratch.exec(QStringLiteral("PRAGMA page_size = %1; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                                  "CREATE TABLE adt_scratch (x)")
                       .arg(m_pageSize));
    m_backup = sqlite3_backup_init(m_dest.get(), "main", m_scratch.get(), "main");
    if (!m_backup)
        throw Sql::error(m_dest.get(), table);
    if (Sql::waited(sqlite3_backup_step(m_backup, 0)) != SQLITE_OK) {
        end();
        throw Sql::error(m_dest.get(), table);
    }
}

SqlReplaceHold::~SqlReplaceHold()
{
    end();
}

void SqlReplaceHold::end() noexcept
{
    // An unfinished backup rolls the file's transaction back; a failed one leaves
    // its error on the destination connection.
    if (m_backup)
        sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
}

void SqlReplaceHold::replaceWith(sqlite3 *built)
{
    if (!m_backup)
        throw EAdsError(QStringLiteral("Die Tabelle %1 wird nicht zum Ersetzen gehalten").arg(m_table), EAdsError::State);
    try {
        // A log (WAL) takes pages of its file's size only.
        if (pageSizeOf(built) != m_pageSize) {
            Sql::exec(built, QStringLiteral("PRAGMA journal_mode = DELETE"));
            Sql::exec(built, QStringLiteral("PRAGMA page_size = %1").arg(m_pageSize));
            Sql::exec(built, QStringLiteral("VACUUM"));
            if (pageSizeOf(built) != m_pageSize)
                throw EAdsError(QStringLiteral("Die neue Tabelle %1 hat nicht die Seitengröße %2").arg(m_table).arg(m_pageSize));
        }
        Sql::copyDatabase(m_scratch.get(), built, m_table);
    } catch (...) {
        end();
        throw;
    }
    sqlite3_backup *backup = m_backup;
    m_backup = nullptr;
    finishBackup(backup, m_dest.get(), m_table);
    m_dest.close();
    m_scratch.close();
}

SqlReadTransaction::SqlReadTransaction(sqlite3 *db) : m_db(db)
{
    Sql::exec(m_db, QStringLiteral("BEGIN"));
}

SqlReadTransaction::~SqlReadTransaction()
{
    if (!sqlite3_get_autocommit(m_db))
        execQuiet(m_db, "ROLLBACK");
}

SqlStmt &SqlStatementCache::get(sqlite3 *db, const QString &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return *it->second;
    if (m_statements.size() >= kMax)
        m_statements.clear();
    auto st = std::make_unique<SqlStmt>(db, sql);
    SqlStmt &ref = *st;
    m_statements.emplace(sql, std::move(st));
    return ref;
}

namespace Sql {

QString quote(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString errorText(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

void fail(sqlite3 *db, const QString &what)
{
    throw EAdsError(QStringLiteral("Datenbankfehler: %1 (%2)").arg(errorText(db), what));
}

// The table a connection works on: its file's name without the last extension
// ("Kunden.alt" for Kunden.alt.adt); empty for a database in memory, whose attached
// tables cannot be told apart.
static QString tableOf(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    return file && *file ? QFileInfo(QString::fromUtf8(file)).completeBaseName() : QString();
}

static EAdsError diskFull(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    const QString folder = file && *file ? QFileInfo(QString::fromUtf8(file)).absolutePath() : QString();
    return EAdsError(DiskFullText(folder), EAdsError::DiskFull);
}

EAdsError error(sqlite3 *db, const QString &context)
{
    const int code = sqlite3_extended_errcode(db) & 0xff;
    const QString text = errorText(db);
    // Pack, reindex and emptying reach here without a name of their own.
    const QString table = context.isEmpty() ? tableOf(db) : context;
    const QString failed = table.isEmpty() ? QStringLiteral("Datenbankfehler: %1").arg(text)
                                           : QStringLiteral("Datenbankfehler bei Tabelle %1: %2").arg(table, text);
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return EAdsError(table.isEmpty()
                             ? QStringLiteral("Die Tabelle wird von einem anderen Programm benutzt")
                             : QStringLiteral("Die Tabelle %1 wird von einem anderen Programm benutzt").arg(table),
                         EAdsError::InUse);
    case SQLITE_CONSTRAINT:
        return EAdsError(QStringLiteral("Schlüsselverletzung: %1").arg(text), EAdsError::KeyViolation);
    case SQLITE_READONLY:
        return EAdsError(QStringLiteral("Die Tabelle ist schreibgeschützt: %1").arg(text), EAdsError::ReadOnly);
    case SQLITE_IOERR:
        // Growing the log's index on a full disk is an I/O error of the engine.
        if (sqlite3_system_errno(db) == ENOSPC)
            return diskFull(db);
        return EAdsError(failed);
    case SQLITE_FULL:
        return diskFull(db);
    default:
        // A read error of the disk comes as "database disk image is malformed".
        return EAdsError(failed);
    }
}

void exec(sqlite3 *db, const QString &sql)
{
    if (waited(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr)) != SQLITE_OK)
        throw error(db);
}

void copyDatabase(sqlite3 *dest, sqlite3 *src, const QString &table)
{
    sqlite3_backup *backup = sqlite3_backup_init(dest, "main", src, "main");
    if (!backup)
        throw error(dest, table);
    finishBackup(backup, dest, table);
}

namespace {

QString fileUri(const QString &path)
{
    return QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

qint64 sizeOf(const QString &path)
{
    const QFileInfo f(path);
    return f.exists() ? f.size() : 0;
}

} // namespace

QString readOnlyUri(const QString &path)
{
    const QString uri = fileUri(path) + QStringLiteral("?mode=ro");
    const QString wal = path + QStringLiteral("-wal");
    const bool walIndex = QFileInfo::exists(path + QStringLiteral("-shm"));
    // With a log and its index a writer may still be at work (files it can write in
    // a folder it cannot): read under the engine's locks, never immutable.
    if (walIndex && QFileInfo::exists(wal))
        return uri;
    // SQLite reads a log read-only through its existing index file only; without
    // it, the file alone would lack the log's changes.
    if (sizeOf(wal) > 0)
        throw EAdsError(QStringLiteral("Die Tabelle %1 kann im schreibgeschützten Verzeichnis nicht gelesen werden: "
                                       "ihre letzten Änderungen stehen noch in %2. Bitte kopieren Sie beide Dateien "
                                       "in ein beschreibbares Verzeichnis.")
                            .arg(path, QFileInfo(path).fileName() + QStringLiteral("-wal")),
                        EAdsError::ReadOnly);
    // A journal left by a crashed writer cannot be rolled back here: the engine
    // then refuses the file rather than read it half written.
    if (sizeOf(path + QStringLiteral("-journal")) > 0)
        return uri;
    return uri + QStringLiteral("&immutable=1");
}

QString writableUri(const QString &path)
{
    return fileUri(path) + QStringLiteral("?mode=rw");
}

thread_local bool t_engineWaitTold = false;

void endEngineWait(int rc)
{
    t_engineWaitTold = false;
    if (!t_engineWait)
        return;
    const int primary = rc & 0xff;
    if (primary != SQLITE_BUSY && primary != SQLITE_LOCKED)
        t_engineWait->done();
    t_engineWait.reset(); // given up otherwise
}

int lockWaitMs()
{
    return g_lockWaitMs.load();
}

void setLockWaitMs(int ms)
{
    g_lockWaitMs.store(qMax(0, ms));
}

} // namespace Sql
