#include "platform/tables/AdsQuery.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsSqlite.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <sqlite3.h>

namespace {

constexpr int kBlock = 256;
constexpr int kMaxTables = 10;

// Only reading is allowed while the caller's statement is prepared.
int readOnlyAuthorizer(void *, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

FieldType typeFromDeclared(const QString &declared, int *size)
{
    const QString d = declared.trimmed().toUpper();
    *size = 0;
    static const QRegularExpression charType(QStringLiteral(R"(^(VAR)?CHAR(ACTER)?\s*\((\d+)\)$)"));
    const QRegularExpressionMatch m = charType.match(d);
    if (m.hasMatch()) {
        *size = m.captured(3).toInt();
        return FieldType::String;
    }
    static const QHash<QString, FieldType> types = {
        {QStringLiteral("SMALLINT"), FieldType::SmallInt}, {QStringLiteral("INTEGER"), FieldType::Integer},
        {QStringLiteral("INT"), FieldType::Integer},       {QStringLiteral("WORD"), FieldType::Word},
        {QStringLiteral("LOGICAL"), FieldType::Boolean},   {QStringLiteral("DOUBLE"), FieldType::Float},
        {QStringLiteral("REAL"), FieldType::Float},        {QStringLiteral("CURRENCY"), FieldType::Currency},
        {QStringLiteral("BCD"), FieldType::BCD},           {QStringLiteral("DATE"), FieldType::Date},
        {QStringLiteral("TIME"), FieldType::Time},         {QStringLiteral("DATETIME"), FieldType::DateTime},
        {QStringLiteral("BYTES"), FieldType::Bytes},       {QStringLiteral("VARBYTES"), FieldType::VarBytes},
        {QStringLiteral("AUTOINC"), FieldType::AutoInc},   {QStringLiteral("BLOB"), FieldType::Blob},
        {QStringLiteral("CLOB"), FieldType::Memo},         {QStringLiteral("TEXT"), FieldType::String},
        {QStringLiteral("GRAPHIC"), FieldType::Graphic},
    };
    return types.value(d, FieldType::Unknown);
}

} // namespace

TAdsQuery::TAdsQuery(QObject *parent) : TAdsDataSet(parent) {}

TAdsQuery::~TAdsQuery()
{
    Close();
}

void TAdsQuery::SetConnection(TAdsConnection *connection)
{
    Close();
    m_connection = connection;
}

void TAdsQuery::SetSQL(const QString &sql)
{
    Close();
    m_sql = sql;
}

void TAdsQuery::checkCanModify() const
{
    throw EAdsError(QStringLiteral("Eine Abfrage kann nicht bearbeitet werden"), EAdsError::ReadOnly);
}

void TAdsQuery::attachTable(const QString &name)
{
    QString base = name;
    if (base.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        base.chop(4);
    QString path;
    try {
        path = m_connection->TablePath(base);
    } catch (const EAdsError &) {
        throw EAdsError(QStringLiteral("Tabelle %1 nicht gefunden").arg(name), EAdsError::NotFound);
    }
    if (!QFileInfo::exists(path))
        throw EAdsError(QStringLiteral("Tabelle %1 nicht gefunden").arg(name), EAdsError::NotFound);
    if (m_attached >= kMaxTables)
        throw EAdsError(QStringLiteral("Zu viele Tabellen in einer Abfrage"));
    auto lock = std::make_unique<AdsTableLock>();
    QString error;
    bool busy = false;
    if (!lock->acquire(path, false, &error, &busy))
        throw EAdsError(busy ? QStringLiteral("Die Tabelle %1 wird exklusiv benutzt").arg(name) : error,
                        busy ? EAdsError::InUse : EAdsError::NotFound);
    const QString schema = QStringLiteral("t%1").arg(++m_attached);
    const QString uri = QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(path, "/"))
        + QStringLiteral("?mode=ro");
    SqlStmt attach(m_db, QStringLiteral("ATTACH DATABASE ? AS ") + schema);
    attach.bind(1, uri);
    attach.step();
    Sql::exec(m_db, QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2.%3")
                        .arg(Sql::quote(name), schema, QLatin1String(AdsFile::kRecords)));
    m_locks.push_back(std::move(lock));
}

void TAdsQuery::prepareChecked(const QString &sql, std::unique_ptr<SqlStmt> *out)
{
    const QByteArray text = sql.toUtf8();
    for (int attempt = 0; attempt <= kMaxTables + 1; ++attempt) {
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        sqlite3_set_authorizer(m_db, readOnlyAuthorizer, nullptr);
        const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, &tail);
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            if (!stmt) {
                throw EAdsError(QStringLiteral("Die Abfrage ist leer"));
            }
            // Exactly one statement: whatever follows may only be blanks, ";" or comments.
            sqlite3_stmt *rest = nullptr;
            const char *restTail = nullptr;
            const int rc2 = sqlite3_prepare_v2(m_db, tail, -1, &rest, &restTail);
            const bool more = rc2 != SQLITE_OK || rest != nullptr;
            sqlite3_finalize(rest);
            const bool readOnly = sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0;
            if (more || !readOnly) {
                sqlite3_finalize(stmt);
                throw EAdsError(more ? QStringLiteral("Eine Abfrage darf nur eine Anweisung enthalten")
                                     : QStringLiteral("Abfragen dürfen nur lesen"),
                                EAdsError::ReadOnly);
            }
            sqlite3_finalize(stmt);
            *out = std::make_unique<SqlStmt>(m_db, QString::fromUtf8(text.constData(), int(tail - text.constData())));
            return;
        }
        const QString message = Sql::errorText(m_db);
        static const QRegularExpression missing(QStringLiteral(R"(^no such table: (.+)$)"));
        const QRegularExpressionMatch m = missing.match(message);
        const bool qualified = m.hasMatch() && m.captured(1).contains(QLatin1Char('.'))
            && !m.captured(1).endsWith(QLatin1String(".adt"), Qt::CaseInsensitive);
        if (!m.hasMatch() || qualified) {
            if (message.contains(QLatin1String("not authorized")))
                throw EAdsError(QStringLiteral("Abfragen dürfen nur lesen"), EAdsError::ReadOnly);
            throw EAdsError(QStringLiteral("Fehler in der Abfrage: %1").arg(message));
        }
        attachTable(m.captured(1));
    }
    throw EAdsError(QStringLiteral("Zu viele Tabellen in einer Abfrage"));
}

