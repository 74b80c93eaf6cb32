/*
 * Defines the platform's logging categories under the "hs." prefix; lcMessages shows info messages
 * and above by default.
 */
#include "platform/Logging.h"

Q_LOGGING_CATEGORY(lcAssert, "hs.assert")
Q_LOGGING_CATEGORY(lcApp, "hs.app")
Q_LOGGING_CATEGORY(lcIni, "hs.ini")
Q_LOGGING_CATEGORY(lcTables, "hs.tables")
Q_LOGGING_CATEGORY(lcProcess, "hs.process")
Q_LOGGING_CATEGORY(lcMessages, "hs.messages", QtInfoMsg)
