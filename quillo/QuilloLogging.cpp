/*
 * Defines the lcQuillo logging category that the header declares.
 */
#include "quillo/QuilloLogging.h"

Q_LOGGING_CATEGORY(lcQuillo, "hs.quillo")
