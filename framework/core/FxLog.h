// Host identification by name, the trace hook, and the escaping of the
// plug-in's log lines.
//
// LookUpHost, ToLower and FxPrintable are pure functions. CurrentTime writes one static
// buffer and the C library's shared time records: call it from one thread at a
// time (the core calls it only from the constructor, under the construction
// lock). Trace does nothing and is safe anywhere, the audio thread included.
#pragma once

#include <cstddef>
#include <string>

// Host codes: -1 not identified yet, 0 a name the table does not know.
enum { kHostUnidentified = -1, kHostUnknown = 0 };

int LookUpHost(const char* name);

// Lower-case copy of src into dst, which holds dstSize bytes; truncates.
void ToLower(char* dst, size_t dstSize, const char* src);

// Local time and UTC offset, "YYYYMMDD HH:MM +hhmm"; a process-wide buffer.
const char* CurrentTime();

// Offset of local time from UTC in minutes, from broken-down local and UTC
// times of the same instant (hour, minute and day of the year of each).
int UtcOffsetMinutes(int localHour, int localMin, int localYday, int utcHour, int utcMin, int utcYday);

// The trace hook: does nothing in this build; callers still evaluate its
// arguments. The line is a fixed number naming the call site (with the
// function name), not __LINE__: a trace reads the same whatever edits move
// the code, as the assertion report's fixed lines do (FxAssert.h).
void Trace(const char* functionName, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// text as one printable line, for the plug-in's lines on stderr: a path or a
// reason from outside may hold a newline or a terminal's escape sequence.
// Control characters are escaped as the host escapes its own lines (\n, \r,
// \t, and \xHH for the others and DEL); every other byte is kept as it is.
std::string FxPrintable(const char* text);
