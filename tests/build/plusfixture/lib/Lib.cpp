/*
 * Computes lib() as sub() plus one: with sub() at 2, lib() gives 3.
 */
#include "lib/Lib.h"
#include "lib/sub/Sub.h"

int lib() { return sub() + 1; }
