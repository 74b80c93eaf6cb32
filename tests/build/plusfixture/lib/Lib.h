/*
 * Declares lib(), which main expects to return exactly three.
 */
#pragma once
int lib();
