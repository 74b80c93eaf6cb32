/*
 * Keeps the process-wide instrument link pointer, which is null until SetInstrumentLink and is not
 * owned here, and one TKoraHooks made on first use.
 */
#include "kora/InstrumentLink.h"
#include "kora/KoraHooks.h"

namespace {
TInstrumentLink *g_link = nullptr;
}

TInstrumentLink *InstrumentLink() { return g_link; }
void SetInstrumentLink(TInstrumentLink *link) { g_link = link; }

TKoraHooks &KoraHooks()
{
    static TKoraHooks hooks;
    return hooks;
}
