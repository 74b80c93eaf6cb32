#pragma once
// Soft assertions for invariants that must hold but whose failure must not end a
// user's session: the failure is logged with its place, then `action` recovers.
//
//     HS_ASSERT(m_pos < m_buffer.size(), return);
//     HS_ASSERT_TEXT(ok, QStringLiteral("row %1").arg(row), return);  // says what was wrong
#include "platform/Logging.h"

#include <QString>

#define HS_ASSERT_STRINGIFY_(x) #x
#define HS_ASSERT_STRINGIFY(x) HS_ASSERT_STRINGIFY_(x)

inline void SoftAssertFailed(const char *cond, const char *place, const QString &text)
{
    if (text.isEmpty())
        qCCritical(lcAssert, "SOFT ASSERT: \"%s\" in %s", cond, place);
    else
        qCCritical(lcAssert, "SOFT ASSERT: \"%s\" in %s: %s", cond, place, qUtf8Printable(text));
}

#define HS_ASSERT_TEXT(cond, text, action)                                                   \
    if (Q_LIKELY(cond)) {                                                                    \
    } else {                                                                                 \
        SoftAssertFailed(#cond, __FILE__ ":" HS_ASSERT_STRINGIFY(__LINE__), text);           \
        action;                                                                              \
    }                                                                                        \
    do {                                                                                     \
    } while (0)

#define HS_ASSERT(cond, action) HS_ASSERT_TEXT(cond, QString(), action)

#define HS_CHECK(cond) HS_ASSERT(cond, (void)0)
