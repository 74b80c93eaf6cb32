#pragma once
// Logging categories of the platform layer. Switch them with QT_LOGGING_RULES,
// e.g. "hs.tables.debug=true".
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAssert)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcIni)
Q_DECLARE_LOGGING_CATEGORY(lcTables)
Q_DECLARE_LOGGING_CATEGORY(lcProcess)
Q_DECLARE_LOGGING_CATEGORY(lcMessages)
