#pragma once
// RAII owners over the SQLite C API for the table layer (internal): connections,
// statements, savepoints and transactions, and a bounded statement cache. Nothing
// here throws from a destructor.
#include "platform/tables/AdsTypes.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_backup;
struct sqlite3_stmt;

// One connection; closed when the owner goes.
class SqlDb
{
public:
    enum class Mode {
        Table,      // an existing table file, read-write where the file allows it
        ReadOnly,   // an existing table file, read-write opened but queries only, so a
                    // crashed writer's journal is still rolled back
        Unwritable, // an existing table file whose folder or file cannot be written
                    // (backup media): opened read-only (Sql::readOnlyUri)
        Create,     // a new file
        Memory,     // the private database of a report query
    };

    SqlDb() = default;
    SqlDb(const QString &path, Mode mode); // throws EAdsError
    ~SqlDb();
    SqlDb(SqlDb &&o) noexcept : m_db(o.m_db) { o.m_db = nullptr; }
    SqlDb &operator=(SqlDb &&o) noexcept;
    SqlDb(const SqlDb &) = delete;
    SqlDb &operator=(const SqlDb &) = delete;

    sqlite3 *get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    void close() noexcept;
    void exec(const QString &sql); // throws EAdsError

private:
    sqlite3 *m_db = nullptr;
};

class SqlStmt
{
public:
    SqlStmt() = default;
    SqlStmt(sqlite3 *db, const QString &sql); // throws EAdsError
    ~SqlStmt();
    SqlStmt(SqlStmt &&o) noexcept : m_stmt(o.m_stmt), m_db(o.m_db), m_text(std::move(o.m_text)) { o.m_stmt = nullptr; }
    SqlStmt &operator=(SqlStmt &&o) noexcept;
    SqlStmt(const SqlStmt &) = delete;
    SqlStmt &operator=(const SqlStmt &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QList<QVariant> &values);
    // True while a row is ready; throws on errors (and resets the statement then).
    bool step();
    void reset() noexcept;
    int columnCount() const;
    QVariant column(int i) const;
    qint64 columnInt64(int i) const;
    QString columnText(int i) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
    // The UTF-8 of bound texts by parameter, kept until that parameter is bound
    // again, so the engine reads them in place instead of taking a copy of its own.
    std::vector<QByteArray> m_text;
};

// Resets a statement when the scope ends, so no read stays open on the file.
class SqlStmtUse
{
public:
    explicit SqlStmtUse(SqlStmt &st) : m_st(st) {}
    ~SqlStmtUse() { m_st.reset(); }
    SqlStmtUse(const SqlStmtUse &) = delete;
    SqlStmtUse &operator=(const SqlStmtUse &) = delete;
    SqlStmt *operator->() const { return &m_st; }
    SqlStmt &operator*() const { return m_st; }

private:
    SqlStmt &m_st;
};

// A savepoint: changes between its start and release() are kept together; without
// release() the destructor rolls them back. Works inside and outside a transaction.
class SqlSavepoint
{
public:
    explicit SqlSavepoint(sqlite3 *db); // throws EAdsError
    ~SqlSavepoint();
    SqlSavepoint(const SqlSavepoint &) = delete;
    SqlSavepoint &operator=(const SqlSavepoint &) = delete;
    void release(); // throws EAdsError; the savepoint then rolls back in the destructor

private:
    sqlite3 *m_db;
    bool m_open = true;
};

// A write transaction (BEGIN IMMEDIATE, so the write lock is taken at once): commit()
// writes it, the destructor rolls back what was not committed.
class SqlTransaction
{
public:
    explicit SqlTransaction(sqlite3 *db); // throws EAdsError
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;
    void commit();          // throws EAdsError; the transaction stays open then
    void rollback() noexcept;
    bool open() const { return m_open; }

private:
    sqlite3 *m_db;
    bool m_open = true;
};

