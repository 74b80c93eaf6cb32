#pragma once
// A change of Kora's tables: a transaction on each table's handle, committed at the
// end, rolled back together when the change fails or the owner goes out of scope
// without committing. Each table is a file of its own, so a change of several
// tables is committed under its intent journal (ChangeJournal.h): written before
// the first commit, removed after the last, completed or undone after a crash.
#include <QList>

#include <initializer_list>

class TAdsTable;
class TChangeJournal;

class TTableTransaction
{
public:
    // One table: its own transaction is whole.
    explicit TTableTransaction(TAdsTable *table);
    // Several tables, for the change `journal` records. Begins a transaction on
    // each (open) table; on a failure the ones begun are rolled back and the error
    // is passed on.
    TTableTransaction(TChangeJournal &journal, std::initializer_list<TAdsTable *> tables);
    TTableTransaction(TChangeJournal &journal, const QList<TAdsTable *> &tables);
    ~TTableTransaction();
    TTableTransaction(const TTableTransaction &) = delete;
    TTableTransaction &operator=(const TTableTransaction &) = delete;

    // Commits in the order given, so callers put first what does no harm alone
    // (rows nothing refers to yet) and last what makes the change visible as done.
    // Several tables commit through the journal (TChangeJournal::Commit).
    void Commit();
    // Drops every change not committed; never throws.
    void Rollback() noexcept;

private:
    void begin(const QList<TAdsTable *> &tables);

    TChangeJournal *m_journal = nullptr;
    QList<TAdsTable *> m_tables;
};
