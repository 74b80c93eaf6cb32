#include "kora/core/TableTransaction.h"

#include "platform/tables/AdsConnection.h"
#include "platform/tables/AdsTable.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTableTransaction, "hs.kora.transaction")

TTableTransaction::TTableTransaction(std::initializer_list<TAdsTable *> tables)
{
    try {
        for (TAdsTable *t : tables) {
            t->BeginTransaction();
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

void TTableTransaction::Commit(const std::function<void()> &beforeEach)
{
    while (!m_tables.isEmpty()) {
        if (beforeEach)
            beforeEach();
        m_tables.first()->Commit();
        m_tables.removeFirst();
    }
}

void TTableTransaction::Rollback() noexcept
{
    for (TAdsTable *t : std::as_const(m_tables)) {
        try {
            t->Rollback();
        } catch (const std::exception &e) {
            qCWarning(lcTableTransaction) << "rollback of" << t->TableName() << "failed:" << e.what();
        }
    }
    m_tables.clear();
}
