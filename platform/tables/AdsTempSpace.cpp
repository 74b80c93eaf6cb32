/*
 * Wraps the default SQLite VFS under another name so that temporary files (temp databases, temp
 * journals, transient tables and subjournals) opened while a Scope is active on the thread carry a
 * header that counts their highest written byte against a TempSpaceBudget. Other files, and
 * temporary files opened outside a scope, are opened by the real VFS with no counting. Growth is
 * charged in xWrite and given back in xTruncate and xClose; a write that would pass the limit
 * fails with SQLITE_FULL before it reaches the real file.
 */
#include "platform/tables/AdsTempSpace.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// Read only when a file opens: the file keeps that budget for its life, whatever scope is active
// later.
thread_local TempSpaceBudget *t_budget = nullptr;

sqlite3_vfs g_vfs;
sqlite3_vfs *g_real = nullptr;

// A temporary file with its budget; the real file follows it in the same block.
struct CountedFile
{
    // base must stay first, because SQLite passes the block's address as a sqlite3_file and
    // counted() casts it back.
    sqlite3_file base;
    TempSpaceBudget *budget;
    sqlite3_int64 size; // the highest end written
    sqlite3_file *real;
};

CountedFile *counted(sqlite3_file *f) { return reinterpret_cast<CountedFile *>(f); }
sqlite3_file *real(sqlite3_file *f) { return counted(f)->real; }

int xClose(sqlite3_file *f)
{
    CountedFile *c = counted(f);
    // The counted bytes go back to the budget even when the real close fails.
    c->budget->used -= c->size;
    return c->real->pMethods->xClose(c->real);
}
int xRead(sqlite3_file *f, void *buf, int n, sqlite3_int64 off)
{
    return real(f)->pMethods->xRead(real(f), buf, n, off);
}
int xWrite(sqlite3_file *f, const void *buf, int n, sqlite3_int64 off)
{
    CountedFile *c = counted(f);
    const sqlite3_int64 end = off + n;
    // Only growth past the highest end is charged, so rewriting inside the file costs nothing: at
    // size 8192, 4096 bytes written at 6144 end at 10240 and charge 2048.
    if (end > c->size) {
        TempSpaceBudget *b = c->budget;
        // A limit of 0 is unbounded; a refused write never reaches the real file.
        if (b->limit > 0 && b->used + (end - c->size) > b->limit) {
            b->exceeded = true;
            return SQLITE_FULL;
        }
        const int rc = c->real->pMethods->xWrite(c->real, buf, n, off);
        if (rc == SQLITE_OK) {
            b->used += end - c->size;
            c->size = end;
        }
        return rc;
    }
    return c->real->pMethods->xWrite(c->real, buf, n, off);
}
int xTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    CountedFile *c = counted(f);
    const int rc = c->real->pMethods->xTruncate(c->real, size);
    // Only a shrink below the counted end frees bytes; truncating upwards charges nothing.
    if (rc == SQLITE_OK && size < c->size) {
        c->budget->used -= c->size - size;
        c->size = size;
    }
    return rc;
}
int xSync(sqlite3_file *f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int xFileSize(sqlite3_file *f, sqlite3_int64 *size) { return real(f)->pMethods->xFileSize(real(f), size); }
int xLock(sqlite3_file *f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int xUnlock(sqlite3_file *f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int xCheckReservedLock(sqlite3_file *f, int *out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int xFileControl(sqlite3_file *f, int op, void *arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

// Version 1: temporary files need no shared memory, and without xFetch SQLite maps
// none of them.
const sqlite3_io_methods kCountedMethods = {
    1, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock, xCheckReservedLock,
    xFileControl, xSectorSize, xDeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

constexpr int kTempKinds = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_TRANSIENT_DB
                           | SQLITE_OPEN_SUBJOURNAL;

// Rounds the header up to a multiple of 16 so the real file's block behind it starts on that
// boundary: 40 bytes take 48.
constexpr int headerSize() { return (int(sizeof(CountedFile)) + 15) & ~15; }

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    TempSpaceBudget *budget = t_budget;
    if (!budget || !(flags & kTempKinds)) {
        // Table files and everything outside a scope go straight to the real VFS.
        return g_real->xOpen(g_real, name, f, flags, outFlags);
    }
    CountedFile *c = counted(f);
    c->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(f) + headerSize());
    const int rc = g_real->xOpen(g_real, name, c->real, flags, outFlags);
    if (rc != SQLITE_OK || !c->real->pMethods) {
        // SQLite closes nothing whose methods are unset.
        if (c->real->pMethods)
            c->real->pMethods->xClose(c->real);
        c->base.pMethods = nullptr;
        return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
    }
    // The budget is captured here and touched again in xClose, which is why it must outlive the
    // connection.
    c->budget = budget;
    c->size = 0;
    c->base.pMethods = &kCountedMethods;
    return SQLITE_OK;
}

} // namespace

namespace TempSpace {

const char *vfsName()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = *g_real;
        g_vfs.iVersion = qMin(g_real->iVersion, 3);
        // SQLite allocates szOsFile bytes per file, so the header and the real VFS's block both
        // fit.
        g_vfs.szOsFile = headerSize() + g_real->szOsFile;
        g_vfs.zName = "hs-bounded-temp";
        g_vfs.pNext = nullptr;
        g_vfs.xOpen = xOpen;
        // Registered without becoming the default, so only connections that name it use it.
        sqlite3_vfs_register(&g_vfs, 0);
    });
    return g_vfs.zName;
}

Scope::Scope(TempSpaceBudget *budget) : m_previous(t_budget)
{
    // Scopes nest by saving and restoring the previous budget, so they must end in reverse order
    // on the same thread.
    t_budget = budget;
}

Scope::~Scope()
{
    t_budget = m_previous;
}

} // namespace TempSpace
