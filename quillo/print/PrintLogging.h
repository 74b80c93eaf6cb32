#pragma once
// Logging of the print form: print jobs, print files, printer set-ups ("hs.print").
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPrint)
