// Host identification, the time stamp, the trace hook and the log's escaping;
// the assertion report.
#include "FxAssert.h"
#include "FxLog.h"
#include "TestPlug.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

// Each case passes a host name to LookUpHost and checks the code it returns. Matching ignores case
// and finds a fragment anywhere in the name. "protools live" gets the same code as "Ableton Live",
// not the code of "ProTools", so a fragment looked at earlier beats one looked at later. Empty or
// unmatched names give 0.
TEST(LookUpHost, FirstFragmentInTableOrderWins)
{
  const struct {
    const char* name;
    int code;
  } cases[] = {
      {"ProTools", 2},
      {"CUBASE 12", 3},
      {"cUbAsE", 3},
      {"", 0},
      {"unknown host", 0},
      {"Nuendo and Cubase", 3},
      {"protools live", 9},
      {"Ableton Live", 9},
      {"REAPER", 1},
      {"Logic Pro", 21},
      {"GarageBand", 22},
      {"Ardour", 28},
      {"standalone", 24},
      {"VST3PluginTestHost", 27},
      {"Digital Performer", 23},
      {"Forte", 15},
  };
  for (const auto& c : cases) EXPECT_EQ(LookUpHost(c.name), c.code) << c.name;
  // A null name gives 0, the same as an unknown name.
  EXPECT_EQ(LookUpHost(nullptr), 0);
}

TEST(LookUpHost, LongNamesAreCutNotOverrun)
{
  // Here the fragment starts at offset 300, past the 255 characters that are looked at, so it is
  // not found. In the second name it ends at offset 206 and is found.
  const std::string longName = std::string(300, 'x') + "cubase";
  EXPECT_EQ(LookUpHost(longName.c_str()), 0) << "only the first 255 characters are looked at";
  const std::string fits = std::string(200, 'x') + "cubase";
  EXPECT_EQ(LookUpHost(fits.c_str()), 3);
}

TEST(ToLower, CopiesLowerCasedAndBounded)
{
  // Six bytes hold at most five characters and the terminator, so "ABCDEFGHIJ" comes back as
  // "abcde".
  char dst[6];
  ToLower(dst, sizeof dst, "AbC\xC9z");
  EXPECT_STREQ(dst, "abc\xC9z") << "bytes above 127 pass through";
  ToLower(dst, sizeof dst, "ABCDEFGHIJ");
  EXPECT_STREQ(dst, "abcde");
}

TEST(SetHost, StoresCodeAndVersion)
{
  TestPlug plug(0);
  // A fresh object reports -1 until SetHost is called. An unrecognised name then stores 0, and the
  // version is stored as given.
  EXPECT_EQ(plug.GetHost(), -1);
  plug.SetHost("SomeOtherHost", 0x070302);
  EXPECT_EQ(plug.GetHost(), 0) << "known as unknown, no longer unidentified";
  EXPECT_EQ(plug.GetHostVersion(), 0x070302);
  plug.SetHost("ProTools", 0);
  EXPECT_EQ(plug.GetHost(), 2);
}

TEST(CurrentTime, OffsetAcrossDayAndYearBoundaries)
{
  // Each row gives local hour, minute and day of year, then the same for UTC, then the expected
  // local-minus-UTC offset in minutes. For example, 23:30 on day 100 against 00:30 on day 101 is
  // one day behind: 1410 - 1470 = -60. Day 364 against day 0 is also one day behind across the
  // year's end.
  const struct {
    int lh, lm, ly, uh, um, uy, offset;
  } cases[] = {
      {12, 0, 100, 12, 0, 100, 0},    {13, 0, 100, 12, 0, 100, 60},
      {6, 30, 100, 12, 0, 100, -330}, {23, 30, 100, 0, 30, 101, -60},  // local still yesterday
      {0, 30, 101, 23, 30, 100, 60},                                   // local already tomorrow
      {23, 30, 364, 0, 30, 0, -60},                                    // local still in the old year
      {0, 30, 0, 23, 30, 364, 60},                                     // local already in the new year
      {5, 45, 10, 0, 0, 10, 345},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UtcOffsetMinutes(c.lh, c.lm, c.ly, c.uh, c.um, c.uy), c.offset) << c.lh << ":" << c.lm;
}

