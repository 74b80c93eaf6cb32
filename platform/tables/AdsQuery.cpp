/*
 * Runs one read-only SQL statement over table files on a private in-memory SQLite database.
 * prepareChecked prepares the text under a read-only authorizer; on each "no such table" error,
 * attachTable takes a shared lock on the file, attaches it and creates a temp view of its records
 * under the table's name, then prepares again. Open then either streams a forward-only statement
 * row by row, or copies the whole result into temp.adt_result, detaches the tables and drops their
 * locks. Browsing then reads that copy in blocks of kBlock rows. copyStream turns a stream into
 * the copy when the cursor must go back or the count is asked for. A progress handler stops the
 * statement on interruption or an exceeded temp-space budget.
 */
#include "platform/tables/AdsQuery.h"

#include "platform/SoftAssert.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsSqlite.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <sqlite3.h>

namespace {

// kBlock is the number of copied rows fetched per read; kMaxTables is the number of distinct table
// files one query may attach.
constexpr int kBlock = 256;
constexpr int kMaxTables = 10;
// Virtual machine steps between two questions whether to stop: a few thousand per
// millisecond.
constexpr int kProgressSteps = 10000;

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

// The text is trimmed and upper-cased first. CHAR(n), VARCHAR(n) and CHARACTER(n) give String of
// size n, so "varchar(40)" gives String with size 40. Any other name is looked up with size 0; a
// name not in the table gives Unknown, and TEXT gives String with size 0.
FieldType typeFromDeclared(const QString &declared, int *size)
{
    const QString d = AdsValue::upperAnsi(declared.trimmed());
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

struct Token
{
    // Half-open source positions [start, end), with a quoted name's quotes included, so a
    // replacement covers the whole written form.
    qsizetype start = 0;
    qsizetype end = 0;
    QString identifier; // unquoted text of an identifier; empty for other tokens
    QChar symbol;       // a single punctuation character
};

// SQL tokens as far as names matter: strings and comments are skipped, quoted
// names ("x", [x], `x`) and bare names give identifiers.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> out;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Any character above 0x7F counts as part of a name.
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; };
    auto isNamePart = [&](QChar c) { return isNameStart(c) || c.isDigit() || c == QLatin1Char('$'); };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A line comment runs up to the newline; the newline is then skipped as a blank.
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            // An unclosed block comment swallows the rest of the text.
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            Token t;
            t.start = i++;
            QString text;
            while (i < n) {
                if (sql.at(i) == close) {
                    // Inside quotes a doubled closing quote stands for one, so "a""b" gives the
                    // name a"b; brackets have no such escape.
                    if (close != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == close) {
                        text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql.at(i++);
            }
            t.end = i;
            // Single-quoted string literals give no token, so words inside them are never taken
            // for names.
            if (c != QLatin1Char('\''))
                out << Token{t.start, t.end, text, QChar()};
        } else if (isNameStart(c)) {
            const qsizetype start = i;
            while (i < n && isNamePart(sql.at(i)))
                ++i;
            out << Token{start, i, sql.mid(start, i - start), QChar()};
        } else {
            // Each other character becomes a one-character symbol, so kunden.adt comes out as a
            // name, a dot and a name.
            out << Token{i, i + 1, QString(), c};
            ++i;
        }
    }
    return out;
}

} // namespace

