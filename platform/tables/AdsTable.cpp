/*
 * Keeps a cursor over the records of one table file, read through SQLite in blocks ordered by the
 * chosen index. Open takes the in-use mark, opens the connection, reads the field and index
 * definitions and builds the SQL texts that every later read and write reuses. setConditions joins
 * the master link, the range and the filter into one WHERE clause. addCompare adds a key
 * comparison to that clause, so each block starts just after or just before a buffered row (keyset
 * paging, with rowid as the last order column). Each write raises the shared version counter
 * (bumpVersion), and reads note it together with the engine's data version, so a block or a known
 * set end is reused only while both are unchanged. Connection, name, exclusive and read-only may
 * only be set while the table is closed.
 */
#include "platform/tables/AdsTable.h"

#include "platform/Logging.h"
#include "platform/SoftAssert.h"
#include "platform/tables/AdsConnection.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Rows read by First, Last, moveAfter and the re-read of a stale buffer. A block shorter than this
// shows that the set ends within it, so First and Last can note the far end without a second read.
constexpr int kBlock = 256;      // first read at a new place
// Rows read by fetchForward and fetchBackward when the cursor runs off the buffer. The buffer is
// trimmed to one row before such a block is added once it has grown past kBlock.
constexpr int kScanBlock = 1024; // further reads while moving on
// Marks the rowid among the order columns. applyOrder always appends it last, so every order is
// total and a key names exactly one record; colName turns it into "rowid" and keyOf takes it from
// Row::rowid.
constexpr int kRowidCol = -1;
// For example 1200 ids are deleted by three statements: 500, 500 and 200 ids.
constexpr int kDeleteChunk = 500; // ids a statement of DeleteRecords

// An invalid and a null QVariant both count as SQL NULL; callers then write IS NULL instead of "=
// ?", because "= NULL" matches no record.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Parameters that bind alike: an integer and a real, or a number and its text, can
// compare differently against a column.
bool sameParams(const QList<QVariant> &a, const QList<QVariant> &b)
{
    // The type ids are compared first, so an integer 1 and a real 1.0 count as different even
    // where QVariant's equality would find them equal. A null and a non-null value also always
    // differ.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].typeId() != b[i].typeId() || isNullValue(a[i]) != isNullValue(b[i]) || a[i] != b[i])
            return false;
    return true;
}

// Whether the engine's own upper() finds a text in the same records as adt_upper:
// for a text of plain ASCII it does, as both fold ASCII alike and neither turns
// another character into ASCII (unless the engine folds by ICU), so the text's
// matches lie in the same ASCII runs of either folding.
bool plainAscii(const QString &text)
{
    // Worked out once per process: the engine folds ASCII only when it is built without ICU.
    static const bool asciiUpper = !sqlite3_compileoption_used("ENABLE_ICU");
    // Every character must lie below 0x80 for the engine's upper() to be used.
    return asciiUpper && std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.unicode() < 0x80; });
}

// Reads the engine's data version of the main database. The number changes when the file's content
// has changed. The call's result is not checked, so a failed call leaves 0.
quint32 engineDataVersion(sqlite3 *db)
{
    // Unchanged if the file control call fails.
    unsigned int v = 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &v);
    return v;
}

} // namespace

// Terms are joined by AND and their parameters appended in the same order. For example add("a =
// ?", {1}) followed by add("b IS NULL") gives "a = ? AND b IS NULL" with parameters [1], so a
// term's parameters must follow the order of its own question marks.
void TAdsTable::Where::add(const QString &term, const QList<QVariant> &p)
{
    if (!sql.isEmpty())
        sql += QLatin1String(" AND ");
    sql += term;
    params += p;
}

void TAdsTable::Where::addEqual(const QString &column, const QVariant &value)
{
    // A null key takes no parameter: "IS NULL" is the only test that finds records whose column is
    // null.
    if (isNullValue(value))
        add(column + QLatin1String(" IS NULL"));
    else
        add(column + QLatin1String(" = ?"), {value});
}

TAdsTable::TAdsTable(QObject *parent) : TAdsDataSet(parent) {}

// Close releases the file first. Then both sides of the master link are unhooked: this table
// leaves its master's detail list, and each detail that is a table forgets this master, so neither
// keeps a dangling pointer.
TAdsTable::~TAdsTable()
{
    Close();
    if (m_master)
        m_master->m_details.removeAll(this);
    for (const QPointer<TAdsDataSet> &d : std::as_const(m_details))
        if (auto *t = qobject_cast<TAdsTable *>(d.data()))
            t->m_master = nullptr;
}

void TAdsTable::checkClosed(const char *what) const
{
    // The settings checked here are read by Open; changing them on an open table would not take
    // effect.
    if (Active())
        throw EAdsError(QStringLiteral("%1 geht nur bei geschlossener Tabelle").arg(QLatin1String(what)), EAdsError::State);
}

void TAdsTable::SetConnection(TAdsConnection *connection)
{
    checkClosed("Verbindung setzen");
    m_connection = connection;
}

void TAdsTable::SetTableName(const QString &name)
{
    checkClosed("Tabellenname setzen");
    m_tableName = name;
}

void TAdsTable::SetExclusive(bool exclusive)
{
    checkClosed("Exklusiv setzen");
    m_exclusive = exclusive;
}

void TAdsTable::SetReadOnly(bool readOnly)
{
    checkClosed("Schreibschutz setzen");
    m_readOnly = readOnly;
}

void TAdsTable::SetIndexName(const QString &name)
{
    // An index name clears the field names, and SetIndexFieldNames clears the name, so applyOrder
    // sees at most one of the two.
    changeOrder(name, QString());
}

void TAdsTable::SetIndexFieldNames(const QString &fields)
{
    changeOrder(QString(), fields);
}

// While the table is closed, the names are only stored and are applied by applyOrder in Open. On
// an open table a pending change is posted first, the new order is tried, and a failure puts the
// old names back. After success the cursor stays on the same record in the new order, or goes to
// the first record when there is none.
void TAdsTable::changeOrder(const QString &indexName, const QString &indexFieldNames)
{
    if (!Active()) {
        m_indexName = indexName;
        m_indexFieldNames = indexFieldNames;
        return;
    }
    // Posts a pending insert or edit before the order changes, since a change under way would
    // otherwise be placed under the new order.
    checkBrowse();
    const QString oldName = m_indexName;
    const QString oldFields = m_indexFieldNames;
    m_indexName = indexName;
    m_indexFieldNames = indexFieldNames;
    try {
        applyOrder();
    } catch (...) {
        // An index that does not exist leaves the order in use.
        m_indexName = oldName;
        m_indexFieldNames = oldFields;
        throw;
    }
    if (m_hasRow && m_pos >= 0)
        resyncAt(m_buffer.at(m_pos));
    else
        First();
}

const TAdsIndexDef *TAdsTable::CurrentIndex() const
{
    // Null when the order is the plain rowid order, with no index chosen.
    return m_currentIndex >= 0 ? &m_indexes.at(m_currentIndex) : nullptr;
}

