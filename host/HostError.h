// How the stand-in host's steps give up and complain: a failure is one line
// for stderr and an exit code, thrown up to main, which prints it; a warning
// is one line printed at once and the work goes on. Both are printed with
// their control characters escaped, so a file name holding a newline (or a
// terminal's escape) still gives one line.
//
// Threading: the host's main thread.
#pragma once

#include <string>

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Failure {
  std::string mMessage;
  int mCode;
};

[[noreturn]] inline void Fail(const std::string& message, int code = kExitFailure)
{
  throw Failure{message, code};
}

// text with each control character written as an escape: \n, \r, \t, and
// \xHH for the rest (DEL included). Other bytes pass as they are.
std::string Printable(const std::string& text);

// "zarquel-host: error: " and the message, as one line on stderr.
void PrintError(const std::string& message);

// "zarquel-host: warning: " and the formatted text, as one line on stderr.
void Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