// Reads of several statements from one snapshot of the file; ended in the destructor.
class SqlReadTransaction
{
public:
    explicit SqlReadTransaction(sqlite3 *db); // throws EAdsError
    ~SqlReadTransaction();
    SqlReadTransaction(const SqlReadTransaction &) = delete;
    SqlReadTransaction &operator=(const SqlReadTransaction &) = delete;

private:
    sqlite3 *m_db;
};

// The write lock of a table file, held for putting new content into it as one
// transaction of the file (SQLite's online backup). The backup's first step takes
// the lock and copies nothing: its source is a scratch database of the table's page
// size, which receives the new content only just before the last step copies it.
// Meanwhile every other connection reads the file as it is and none writes to it;
// the commit is the engine's own, so a crash leaves the old content or the new.
class SqlReplaceHold
{
public:
    // A connection to the table file `path` is made here (the caller holds its
    // in-use mark); `scratch` is a file to make. Waits for other programs' writes as
    // every write does; throws EAdsError (InUse after the wait).
    SqlReplaceHold(const QString &path, const QString &scratch, const QString &table);
    ~SqlReplaceHold(); // ends the hold with the file unchanged
    SqlReplaceHold(const SqlReplaceHold &) = delete;
    SqlReplaceHold &operator=(const SqlReplaceHold &) = delete;

    // Puts the whole content of the database `built` (no transaction open on it;
    // changed to the table's page size when it has another) into the table file
    // and ends the hold. Throws EAdsError; the file is then as before.
    void replaceWith(sqlite3 *built);

private:
    void end() noexcept;

    QString m_table;
    SqlDb m_dest;
    SqlDb m_scratch;
    sqlite3_backup *m_backup = nullptr;
    int m_pageSize = 0;
};

// Prepared statements of one connection by their text; dropped all at once when the
// cache is full or the connection's schema changes.
class SqlStatementCache
{
public:
    SqlStmt &get(sqlite3 *db, const QString &sql); // throws EAdsError
    void clear() noexcept { m_statements.clear(); }

private:
    static constexpr size_t kMax = 64;
    std::unordered_map<QString, std::unique_ptr<SqlStmt>> m_statements;
};

namespace Sql {

QString quote(const QString &identifier);
QString errorText(sqlite3 *db);
[[noreturn]] void fail(sqlite3 *db, const QString &what);
// The error of the last call on `db` as the layer reports it: busy is "in use by
// another program", any other error of the engine a database error of the table,
// both naming `context`, else the table of the file; read-only, constraint and
// full-disk errors their own kinds.
EAdsError error(sqlite3 *db, const QString &context = QString());
void exec(sqlite3 *db, const QString &sql);
// The whole database `src` into `dest` in one transaction of `dest` (the online
// backup). Throws EAdsError with the destination's error (disk full, in use, ...).
void copyDatabase(sqlite3 *dest, sqlite3 *src, const QString &table);

// The URI that opens or attaches a table file read-only, needing no file of its own
// beside it: `immutable` unless a log with its index file exists (read through them,
// under the engine's locks) or a journal holds changes. Throws EAdsError (ReadOnly)
// when the log holds changes but its index file is missing, since reading the file
// alone would silently lose them.
QString readOnlyUri(const QString &path);
// The URI of a table file opened for writing.
QString writableUri(const QString &path);

// How long opens, reads and writes wait for other programs' locks on a table file
// before they report it in use, and opens for the suite's own in-use marks
// (AdsTableLock). The default rides out other programs' transactions; the
// environment variable HEATSERVICE_TABLE_WAIT_MS sets another start value.
inline constexpr const char *kLockWaitEnv = "HEATSERVICE_TABLE_WAIT_MS";
int lockWaitMs();
void setLockWaitMs(int ms);

// Set while this thread waits for an engine lock and has told the wait's observer
// (AdsWait.h): the call that waited ends the wait when it returns. Every call that
// can reach the busy handler passes its result through waited().
extern thread_local bool t_engineWaitTold;
void endEngineWait(int rc);
inline int waited(int rc)
{
    if (Q_UNLIKELY(t_engineWaitTold))
        endEngineWait(rc);
    return rc;
}

} // namespace Sql
