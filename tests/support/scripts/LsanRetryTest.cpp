// tests/support/lsan-retry.sh: a program runs a second time only after
// LeakSanitizer's own exit-time crash in a run whose tests passed; a failed
// test, a leak report or any other failure stands after the first run.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

TEST(LsanRetry, RunsAgainOnlyAfterTheSanitizersOwnCrash)
{
  // passed and failed write GoogleTest's report as a test program does.
  const struct {
    const char* firstRun;  // shell commands of the first run; the second passes
    int status;
    int runs;
  } cases[] = {
      {"passed", 0, 1},
      {"passed; echo 'Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2' >&2; exit 1", 0, 2},
      {"failed; echo 'Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2' >&2; exit 1", 1, 1},
      {"echo 'Tracer caught signal 11: addr=0x0 pc=0x1 sp=0x2' >&2; exit 1", 1, 1},  // no report
      {"failed; exit 1", 1, 1},
      {"passed; echo 'ERROR: LeakSanitizer: detected memory leaks' >&2; exit 23", 23, 1},
      {"kill -SEGV $$", 128 + SIGSEGV, 1},
  };
  for (const auto& c : cases) {
    zqtest::TempFolder dir("zq-lsan-retry");
    ASSERT_TRUE(dir.Made());
    const std::string program = dir.Path("program.sh");
    const std::string runs = dir.Path("runs");
    {
      std::ofstream p(program);
      p << R"(#!/bin/sh
report() { echo "<testsuites tests=\"1\" failures=\"$1\" disabled=\"0\" errors=\"0\">" >"${GTEST_OUTPUT#xml:}"; }
passed() { report 0; }
failed() { report 1; }
)"
        << "echo run >>'" << runs << "'\n"
        << "[ \"$(wc -l <'" << runs << "')\" -gt 1 ] && { passed; exit 0; }\n"
        << c.firstRun << "\n";
    }
    const std::string command = ZQ_LSAN_RETRY " sh '" + program + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.firstRun;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.firstRun;
    std::ifstream in(runs);
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    EXPECT_EQ(n, c.runs) << c.firstRun;
  }
}
