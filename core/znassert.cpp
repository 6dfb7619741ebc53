/*
 * Prints a failed assertion's source, line, function and expression to stderr, then aborts the
 * process.
 */
#include "core/znassert.h"

#include <cstdio>
#include <cstdlib>

void znAssertFail(const char* expression, const char* source, int line, const char* function)
{
    std::fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", source, line, function, expression);
    std::fflush(stderr);
    std::abort();
}
