#pragma once
// Soft assertions for invariants that must hold but whose failure must not end a
// user's session: the failure is logged with its place, then `action` recovers.
//
//     HS_ASSERT(m_pos < m_buffer.size(), return);
#include "platform/Logging.h"

#define HS_ASSERT_STRINGIFY_(x) #x
#define HS_ASSERT_STRINGIFY(x) HS_ASSERT_STRINGIFY_(x)

#define HS_ASSERT(cond, action)                                                              \
    if (Q_LIKELY(cond)) {                                                                    \
    } else {                                                                                 \
        qCCritical(lcAssert, "SOFT ASSERT: \"%s\" in %s:%s", #cond, __FILE__,                \
                   HS_ASSERT_STRINGIFY(__LINE__));                                           \
        action;                                                                              \
    }                                                                                        \
    do {                                                                                     \
    } while (0)

#define HS_CHECK(cond) HS_ASSERT(cond, (void)0)
