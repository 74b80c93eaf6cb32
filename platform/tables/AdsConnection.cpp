/*
 * Resolves a connection's data folder from a path or an alias, finds table files in it without
 * regard to case, and creates table files as SQLite databases. Connect fixes m_folder once;
 * TablePath and the create methods rely on it, and the create methods connect lazily through
 * checkConnected. Data sets register through attach and detach so that Disconnect can close them
 * all. A new table is built under a ".new" name beside its target and then hard-linked or renamed
 * into place, under an exclusive table lock when an existing file is replaced. The AdsFile
 * functions check definitions, map field types to declared SQL types, read definitions back,
 * delete companion files and hand out per-file change counters shared by device and inode.
 */
#include "platform/tables/AdsConnection.h"

#include "platform/Paths.h"
#include "platform/tables/AdsDataSet.h"
#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

TAdsConnection::TAdsConnection(QObject *parent) : QObject(parent) {}

TAdsConnection::~TAdsConnection()
{
    // Closes every registered data set before the connection object goes away.
    Disconnect();
}

void TAdsConnection::SetAliasName(const QString &alias)
{
    // Any change of alias ends the connection, because the folder may differ; setting the same
    // alias again keeps it open.
    if (alias != m_alias)
        Disconnect();
    m_alias = alias;
}

void TAdsConnection::SetConnectPath(const QString &folder)
{
    // A new folder ends the connection just as a new alias does.
    if (folder != m_path)
        Disconnect();
    m_path = folder;
}

void TAdsConnection::Connect()
{
    // Connect is a no-op while connected, so a new path or alias only takes effect after the
    // setters have disconnected.
    if (m_connected)
        return;
    QString folder;
    // A non-blank path wins over the alias; the alias list is consulted only when the path is
    // blank.
    if (!m_path.trimmed().isEmpty()) {
        folder = m_path.trimmed();
        if (QDir::isRelativePath(folder))
            folder = Paths::programDir() + folder;
        // cleanPath removes "." and ".." parts; withSlash then appends the trailing "/" that
        // Folder promises.
        folder = Paths::withSlash(QDir::cleanPath(folder));
    } else {
        if (m_alias.trimmed().isEmpty())
            throw EAdsError(QStringLiteral("Die Verbindung hat weder Alias noch Pfad"), EAdsError::NotFound);
        folder = AliasList::folderOf(m_alias.trimmed());
        if (folder.isEmpty())
            throw EAdsError(QStringLiteral("Alias %1 nicht gefunden").arg(m_alias), EAdsError::NotFound);
    }
    // All checks run before any state changes, so a failing Connect leaves the connection
    // disconnected with an empty folder.
    if (!QFileInfo(folder).isDir())
        throw EAdsError(QStringLiteral("Das Datenverzeichnis %1 existiert nicht").arg(folder), EAdsError::NotFound);
    m_folder = folder;
    m_connected = true;
}

void TAdsConnection::Disconnect()
{
    // Closing never throws: closing a master with a detail edit pending drops the
    // edit and tells the user (TAdsDataSet::notifyDetailsClosed).
    const auto dataSets = m_dataSets;
    // Loops over a copy, so the loop still works if a Close removes its data set from m_dataSets;
    // null QPointers mark data sets already deleted.
    for (const QPointer<TAdsDataSet> &ds : dataSets)
        if (ds)
            ds->Close();
    m_dataSets.clear();
    m_connected = false;
    m_folder.clear();
}

// Lazy connect; throws just as Connect does when neither alias nor folder can be resolved.
void TAdsConnection::checkConnected()
{
    if (!m_connected)
        Connect();
}

void TAdsConnection::attach(TAdsDataSet *ds)
{
    // A data set is listed at most once, however often it attaches.
    if (!m_dataSets.contains(ds))
        m_dataSets.append(ds);
}

void TAdsConnection::detach(TAdsDataSet *ds)
{
    m_dataSets.removeAll(ds);
}

