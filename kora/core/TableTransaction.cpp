/*
 * Groups transactions on one or more tables. begin starts them, and Commit commits them in order,
 * through the journal when there are several. Rollback, which the destructor also runs, undoes
 * whatever is still listed.
 */
#include "kora/core/TableTransaction.h"

#include "kora/core/ChangeJournal.h"
#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTableTransaction, "hs.kora.transaction")

TTableTransaction::TTableTransaction(TAdsTable *table)
{
    // The single-table form has no journal, so Commit takes the one-table path.
    begin({table});
}

TTableTransaction::TTableTransaction(TChangeJournal &journal, std::initializer_list<TAdsTable *> tables)
    : TTableTransaction(journal, QList<TAdsTable *>(tables))
{
}

TTableTransaction::TTableTransaction(TChangeJournal &journal, const QList<TAdsTable *> &tables) : m_journal(&journal)
{
    begin(tables);
}

void TTableTransaction::begin(const QList<TAdsTable *> &tables)
{
    try {
        for (TAdsTable *t : tables) {
            t->BeginTransaction();
            // A table is listed only after its BeginTransaction succeeds. So on a failure only the
            // tables before it are rolled back.
            m_tables.append(t);
        }
    } catch (...) {
        Rollback();
        throw;
    }
}

TTableTransaction::~TTableTransaction()
{
    Rollback();
}

void TTableTransaction::Commit()
{
    // With a journal but only one table, the journal is skipped.
    if (m_journal && m_tables.size() > 1) {
        QList<std::function<void()>> steps;
        for (TAdsTable *t : std::as_const(m_tables))
            steps << [t] { t->Commit(); };
        m_journal->Commit(steps);
    } else if (!m_tables.isEmpty()) {
        // One table: its own commit is whole.
        TChangeJournal::BeforeCommit();
        m_tables.first()->Commit();
    }
    // Committed; a failure above leaves the rest to Rollback (a committed table has
    // nothing to roll back).
    m_tables.clear();
}

void TTableTransaction::Rollback() noexcept
{
    // A failed rollback is logged, and the loop goes on with the remaining tables.
    for (TAdsTable *t : std::as_const(m_tables)) {
        try {
            t->Rollback();
        } catch (const std::exception &e) {
            qCWarning(lcTableTransaction) << "rollback of" << t->TableName() << "failed:" << e.what();
        }
    }
    // Clearing the list makes the destructor's call after Commit or an earlier Rollback do
    // nothing.
    m_tables.clear();
}
