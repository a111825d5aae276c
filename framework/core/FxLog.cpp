/*
 * Maps a host's name to a host code by searching the lowered name for known fragments, formats the
 * local time with its UTC offset, turns arbitrary text into one printable line, and supplies an
 * empty trace hook. LookUpHost lowers the name through ToLower before searching the table.
 * CurrentTime breaks one instant down as both local time and UTC, then derives the offset with
 * UtcOffsetMinutes.
 */
#include "FxLog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A fragment searched for in the lowered host name, and the code a match gives.
struct HostName {
  const char* fragment;
  int code;
};

// Tested in this order; the first fragment found in the name wins.
constexpr HostName kHostTable[] = {
    {"cubase", 3},      {"reaper", 1},      {"nuendo", 4},
    {"cakewalk", 5},    {"samplitude", 8},  {"fruity", 7},
    {"live", 9},        {"melodyne", 12},   {"vstmanlib", 13},
    {"aulab", 14},      {"garageband", 22}, {"forte", 15},
    {"chainer", 16},    {"audition", 17},   {"orion", 18},
    {"sawstudio", 20},  {"logic", 21},      {"digital", 23},
    {"audiomulch", 25}, {"presonus", 26},   {"vst3plugintesthost", 27},
    {"protools", 2},    {"ardour", 28},     {"standalone", 24},
};

}  // namespace

void ToLower(char* dst, size_t dstSize, const char* src)
{
  // Nothing is written without room for the terminator; a null src yields an empty string.
  if (!dst || dstSize == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < dstSize && src[i]; ++i)
      dst[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(src[i])));
  dst[i] = '\0';
}

int LookUpHost(const char* name)
{
  // Names longer than 255 bytes are cut, so a fragment lying past that point is not found.
  char lower[256];
  ToLower(lower, sizeof lower, name);
  for (const HostName& h : kHostTable)
    if (std::strstr(lower, h.fragment)) return h.code;
  return kHostUnknown;
}

int UtcOffsetMinutes(int localHour, int localMin, int localYday, int utcHour, int utcMin, int utcYday)
{
  // Example: local 00:30 on day 10 and UTC 23:30 on day 9 give 30 - 1410 = -1380; d is 1, which
  // adds 1440, giving +60.
  int offset = (localHour * 60 + localMin) - (utcHour * 60 + utcMin);
  const int d = localYday - utcYday;
  if (d == 1 || d < -1) offset += 1440;       // local is a day ahead (or already in the new year)
  else if (d == -1 || d > 1) offset -= 1440;  // local is a day behind (or still in the old year)
  return offset;
}

const char* CurrentTime()
{
  static char sTimeStr[64];
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  std::tm utc{};
  localtime_r(&t, &local);
  gmtime_r(&t, &utc);

  char text[32];
  // If strftime fails, the date part is empty but the offset is still written.
  if (std::strftime(text, sizeof text, "%Y%m%d %H:%M ", &local) == 0) text[0] = '\0';
  const int offset =
      UtcOffsetMinutes(local.tm_hour, local.tm_min, local.tm_yday, utc.tm_hour, utc.tm_min, utc.tm_yday);
  // Example: an offset of -330 gives a = 330 and prints "-0530".
  const int a = offset < 0 ? -offset : offset;
  std::snprintf(sTimeStr, sizeof sTimeStr, "%s%c%02d%02d", text, offset < 0 ? '-' : '+', a / 60, a % 60);
  return sTimeStr;
}

std::string FxPrintable(const char* text)
{
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) out += *p;
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else {
      char escape[5];
      // Example: byte 0x1B becomes the four characters \x1B; the fifth byte holds the terminator.
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

// Takes and ignores its arguments; the format check lives on the declaration.
void Trace(const char*, int, const char*, ...) {}
