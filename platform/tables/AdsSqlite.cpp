#include "platform/tables/AdsSqlite.h"

#include <QFile>
#include <sqlite3.h>

SqlStmt::SqlStmt(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK)
        Sql::fail(db, sql);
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
        o.m_stmt = nullptr;
    }
    return *this;
}

void SqlStmt::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (!value.isValid() || value.isNull()) {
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
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // UTF-8 is the files' encoding: converting here spares SQLite a slower one.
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
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int ext = sqlite3_extended_errcode(m_db);
    const QString text = Sql::errorText(m_db);
    sqlite3_reset(m_stmt);
    if ((ext & 0xff) == SQLITE_CONSTRAINT)
        throw EAdsError(QStringLiteral("Schlüsselverletzung: %1").arg(text), EAdsError::KeyViolation);
    if ((ext & 0xff) == SQLITE_READONLY)
        throw EAdsError(QStringLiteral("Die Tabelle ist schreibgeschützt: %1").arg(text), EAdsError::ReadOnly);
    if ((ext & 0xff) == SQLITE_BUSY || (ext & 0xff) == SQLITE_LOCKED)
        throw EAdsError(QStringLiteral("Die Tabelle ist gesperrt: %1").arg(text), EAdsError::InUse);
    throw EAdsError(QStringLiteral("Datenbankfehler: %1").arg(text));
}

void SqlStmt::reset()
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
    case SQLITE_TEXT:
        return QVariant(columnText(i));
    case SQLITE_BLOB: {
        const void *p = sqlite3_column_blob(m_stmt, i);
        return QVariant(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, i)));
    }
    default:
        return QVariant();
    }
}

QString SqlStmt::columnText(int i) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
}

namespace Sql {
namespace {

void upperFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray out = AdsValue::upperAnsi(QString::fromUtf8(p, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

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

void registerFunctions(sqlite3 *db)
{
    sqlite3_create_function(db, "adt_upper", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            upperFunction, nullptr, nullptr);
}

sqlite3 *open(const QString &path, bool readOnly, bool create)
{
    sqlite3 *db = nullptr;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = db ? errorText(db) : QStringLiteral("out of memory");
        sqlite3_close_v2(db);
        throw EAdsError(QStringLiteral("Die Tabelle %1 kann nicht geöffnet werden: %2").arg(path, text),
                        EAdsError::NotFound);
    }
    sqlite3_extended_result_codes(db, 1);
    // Another program may be writing at this moment; wait briefly instead of failing.
    sqlite3_busy_timeout(db, 3000);
    registerFunctions(db);
    return db;
}

void close(sqlite3 *db)
{
    sqlite3_close_v2(db);
}

void exec(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString text = err ? QString::fromUtf8(err) : errorText(db);
        sqlite3_free(err);
        throw EAdsError(QStringLiteral("Datenbankfehler: %1").arg(text));
    }
}

} // namespace Sql
