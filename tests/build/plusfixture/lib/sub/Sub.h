/*
 * Declares sub(), which lib() calls and builds its result on.
 */
#pragma once
int sub();
