#include "HostError.h"

#include <cstdarg>
#include <cstdio>

void Warn(const char* format, ...)
{
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "zarquel-host: warning: %s\n", text);
}