// Not connected gives an empty list rather than an exception.
QStringList TAdsConnection::TableNames() const
{
    if (!m_connected)
        return {};
    QDir dir(m_folder);
    // Hidden and system files are included so that none is missed; NoSort because the names are
    // sorted without regard to case below.
    QStringList names = dir.entryList({QStringLiteral("*.adt")}, QDir::Files | QDir::Hidden | QDir::System,
                                      QDir::NoSort);
    // The name filter of QDir is case-sensitive on Linux for some patterns; check again.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &n) { return !n.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive); }),
                names.end());
    // Case-insensitive order, so "b.adt" sorts before "C.ADT".
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString TAdsConnection::TablePath(const QString &table) const
{
    QString name = table.trimmed();
    // An ending of ".adt" in any case is dropped, so "Kunden" and "Kunden.ADT" both look up
    // "Kunden.adt".
    if (name.endsWith(QLatin1String(".adt"), Qt::CaseInsensitive))
        name.chop(4);
    // Names with a separator, or equal to "." or "..", could point outside the folder. This check
    // runs before the connection check, so a bad name fails as NotFound even while disconnected.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        throw EAdsError(QStringLiteral("Ungültiger Tabellenname '%1'").arg(table), EAdsError::NotFound);
    if (!m_connected)
        throw EAdsError(QStringLiteral("Die Verbindung ist nicht geöffnet"), EAdsError::State);
    // Two files that differ only in case come back as an error, which is thrown with kind
    // Ambiguous.
    const Result<QString> file = Paths::findUniqueNoCase(m_folder, name + QStringLiteral(".adt"));
    if (!file)
        throw EAdsError(file.error(), EAdsError::Ambiguous);
    return *file;
}

bool TAdsConnection::TableExists(const QString &table) const
{
    try {
        return QFileInfo::exists(TablePath(table));
    } catch (const EAdsError &e) {
        // Ambiguous counts as existing; a bad name (NotFound) or a closed connection (State) gives
        // false.
        return e.kind() == EAdsError::Ambiguous;
    }
}

void TAdsConnection::CreateTable(const QString &table, const QList<TAdsFieldDef> &fields,
                                 const QList<TAdsIndexDef> &indexes)
{
    // Connects first, because TablePath throws State while disconnected.
    checkConnected();
    CreateTableFile(TablePath(table), fields, indexes);
}

bool TAdsConnection::CreateTableIfMissing(const QString &table, const QList<TAdsFieldDef> &fields,
                                          const QList<TAdsIndexDef> &indexes)
{
    checkConnected();
    return CreateTableFile(TablePath(table), fields, indexes, CreateMode::KeepExisting);
}

namespace {

// Builds the table beside its target, so a failure leaves no half table.
void buildTableFile(const QString &temp, const QList<TAdsFieldDef> &fields, const QList<TAdsIndexDef> &indexes)
{
    // Clears any temp file and companions left by an earlier failed attempt; a failed remove
    // matters only when the file is still there.
    QString error;
    if (!QFile::remove(temp) && QFileInfo::exists(temp))
        throw EAdsError(QStringLiteral("%1 kann nicht gelöscht werden").arg(temp));
    if (!AdsFile::removeCompanions(temp, &error))
        throw EAdsError(error);
    // The schema, the field rows and the index definitions commit in one transaction, so a throw
    // before commit leaves no partly filled schema.
    SqlDb db(temp, SqlDb::Mode::Create);
    db.exec(QStringLiteral("PRAGMA user_version = 1"));
    {
        SqlTransaction transaction(db.get());
        QStringList cols;
        for (const TAdsFieldDef &f : fields)
            cols << Sql::quote(f.name) + QLatin1Char(' ') + AdsFile::declaredType(f);
        db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(AdsFile::kRecords), cols.join(QStringLiteral(", "))));
        db.exec(QStringLiteral("CREATE TABLE %1 (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, type INTEGER NOT NULL, "
                               "size INTEGER NOT NULL, decimals INTEGER NOT NULL)")
                    .arg(QLatin1String(AdsFile::kFieldTable)));
        db.exec(QStringLiteral("CREATE TABLE %1 (pos INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                               "expression TEXT NOT NULL, options INTEGER NOT NULL)")
                    .arg(QLatin1String(AdsFile::kIndexTable)));
        SqlStmt st(db.get(), QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?)").arg(QLatin1String(AdsFile::kFieldTable)));
        // pos records the list position; readDefinitions reads ORDER BY pos and so gets the fields
        // back in this order.
        for (int i = 0; i < fields.size(); ++i) {
            SqlStmtUse use(st);
            st.bindAll({qint64(i), fields[i].name, qint64(fields[i].type), qint64(fields[i].size), qint64(fields[i].decimals)});
            st.step();
        }
        // The index definitions are stored as rows first; the SQL indexes are then built from
        // them.
        AdsFile::writeIndexDefinitions(db.get(), indexes);
        for (const TAdsIndexDef &ix : indexes)
            db.exec(AdsFile::createIndexSql(ix, fields));
        transaction.commit();
    }
    // Readers and writers of several programs then do not wait for each other;
    // closing checkpoints the log into the file and removes it.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // After closing, the companions are removed again, so only the finished file is linked or
    // renamed into place.
    db.close();
    if (!AdsFile::removeCompanions(temp, &error))
        throw EAdsError(error);
}

} // namespace

