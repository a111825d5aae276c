// tests/support/xvfb-run.sh as the test command uses it: the GNUstep servers
// that its program starts (gdnc, gpbs) belong to a session of its own and
// are gone once the script returns, never left running after the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string Output(const std::string& command)
{
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[256];
  while (p && std::fgets(buffer, sizeof buffer, p.get())) out += buffer;
  return out;
}

// A zombie counts as gone: it has ended, and only its parent's reaping is left.
bool Running(long pid)
{
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

TEST(XvfbRun, StopsTheGnustepServersItsProgramStarted)
{
  // Its own display and session, as when the test command runs it (the
  // display it shares with the tests would make this an inner run).
  const std::string out = Output("env -u ZQ_TEST_DISPLAY " ZQ_XVFB_RUN " " ZQ_SERVERS_PROBE);
  std::istringstream lines(out);
  std::string temp, name;
  long gdnc = 0, gpbs = 0;
  std::getline(lines, temp);
  lines >> name >> gdnc >> name >> gpbs;
  ASSERT_EQ(temp.rfind("TEMP=/", 0), 0u) << "the program shares the user's GNUstep servers:\n" << out;
  ASSERT_GT(gdnc, 0) << out;
  ASSERT_GT(gpbs, 0) << out;
  EXPECT_FALSE(Running(gdnc)) << "gdnc " << gdnc << " is still running";
  EXPECT_FALSE(Running(gpbs)) << "gpbs " << gpbs << " is still running";
}