void TAdsTable::SetMasterSource(TAdsDataSet *master, const QString &masterFields)
{
    // The master field names are split on ';' and trimmed; empty parts are dropped.
    QStringList fields;
    for (const QString &f : masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        fields << f.trimmed();
    // Walks up from the new master. For example, if B's master is A and A is given B as master,
    // the walk meets A itself and refuses the link.
    for (TAdsDataSet *m = master; m; m = m->MasterDataSet())
        if (m == this)
            throw EAdsError(master == this ? QStringLiteral("Eine Tabelle kann nicht ihr eigener Master sein")
                                           : QStringLiteral("Die Master-Verknüpfung von %1 wäre ein Kreis").arg(m_tableName));
    // The size minus one leaves out the trailing rowid. An index on (KUNDE, DATUM) gives three
    // order columns, so at most two master fields can be linked.
    if (master && Active() && fields.size() > m_orderCols.size() - 1)
        throw EAdsError(QStringLiteral("Der Index von %1 hat weniger Felder als die Master-Verknüpfung").arg(m_tableName));
    if (Active())
        checkBrowse();
    const QPointer<TAdsDataSet> oldMaster = m_master;
    const QStringList oldFields = m_masterFields;
    // Keeps the detail lists of the old and the new master in step with m_master, and never adds
    // this table to a list twice.
    auto link = [this](TAdsDataSet *to, const QStringList &f) {
        if (m_master)
            m_master->m_details.removeAll(this);
        m_master = to;
        m_masterFields = f;
        if (to && !to->m_details.contains(this))
            to->m_details.append(this);
    };
    link(master, fields);
    if (!Active())
        return;
    try {
        // The first read applies the new link; a master field that cannot be read or converted
        // throws here.
        First();
    } catch (...) {
        // A master field that does not exist, a value the key cannot take: the old
        // link stays as it was.
        link(oldMaster, oldFields);
        // A second failure is dropped so that the first error is the one the caller sees.
        try {
            First();
        } catch (...) {
        }
        throw;
    }
}

int TAdsTable::fieldIndex(const QString &name) const
{
    // Throws NotFound instead of returning -1, so callers can index m_defs with the result at
    // once.
    if (TAdsField *f = FindField(name))
        return f->Index();
    throw EAdsError(QStringLiteral("Feld '%1' nicht gefunden in %2").arg(name, m_tableName), EAdsError::NotFound);
}

void TAdsTable::applyOrder()
{
    // Everything is worked out first, so a failure leaves the order in use.
    int currentIndex = -1;
    // Index names match without regard to case (upperAnsi). If two indexes fold to the same name,
    // the later one wins, since the loop does not stop at the first match.
    if (!m_indexName.trimmed().isEmpty()) {
        const QString wanted = AdsValue::upperAnsi(m_indexName.trimmed());
        for (int i = 0; i < m_indexes.size(); ++i)
            if (AdsValue::upperAnsi(m_indexes[i].name) == wanted)
                currentIndex = i;
        if (currentIndex < 0)
            throw EAdsError(QStringLiteral("Index '%1' nicht gefunden in %2").arg(m_indexName, m_tableName),
                            EAdsError::NotFound);
    } else if (!m_indexFieldNames.trimmed().isEmpty()) {
        // Field names are matched without regard to case, in their order.
        QStringList wanted;
        for (const QString &f : m_indexFieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            wanted << AdsValue::upperAnsi(f.trimmed());
        // An index over exactly these fields, else the first that begins with them.
        int leading = -1;
        // The loop stops at the first exact match. For the fields "KUNDE" and the indexes (KUNDE,
        // DATUM) then (KUNDE), the first index is noted as leading and the second is chosen as
        // exact.
        for (int i = 0; i < m_indexes.size() && currentIndex < 0; ++i) {
            QStringList have;
            for (const QString &f : m_indexes[i].fields())
                have << AdsValue::upperAnsi(f);
            if (have == wanted)
                currentIndex = i;
            else if (leading < 0 && have.mid(0, wanted.size()) == wanted)
                leading = i;
        }
        if (currentIndex < 0)
            currentIndex = leading;
        if (currentIndex < 0)
            throw EAdsError(QStringLiteral("Kein Index für die Felder '%1' in %2").arg(m_indexFieldNames, m_tableName),
                            EAdsError::NotFound);
    }
    // With no index chosen, orderCols is just the rowid, so records come in their rowid order.
    QList<int> orderCols;
    bool descending = false;
    if (currentIndex >= 0) {
        const TAdsIndexDef &ix = m_indexes.at(currentIndex);
        descending = ix.descending();
        for (const QString &f : ix.fields())
            orderCols << fieldIndex(f);
    }
    // The master link needs one leading index column per master field, checked here again because
    // the order itself may have changed.
    orderCols << kRowidCol;
    if (m_master && m_masterFields.size() > orderCols.size() - 1)
        throw EAdsError(QStringLiteral("Der Index von %1 hat weniger Felder als die Master-Verknüpfung").arg(m_tableName));
    // The descending flag applies to every column, the rowid included. A descending index on NAME
    // gives forward "NAME DESC, rowid DESC" and backward "NAME, rowid", with NAME in its quoted
    // form.
    QString forward;
    QString backward;
    for (int c : std::as_const(orderCols)) {
        const QString sep = forward.isEmpty() ? QString() : QStringLiteral(", ");
        forward += sep + colName(c) + (descending ? QLatin1String(" DESC") : QLatin1String(""));
        backward += sep + colName(c) + (descending ? QLatin1String("") : QLatin1String(" DESC"));
    }
    // Only now is any member changed. The cached FindKey statements are dropped because they carry
    // the old ORDER BY.
    m_findStatements.clear();
    m_currentIndex = currentIndex;
    m_orderCols = orderCols;
    m_descending = descending;
    m_orderForward = forward;
    m_orderBackward = backward;
}

QString TAdsTable::colName(int col) const
{
    return col == kRowidCol ? QStringLiteral("rowid") : m_quoted.at(col);
}

// The steps run in this order: in-use mark, connection, definitions and SQL texts, attach to the
// connection, then a first read. A failure in any step gives back what earlier steps took.
void TAdsTable::Open()
{
    if (Active())
        return;
    if (!m_connection)
        throw EAdsError(QStringLiteral("Die Tabelle %1 hat keine Verbindung").arg(m_tableName), EAdsError::State);
    m_connection->checkConnected();
    const QString path = m_connection->TablePath(m_tableName);
    QString error;
    AdsTableLock::Failure failure = AdsTableLock::Failure::None;
    // The in-use mark is taken before any connection, and its failure kind decides the error kind:
    // InUse, ReadOnly, or NotFound for everything else.
    if (!m_lock.acquire(path, m_exclusive, &error, &failure, m_inUseWaitMs)) {
        switch (failure) {
        case AdsTableLock::Failure::InUse:
            throw EAdsError(QStringLiteral("Die Tabelle %1 wird bereits benutzt").arg(m_tableName), EAdsError::InUse);
        case AdsTableLock::Failure::ReadOnly:
            throw EAdsError(error, EAdsError::ReadOnly);
        default:
            throw EAdsError(error, EAdsError::NotFound);
        }
    }
    try {
        // An exclusive open is refused by the lock when the file cannot be written.
        m_writeProtection = m_exclusive ? QString() : AdsTableLock::readOnlyReason(path);
        // Order of precedence: an unwritable file, then a read-only open, then a normal read-write
        // table.
        m_db = std::make_unique<SqlDb>(path, !m_writeProtection.isEmpty() ? SqlDb::Mode::Unwritable
                                             : m_readOnly                  ? SqlDb::Mode::ReadOnly
                                                                           : SqlDb::Mode::Table);
        QList<TAdsFieldDef> fields;
        AdsFile::readDefinitions(m_db->get(), &fields, &m_indexes, m_tableName);
        QStringList declared;
        m_quoted.clear();
        // The select list starts with rowid, so readRow takes column 0 as the rowid and field i
        // from column i + 1.
        m_selectList = QStringLiteral("rowid");
        QString marks;
        for (const TAdsFieldDef &d : fields) {
            declared << AdsFile::declaredType(d);
            m_quoted << Sql::quote(d.name);
            m_selectList += QLatin1String(", ") + m_quoted.last();
            marks += marks.isEmpty() ? QLatin1String("?") : QLatin1String(", ?");
        }
        m_selectByRowid = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(m_selectList, QLatin1String(AdsFile::kRecords));
        // One mark per field in definition order; Post binds m_edit in exactly this order.
        m_insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(QLatin1String(AdsFile::kRecords), m_quoted.join(QStringLiteral(", ")), marks);
        setupFields(fields, declared);
        applyOrder();
    } catch (const EAdsError &e) {
        clearFields();
        m_indexes.clear();
        releaseFile();
        if (e.kind() == EAdsError::InUse)
            throw EAdsError(QStringLiteral("Die Tabelle %1 wird von einem anderen Programm benutzt").arg(m_tableName),
                            EAdsError::InUse);
        throw;
    } catch (...) {
        clearFields();
        m_indexes.clear();
        releaseFile();
        throw;
    }
    m_path = path;
    // The counter kept for this path. bumpVersion raises it on each write, and fetchWith and
    // staleBuffer compare it.
    m_version = AdsFile::versionCounter(path);
    m_connection->attach(this);
    m_edit.clear();
    setState(TDataSetState::Browse);
    // The table is already marked Browse and attached here, so a failing first read must go
    // through Close to release them.
    try {
        First();
    } catch (...) {
        // A bad filter or master link: the open failed, so nothing stays held.
        Close();
        throw;
    }
}

// m_replace has a connection of its own and goes first. Resetting the transaction rolls it back
// while m_db still exists. schemaChanged finalizes the cached statements before their connection
// closes.
void TAdsTable::releaseFile() noexcept
{
    // Statements and the transaction before the connection, the connection before
    // the lock (AdsLock.h).
    m_replace.reset();
    m_transaction.reset();
    schemaChanged();
    forgetReads(); // a new connection counts its engine versions anew
    m_db.reset();
    m_lock.release();
    m_writeProtection.clear();
}

void TAdsTable::Close()
{
    if (!Active())
        return;
    // An unfinished transaction is rolled back. The counter is raised so that buffers read during
    // it count as stale.
    if (m_transaction) {
        m_transaction.reset(); // rolls back
        m_version->fetch_add(1);
    }
    releaseFile();
    if (m_connection)
        m_connection->detach(this);
    m_buffer.clear();
    m_pos = -1;
    clearRow();
    m_edit.clear();
    m_eof = m_bof = true;
    setState(TDataSetState::Inactive);
    clearFields();
    m_indexes.clear();
    m_currentIndex = -1;
    m_orderCols.clear();
    // Lets the details know, so they can show no record for this master.
    notifyDetailsClosed();
}

void TAdsTable::CheckBrowseMode()
{
    if (Active())
        checkBrowse();
}

// Called when the master moves: the detail posts its pending change and reads its set for the
// master's new record from the start.
void TAdsTable::masterChanged()
{
    if (!Active())
        return;
    checkBrowse();
    First();
}

// Every cached statement was prepared against the current schema and order. They are dropped
// together, and each is prepared anew on its next use.
void TAdsTable::schemaChanged()
{
    m_insertStmt.reset();
    m_findStatements.clear();
    m_statements.clear();
}

void TAdsTable::Refresh()
{
    checkActive();
    checkBrowse();
    // Keeps the cursor on the same record, read fresh from the file; otherwise starts from the
    // first record.
    if (m_hasRow && m_pos >= 0)
        resyncAt(m_buffer.at(m_pos));
    else
        First();
}

SqlStmt &TAdsTable::statement(const QString &sql)
{
    return m_statements.get(m_db->get(), sql);
}

// Master fields are paired with this table's order columns by position, not by name: the i-th
// master value is converted to the type of the i-th index column. The assert stops at the index's
// field count.
QList<QVariant> TAdsTable::masterValues() const
{
    QList<QVariant> out;
    for (int i = 0; i < m_masterFields.size(); ++i) {
        const TAdsField *mf = m_master->FieldByName(m_masterFields.at(i));
        HS_ASSERT(i < m_orderCols.size() - 1, break);
        out << AdsValue::toStorage(m_defs.at(m_orderCols.at(i)), mf->Value());
    }
    return out;
}

TAdsTable::Where TAdsTable::setConditions() const
{
    Where w;
    if (m_master) {
        // A master with no current record, or one whose record is only being inserted, gives the
        // term "0", which matches nothing, so the detail shows an empty set.
        if (!m_master->Active() || !m_master->m_hasRow || m_master->State() == TDataSetState::Insert) {
            w.add(QStringLiteral("0"));
            return w;
        }
        const QList<QVariant> values = masterValues();
        for (int i = 0; i < values.size(); ++i)
            w.addEqual(colName(m_orderCols.at(i)), values.at(i));
    }
    // The range compares prefixes of the key: start is inclusive from below, end inclusive from
    // above. It always compares in value order (descending is passed as false), whatever the index
    // direction.
    if (m_hasRange) {
        const QList<int> startCols = m_orderCols.mid(0, m_rangeStart.size());
        const QList<int> endCols = m_orderCols.mid(0, m_rangeEnd.size());
        if (!startCols.isEmpty())
            addCompare(w, startCols, keyValuesFor(startCols, m_rangeStart), true, true, false);
        if (!endCols.isEmpty())
            addCompare(w, endCols, keyValuesFor(endCols, m_rangeEnd), false, true, false);
    }
    for (const TAdsFilterCondition &f : m_filter) {
        const int idx = fieldIndex(f.field);
        const TAdsFieldDef &def = m_defs.at(idx);
        const QString c = Sql::quote(def.name);
        // A substring test. IFNULL makes a null column act as empty text, so the test fails for
        // it. With caseInsensitive both sides are folded: the column by the engine's upper() when
        // plainAscii allows it, else by adt_upper.
        if (f.op == TAdsFilterCondition::Contains) {
            const QString text = f.value.toString();
            if (f.caseInsensitive) {
                const QString folded = AdsValue::upperAnsi(text);
                w.add(QStringLiteral("instr(IFNULL(%1(%2), ''), ?) > 0").arg(plainAscii(folded) ? QLatin1String("upper") : QLatin1String("adt_upper"), c),
                      {folded});
            } else
                w.add(QStringLiteral("instr(IFNULL(%1, ''), ?) > 0").arg(c), {text});
            continue;
        }
        // The value is converted to the column's stored form. Case folding applies only when that
        // stored form is text.
        QVariant v = AdsValue::toStorage(def, f.value);
        QString col = c;
        if (f.caseInsensitive && v.typeId() == QMetaType::QString) {
            col = QStringLiteral("adt_upper(%1)").arg(c);
            v = AdsValue::upperAnsi(v.toString());
        }
        // Null sorts before any value, so each operator treats a null like the smallest value.
        // Less than a value includes nulls, and less than null is nothing ("0"). Less-or-equal
        // null means only nulls. Greater than null means any non-null. Greater-or-equal null means
        // every record ("1").
        const bool null = isNullValue(v);
        switch (f.op) {
        case TAdsFilterCondition::Equal:
            w.add(null ? col + QLatin1String(" IS NULL") : col + QLatin1String(" = ?"), null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        case TAdsFilterCondition::NotEqual:
            w.add(null ? col + QLatin1String(" IS NOT NULL") : QStringLiteral("(%1 IS NULL OR %1 <> ?)").arg(col),
                  null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        case TAdsFilterCondition::Less:
            w.add(null ? QStringLiteral("0") : QStringLiteral("(%1 IS NULL OR %1 < ?)").arg(col),
                  null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        case TAdsFilterCondition::LessOrEqual:
            w.add(null ? col + QLatin1String(" IS NULL") : QStringLiteral("(%1 IS NULL OR %1 <= ?)").arg(col),
                  null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        case TAdsFilterCondition::Greater:
            w.add(null ? col + QLatin1String(" IS NOT NULL") : col + QLatin1String(" > ?"),
                  null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        case TAdsFilterCondition::GreaterOrEqual:
            w.add(null ? QStringLiteral("1") : col + QLatin1String(" >= ?"), null ? QList<QVariant>() : QList<QVariant>{v});
            break;
        // Handled above with its own continue; listed so that every operator has a case.
        case TAdsFilterCondition::Contains:
            break;
        }
    }
    return w;
}

// Lexicographic comparison of (cols) with keys, a missing value sorting first:
// after = greater (in value order, or smaller for a descending order).
void TAdsTable::addCompare(Where &w, const QList<int> &cols, const QList<QVariant> &keys, bool after,
                           bool inclusive, bool descending) const
{
    // The direction in value order: an exclusive "after" on a descending index looks for smaller
    // values, so greater is false.
    const bool greater = after != descending;
    bool anyNull = false;
    for (const QVariant &k : keys)
        anyNull = anyNull || isNullValue(k);
    if (greater && !anyNull) {
        // Row values let SQLite seek in the index; rows with a null sort before any key.
        QStringList names;
        QStringList marks;
        for (int c : cols) {
            names << colName(c);
            marks << QStringLiteral("?");
        }
        const QString op = inclusive ? QStringLiteral(">=") : QStringLiteral(">");
        if (cols.size() == 1)
            w.add(QStringLiteral("%1 %2 ?").arg(names.first(), op), keys);
        else
            w.add(QStringLiteral("(%1) %2 (%3)").arg(names.join(QLatin1Char(',')), op, marks.join(QLatin1Char(','))), keys);
        return;
    }
    // Built from the last column outwards: strict(c) OR (equal(c) AND rest).
    QString expr = inclusive ? QStringLiteral("1") : QStringLiteral("0");
    QList<QVariant> params;
    for (int i = int(cols.size()) - 1; i >= 0; --i) {
        const QString c = colName(cols.at(i));
        const QVariant &k = keys.at(i);
        const bool null = isNullValue(k);
        QString strict;
        QList<QVariant> strictParams;
        if (greater) {
            strict = null ? c + QLatin1String(" IS NOT NULL") : c + QLatin1String(" > ?");
        } else {
            // Going down, a null column counts as smaller than any value, and nothing is smaller
            // than null.
            strict = null ? QStringLiteral("0") : QStringLiteral("(%1 < ? OR %1 IS NULL)").arg(c);
        }
        if (!null)
            strictParams << k;
        const QString equal = null ? c + QLatin1String(" IS NULL") : c + QLatin1String(" = ?");
        // Parameters follow the order of the marks in the text: strict, then equal, then the inner
        // expression built so far.
        QList<QVariant> next = strictParams;
        if (!null)
            next << k;
        next += params;
        expr = QStringLiteral("(%1 OR (%2 AND %3))").arg(strict, equal, expr);
        params = next;
    }
    w.add(expr, params);
}

// The values of the order columns in their stored form, rowid last. They compare with
// keyValuesFor's output and bind straight into addCompare.
QList<QVariant> TAdsTable::keyOf(const Row &row) const
{
    QList<QVariant> key;
    for (int c : m_orderCols)
        key << (c == kRowidCol ? QVariant(row.rowid) : row.values.at(c));
    return key;
}

QList<QVariant> TAdsTable::keyValuesFor(const QList<int> &cols, const QVariantList &values) const
{
    QList<QVariant> out;
    for (int i = 0; i < cols.size(); ++i)
        out << (cols.at(i) == kRowidCol ? values.at(i) : AdsValue::toStorage(m_defs.at(cols.at(i)), values.at(i)));
    return out;
}

// Relies on the column layout of m_selectList: rowid first, then the fields in definition order.
TAdsTable::Row TAdsTable::readRow(SqlStmt &st) const
{
    Row r;
    r.rowid = st.columnInt64(0);
    const int n = int(m_defs.size());
    r.values.reserve(n);
    for (int i = 0; i < n; ++i)
        r.values.append(st.column(i + 1));
    return r;
}

QString TAdsTable::selectSql(const Where &w, bool backward, int limit) const
{
    const QString &order = backward ? m_orderBackward : m_orderForward;
    QString sql = QStringLiteral("SELECT ") + m_selectList + QStringLiteral(" FROM ") + QLatin1String(AdsFile::kRecords);
    if (!w.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.sql;
    sql += QStringLiteral(" ORDER BY ") + order;
    // A limit of 0 or less reads the whole set.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return sql;
}

QList<TAdsTable::Row> TAdsTable::fetch(const Where &w, bool backward, int limit)
{
    // Goes through the per-connection statement cache, keyed by the SQL text.
    return fetchWith(statement(selectSql(w, backward, limit)), w.params, backward, limit);
}

QList<TAdsTable::Row> TAdsTable::fetchWith(SqlStmt &stmt, const QList<QVariant> &params, bool backward, int limit)
{
    // Our counter is read before the read starts, so a write during the read leaves it lower than
    // the counter after. The noted versions are then at worst too old, which only costs a new read
    // later.
    const quint64 ours = m_version->load();
    SqlStmtUse st(stmt);
    st->bindAll(params);
    QList<Row> rows;
    rows.reserve(limit);
    while (st->step())
        rows.append(readRow(*st));
    // Backward reads come in reverse order. Turning them round keeps every buffer in forward
    // order, whichever way it was read.
    if (backward)
        std::reverse(rows.begin(), rows.end());
    // The read has ended, so this is the version of what it read.
    m_fetched = {ours, engineDataVersion(m_db->get())};
    m_bufferVersion = m_version->load();
    return rows;
}

// Pairs our counter with the engine's data version. Equality with a noted pair means neither this
// program's handles nor other programs have written since.
TAdsTable::Versions TAdsTable::currentVersions()
{
    const quint64 ours = m_version->load();
    {
        // The engine learns of other programs' commits when a read begins.
        SqlStmtUse st(statement(QStringLiteral("PRAGMA data_version")));
        st->step();
    }
    return {ours, engineDataVersion(m_db->get())};
}

// Notes a set end at `row`: its rowid, the order and WHERE text, the parameters, and the versions
// of the read that found it. Always returns a value.
std::optional<TAdsTable::SetEnd> TAdsTable::setEndAt(const Row &row, const Where &w) const
{
    return SetEnd{row.rowid, m_orderForward + QLatin1Char('\n') + w.sql, w.params, m_fetched};
}

// Whether `end` still shows that `row` has no neighbour on its side: same record,
// conditions and order, and nothing written since (a transaction the engine rolled
// back by itself took writes back without our counter).
bool TAdsTable::holds(const std::optional<SetEnd> &end, const Row &row)
{
    // TransactionLost: the engine may have taken writes back without raising our counter.
    if (!end || end->rowid != row.rowid || TransactionLost())
        return false;
    const Where w = setConditions();
    // The length check is a cheap way to reject before the two texts are compared.
    if (end->conditions.size() != m_orderForward.size() + 1 + w.sql.size()
        || end->conditions != m_orderForward + QLatin1Char('\n') + w.sql || !sameParams(end->params, w.params))
        return false;
    return currentVersions() == end->seen;
}

// After this, First, Next and Prior read from the file again instead of trusting a noted end or
// the first block.
void TAdsTable::forgetReads()
{
    m_setStart.reset();
    m_setEnd.reset();
    m_firstBlock.reset();
}

// Finds the record by rowid alone, whatever the conditions are; nullopt when it is gone.
std::optional<TAdsTable::Row> TAdsTable::readFresh(qint64 rowid)
{
    SqlStmtUse st(statement(m_selectByRowid));
    st->bind(1, rowid);
    if (st->step())
        return readRow(*st);
    return std::nullopt;
}

bool TAdsTable::hasConditions() const
{
    return m_master || m_hasRange || !m_filter.isEmpty();
}

bool TAdsTable::rowMatches(qint64 rowid)
{
    // With no conditions every rowid counts as matching; existence is not checked here.
    if (!hasConditions())
        return true;
    Where w = setConditions();
    // A master link without fields, or a range without values, adds no term.
    if (w.sql.isEmpty())
        return true;
    SqlStmtUse st(statement(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ? AND %2")
                                .arg(QLatin1String(AdsFile::kRecords), w.sql)));
    st->bindAll(QList<QVariant>{rowid} + w.params);
    return st->step();
}

void TAdsTable::scrolled()
{
    emit afterScroll();
    notifyDetails();
}

void TAdsTable::showRow(const Row &row, bool eof, bool bof)
{
    // If the cursor does not stand on this row, the buffer becomes just this row, so m_pos is
    // valid again.
    HS_ASSERT(m_pos >= 0 && m_pos < m_buffer.size() && m_buffer.at(m_pos).rowid == row.rowid, m_buffer = {row}; m_pos = 0);
    setRow(row.values);
    m_eof = eof;
    m_bof = bof;
    scrolled();
}

void TAdsTable::showEmpty()
{
    // Leaves no position (m_pos -1), with both end flags set, and still tells listeners and
    // details.
    m_buffer.clear();
    m_pos = -1;
    clearRow();
    m_eof = m_bof = true;
    scrolled();
}

void TAdsTable::checkBrowse()
{
    // Moving on posts a pending change, as the platform's data sets do; details
    // post theirs before their master moves.
    if (State() == TDataSetState::Edit || State() == TDataSetState::Insert)
        Post();
    checkDetailsBrowse();
}

// Reads the first block of the set and stands on its first row. The start of the set is always
// known here; the end is known only when the block came back short.
void TAdsTable::First()
{
    checkActive();
    checkBrowse();
    const Where w = setConditions();
    const QString sql = selectSql(w, false, kBlock);
    // Setting a filter moves first, and a grid then reads from the first record:
    // the same block while nothing changed, so the filter scans the file once.
    if (m_firstBlock && m_firstBlock->sql == sql && sameParams(m_firstBlock->params, w.params) && !TransactionLost()
        && currentVersions() == m_firstBlock->seen) {
        m_buffer = m_firstBlock->rows;
        m_fetched = m_firstBlock->seen;
        m_bufferVersion = m_fetched.ours;
    } else {
        m_buffer = fetchWith(statement(sql), w.params, false, kBlock);
        m_firstBlock = FirstBlock{sql, w.params, m_fetched, m_buffer};
    }
    if (m_buffer.isEmpty()) {
        showEmpty();
        return;
    }
    m_setStart = setEndAt(m_buffer.first(), w);
    // For example a set of 100 records comes back in one block of 100, fewer than 256. Next on the
    // last row then needs no read while holds() shows nothing has changed.
    if (m_buffer.size() < kBlock)
        m_setEnd = setEndAt(m_buffer.last(), w);
    m_pos = 0;
    showRow(m_buffer.first(), false, true);
}

void TAdsTable::Last()
{
    checkActive();
    checkBrowse();
    const Where w = setConditions();
    // Read backward and turned round by fetchWith, so the last buffered row is the last record of
    // the set.
    m_buffer = fetch(w, true, kBlock);
    if (m_buffer.isEmpty()) {
        showEmpty();
        return;
    }
    m_setEnd = setEndAt(m_buffer.last(), w);
    if (m_buffer.size() < kBlock)
        m_setStart = setEndAt(m_buffer.first(), w);
    m_pos = int(m_buffer.size()) - 1;
    showRow(m_buffer.last(), true, false);
}

bool TAdsTable::staleBuffer() const
{
    // False while no counter is set, as before the first Open.
    return m_version && m_version->load() != m_bufferVersion;
}

bool TAdsTable::fetchForward()
{
    const Where set = setConditions();
    Where w = set;
    // The block starts strictly after the last buffered key.
    addCompare(w, m_orderCols, keyOf(m_buffer.last()), true, false, m_descending);
    QList<Row> rows = fetch(w, false, kScanBlock);
    if (rows.isEmpty()) {
        m_setEnd = setEndAt(m_buffer.last(), set);
        return false;
    }
    if (rows.size() < kScanBlock)
        m_setEnd = setEndAt(rows.last(), set);
    // Once the buffer is larger than kBlock, only its last row stays, at index 0. The cursor
    // stands there when this is called, so Next's ++m_pos reaches the first new row. For example a
    // buffer of 1280 rows keeps row 1279, and 1025 rows remain.
    if (m_buffer.size() > kBlock) {
        m_buffer.remove(0, m_buffer.size() - 1);
        m_pos = 0;
    }
    m_buffer.append(std::move(rows));
    return true;
}

bool TAdsTable::fetchBackward()
{
    const Where set = setConditions();
    Where w = set;
    // The block ends strictly before the first buffered key.
    addCompare(w, m_orderCols, keyOf(m_buffer.first()), false, false, m_descending);
    QList<Row> rows = fetch(w, true, kScanBlock);
    if (rows.isEmpty()) {
        m_setStart = setEndAt(m_buffer.first(), set);
        return false;
    }
    if (rows.size() < kScanBlock)
        m_setStart = setEndAt(rows.first(), set);
    // The cursor is at index 0 here, so only that row stays.
    if (m_buffer.size() > kBlock)
        m_buffer.resize(m_pos + 1);
    // m_pos then points at the same row after the prepend. With 1024 new rows it becomes 1024, and
    // Prior's --m_pos lands on the row just before it.
    m_pos += int(rows.size());
    rows.append(std::move(m_buffer));
    m_buffer = std::move(rows);
    return true;
}

void TAdsTable::Next()
{
    checkActive();
    checkBrowse();
    // No position means an empty set.
    if (m_pos < 0) {
        m_eof = true;
        return;
    }
    HS_ASSERT(m_pos < m_buffer.size(), First(); return);
    if (staleBuffer()) {
        // Another handle wrote: read on from the current key again.
        const Row current = m_buffer.at(m_pos);
        Where w = setConditions();
        addCompare(w, m_orderCols, keyOf(current), true, true, m_descending);
        // The read includes the current key. If the current record is still first, the move goes
        // on as usual; if it is gone, the next record that follows in the order becomes current,
        // and that counts as the move.
        m_buffer = fetch(w, false, kBlock);
        m_pos = 0;
        if (m_buffer.isEmpty()) {
            // Nothing at or after the current key: the old row stays alone as the buffer, and the
            // end flag is set.
            m_buffer = {current};
            m_eof = true;
            return;
        }
        if (m_buffer.first().rowid != current.rowid) {
            showRow(m_buffer.first(), false, false);
            return;
        }
    }
    // A short read showed where the set ends: no need to look past it again.
    if (m_pos + 1 < m_buffer.size() || (!holds(m_setEnd, m_buffer.last()) && fetchForward())) {
        ++m_pos;
        showRow(m_buffer.at(m_pos), false, false);
        return;
    }
    m_eof = true;
}

void TAdsTable::Prior()
{
    checkActive();
    checkBrowse();
    if (m_pos < 0) {
        m_bof = true;
        return;
    }
    HS_ASSERT(m_pos < m_buffer.size(), Last(); return);
    if (staleBuffer()) {
        const Row current = m_buffer.at(m_pos);
        Where w = setConditions();
        // Mirrors Next: reads backward up to and including the current key.
        addCompare(w, m_orderCols, keyOf(current), false, true, m_descending);
        m_buffer = fetch(w, true, kBlock);
        if (m_buffer.isEmpty()) {
            m_buffer = {current};
            m_pos = 0;
            m_bof = true;
            return;
        }
        m_pos = int(m_buffer.size()) - 1;
        if (m_buffer.last().rowid != current.rowid) {
            showRow(m_buffer.last(), false, false);
            return;
        }
    }
    if (m_pos > 0 || (!holds(m_setStart, m_buffer.first()) && fetchBackward())) {
        --m_pos;
        showRow(m_buffer.at(m_pos), false, false);
        return;
    }
    m_bof = true;
}

// Counts under the same conditions as navigation. A pending change is not posted, so a record
// being inserted is not counted.
int TAdsTable::RecordCount()
{
    checkActive();
    const Where w = setConditions();
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(AdsFile::kRecords);
    if (!w.sql.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.sql;
    SqlStmtUse st(statement(sql));
    st->bindAll(w.params);
    st->step();
    return int(st->column(0).toLongLong());
}

// Stands on the first record after `from` in the order; `inclusive` also allows `from` itself.
// When none follows, it stands on the nearest record before `from` with the end flag set; with
// neither, the set is shown empty.
void TAdsTable::moveAfter(const Row &from, bool inclusive)
{
    Where w = setConditions();
    addCompare(w, m_orderCols, keyOf(from), true, inclusive, m_descending);
    m_buffer = fetch(w, false, kBlock);
    if (!m_buffer.isEmpty()) {
        m_pos = 0;
        showRow(m_buffer.first(), false, false);
        return;
    }
    // Nothing follows: stand on the new last record with the end flag set.
    Where back = setConditions();
    addCompare(back, m_orderCols, keyOf(from), false, false, m_descending);
    m_buffer = fetch(back, true, kBlock);
    if (m_buffer.isEmpty()) {
        showEmpty();
        return;
    }
    m_pos = int(m_buffer.size()) - 1;
    showRow(m_buffer.last(), true, false);
}

// `row` is taken by value: moveAfter reads its key again after replacing m_buffer, and a reference
// into the buffer would not survive that.
void TAdsTable::resyncAt(Row row)
{
    const std::optional<Row> fresh = readFresh(row.rowid);
    if (fresh && rowMatches(fresh->rowid)) {
        m_buffer = {*fresh};
        m_pos = 0;
        m_bufferVersion = m_version->load();
        showRow(*fresh, false, false);
        return;
    }
    moveAfter(row, true);
}

bool TAdsTable::FindKey(const QVariantList &values)
{
    checkActive();
    checkBrowse();
    // Takes one value per leading index field, 1 up to the field count without the rowid.
    if (values.isEmpty() || values.size() > m_orderCols.size() - 1)
        throw EAdsError(QStringLiteral("FindKey braucht 1 bis %1 Werte für den Index").arg(m_orderCols.size() - 1));
    const QList<int> cols = m_orderCols.mid(0, values.size());
    const QList<QVariant> keys = keyValuesFor(cols, values);
    // The parameters are exactly `keys` in order, which the cached statement relies on when
    // fetchWith binds them.
    auto addKeys = [&](Where &w) {
        for (int i = 0; i < cols.size(); ++i)
            w.addEqual(colName(cols.at(i)), keys.at(i));
    };
    QList<Row> rows;
    // A null key needs IS NULL and so different SQL; such finds, and finds under conditions, go
    // through the general path.
    if (!hasConditions() && std::none_of(keys.begin(), keys.end(), isNullValue)) {
        // Finds without further conditions repeat one statement per key length.
        if (m_findStatements.size() <= size_t(cols.size()))
            m_findStatements.resize(size_t(cols.size()) + 1);
        // Indexed by key length. For example FindKey on two values uses slot 2. applyOrder and
        // schemaChanged drop these statements.
        std::unique_ptr<SqlStmt> &st = m_findStatements[size_t(cols.size())];
        if (!st) {
            Where w;
            addKeys(w);
            st = std::make_unique<SqlStmt>(m_db->get(), QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                                                            .arg(m_selectList, QLatin1String(AdsFile::kRecords), w.sql, m_orderForward));
        }
        rows = fetchWith(*st, keys, false, 1);
    } else {
        Where w = setConditions();
        addKeys(w);
        rows = fetch(w, false, 1);
    }
    if (rows.isEmpty())
        return false;
    m_buffer = rows;
    m_pos = 0;
    showRow(rows.first(), false, false);
    return true;
}

// Matches any fields, not only index fields. The first match in the current order becomes current;
// the buffer then holds just that row.
bool TAdsTable::Locate(const QString &fields, const QVariantList &values)
{
    checkActive();
    checkBrowse();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        throw EAdsError(QStringLiteral("Locate braucht gleich viele Felder und Werte"));
    Where w = setConditions();
    for (int i = 0; i < names.size(); ++i) {
        const int idx = fieldIndex(names.at(i).trimmed());
        w.addEqual(Sql::quote(m_defs.at(idx).name), AdsValue::toStorage(m_defs.at(idx), values.at(i)));
    }
    const QList<Row> rows = fetch(w, false, 1);
    if (rows.isEmpty())
        return false;
    m_buffer = rows;
    m_pos = 0;
    showRow(rows.first(), false, false);
    return true;
}

void TAdsTable::SetRange(const QVariantList &start, const QVariantList &end)
{
    checkActive();
    checkBrowse();
    if (start.size() > m_orderCols.size() - 1 || end.size() > m_orderCols.size() - 1)
        throw EAdsError(QStringLiteral("Der Bereich hat mehr Werte als der Index Felder"));
    // Convert now, so a bad value fails here and not on every move.
    keyValuesFor(m_orderCols.mid(0, start.size()), start);
    keyValuesFor(m_orderCols.mid(0, end.size()), end);
    // The values are stored as given; setConditions converts them again on each read.
    m_rangeStart = start;
    m_rangeEnd = end;
    m_hasRange = true;
    First();
}

void TAdsTable::CancelRange()
{
    m_hasRange = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    if (Active())
        First();
}

void TAdsTable::SetFilter(const QList<TAdsFilterCondition> &conditions)
{
    // While closed, the conditions are stored unchecked; a wrong field or value then fails at the
    // first read, which makes Open close again.
    if (Active()) {
        checkBrowse();
        for (const TAdsFilterCondition &c : conditions)
            if (c.op != TAdsFilterCondition::Contains)
                AdsValue::toStorage(m_defs.at(fieldIndex(c.field)), c.value);
            else
                fieldIndex(c.field);
    }
    m_filter = conditions;
    if (Active())
        First();
}

void TAdsTable::ClearFilter()
{
    m_filter.clear();
    if (Active())
        First();
}

void TAdsTable::checkCanModify() const
{
    TAdsDataSet::checkCanModify();
}

void TAdsTable::Append()
{
    checkActive();
    checkBrowse();
    checkWritable();
    // One invalid QVariant per field, which binds as NULL unless it is set.
    m_edit = QList<QVariant>(m_defs.size());
    // The master's current values fill the leading index columns, so the new record belongs to the
    // detail set.
    if (m_master && m_master->Active() && m_master->m_hasRow) {
        // A new detail record belongs to the master's current record.
        const QList<QVariant> values = masterValues();
        for (int i = 0; i < values.size(); ++i)
            m_edit[m_orderCols.at(i)] = values.at(i);
    }
    setState(TDataSetState::Insert);
}

void TAdsTable::Insert()
{
    // Records have no place of their own to insert at, so this does the same as Append.
    Append();
}

void TAdsTable::Edit()
{
    checkActive();
    if (State() == TDataSetState::Edit || State() == TDataSetState::Insert)
        return;
    checkWritable();
    // With no current record, editing starts a new record instead.
    if (!m_hasRow || m_pos < 0) {
        Append();
        return;
    }
    HS_ASSERT(m_pos < m_buffer.size(), First(); return);
    // Edit the record as it is now in the file, not as it was buffered.
    const Row current = m_buffer.at(m_pos);
    const std::optional<Row> fresh = readFresh(current.rowid);
    if (!fresh) {
        // The cursor moves on to the record that follows before the error is raised.
        moveAfter(current, true);
        throw EAdsError(QStringLiteral("Der Datensatz wurde inzwischen gelöscht"), EAdsError::NotFound);
    }
    m_buffer[m_pos] = *fresh;
    setRow(fresh->values);
    // The base against which Post finds the changed columns; m_edit is the copy that changes.
    m_editOld = *fresh;
    m_edit = fresh->values;
    setState(TDataSetState::Edit);
}

// Raises the counter, then adopts it as this buffer's version, so our own write does not make our
// buffer stale while any other handle comparing the counter sees a change.
void TAdsTable::bumpVersion()
{
    m_version->fetch_add(1);
    m_bufferVersion = m_version->load();
}

void TAdsTable::AddRecordWriter(QObject *owner, std::function<void()> write)
{
    // One writer per owner: a second call for the same owner replaces the writer.
    for (auto &w : m_recordWriters)
        if (w.first == owner) {
            w.second = std::move(write);
            return;
        }
    m_recordWriters.append({owner, std::move(write)});
}

void TAdsTable::UpdateRecord()
{
    if (State() != TDataSetState::Edit && State() != TDataSetState::Insert)
        return;
    // Writers whose owner has gone are dropped before the rest are called.
    m_recordWriters.removeIf([](const auto &w) { return w.first.isNull(); });
    // A copy: a writer may add or drop writers.
    const auto writers = m_recordWriters;
    for (const auto &[owner, write] : writers)
        if (owner)
            write();
}

// Writers put their values into m_edit first. An insert binds every field and gets its rowid from
// the engine. An update writes only the changed columns; with none changed, nothing is written and
// the counter stays. Afterwards the cursor stands on the posted record, or on the one after it
// when the record is outside the set.
void TAdsTable::Post()
{
    checkActive();
    if (State() != TDataSetState::Edit && State() != TDataSetState::Insert)
        return;
    UpdateRecord();
    // A transaction the engine took back would make this write commit on its own.
    checkTransaction();
    Row posted;
    if (State() == TDataSetState::Insert) {
        if (!m_insertStmt)
            m_insertStmt = std::make_unique<SqlStmt>(m_db->get(), m_insertSql);
        {
            SqlStmtUse st(*m_insertStmt);
            st->bindAll(m_edit);
            st->step();
        }
        // The insert ran on this connection just now, so the last insert rowid is the new
        // record's.
        posted.rowid = sqlite3_last_insert_rowid(m_db->get());
        posted.values = m_edit;
        bumpVersion();
        setState(TDataSetState::Browse);
        m_edit.clear();
        if (rowMatches(posted.rowid)) {
            m_buffer = {posted};
            m_pos = 0;
            showRow(posted, false, false);
        } else {
            // The new record lies outside the set: the cursor stands on the record that follows
            // its place in the order.
            moveAfter(posted, false);
        }
        return;
    }
    QStringList sets;
    QList<QVariant> params;
    for (int i = 0; i < m_defs.size(); ++i) {
        const QVariant &a = m_edit.at(i);
        const QVariant &b = m_editOld.values.at(i);
        // Null against a value differs, two nulls are equal, and otherwise the values are
        // compared.
        if (isNullValue(a) != isNullValue(b) || (!isNullValue(a) && a != b)) {
            sets << Sql::quote(m_defs[i].name) + QLatin1String(" = ?");
            params << a;
        }
    }
    posted.rowid = m_editOld.rowid;
    posted.values = m_edit;
    // Read before our own write counts as a change: whether the rows around the
    // cursor are still what the file holds.
    const bool bufferFresh = !staleBuffer();
    if (!sets.isEmpty()) {
        SqlStmtUse st(statement(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(QLatin1String(AdsFile::kRecords), sets.join(QStringLiteral(", ")))));
        st->bindAll(params + QList<QVariant>{posted.rowid});
        st->step();
        bumpVersion();
    }
    const Row old = m_editOld;
    setState(TDataSetState::Browse);
    m_edit.clear();
    if (rowMatches(posted.rowid)) {
        // A record that keeps its place in the order keeps the rows read around it,
        // so the next move reads no new block.
        if (bufferFresh && m_pos >= 0 && m_pos < m_buffer.size() && m_buffer.at(m_pos).rowid == posted.rowid
            && keyOf(posted) == keyOf(old)) {
            m_buffer[m_pos] = posted;
            showRow(posted, false, false);
            return;
        }
        m_buffer = {posted};
        m_pos = 0;
        showRow(posted, false, false);
    } else {
        // The record left the set (a changed key under a range or master link).
        moveAfter(old, false);
    }
}

// A record being inserted is only discarded. A pending edit is cancelled, not posted, before the
// record is deleted.
void TAdsTable::Delete()
{
    checkActive();
    if (State() == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (State() == TDataSetState::Edit)
        Cancel();
    checkWritable();
    if (!m_hasRow || m_pos < 0)
        throw EAdsError(QStringLiteral("Kein Datensatz zum Löschen"), EAdsError::State);
    HS_ASSERT(m_pos < m_buffer.size(), First(); return);
    // Details post their pending changes while their master record still exists.
    checkDetailsBrowse();
    const Row current = m_buffer.at(m_pos);
    // Read before our own write counts as a change, as in Post.
    const bool bufferFresh = !staleBuffer();
    {
        SqlStmtUse st(statement(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(QLatin1String(AdsFile::kRecords))));
        st->bind(1, current.rowid);
        st->step();
    }
    bumpVersion();
    // The rows read after it are still what the file holds: no read for the next one.
    if (bufferFresh && m_pos + 1 < m_buffer.size()) {
        m_buffer.remove(m_pos);
        showRow(m_buffer.at(m_pos), false, false);
        return;
    }
    moveAfter(current, false);
}

qint64 TAdsTable::RecordId() const
{
    // 0 means no record: closed, empty, or inserting a record that has no rowid yet.
    if (!Active() || !m_hasRow || m_pos < 0 || m_pos >= m_buffer.size() || State() == TDataSetState::Insert)
        return 0;
    return m_buffer.at(m_pos).rowid;
}

int TAdsTable::DeleteRecords(const QList<qint64> &ids)
{
    checkActive();
    checkBrowse();
    checkWritable();
    int deleted = 0;
    if (!ids.isEmpty()) {
        // All chunks are kept or rolled back together. `deleted` counts only rows really removed,
        // so missing ids and repeated ids count once or not at all.
        SqlSavepoint change(m_db->get());
        // Many ids a statement: a statement per id takes a quarter longer.
        for (qsizetype at = 0; at < ids.size(); at += kDeleteChunk) {
            const int n = int(qMin<qsizetype>(kDeleteChunk, ids.size() - at));
            // For example n = 3 gives "?,?,?", one mark per id in the chunk.
            QString marks = QStringLiteral("?");
            marks.reserve(2 * n);
            for (int k = 1; k < n; ++k)
                marks += QLatin1String(",?");
            SqlStmtUse st(statement(QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(QLatin1String(AdsFile::kRecords), marks)));
            for (int k = 0; k < n; ++k)
                if (sqlite3_bind_int64(st->get(), k + 1, ids.at(at + k)) != SQLITE_OK)
                    throw Sql::error(m_db->get(), m_tableName);
            st->step();
            deleted += sqlite3_changes(m_db->get());
        }
        change.release();
        bumpVersion();
    }
    // First reads anew even when no id was given.
    First();
    return deleted;
}

void TAdsTable::BeginTransaction()
{
    checkActive();
    if (m_transaction)
        throw EAdsError(QStringLiteral("Es läuft bereits eine Transaktion"), EAdsError::State);
    if (!m_writeProtection.isEmpty())
        throw EAdsError(m_writeProtection, EAdsError::ReadOnly);
    try {
        // The write lock is taken at once (BEGIN IMMEDIATE). A busy engine is reported as the
        // table's in-use error.
        m_transaction = std::make_unique<SqlTransaction>(m_db->get());
    } catch (const EAdsError &e) {
        if (e.kind() == EAdsError::InUse)
            throw Sql::error(m_db->get(), m_tableName);
        throw;
    }
}

void TAdsTable::HoldForReplace(const QString &scratch)
{
    // Requires an active, exclusive, writable table outside a lost transaction, and posts any
    // pending change first.
    checkExclusive("Ersetzen");
    checkBrowse();
    if (m_transaction || m_replace)
        throw EAdsError(QStringLiteral("Es läuft bereits eine Transaktion"), EAdsError::State);
    // A connection of its own holds the lock, so this one stays free to read.
    m_replace = std::make_unique<SqlReplaceHold>(m_path, scratch, m_tableName);
}

void TAdsTable::ReplaceContent(const QString &built)
{
    checkActive();
    if (!m_replace)
        throw EAdsError(QStringLiteral("Die Tabelle %1 wird nicht zum Ersetzen gehalten").arg(m_tableName), EAdsError::State);
    // The hold is taken out of m_replace, so it ends whatever happens here. If replaceWith throws,
    // its destructor leaves the file unchanged and the table stays open.
    const std::unique_ptr<SqlReplaceHold> hold = std::move(m_replace);
    AdsTableLock mark;
    QString error;
    AdsTableLock::Failure failure = AdsTableLock::Failure::None;
    // The built file is marked exclusively with no wait, so nothing else uses it while it is
    // copied.
    if (!mark.acquire(built, true, &error, &failure, 0))
        throw EAdsError(error, failure == AdsTableLock::Failure::InUse ? EAdsError::InUse : EAdsError::NotFound);
    {
        // The source connection closes at the end of this block, before the mark is released at
        // the end of the function: connection before lock.
        SqlDb source(built, SqlDb::Mode::Table);
        hold->replaceWith(source.get());
    }
    // The definitions read at the open are the former ones.
    Close();
}

void TAdsTable::CopyTo(const QString &file)
{
    checkActive();
    if (m_transaction)
        throw EAdsError(QStringLiteral("Es läuft bereits eine Transaktion"), EAdsError::State);
    // Mode::Create makes the new file, and the online backup writes all of the table's database
    // into it.
    SqlDb copy(file, SqlDb::Mode::Create);
    Sql::copyDatabase(copy.get(), m_db->get(), m_tableName);
}

bool TAdsTable::TransactionLost() const
{
    // A transaction object is still held while the engine is back in autocommit: the engine has
    // rolled the transaction back by itself.
    return m_transaction && m_db && sqlite3_get_autocommit(m_db->get());
}

void TAdsTable::Commit()
{
    checkActive();
    if (!m_transaction)
        return;
    checkBrowse();
    checkTransaction();
    // On failure the transaction stays open and m_transaction still owns it, so Rollback or Close
    // can end it.
    m_transaction->commit();
    m_transaction.reset();
    bumpVersion();
}

void TAdsTable::Rollback()
{
    checkActive();
    if (!m_transaction)
        return;
    // The pending change is dropped, not posted, since the transaction it would have joined ends
    // without being written.
    Cancel();
    // Resetting the transaction rolls it back; the raised counter marks every buffer read during
    // it as stale.
    m_transaction.reset();
    bumpVersion();
    if (m_hasRow && m_pos >= 0)
        resyncAt(m_buffer.at(m_pos));
    else
        First();
}

void TAdsTable::checkWritable() const
{
    // Checked in this order: opened read-only, then a file that cannot be written, then a lost
    // transaction.
    if (m_readOnly)
        throw EAdsError(QStringLiteral("Die Tabelle %1 ist schreibgeschützt geöffnet").arg(m_tableName), EAdsError::ReadOnly);
    if (!m_writeProtection.isEmpty())
        throw EAdsError(m_writeProtection, EAdsError::ReadOnly);
    checkTransaction();
}

void TAdsTable::checkTransaction() const
{
    // Writing on would commit each record by itself on top of the rolled-back state.
    if (TransactionLost())
        throw EAdsError(QStringLiteral("Die Änderungen an der Tabelle %1 wurden vom Datenbanksystem zurückgenommen").arg(m_tableName),
                        EAdsError::State);
}

// Used by the operations that rebuild or replace the whole table, which need no other user and a
// writable file.
void TAdsTable::checkExclusive(const char *what) const
{
    checkActive();
    if (!m_exclusive)
        throw EAdsError(QStringLiteral("%1: die Tabelle %2 muss exklusiv geöffnet sein").arg(QLatin1String(what), m_tableName),
                        EAdsError::State);
    checkWritable();
}

void TAdsTable::EmptyTable()
{
    checkExclusive("Leeren");
    // A pending change is discarded, not posted, since every record is about to go.
    Cancel();
    {
        SqlSavepoint change(m_db->get());
        Sql::exec(m_db->get(), QStringLiteral("DELETE FROM ") + QLatin1String(AdsFile::kRecords));
        change.release();
    }
    bumpVersion();
    First();
}

void TAdsTable::Reindex()
{
    checkExclusive("Neu indizieren");
    checkBrowse();
    // Rebuilds the indexes of the records table; the raised counter makes the buffers of other
    // handles stale.
    Sql::exec(m_db->get(), QStringLiteral("REINDEX ") + QLatin1String(AdsFile::kRecords));
    bumpVersion();
    First();
}

void TAdsTable::PackTable()
{
    checkExclusive("Packen");
    checkBrowse();
    if (m_transaction)
        throw EAdsError(QStringLiteral("Packen geht nicht während einer Transaktion"), EAdsError::State);
    // VACUUM cannot run inside a transaction; the cached statements are finalized first, and First
    // reads the rebuilt file afresh.
    schemaChanged();
    Sql::exec(m_db->get(), QStringLiteral("VACUUM"));
    Sql::exec(m_db->get(), QStringLiteral("REINDEX ") + QLatin1String(AdsFile::kRecords));
    bumpVersion();
    First();
}

void TAdsTable::AddIndex(const TAdsIndexDef &index)
{
    checkExclusive("Index anlegen");
    checkBrowse();
    // Built before any change, so a bad definition fails while nothing has been touched yet.
    const QString sql = AdsFile::createIndexSql(index, m_defs);
    QList<TAdsIndexDef> indexes = m_indexes;
    // An index of the same name, compared without regard to case, is replaced in place rather than
    // added a second time.
    int pos = -1;
    for (int i = 0; i < indexes.size(); ++i)
        if (AdsValue::upperAnsi(indexes[i].name) == AdsValue::upperAnsi(index.name))
            pos = i;
    {
        // The drop, the create and the new definitions are kept together. If the create fails, for
        // example on a key violation, the old index and definitions come back.
        SqlSavepoint change(m_db->get());
        Sql::exec(m_db->get(), QStringLiteral("DROP INDEX IF EXISTS ") + AdsFile::sqlIndexName(index.name));
        try {
            Sql::exec(m_db->get(), sql);
        } catch (const EAdsError &e) {
            throw EAdsError(QStringLiteral("Index '%1' kann nicht angelegt werden: %2").arg(index.name, e.message()),
                            e.kind() == EAdsError::KeyViolation ? EAdsError::KeyViolation : e.kind());
        }
        if (pos >= 0)
            indexes[pos] = index;
        else
            indexes.append(index);
        AdsFile::writeIndexDefinitions(m_db->get(), indexes);
        change.release();
    }
    // In-memory definitions change only after the savepoint has been released.
    m_indexes = indexes;
    schemaChanged();
    applyOrder();
    bumpVersion();
    First();
}

void TAdsTable::DeleteIndex(const QString &name)
{
    checkExclusive("Index löschen");
    checkBrowse();
    QList<TAdsIndexDef> indexes = m_indexes;
    const QString folded = AdsValue::upperAnsi(name.trimmed());
    const auto it = std::find_if(indexes.begin(), indexes.end(),
                                 [&](const TAdsIndexDef &d) { return AdsValue::upperAnsi(d.name) == folded; });
    if (it == indexes.end())
        throw EAdsError(QStringLiteral("Index '%1' nicht gefunden in %2").arg(name, m_tableName), EAdsError::NotFound);
    // The index in use cannot be dropped, since the current order and its statements rely on it.
    if (m_currentIndex == int(it - indexes.begin()))
        throw EAdsError(QStringLiteral("Index '%1' ist in Gebrauch").arg(name), EAdsError::State);
    indexes.erase(it);
    {
        SqlSavepoint change(m_db->get());
        Sql::exec(m_db->get(), QStringLiteral("DROP INDEX IF EXISTS ") + AdsFile::sqlIndexName(name.trimmed()));
        AdsFile::writeIndexDefinitions(m_db->get(), indexes);
        change.release();
    }
    schemaChanged();
    m_indexes = indexes;
    applyOrder();
    bumpVersion();
    First();
}

