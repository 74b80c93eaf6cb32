#pragma once
// A read-only SQL query over the tables of the connection's folder: one SELECT
// statement; tables are named as files without or with ".adt" (Kunden, Kunden.adt,
// "kunden.ADT"). The result is copied when the query opens, so no table stays
// locked while it is browsed; the cursor moves both ways. Columns from table fields
// carry the fields' declared types (TAdsField::DeclaredType, DataType); a query
// can be the master of a detail table.
//
// A query can be bounded while it opens (report queries): Interrupted is asked every
// few thousand steps of the statement and stops it (EAdsError::Interrupted), and its
// temporary files together may not outgrow MaxTempBytes (EAdsError::TooLarge).
#include "platform/tables/AdsDataSet.h"
#include "platform/tables/AdsTempSpace.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <vector>

class AdsTableLock;
class SqlDb;
class SqlStmt;
class TAdsConnection;

struct TAdsQueryLimits
{
    // Asked on the opening thread while the statement runs; true stops it.
    std::function<bool()> Interrupted;
    qint64 MaxTempBytes = 0; // 0: unbounded
};

class TAdsQuery : public TAdsDataSet
{
    Q_OBJECT
public:
    explicit TAdsQuery(QObject *parent = nullptr);
    ~TAdsQuery() override;

    TAdsConnection *Connection() const { return m_connection; }
    void SetConnection(TAdsConnection *connection);
    QString SQL() const { return m_sql; }
    void SetSQL(const QString &sql); // closes the query
    // For the next opens.
    void SetLimits(const TAdsQueryLimits &limits) { m_limits = limits; }

    // Throws EAdsError for a statement that is not one read-only SELECT, a missing
    // table, or a table held exclusively by someone else.
    void Open() override;
    // Never throws.
    void Close() override;

    void First() override;
    void Next() override;
    void Prior() override;
    // The last record, with Eof set.
    void Last() override;
    int RecordCount() override;
    int RecNo() const { return m_pos + 1; }

protected:
    void checkCanModify() const override;

private:
    void attachTable(const QString &name);
    void prepareChecked(const QString &sql, std::unique_ptr<SqlStmt> *out);
    void moveTo(int pos, bool eof, bool bof);
    void release() noexcept;

    static int progress(void *query);

    QPointer<TAdsConnection> m_connection;
    QString m_sql;
    TAdsQueryLimits m_limits;
    bool m_interrupted = false;
    // Declared before the connection: its temporary files count against it until
    // they close.
    TempSpaceBudget m_tempBudget;
    std::unique_ptr<SqlDb> m_db;
    std::vector<std::unique_ptr<AdsTableLock>> m_locks;
    QHash<QString, QString> m_schemas; // table file -> schema it is attached as
    QSet<QString> m_views;             // table names of the statement, folded
    int m_count = 0;
    int m_pos = -1;
    int m_blockStart = 0;
    QList<QList<QVariant>> m_block;
};

// The statement with every unquoted table name written as a file name, `name.adt`
// (which SQL reads as table "adt" of a schema), written as the one quoted name
// "name.adt". Only spellings whose table part is "adt" in any case change.
QString QuoteTableFileName(const QString &sql, const QString &qualifiedName);
