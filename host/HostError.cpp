/*
 * Writes the host's error and warning lines to stderr, passing every message through Printable
 * first so control bytes become visible escapes and each message stays on one line.
 */
#include "HostError.h"

#include <cstdarg>
#include <cstdio>

std::string Printable(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names print as written; only bytes below 0x20
    // and DEL are escaped.
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
      continue;
    }
    char escape[5];
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

void PrintError(const std::string& message)
{
  std::fprintf(stderr, "zarquel-host: error: %s\n", Printable(message).c_str());
}

void Warn(const char* format, ...)
{
  // vsnprintf cuts a formatted warning longer than 1023 characters at that length.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "zarquel-host: warning: %s\n", Printable(text).c_str());
}
