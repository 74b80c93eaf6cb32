#pragma once
// Sets how long the table layer waits for other programs' locks and in-use marks
// while it lives (tests of tables held by another program need no 30 s each).
#include "platform/tables/AdsSqlite.h"

struct LockWait
{
    int previous;
    explicit LockWait(int ms) : previous(Sql::lockWaitMs()) { Sql::setLockWaitMs(ms); }
    ~LockWait() { Sql::setLockWaitMs(previous); }
    LockWait(const LockWait &) = delete;
    LockWait &operator=(const LockWait &) = delete;
};
