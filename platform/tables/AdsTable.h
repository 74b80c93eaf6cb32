#pragma once
// A table of the connection's folder with a cursor in index order. The cursor
// reads records in blocks by key, so neither a full scan nor a find by key loads
// the whole table; record counts ask the file each time, so they always respect
// the current filter, range and master link.
#include "platform/tables/AdsDataSet.h"
#include "platform/tables/AdsLock.h"
#include "platform/tables/AdsSqlite.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class TAdsConnection;

// One condition of a record filter; the conditions of a filter must all hold.
// Text comparisons are exact unless caseInsensitive (upper case as the engine folds).
// A missing (null) value sorts first, so Less/LessOrEqual/NotEqual match it.
struct TAdsFilterCondition
{
    enum Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Contains };
    QString field;
    Op op = Equal;
    QVariant value;
    bool caseInsensitive = false;
};

class TAdsTable : public TAdsDataSet
{
    Q_OBJECT
public:
    explicit TAdsTable(QObject *parent = nullptr);
    ~TAdsTable() override;

    TAdsConnection *Connection() const { return m_connection; }
    void SetConnection(TAdsConnection *connection);
    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &name); // with or without ".adt"; table must be closed
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive);      // table must be closed
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);        // table must be closed
    // Why the open table's file cannot be written (its folder or the file itself is
    // write-protected); empty when it can. Such a table is read as it is and every
    // change fails with this text.
    QString WriteProtection() const { return m_writeProtection; }
    // How long Open waits for another program's in-use mark on the table before it
    // reports the table in use; -1 (the default) is the engine's wait (Sql::lockWaitMs).
    void SetInUseWaitMs(int ms) { m_inUseWaitMs = ms; }

    // Order by an index chosen by name, or by the index whose key fields are exactly
    // these ("ID;MWNr", names without regard to case), else the first whose leading
    // key fields are these. Empty: natural order (the records in the order they were
    // written). Changing it on an open table keeps the current record.
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString &name);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &fields);
    // The index in use, or nullptr for natural order.
    const TAdsIndexDef *CurrentIndex() const;

    // Detail of a master data set (a table or a query): the leading fields of this
    // table's index equal the master's fields (";"-separated) of its current record;
    // the index may have further fields. The link follows the master when it opens,
    // moves or closes. nullptr ends the link. A call that throws changes nothing.
    void SetMasterSource(TAdsDataSet *master, const QString &masterFields);
    TAdsDataSet *MasterSource() const { return m_master; }
    TAdsDataSet *MasterDataSet() const override { return m_master; }
    QString MasterFields() const { return m_masterFields.join(QLatin1Char(';')); }

    void Open() override;
    // Discards a pending edit; never throws.
    void Close() override;
    void Refresh();
    // Posts a pending edit or insert.
    void CheckBrowseMode() override;

    void First() override;
    void Next() override;
    void Prior() override;
    void Last() override;
    // Records that the filter, range and master link let through.
    int RecordCount() override;

    // Exact match on the leading fields of the current index; the cursor stays put
    // when nothing matches.
    bool FindKey(const QVariantList &values);
    // First record (in index order) whose fields equal the values; exact match.
    bool Locate(const QString &fields, const QVariantList &values);

    // Range on the leading fields of the current index, both ends inclusive; moves first.
    void SetRange(const QVariantList &start, const QVariantList &end);
    void CancelRange();
    bool HasRange() const { return m_hasRange; }

    void SetFilter(const QList<TAdsFilterCondition> &conditions); // moves first
    void ClearFilter();
    bool IsFiltered() const { return !m_filter.isEmpty(); }
    QList<TAdsFilterCondition> Filter() const { return m_filter; }

    void Append();
    void Insert();
    void Edit();
    // Writes the record, brought up to date first (UpdateRecord); on failure (key
    // violation, conversion, the table held by another program past the wait) the
    // table stays in its edit or insert state with nothing written.
    void Post();
    // Controls that hold typed text not yet in the record (a grid's open cell) write
    // it into the edit buffer here; the writer of a destroyed owner is dropped, one
    // added again by the same owner replaces its earlier one. A writer that throws
    // stops the post that asked.
    void AddRecordWriter(QObject *owner, std::function<void()> write);
    // Runs the writers while a record is edited or inserted.
    void UpdateRecord();
    // The cursor then stands on the following record (the new last one, with Eof set,
    // when the last record was deleted).
    void Delete();
    // The current record's id in the file (0 without one, and for a new record); it
    // stays with the record until the table is packed.
    qint64 RecordId() const;
    // Deletes the records of these ids together, ids no longer in the table passed
    // over, and returns how many went; the cursor then stands on the first record.
    // Far quicker than Delete() record by record.
    int DeleteRecords(const QList<qint64> &ids);

    // Changes of this handle between BeginTransaction and Commit are written together
    // or, after Rollback or a failure, not at all.
    void BeginTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_transaction != nullptr; }
    // For replacing the table's content (exclusive open): takes the engine's write
    // lock on the file until ReplaceContent or Close, waiting for other programs'
    // transactions as every write does (InUse after the wait). While held, this
    // handle reads the table as usual (not in a transaction) and no program writes to
    // it. `scratch` is a file the hold makes and leaves (SqlReplaceHold).
    void HoldForReplace(const QString &scratch);
    // Puts the content of the table file `built` (of this layer, closed, used by no
    // one) into this table's file as one transaction of the file, so every
    // connection, of any program, sees the old table or the new one; then closes
    // the table. On failure the file is as before, the hold has ended and the table
    // stays open. Needs HoldForReplace.
    void ReplaceContent(const QString &built);
    // Writes a copy of the table (a snapshot, synced) to the new file `file`; other
    // programs' readers go on meanwhile. Not inside a transaction.
    void CopyTo(const QString &file);
    // The engine rolled the transaction back by itself (disk full, I/O error): every
    // change since BeginTransaction is gone, and further writes fail until Rollback.
    bool TransactionLost() const;

    const QList<TAdsIndexDef> &IndexDefs() const { return m_indexes; }
    // These need the table open exclusively and change nothing when they fail.
    void EmptyTable();                       // removes all records (zap), keeps the indexes
    void PackTable();                        // reclaims space and rebuilds the indexes
    void Reindex();                          // rebuilds the indexes
    void AddIndex(const TAdsIndexDef &index); // replaces an index of that name
    void DeleteIndex(const QString &name);

    QString FileName() const { return m_path; }

