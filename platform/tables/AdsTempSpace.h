#pragma once
// A bound on the temporary files of one report query (internal): its result table,
// sorts and intermediate tables spill into deleted files in the temporary folder,
// which a runaway statement fills without end. Connections opened on the VFS named
// by TempSpace::vfsName() count the bytes of temporary files opened while a
// TempSpace::Scope is active on the thread; a write beyond the budget fails with
// SQLITE_FULL and marks the budget exceeded.
#include <QtGlobal>

struct TempSpaceBudget
{
    qint64 limit = 0; // bytes; 0: unbounded
    qint64 used = 0;
    bool exceeded = false;
};

namespace TempSpace {

// Registers the VFS on first use (not as the default).
const char *vfsName();

// Temporary files opened on this thread while the scope lives count against budget;
// the budget must outlive those files (the connection).
class Scope
{
public:
    explicit Scope(TempSpaceBudget *budget);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    TempSpaceBudget *m_previous;
};

} // namespace TempSpace
