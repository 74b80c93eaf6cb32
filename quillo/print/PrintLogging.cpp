/*
 * Defines the lcPrint category that the print code logs under.
 */
#include "quillo/print/PrintLogging.h"

Q_LOGGING_CATEGORY(lcPrint, "hs.print")
