/*
 * Exits with 0 only when lib() returns 3, otherwise with 1.
 */
#include "lib/Lib.h"

int main() { return lib() == 3 ? 0 : 1; }