// SQLite reads an unquoted kunden.adt as table adt in schema kunden. This rewrites each such pair
// matching the file name into one quoted name. Example: name "Kunden.adt", text "SELECT * FROM
// kunden.adt" gives the text with Sql::quote("kunden.adt"). The text is returned unchanged when
// the name has no dot before its extension or the extension is not adt.
QString QuoteTableFileName(const QString &sql, const QString &qualifiedName)
{
    const qsizetype dot = qualifiedName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return sql;
    const QString base = qualifiedName.left(dot);
    const QString ext = qualifiedName.mid(dot + 1);
    if (ext.compare(QLatin1String("adt"), Qt::CaseInsensitive) != 0)
        return sql;
    const QList<Token> tokens = tokenize(sql);
    QString out = sql;
    // From the end, so earlier positions stay valid.
    for (qsizetype k = tokens.size() - 3; k >= 0; --k) {
        const Token &a = tokens.at(k);
        const Token &d = tokens.at(k + 1);
        const Token &b = tokens.at(k + 2);
        // Only a pattern of name, dot, name can be the file name.
        if (a.identifier.isEmpty() || d.symbol != QLatin1Char('.') || b.identifier.isEmpty())
            continue;
        if (k > 0 && tokens.at(k - 1).symbol == QLatin1Char('.'))
            continue; // schema.name.adt: a column, not a table
        if (a.identifier.compare(base, Qt::CaseInsensitive) != 0
            || b.identifier.compare(QLatin1String("adt"), Qt::CaseInsensitive) != 0)
            continue;
        // The replacement uses the spelling found in the text, not the spelling of qualifiedName.
        out.replace(a.start, b.end - a.start, Sql::quote(a.identifier + QLatin1Char('.') + b.identifier));
    }
    return out;
}

TAdsQuery::TAdsQuery(QObject *parent) : TAdsDataSet(parent) {}

TAdsQuery::~TAdsQuery()
{
    Close();
}

void TAdsQuery::SetConnection(TAdsConnection *connection)
{
    // Closing first keeps an open query from going on with the previous connection.
    Close();
    m_connection = connection;
}

void TAdsQuery::SetSQL(const QString &sql)
{
    // A new text takes effect only at the next Open.
    Close();
    m_sql = sql;
}

void TAdsQuery::checkCanModify() const
{
    // Every change to a query is refused.
    throw EAdsError(QStringLiteral("Eine Abfrage kann nicht bearbeitet werden"), EAdsError::ReadOnly);
}

void TAdsQuery::attachTable(const QString &name)
{
    const QString folded = AdsValue::upperAnsi(name);
    // A view for this name exists yet SQLite still reports it missing, so attaching again would
    // not help; throwing here keeps prepareChecked from looping on it.
    if (m_views.contains(folded))
        throw EAdsError(QStringLiteral("Fehler in der Abfrage: Tabelle %1 nicht lesbar").arg(name));
    QString path;
    try {
        path = m_connection->TablePath(name);
    } catch (const EAdsError &) {
        throw EAdsError(QStringLiteral("Tabelle %1 nicht gefunden").arg(name), EAdsError::NotFound);
    }
    if (!QFileInfo::exists(path))
        throw EAdsError(QStringLiteral("Tabelle %1 nicht gefunden").arg(name), EAdsError::NotFound);
    // Attachments are keyed by path: two names for one file share one schema and one lock, and
    // only a new file counts toward kMaxTables.
    QString schema = m_schemas.value(path);
    if (schema.isEmpty()) {
        if (m_schemas.size() >= kMaxTables)
            throw EAdsError(QStringLiteral("Zu viele Tabellen in einer Abfrage"));
        auto lock = std::make_unique<AdsTableLock>();
        QString error;
        AdsTableLock::Failure failure = AdsTableLock::Failure::None;
        // The lock is shared; InUse here means another handle holds the file exclusively.
        if (!lock->acquire(path, false, &error, &failure))
            throw EAdsError(failure == AdsTableLock::Failure::InUse ? QStringLiteral("Die Tabelle %1 wird exklusiv benutzt").arg(name)
                                                                   : error,
                            failure == AdsTableLock::Failure::InUse ? EAdsError::InUse : EAdsError::NotFound);
        // Schemas are named t1, t2, … in order of attachment.
        schema = QStringLiteral("t%1").arg(m_schemas.size() + 1);
        // Attached for writing, though nothing is written: only a writable
        // connection rolls back what a crashed writer left (the authorizer keeps the
        // statement to reading). A file that cannot be written is read as it is.
        const QString uri = AdsTableLock::readOnlyReason(path).isEmpty() ? Sql::writableUri(path) : Sql::readOnlyUri(path);
        SqlStmt attach(m_db->get(), QStringLiteral("ATTACH DATABASE ? AS ") + schema);
        attach.bind(1, uri);
        attach.step();
        // The lock is stored next to the attachment, which release drops before it.
        m_locks.push_back(std::move(lock));
        m_schemas.insert(path, schema);
    }
    // A temp view named like the table, so the caller's text reads the file's records table
    // without a schema.
    m_db->exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2.%3")
                   .arg(Sql::quote(name), schema, QLatin1String(AdsFile::kRecords)));
    m_views.insert(folded);
}

