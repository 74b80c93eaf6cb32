#pragma once
// A connection names the folder that holds the table files: directly, or through an
// alias of the alias list. Tables and queries open their files in that folder.
#include "platform/AliasList.h"
#include "platform/tables/AdsTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

struct sqlite3;

class TAdsDataSet;

class TAdsConnection : public QObject
{
    Q_OBJECT
public:
    explicit TAdsConnection(QObject *parent = nullptr);
    ~TAdsConnection() override;

    QString AliasName() const { return m_alias; }
    void SetAliasName(const QString &alias);
    // A folder (relative ones count from the program folder); takes precedence
    // over the alias when set.
    QString ConnectPath() const { return m_path; }
    void SetConnectPath(const QString &folder);
    // The server kinds the caller allows. Kept for the callers; one local engine
    // serves every kind, so they do not change how tables are found.
    AliasServers ServerTypes() const { return m_servers; }
    void SetServerTypes(const AliasServers &servers) { m_servers = servers; }

    // Throws EAdsError when the alias is unknown or the folder does not exist.
    void Connect();
    // Closes every table and query of this connection; never throws. Afterwards this
    // process holds no handle of their files (unless another connection has them
    // open), so they can be moved or replaced.
    void Disconnect();
    bool IsConnected() const { return m_connected; }

    // The folder with "/" at the end; empty while not connected.
    QString Folder() const { return m_folder; }
    // File names of the tables (*.adt in any case), sorted without regard to case.
    QStringList TableNames() const;
    // The file of a table named with or without ".adt", found without regard to case.
    // Throws for names that would leave the folder, and (Ambiguous) when two files
    // differ only in case: every program would work on either of them.
    QString TablePath(const QString &table) const;
    // True also for an ambiguous name (its files exist); opening it then fails.
    bool TableExists(const QString &table) const;

    // Creates an empty table file; an existing one is replaced unless it is in use
    // (with its log and journal, which belong to the old file).
    void CreateTable(const QString &table, const QList<TAdsFieldDef> &fields,
                     const QList<TAdsIndexDef> &indexes);
    // Creates the table only when no file of that name exists; an existing one is
    // never touched. True when it was created.
    bool CreateTableIfMissing(const QString &table, const QList<TAdsFieldDef> &fields,
                              const QList<TAdsIndexDef> &indexes);
    enum class CreateMode { Replace, KeepExisting };
    static bool CreateTableFile(const QString &path, const QList<TAdsFieldDef> &fields,
                                const QList<TAdsIndexDef> &indexes, CreateMode mode = CreateMode::Replace);

private:
    friend class TAdsDataSet;
    friend class TAdsTable;
    friend class TAdsQuery;
    void attach(TAdsDataSet *ds);
    void detach(TAdsDataSet *ds);
    void checkConnected();

    QString m_alias;
    QString m_path;
    QString m_folder;
    AliasServers m_servers{true, true, false};
    bool m_connected = false;
    QList<QPointer<TAdsDataSet>> m_dataSets;
};

// Table-file internals shared by tables, queries and the generator.
namespace AdsFile {

inline constexpr const char *kRecords = "records";
inline constexpr const char *kFieldTable = "adt_fields";
inline constexpr const char *kIndexTable = "adt_indexes";

// Checks names, types and index fields; throws EAdsError.
void validate(const QList<TAdsFieldDef> &fields, const QList<TAdsIndexDef> &indexes);
QString declaredType(const TAdsFieldDef &def);
QString sqlIndexName(const QString &indexName);
// CREATE INDEX for an index whose fields were checked against `fields`.
QString createIndexSql(const TAdsIndexDef &index, const QList<TAdsFieldDef> &fields);
// Reads the field and index definitions of an open table file; throws when the
// file is not a table of this layer, or a field is missing from its records
// (NotFound), or another program holds it past the wait (InUse).
void readDefinitions(sqlite3 *db, QList<TAdsFieldDef> *fields, QList<TAdsIndexDef> *indexes,
                     const QString &table);
void writeIndexDefinitions(sqlite3 *db, const QList<TAdsIndexDef> &indexes);
// The files SQLite keeps beside a table file (write-ahead log, its index, rollback
// journal). They belong to that file: whoever moves, copies or deletes a table
// moves, copies or deletes them with it, while no program has the table open.
QStringList companionFiles(const QString &path);
// Deletes them; false (and why) when one exists and cannot be deleted.
bool removeCompanions(const QString &path, QString *error);
// Counts the changes made through this process to one file, so that handles of the
// same table notice each other's writes.
std::shared_ptr<std::atomic<quint64>> versionCounter(const QString &path);

} // namespace AdsFile
