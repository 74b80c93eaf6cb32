#pragma once
// One change that spans several tables (each table is a file of its own): a
// transaction on each, committed together at the end, rolled back together when
// the change fails or the owner goes out of scope without committing.
#include <QList>

#include <functional>
#include <initializer_list>

class TAdsTable;

class TTableTransaction
{
public:
    // Begins a transaction on each (open) table; on a failure the ones begun are
    // rolled back and the error is passed on.
    explicit TTableTransaction(std::initializer_list<TAdsTable *> tables);
    ~TTableTransaction();
    TTableTransaction(const TTableTransaction &) = delete;
    TTableTransaction &operator=(const TTableTransaction &) = delete;

    // Commits in the order given, so callers put first what does no harm alone
    // (rows nothing refers to yet) and last what makes the change visible as done.
    // beforeEach, when set, runs before each table's commit.
    void Commit(const std::function<void()> &beforeEach = {});
    // Drops every change not committed; never throws.
    void Rollback() noexcept;

private:
    QList<TAdsTable *> m_tables;
};
