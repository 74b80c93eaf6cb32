/*
 * Defines sub() as the constant 2 that lib() adds one to.
 */
#include "lib/sub/Sub.h"

int sub() { return 2; }