void TAdsQuery::prepareChecked(const QString &input, std::unique_ptr<SqlStmt> *out)
{
    QString sql = input;
    sqlite3 *db = m_db->get();
    // Each round finds one missing table; a file name written without quotes
    // takes one more round.
    for (int attempt = 0; attempt <= 2 * kMaxTables + 2; ++attempt) {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        // The authorizer is active only during this prepare, not while the db attaches tables or
        // copies the result.
        sqlite3_set_authorizer(db, readOnlyAuthorizer, nullptr);
        const int rc = Sql::waited(sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, &tail));
        sqlite3_set_authorizer(db, nullptr, nullptr);
        if (rc == SQLITE_OK) {
            // A null statement with SQLITE_OK means the text held only blanks or comments.
            if (!stmt)
                throw EAdsError(QStringLiteral("Die Abfrage ist leer"));
            // Exactly one statement: whatever follows may only be blanks, ";" or comments.
            sqlite3_stmt *rest = nullptr;
            const char *restTail = nullptr;
            // A non-null statement from the tail, or an error there, means more text follows.
            const int rc2 = Sql::waited(sqlite3_prepare_v2(db, tail, -1, &rest, &restTail));
            const bool more = rc2 != SQLITE_OK || rest != nullptr;
            sqlite3_finalize(rest);
            // A statement is accepted only if it reads and returns columns, so one without a
            // result is refused.
            const bool readOnly = sqlite3_stmt_readonly(stmt) && sqlite3_column_count(stmt) > 0;
            sqlite3_finalize(stmt);
            if (more || !readOnly)
                throw EAdsError(more ? QStringLiteral("Eine Abfrage darf nur eine Anweisung enthalten")
                                     : QStringLiteral("Abfragen dürfen nur lesen"),
                                EAdsError::ReadOnly);
            *out = std::make_unique<SqlStmt>(db, QString::fromUtf8(text.constData(), int(tail - text.constData())));
            return;
        }
        const QString message = Sql::errorText(db);
        // Busy and locked errors are passed on as SQLite errors, not as faults in the query.
        if ((sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY || (sqlite3_extended_errcode(db) & 0xff) == SQLITE_LOCKED)
            throw Sql::error(db);
        static const QRegularExpression missing(QStringLiteral(R"(^no such table: (.+)$)"));
        const QRegularExpressionMatch m = missing.match(message);
        if (!m.hasMatch()) {
            if (message.contains(QLatin1String("not authorized")))
                throw EAdsError(QStringLiteral("Abfragen dürfen nur lesen"), EAdsError::ReadOnly);
            throw EAdsError(QStringLiteral("Fehler in der Abfrage: %1").arg(message));
        }
        const QString name = m.captured(1);
        // A dotted missing name is tried once as an unquoted file name; if quoting changes
        // nothing, the dotted name is attached as it stands.
        if (name.contains(QLatin1Char('.'))) {
            if (!name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
                throw EAdsError(QStringLiteral("Fehler in der Abfrage: %1").arg(message));
            const QString quoted = QuoteTableFileName(sql, name);
            if (quoted != sql) {
                sql = quoted;
                continue;
            }
        }
        attachTable(name);
    }
    // Reached only when every attempt ended in another round.
    throw EAdsError(QStringLiteral("Zu viele Tabellen in einer Abfrage"));
}

void TAdsQuery::Open()
{
    if (Active())
        return;
    if (!m_connection)
        throw EAdsError(QStringLiteral("Die Abfrage hat keine Verbindung"), EAdsError::State);
    m_connection->checkConnected();
    // The limit flags and the budget start fresh with each Open.
    m_interrupted = false;
    m_tempBudget = TempSpaceBudget{m_limits.MaxTempBytes};
    const TempSpace::Scope tempScope(&m_tempBudget);
    try {
        // Each Open gets its own in-memory database, so its temp views and attachments vanish with
        // it.
        m_db = std::make_unique<SqlDb>(QString(), SqlDb::Mode::Memory);
        // Spilled into files, where the budget sees them, whatever the build's default.
        m_db->exec(QStringLiteral("PRAGMA temp_store = FILE"));
        // The handler is installed only when there is a limit to check.
        if (m_limits.Interrupted || m_limits.MaxTempBytes > 0)
            sqlite3_progress_handler(m_db->get(), kProgressSteps, &TAdsQuery::progress, this);
        std::unique_ptr<SqlStmt> st;
        prepareChecked(m_sql, &st);
        QList<TAdsFieldDef> defs;
        QStringList declaredTypes;
        const int n = st->columnCount();
        bool allDeclared = true;
        for (int i = 0; i < n; ++i) {
            TAdsFieldDef d;
            d.name = QString::fromUtf8(sqlite3_column_name(st->get(), i));
            const char *declared = sqlite3_column_decltype(st->get(), i);
            declaredTypes << (declared ? QString::fromUtf8(declared) : QString());
            // Only columns taken straight from a table have a declared type; expressions stay
            // Unknown for now.
            d.type = declared ? typeFromDeclared(declaredTypes.last(), &d.size) : FieldType::Unknown;
            allDeclared = allDeclared && declared;
            defs << d;
        }
        // The expanded statement text, used again for the copy by copyResult and copyStream.
        m_body = QString::fromUtf8(sqlite3_sql(st->get()));
        // Straight from the statement only where a copy would hold the same values:
        // table columns keep their column's affinity, the parts of a compound select
        // need not.
        const QList<Token> tokens = tokenize(m_body);
        const bool compound = std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) {
            return t.identifier.compare(QLatin1String("UNION"), Qt::CaseInsensitive) == 0
                   || t.identifier.compare(QLatin1String("INTERSECT"), Qt::CaseInsensitive) == 0
                   || t.identifier.compare(QLatin1String("EXCEPT"), Qt::CaseInsensitive) == 0;
        });
        // While streaming, m_count stays 0 until the end is reached.
        if (m_forwardOnly && allDeclared && !compound) {
            m_stream = std::move(st);
            m_streamEnd = false;
            m_count = 0;
        } else {
            // The prepared statement is dropped before the same text runs again for the copy.
            st.reset();
            copyResult(m_body);
            // An expression has no declared type: the first non-null value decides.
            for (int i = 0; i < n; ++i) {
                if (defs[i].type != FieldType::Unknown)
                    continue;
                // Only the first 1000 copied rows are looked at; a column null in all of them
                // becomes String. Example: a computed column whose first non-null value is 3
                // becomes Integer.
                SqlStmt probe(m_db->get(), QStringLiteral("SELECT * FROM temp.adt_result WHERE rowid IN "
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
        }
        setupFields(defs, declaredTypes);
        // A stream still runs the statement as it is read on.
        if (!m_stream)
            sqlite3_progress_handler(m_db->get(), 0, nullptr, nullptr);
    } catch (...) {
        clearFields();
        release();
        // An interruption or an exceeded budget replaces the SQLite error that it caused.
        throwIfLimited();
        throw;
    }
    // Attached to the connection only after everything succeeded; First then shows the first row.
    m_connection->attach(this);
    setState(TDataSetState::Browse);
    First();
}

// Interruption is reported before the budget. Example: MaxTempBytes of 67108864 is reported as 64
// MB.
void TAdsQuery::throwIfLimited() const
{
    if (m_interrupted)
        throw EAdsError(QStringLiteral("Die Abfrage wurde abgebrochen."), EAdsError::Interrupted);
    if (m_tempBudget.exceeded)
        throw EAdsError(QStringLiteral("Die Abfrage braucht mehr als %1 MB Zwischenspeicher und wurde beendet.")
                            .arg(m_limits.MaxTempBytes / (1024 * 1024)),
                        EAdsError::TooLarge);
}

// A nonzero return makes SQLite abort the running step or prepare, which then fails with an error.
int TAdsQuery::progress(void *query)
{
    auto *q = static_cast<TAdsQuery *>(query);
    if (q->m_tempBudget.exceeded)
        return 1;
    if (q->m_limits.Interrupted && q->m_limits.Interrupted()) {
        q->m_interrupted = true;
        return 1;
    }
    return 0;
}

void TAdsQuery::copyResult(const QString &body)
{
    // The result is kept in a temporary table (numbered rows), so the tables are
    // read once and browsing needs no lock on them.
    m_db->exec(QStringLiteral("CREATE TEMP TABLE adt_result AS ") + body);
    {
        SqlStmt count(m_db->get(), QStringLiteral("SELECT COUNT(*) FROM temp.adt_result"));
        count.step();
        // The count of the copy, fixed for the life of this open.
        m_count = int(count.column(0).toLongLong());
    }
    // The copy is made: the tables are free again.
    for (const QString &schema : std::as_const(m_schemas))
        m_db->exec(QStringLiteral("DETACH DATABASE ") + schema);
    m_schemas.clear();
    m_locks.clear();
    // Any cached block belonged to an earlier copy.
    m_block.clear();
    m_blockStart = 0;
}

bool TAdsQuery::streamRow()
{
    bool more = false;
    {
        // A step may sort or build into temporary files: under the query's bounds.
        const TempSpace::Scope tempScope(&m_tempBudget);
        try {
            more = m_stream->step();
        } catch (...) {
            throwIfLimited();
            throw;
        }
    }
    // At the end m_count becomes the number of rows read: after five rows m_pos is 4, giving 5;
    // with no rows it gives 0.
    if (!more) {
        // The end: no read stays open on the tables.
        m_stream->reset();
        m_streamEnd = true;
        m_count = m_pos + 1;
        return false;
    }
    // Into the current record in place: no list per row.
    const int n = FieldCount();
    // The list is resized only for the first row, after which values are overwritten in place.
    if (m_row.size() != n)
        m_row.resize(n);
    QVariant *row = m_row.data();
    for (int i = 0; i < n; ++i)
        row[i] = m_stream->column(i);
    m_hasRow = true;
    // m_pos counts rows read, starting from -1 before the first.
    ++m_pos;
    return true;
}

void TAdsQuery::copyStream()
{
    if (!m_stream)
        return;
    // The same statement again, into the copy; the cursor keeps its place.
    m_stream.reset();
    const int pos = m_pos;
    {
        const TempSpace::Scope tempScope(&m_tempBudget);
        try {
            copyResult(m_body);
        } catch (...) {
            throwIfLimited();
            throw;
        }
    }
    sqlite3_progress_handler(m_db->get(), 0, nullptr, nullptr);
    // m_pos is clamped in case the copy has fewer rows, so pos 7 with five copied rows becomes 4;
    // an empty copy gives -1.
    m_pos = qMin(pos, m_count - 1);
}

void TAdsQuery::release() noexcept
{
    // The connection (and its attached tables) before the locks (AdsLock.h).
    m_stream.reset();
    m_db.reset();
    m_locks.clear();
    m_schemas.clear();
    m_views.clear();
}

void TAdsQuery::Close()
{
    // Returns only when the query is inactive and holds no database, as after a failed Open or an
    // earlier Close.
    if (!Active() && !m_db)
        return;
    release();
    m_block.clear();
    m_streamEnd = false;
    m_count = 0;
    m_pos = -1;
    clearRow();
    m_eof = m_bof = true;
    // The query is detached, made inactive and its fields cleared before details learn of the
    // close.
    if (m_connection)
        m_connection->detach(this);
    setState(TDataSetState::Inactive);
    clearFields();
    notifyDetailsClosed();
}

void TAdsQuery::moveTo(int pos, bool eof, bool bof)
{
    m_eof = eof;
    m_bof = bof;
    // An out-of-range position changes only the end flags and keeps the record, except in an empty
    // result, where the record is cleared.
    if (pos < 0 || pos >= m_count) {
        if (m_count == 0) {
            clearRow();
            m_pos = -1;
            m_eof = m_bof = true;
            emit afterScroll();
            notifyDetails();
        }
        return;
    }
    // Rowids of the copy start at 1, so the block for position 300 starts at 256 and holds rowids
    // 257 to 512; position 300 is then entry 44, rowid 301.
    if (pos < m_blockStart || pos >= m_blockStart + m_block.size()) {
        m_blockStart = (pos / kBlock) * kBlock;
        m_block.clear();
        SqlStmt st(m_db->get(), QStringLiteral("SELECT * FROM temp.adt_result WHERE rowid > ? AND rowid <= ? ORDER BY rowid"));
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
    // An incomplete block leaves the cursor where it was.
    HS_ASSERT(pos - m_blockStart < m_block.size(), return);
    m_pos = pos;
    setRow(m_block.at(pos - m_blockStart));
    emit afterScroll();
    notifyDetails();
}

void TAdsQuery::First()
{
    checkActive();
    checkDetailsBrowse();
    if (m_stream) {
        // An unread stream reads its first row; a stream past it is copied, since only the copy
        // can go back, and moveTo then shows row 0.
        if (m_pos < 0 && !m_streamEnd)
            streamRow();
        if (m_pos > 0)
            copyStream();
    }
    if (m_stream) {
        // Still on the first record (or none): as moveTo(0) would show it.
        m_eof = m_count == 0 && m_streamEnd;
        m_bof = true;
        if (m_pos < 0) {
            clearRow();
            m_eof = m_bof = true;
        }
        emit afterScroll();
        notifyDetails();
        return;
    }
    moveTo(0, false, true);
}

void TAdsQuery::Last()
{
    checkActive();
    checkDetailsBrowse();
    if (m_stream) {
        // Reading to the end leaves the last row read as the current record.
        while (!m_streamEnd && streamRow()) {
        }
        m_eof = true;
        // Bof stays false unless the result is empty.
        m_bof = m_count == 0;
        if (m_count == 0)
            clearRow();
        emit afterScroll();
        notifyDetails();
        return;
    }
    moveTo(m_count - 1, true, false);
}

void TAdsQuery::Next()
{
    checkActive();
    checkDetailsBrowse();
    if (m_stream) {
        if (!m_streamEnd && streamRow()) {
            m_eof = m_bof = false;
            emit afterScroll();
            notifyDetails();
        } else {
            // At the end of a stream the last row stays current; only Eof changes, with no
            // afterScroll.
            m_eof = true;
        }
        return;
    }
    // On the last record only Eof is set, and no signal is sent.
    if (m_pos + 1 >= m_count) {
        m_eof = true;
        return;
    }
    moveTo(m_pos + 1, false, false);
}

void TAdsQuery::Prior()
{
    checkActive();
    checkDetailsBrowse();
    // A stream cannot step back, so it is copied first, keeping its position.
    copyStream();
    if (m_pos <= 0) {
        m_bof = true;
        return;
    }
    moveTo(m_pos - 1, false, false);
}

int TAdsQuery::RecordCount()
{
    checkActive();
    // The count is known only once the result is copied or the stream has ended.
    if (m_stream && !m_streamEnd)
        copyStream();
    return m_count;
}
