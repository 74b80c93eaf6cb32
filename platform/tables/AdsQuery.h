#pragma once
// A read-only SQL query over the tables of the connection's folder: one SELECT
// statement; tables are named as files without or with ".adt". The result is
// copied when the query opens, so no table stays locked while it is browsed.
#include "platform/tables/AdsDataSet.h"

#include <QPointer>

#include <memory>
#include <vector>

struct sqlite3;
class AdsTableLock;
class SqlStmt;
class TAdsConnection;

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

    // Throws EAdsError for a statement that is not one read-only SELECT, a missing
    // table, or a table held exclusively by someone else.
    void Open() override;
    void Close() override;

    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    int RecordCount() override;
    int RecNo() const { return m_pos + 1; }

protected:
    void checkCanModify() const override;

private:
    void attachTable(const QString &name);
    void prepareChecked(const QString &sql, std::unique_ptr<SqlStmt> *out);
    void moveTo(int pos, bool eof, bool bof);

    QPointer<TAdsConnection> m_connection;
    QString m_sql;
    sqlite3 *m_db = nullptr;
    std::vector<std::unique_ptr<AdsTableLock>> m_locks;
    int m_attached = 0;
    int m_count = 0;
    int m_pos = -1;
    int m_blockStart = 0;
    QList<QList<QVariant>> m_block;
};
