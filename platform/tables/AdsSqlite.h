#pragma once
// Thin RAII wrappers over the SQLite C API for the table layer (internal).
#include "platform/tables/AdsTypes.h"

#include <QHash>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

class SqlStmt
{
public:
    SqlStmt() = default;
    SqlStmt(sqlite3 *db, const QString &sql); // throws EAdsError
    ~SqlStmt();
    SqlStmt(SqlStmt &&o) noexcept : m_stmt(o.m_stmt), m_db(o.m_db) { o.m_stmt = nullptr; }
    SqlStmt &operator=(SqlStmt &&o) noexcept;
    SqlStmt(const SqlStmt &) = delete;
    SqlStmt &operator=(const SqlStmt &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int index, const QVariant &value); // 1-based
    void bindAll(const QList<QVariant> &values);
    // True while a row is ready; throws on errors.
    bool step();
    void reset();
    int columnCount() const;
    QVariant column(int i) const;
    QString columnText(int i) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
};

namespace Sql {

QString quote(const QString &identifier);
// Opens a table file (never creates it) and registers the layer's functions.
sqlite3 *open(const QString &path, bool readOnly, bool create = false);
void close(sqlite3 *db);
void exec(sqlite3 *db, const QString &sql);
[[noreturn]] void fail(sqlite3 *db, const QString &what);
QString errorText(sqlite3 *db);
void registerFunctions(sqlite3 *db);

} // namespace Sql
