/*
 * Prints the assertion report to stderr, flushes it, then aborts the process.
 */
#include "FxAssert.h"

#include <cstdio>
#include <cstdlib>

void FxAssertFailed(const char* source, unsigned line, const char* expression)
{
  std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", source, line, expression);
  std::fflush(stderr);
  std::abort();
}
