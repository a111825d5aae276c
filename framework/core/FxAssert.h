// The framework's assertion report. A failed assertion is a programming or
// build error: it prints "<source>:<line>: failed assertion `<expression>'",
// flushes the error stream and aborts.
//
// The source name, line and expression text are fixed at each call site (they
// are part of the system's observable behaviour), so they are passed in rather
// than taken from __FILE__ and __LINE__.
//
// Threading: any thread; it does not return.
#pragma once

[[noreturn]] void FxAssertFailed(const char* source, unsigned line, const char* expression);

#define FX_ASSERT(cond, source, line, expression)                \
  do {                                                           \
    if (!(cond)) FxAssertFailed((source), (line), (expression)); \
  } while (0)