bool TAdsConnection::CreateTableFile(const QString &path, const QList<TAdsFieldDef> &fields,
                                     const QList<TAdsIndexDef> &indexes, CreateMode mode)
{
    // Invalid definitions throw before any file is touched.
    AdsFile::validate(fields, indexes);
    // A quick early exit; the link below checks again, because the file can appear in the
    // meantime.
    if (mode == CreateMode::KeepExisting && QFileInfo::exists(path))
        return false;
    // The lock is taken only when a file is replaced, and the guard stays alive until this
    // function returns.
    AdsTableLock guard;
    if (QFileInfo::exists(path)) {
        QString error;
        AdsTableLock::Failure failure = AdsTableLock::Failure::None;
        // Lock failures map to InUse, ReadOnly or General errors, so callers can tell a table in
        // use from one they may not write.
        if (!guard.acquire(path, true, &error, &failure))
            throw EAdsError(error, failure == AdsTableLock::Failure::InUse      ? EAdsError::InUse
                                   : failure == AdsTableLock::Failure::ReadOnly ? EAdsError::ReadOnly
                                                                                : EAdsError::General);
    }
    // For example "/d/Kunden.adt" is built as "/d/Kunden.adt.new" beside it.
    const QString temp = path + QStringLiteral(".new");
    try {
        buildTableFile(temp, fields, indexes);
    } catch (...) {
        QFile::remove(temp);
        AdsFile::removeCompanions(temp, nullptr);
        throw;
    }
    const QByteArray from = QFile::encodeName(temp);
    const QByteArray to = QFile::encodeName(path);
    // link fails with EEXIST when the target exists, so the check and the creation are one step.
    // The temp name is removed whether or not the link worked; after a link the file stays under
    // the target name.
    if (mode == CreateMode::KeepExisting) {
        // Never over a table that appeared meanwhile.
        const bool linked = ::link(from.constData(), to.constData()) == 0;
        const int err = errno;
        QFile::remove(temp);
        // Another program created the table first; that counts as not created, not as an error.
        if (!linked && err == EEXIST)
            return false;
        if (!linked)
            throw EAdsError(QStringLiteral("Die Tabelle %1 kann nicht angelegt werden: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(err))));
        return true;
    }
    // Held exclusively, so no program has the old file open: its log and journal
    // belong to the old file and must not be played into the new one.
    QString error;
    // The old file's companions must go before the rename; otherwise SQLite could apply them to
    // the new file.
    if (!AdsFile::removeCompanions(path, &error)) {
        QFile::remove(temp);
        throw EAdsError(error);
    }
    // rename replaces the old file in one step; on failure the temp file is removed and the old
    // table stays.
    if (::rename(from.constData(), to.constData()) != 0) {
        const int err = errno;
        QFile::remove(temp);
        throw EAdsError(QStringLiteral("Die Tabelle %1 kann nicht angelegt werden: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(err))));
    }
    return true;
}

namespace AdsFile {

void validate(const QList<TAdsFieldDef> &fields, const QList<TAdsIndexDef> &indexes)
{
    // A table with no fields is rejected.
    if (fields.isEmpty())
        throw EAdsError(QStringLiteral("Eine Tabelle braucht mindestens ein Feld"));
    QSet<QString> names;
    for (const TAdsFieldDef &f : fields) {
        // Names are compared after upperAnsi folding, so "Name" and "NAME" count as duplicates.
        const QString folded = AdsValue::upperAnsi(f.name);
        // Rejects blank names and names with leading or trailing whitespace.
        if (f.name.trimmed().isEmpty() || f.name != f.name.trimmed())
            throw EAdsError(QStringLiteral("Ungültiger Feldname '%1'").arg(f.name));
        // These names are SQLite's own aliases for the row id and would clash with it.
        if (folded == QLatin1String("ROWID") || folded == QLatin1String("OID") || folded == QLatin1String("_ROWID_"))
            throw EAdsError(QStringLiteral("Der Feldname '%1' ist reserviert").arg(f.name));
        if (names.contains(folded))
            throw EAdsError(QStringLiteral("Feld '%1' ist doppelt").arg(f.name));
        names.insert(folded);
        // A type that declaredType cannot map (it returns an empty string) cannot be stored.
        if (f.type == FieldType::Unknown || declaredType(f).isEmpty())
            throw EAdsError(QStringLiteral("Feld '%1' hat keinen speicherbaren Typ").arg(f.name));
        if (f.type == FieldType::String && f.size <= 0)
            throw EAdsError(QStringLiteral("Feld '%1' braucht eine Länge").arg(f.name));
    }
    QSet<QString> indexNames;
    for (const TAdsIndexDef &ix : indexes) {
        const QString folded = AdsValue::upperAnsi(ix.name);
        // Index names must also be unique after folding, because sqlIndexName folds them too.
        if (ix.name.trimmed().isEmpty() || indexNames.contains(folded))
            throw EAdsError(QStringLiteral("Ungültiger oder doppelter Indexname '%1'").arg(ix.name));
        indexNames.insert(folded);
        // Called only for its checks: it throws for an index with no fields or with an unknown
        // field; the SQL text is discarded.
        createIndexSql(ix, fields);
    }
}

QString declaredType(const TAdsFieldDef &def)
{
    // The declared types give report queries the field types; CHAR and CLOB keep
    // text affinity, so texts of digits stay texts.
    switch (def.type) {
    case FieldType::String: return QStringLiteral("CHAR(%1)").arg(def.size);
    case FieldType::SmallInt: return QStringLiteral("SMALLINT");
    case FieldType::Integer: return QStringLiteral("INTEGER");
    case FieldType::Word: return QStringLiteral("WORD");
    case FieldType::Boolean: return QStringLiteral("LOGICAL");
    case FieldType::Float: return QStringLiteral("DOUBLE");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::BCD: return QStringLiteral("BCD");
    case FieldType::Date: return QStringLiteral("DATE");
    case FieldType::Time: return QStringLiteral("TIME");
    case FieldType::DateTime: return QStringLiteral("DATETIME");
    case FieldType::Bytes: return QStringLiteral("BYTES");
    case FieldType::VarBytes: return QStringLiteral("VARBYTES");
    case FieldType::AutoInc: return QStringLiteral("AUTOINC");
    case FieldType::Blob: return QStringLiteral("BLOB");
    case FieldType::Memo: return QStringLiteral("CLOB");
    case FieldType::Graphic: return QStringLiteral("GRAPHIC");
    // Any type not listed gives an empty string, which validate rejects.
    default: return QString();
    }
}

QString sqlIndexName(const QString &indexName)
{
    // The "ix_" prefix and the folding give SQL index names such as ix_BYNR for "byNr", quoted by
    // Sql::quote.
    return Sql::quote(QStringLiteral("ix_") + AdsValue::upperAnsi(indexName));
}

QString createIndexSql(const TAdsIndexDef &index, const QList<TAdsFieldDef> &fields)
{
    const QStringList keyFields = index.fields();
    if (keyFields.isEmpty())
        throw EAdsError(QStringLiteral("Index '%1' hat keine Felder").arg(index.name));
    QStringList cols;
    for (const QString &k : keyFields) {
        const QString folded = AdsValue::upperAnsi(k);
        // Key fields match field definitions without regard to case; the SQL uses the definition's
        // spelling.
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const TAdsFieldDef &f) { return AdsValue::upperAnsi(f.name) == folded; });
        if (it == fields.end())
            throw EAdsError(QStringLiteral("Index '%1': Feld '%2' nicht gefunden").arg(index.name, k), EAdsError::NotFound);
        // Descending is a property of the whole index, so it applies to every key column.
        cols << Sql::quote(it->name) + (index.descending() ? QStringLiteral(" DESC") : QString());
    }
    // For a unique index "byNr" on "Nr" this gives CREATE UNIQUE INDEX with the quoted ix_BYNR on
    // records and the quoted column Nr.
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique() ? QStringLiteral("UNIQUE ") : QString(), sqlIndexName(index.name),
             QLatin1String(kRecords), cols.join(QStringLiteral(", ")));
}

void readDefinitions(sqlite3 *db, QList<TAdsFieldDef> *fields, QList<TAdsIndexDef> *indexes, const QString &table)
{
    // The lists are cleared first; if a read throws, they keep whatever was read up to then.
    fields->clear();
    indexes->clear();
    QSet<QString> columns;
    try {
        // One snapshot for the three reads.
        SqlReadTransaction read(db);
        SqlStmt st(db, QStringLiteral("SELECT name, type, size, decimals FROM %1 ORDER BY pos").arg(QLatin1String(kFieldTable)));
        while (st.step()) {
            TAdsFieldDef f;
            f.name = st.columnText(0);
            // The stored code is reduced modulo 128 before conversion, so a stored 130 is read as
            // code 2.
            f.type = FieldTypeFromCode(int(st.column(1).toLongLong() % 128));
            f.size = int(st.column(2).toLongLong());
            f.decimals = int(st.column(3).toLongLong());
            fields->append(f);
        }
        SqlStmt ix(db, QStringLiteral("SELECT name, expression, options FROM %1 ORDER BY pos").arg(QLatin1String(kIndexTable)));
        while (ix.step()) {
            TAdsIndexDef d;
            d.name = ix.columnText(0);
            d.expression = ix.columnText(1);
            d.options = int(ix.column(2).toLongLong());
            indexes->append(d);
        }
        // Lists the real columns of the records table, so that each defined field can be checked
        // against them below.
        SqlStmt info(db, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QLatin1String(kRecords)));
        while (info.step())
            columns.insert(AdsValue::upperAnsi(info.columnText(0)));
    } catch (const EAdsError &e) {
        // A busy database is reported through Sql::error with the table name, and a full disk
        // passes through; any other failure means the file is not a table of this layer.
        if (e.kind() == EAdsError::InUse)
            throw Sql::error(db, table);
        if (e.kind() == EAdsError::DiskFull)
            throw;
        throw EAdsError(QStringLiteral("Die Datei ist keine lesbare Tabelle: %1").arg(e.message()), EAdsError::NotFound);
    }
    if (fields->isEmpty())
        throw EAdsError(QStringLiteral("Die Tabelle hat keine Felder"), EAdsError::NotFound);
    // Each defined field must exist as a column (compared after folding), otherwise the table
    // counts as damaged.
    for (const TAdsFieldDef &f : std::as_const(*fields))
        if (!columns.contains(AdsValue::upperAnsi(f.name)))
            throw EAdsError(QStringLiteral("Die Tabelle %1 ist beschädigt: das Feld %2 fehlt in den Datensätzen")
                                .arg(table, f.name),
                            EAdsError::NotFound);
}

void writeIndexDefinitions(sqlite3 *db, const QList<TAdsIndexDef> &indexes)
{
    // Replaces all stored index definitions. This function opens no transaction of its own;
    // buildTableFile calls it inside one.
    Sql::exec(db, QStringLiteral("DELETE FROM ") + QLatin1String(kIndexTable));
    SqlStmt st(db, QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?)").arg(QLatin1String(kIndexTable)));
    for (int i = 0; i < indexes.size(); ++i) {
        SqlStmtUse use(st);
        st.bindAll({qint64(i), indexes[i].name, indexes[i].expression, qint64(indexes[i].options)});
        st.step();
    }
}

QStringList companionFiles(const QString &path)
{
    // SQLite's companion names for a file: the path with "-wal", "-shm" or "-journal" appended.
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

bool removeCompanions(const QString &path, QString *error)
{
    for (const QString &f : companionFiles(path)) {
        // A missing file (ENOENT) counts as removed; the first other failure stops the loop and
        // returns false.
        if (::unlink(QFile::encodeName(f).constData()) != 0 && errno != ENOENT) {
            if (error)
                *error = QStringLiteral("%1 kann nicht gelöscht werden: %2").arg(f, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

// Counters are keyed by device and inode, so different spellings of or links to one file share one
// counter. The hash holds weak pointers, so a counter lives only while handles hold it, and an
// expired entry is replaced on the next request.
std::shared_ptr<std::atomic<quint64>> versionCounter(const QString &path)
{
    static QMutex mutex;
    static QHash<QPair<quint64, quint64>, std::weak_ptr<std::atomic<quint64>>> counters;
    struct stat st;
    // A file that cannot be stat'ed gets a private counter starting at 0 that no other handle
    // shares.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::make_shared<std::atomic<quint64>>(0);
    const QPair<quint64, quint64> key(quint64(st.st_dev), quint64(st.st_ino));
    // The mutex covers only the hash; stat runs before it is taken.
    QMutexLocker lock(&mutex);
    if (auto existing = counters.value(key).lock())
        return existing;
    // New shared counters start at 1.
    auto counter = std::make_shared<std::atomic<quint64>>(1);
    counters.insert(key, counter);
    return counter;
}

} // namespace AdsFile