namespace {

// "YYYYMMDD HH:MM +hhmm"
bool HasTimeStampShape(const std::string& t)
{
  // 'd' stands for any digit and 's' for a sign. Every other character must match itself.
  const std::string shape = "dddddddd dd:dd sdddd";
  // The length check comes first so the loop below never indexes past shape.
  if (t.size() != shape.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    // The char is cast to unsigned char because isdigit on a negative char value is undefined.
    const unsigned char c = static_cast<unsigned char>(t[i]);
    const bool ok = shape[i] == 'd'   ? std::isdigit(c) != 0
                    : shape[i] == 's' ? (c == '+' || c == '-')
                                      : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

}  // namespace

TEST(CurrentTime, FormatsDateTimeAndTheZonesOffset)
{
  // TZ is saved so it can be restored after the test. The value is copied into a string because a
  // later setenv may invalidate the pointer that getenv returned.
  const char* saved = std::getenv("TZ");
  const std::string savedTz = saved ? saved : "";
  const struct {
    const char* tz;
    const char* suffix;
  } cases[] = {{"UTC0", "+0000"}, {"EAST-1", "+0100"}, {"WEST+5:30", "-0530"}, {"FAR-13:45", "+1345"}};
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    // tzset makes the C library reread TZ before each CurrentTime call.
    tzset();
    const std::string t = CurrentTime();
    EXPECT_TRUE(HasTimeStampShape(t)) << t;
    EXPECT_EQ(t.substr(t.size() - 5), c.suffix) << c.tz;
  }
  if (saved) setenv("TZ", savedTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST(Trace, WritesNothingAndLeavesErrnoAlone)
{
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // errno is set to a marker first, so any change Trace makes to it shows.
  errno = 1234;
  Trace("f", 1, "%s %d %f", "text", 3, 2.5);
  const int errnoAfter = errno;
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(errnoAfter, 1234);
}

// As the host escapes its own lines: a path from outside stays on its line
// and sends the terminal nothing.
TEST(FxPrintable, EscapesEveryControlCharacterAndKeepsEveryOtherByte)
{
  // \n, \r and \t get short escapes. Other control bytes, including ESC and DEL, become \x with
  // two uppercase hex digits. Bytes above 0x7F and the backslash pass through unchanged.
  const struct {
    std::string text, printable;
  } cases[] = {
      {"plain text, 100 %", "plain text, 100 %"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[31mred", "\\x1B[31mred"},
      {std::string("\x01\x1f\x7f", 3), "\\x01\\x1F\\x7F"},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9 \xff"},  // UTF-8 and stray high bytes as they are
      {"back\\slash", "back\\slash"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FxPrintable(c.text.c_str()), c.printable) << c.text;
  EXPECT_EQ(FxPrintable(nullptr), "");
}

TEST(AssertionDeathTest, PrintsSourceLineAndExpressionThenAborts)
{
  // EXPECT_DEATH runs the call in a child process. The ^ and $ anchors require stderr to hold
  // exactly the one report line.
  EXPECT_DEATH(FxAssertFailed("framework/IGraphics", 42, "pBitmap"),
               "^framework/IGraphics:42: failed assertion `pBitmap'\n$");
  // A false condition reports the file, line and text passed to the macro, not the condition's own
  // source text.
  EXPECT_DEATH(FX_ASSERT(1 + 1 == 3, "effect/Zarquel", 7, "sums"),
               "^effect/Zarquel:7: failed assertion `sums'\n$");
}

TEST(Assertion, PassingConditionNeitherReportsNorAbortsAndEvaluatesOnce)
{
  int evaluated = 0;
  testing::internal::CaptureStderr();
  // The pre-increment in the condition leaves evaluated at 1 only if the macro evaluates its
  // condition exactly once.
  FX_ASSERT(++evaluated == 1, "x", 1, "y");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(evaluated, 1);
}