protected:
    void checkCanModify() const override;
    void masterChanged() override;

private:
    friend class TAdsTableReader;

private:
    struct Row
    {
        qint64 rowid = 0;
        QList<QVariant> values;
    };
    struct Where
    {
        QString sql;
        QList<QVariant> params;
        void add(const QString &term, const QList<QVariant> &p = {});
        void addEqual(const QString &column, const QVariant &value); // NULL matches NULL
    };
    // What the file held at a read: this process's change counter and the engine's
    // data version (which also counts other programs' commits).
    struct Versions
    {
        quint64 ours = 0;
        quint32 engine = 0;
        bool operator==(const Versions &) const = default;
    };
    // A record found to have no neighbour on one side of the set (conditions and
    // order as read) at a read; it holds while nothing changed since.
    struct SetEnd
    {
        qint64 rowid = 0;
        QString conditions; // order and WHERE text
        QList<QVariant> params;
        Versions seen;
    };
    // The first block as read by First(), for a First() with the same statement.
    struct FirstBlock
    {
        QString sql;
        QList<QVariant> params;
        Versions seen;
        QList<Row> rows;
    };

    void checkClosed(const char *what) const;
    void checkBrowse();
    void checkWritable() const;
    void checkTransaction() const;
    void checkExclusive(const char *what) const;
    int fieldIndex(const QString &name) const;
    void applyOrder();
    void changeOrder(const QString &indexName, const QString &indexFieldNames);
    Where setConditions() const;
    void addCompare(Where &w, const QList<int> &cols, const QList<QVariant> &keys, bool after,
                    bool inclusive, bool descending) const;
    QList<QVariant> keyOf(const Row &row) const;
    QList<QVariant> keyValuesFor(const QList<int> &cols, const QVariantList &values) const;
    SqlStmt &statement(const QString &sql);
    QString colName(int col) const;
    QString selectSql(const Where &w, bool backward, int limit) const;
    QList<Row> fetch(const Where &w, bool backward, int limit);
    QList<Row> fetchWith(SqlStmt &st, const QList<QVariant> &params, bool backward, int limit);
    std::optional<Row> readFresh(qint64 rowid);
    Row readRow(SqlStmt &st) const;
    bool hasConditions() const; // a master link, range or filter
    bool rowMatches(qint64 rowid);
    void showRow(const Row &row, bool eof, bool bof);
    void showFetched(QList<Row> rows, bool atEnd, bool eof, bool bof);
    void showEmpty();
    void moveAfter(const Row &from, bool inclusive);
    bool fetchForward();
    bool fetchBackward();
    bool staleBuffer() const;
    Versions currentVersions();
    std::optional<SetEnd> setEndAt(const Row &row, const Where &w) const;
    bool holds(const std::optional<SetEnd> &end, const Row &row);
    void forgetReads();
    // By value: the row may live in m_buffer, which the move replaces.
    void resyncAt(Row row);
    QList<QVariant> masterValues() const;
    void bumpVersion();
    void scrolled();
    void schemaChanged();
    void releaseFile() noexcept;

    QPointer<TAdsConnection> m_connection;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> m_recordWriters;
    QString m_tableName;
    QString m_path;
    bool m_exclusive = false;
    bool m_readOnly = false;
    QString m_writeProtection;
    int m_inUseWaitMs = -1;
    QString m_indexName;
    QString m_indexFieldNames;
    QPointer<TAdsDataSet> m_master;
    QStringList m_masterFields;
    QList<TAdsFilterCondition> m_filter;
    bool m_hasRange = false;
    QVariantList m_rangeStart;
    QVariantList m_rangeEnd;

    std::unique_ptr<SqlDb> m_db;
    AdsTableLock m_lock;
    QList<TAdsIndexDef> m_indexes;
    int m_currentIndex = -1;     // into m_indexes, -1 natural order
    QList<int> m_orderCols;      // field positions of the order key, rowid last
    bool m_descending = false;
    QStringList m_quoted;        // quoted field names
    QString m_selectList;
    QString m_selectByRowid;
    std::unique_ptr<SqlStmt> m_insertStmt;
    std::vector<std::unique_ptr<SqlStmt>> m_findStatements; // by key length
    QString m_insertSql;
    QString m_orderForward;
    QString m_orderBackward;
    SqlStatementCache m_statements;
    std::unique_ptr<SqlTransaction> m_transaction;
    std::unique_ptr<SqlReplaceHold> m_replace;

    // Rows around the cursor in cursor order; m_pos is the current one.
    QList<Row> m_buffer;
    int m_pos = -1;
    quint64 m_bufferVersion = 0;
    Versions m_fetched; // of the last fetch
    std::optional<SetEnd> m_setStart;
    std::optional<SetEnd> m_setEnd;
    std::optional<FirstBlock> m_firstBlock;
    Row m_editOld;
    std::shared_ptr<std::atomic<quint64>> m_version;
};