void TAdsQuery::Open()
{
    if (Active())
        return;
    if (!m_connection)
        throw EAdsError(QStringLiteral("Die Abfrage hat keine Verbindung"), EAdsError::State);
    m_connection->checkConnected();
    try {
        m_db = Sql::open(QStringLiteral(":memory:"), false, true);
        std::unique_ptr<SqlStmt> st;
        prepareChecked(m_sql, &st);
        QList<TAdsFieldDef> defs;
        const int n = st->columnCount();
        for (int i = 0; i < n; ++i) {
            TAdsFieldDef d;
            d.name = QString::fromUtf8(sqlite3_column_name(st->get(), i));
            const char *declared = sqlite3_column_decltype(st->get(), i);
            d.type = declared ? typeFromDeclared(QString::fromUtf8(declared), &d.size) : FieldType::Unknown;
            defs << d;
        }
        // The result is kept in a temporary table (numbered rows), so the tables
        // are read once and browsing needs no lock on them.
        const QString body = QString::fromUtf8(sqlite3_sql(st->get()));
        st.reset();
        Sql::exec(m_db, QStringLiteral("CREATE TEMP TABLE adt_result AS ") + body);
        SqlStmt count(m_db, QStringLiteral("SELECT COUNT(*) FROM temp.adt_result"));
        count.step();
        m_count = int(count.column(0).toLongLong());
        // An expression has no declared type: the first non-null value decides.
        for (int i = 0; i < n; ++i) {
            if (defs[i].type != FieldType::Unknown)
                continue;
            SqlStmt probe(m_db, QStringLiteral("SELECT * FROM temp.adt_result WHERE rowid IN "
                                               "(SELECT rowid FROM temp.adt_result LIMIT 1000)"));
            FieldType t = FieldType::String;
            while (probe.step()) {
                const int ct = sqlite3_column_type(probe.get(), i);
                if (ct == SQLITE_NULL)
                    continue;
                t = ct == SQLITE_INTEGER ? FieldType::Integer
                    : ct == SQLITE_FLOAT ? FieldType::Float
                    : ct == SQLITE_BLOB  ? FieldType::Blob
                                         : FieldType::String;
                break;
            }
            defs[i].type = t;
        }
        setupFields(defs);
    } catch (...) {
        clearFields();
        Sql::close(m_db);
        m_db = nullptr;
        m_locks.clear();
        m_attached = 0;
        throw;
    }
    // The copy is made: the tables are free again.
    for (int i = 1; i <= m_attached; ++i)
        Sql::exec(m_db, QStringLiteral("DETACH DATABASE t%1").arg(i));
    m_locks.clear();
    m_connection->attach(this);
    setState(TDataSetState::Browse);
    First();
}

void TAdsQuery::Close()
{
    if (!Active() && !m_db)
        return;
    Sql::close(m_db);
    m_db = nullptr;
    m_locks.clear();
    m_attached = 0;
    m_block.clear();
    m_count = 0;
    m_pos = -1;
    clearRow();
    m_eof = m_bof = true;
    if (m_connection)
        m_connection->detach(this);
    setState(TDataSetState::Inactive);
    clearFields();
}

void TAdsQuery::moveTo(int pos, bool eof, bool bof)
{
    m_eof = eof;
    m_bof = bof;
    if (pos < 0 || pos >= m_count) {
        if (m_count == 0) {
            clearRow();
            m_pos = -1;
            m_eof = m_bof = true;
            emit afterScroll();
        }
        return;
    }
    if (pos < m_blockStart || pos >= m_blockStart + m_block.size()) {
        m_blockStart = (pos / kBlock) * kBlock;
        m_block.clear();
        SqlStmt st(m_db, QStringLiteral("SELECT * FROM temp.adt_result WHERE rowid > ? AND rowid <= ? ORDER BY rowid"));
        st.bindAll({qint64(m_blockStart), qint64(m_blockStart + kBlock)});
        const int n = FieldCount();
        while (st.step()) {
            QList<QVariant> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row.append(st.column(i));
            m_block.append(row);
        }
    }
    m_pos = pos;
    setRow(m_block.at(pos - m_blockStart));
    emit afterScroll();
}

void TAdsQuery::First()
{
    checkActive();
    moveTo(0, false, true);
}

void TAdsQuery::Last()
{
    checkActive();
    moveTo(m_count - 1, true, false);
}

void TAdsQuery::Next()
{
    checkActive();
    if (m_pos + 1 >= m_count) {
        m_eof = true;
        return;
    }
    moveTo(m_pos + 1, false, false);
}

void TAdsQuery::Prior()
{
    checkActive();
    if (m_pos <= 0) {
        m_bof = true;
        return;
    }
    moveTo(m_pos - 1, false, false);
}

int TAdsQuery::RecordCount()
{
    checkActive();
    return m_count;
}
