// The host's command line: options into their fields, defaults filled in,
// the default output name beside the working folder, each command's usage.
#include "HostArgs.h"
#include "HostError.h"

#include <gtest/gtest.h>

namespace {

TEST(HostArgs, DefaultOutputNameKeepsTheExtension)
{
  const std::pair<const char*, const char*> cases[] = {
      {"riff.wav", "riff-zarquel.wav"},     {"/a/b/take.2.flac", "take.2-zarquel.flac"},
      {"noext", "noext-zarquel.wav"},       {".hidden", ".hidden-zarquel.wav"},
      {"dir.d/noext", "noext-zarquel.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultOutPath(c.first), c.second) << c.first;
}

TEST(HostArgs, RenderOptionsLandInTheirFields)
{
  const CommandLine cl =
      ParseCommandLine({"render", "in.aiff", "--set", "Drive=2", "--bypass", "--quantum", "64", "--state-in",
                        "a", "--set", "Tone=1", "--state-out", "b", "--quiet"});
  EXPECT_EQ(cl.mCommand, CommandLine::kRender);
  const RenderArgs& a = cl.mArgs;
  EXPECT_EQ(a.in, "in.aiff");
  EXPECT_EQ(a.out, "in-zarquel.aiff");
  EXPECT_EQ(a.sets, (std::vector<std::string>{"Drive=2", "Tone=1"}));
  EXPECT_TRUE(a.bypass && a.quiet);
  EXPECT_EQ(a.quantum, 64);
  EXPECT_EQ(a.stateIn, "a");
  EXPECT_EQ(a.stateOut, "b");
  EXPECT_NE(a.module.find("Zarquel.bundle/Zarquel.so"), std::string::npos);

  EXPECT_EQ(ParseCommandLine({"render"}).mArgs.quantum, kDefaultQuantum);
  EXPECT_EQ(ParseCommandLine({"render", "--quantum", "none"}).mArgs.quantum, 0);

  EXPECT_EQ(ParseCommandLine({}).mCommand, CommandLine::kHelp);
  EXPECT_FALSE(ParseCommandLine({}).mHelpAsked);
  EXPECT_TRUE(ParseCommandLine({"--help"}).mHelpAsked);
  EXPECT_EQ(ParseCommandLine({"info", "--module", "m.so"}).mArgs.module, "m.so");

  const CommandLine editor =
      ParseCommandLine({"editor", "--set", "Drive=2", "--state-in", "a", "--state-out", "b"});
  EXPECT_EQ(editor.mCommand, CommandLine::kEditor);
  EXPECT_EQ(editor.mArgs.sets, (std::vector<std::string>{"Drive=2"}));
  EXPECT_EQ(editor.mArgs.stateIn, "a");
  EXPECT_EQ(editor.mArgs.stateOut, "b");
}

TEST(HostArgs, EachCommandsUsageShowsItsOwnOptions)
{
  struct Case {
    CommandLine::ECommand command;
    std::vector<std::string> shown, hidden;
  };
  const Case cases[] = {
      {CommandLine::kInfo, {"info [--module PATH]", "--module "}, {"render", "--set", "--state-in"}},
      {CommandLine::kRender,
       {"render [IN [OUT]]", "--quantum ", "--bypass ", "--state-out ", "--quiet "},
       {"snapshot", "editor [", "info ["}},
      {CommandLine::kSnapshot, {"snapshot OUT.png", "--set ", "--state-in "}, {"--state-out ", "--quantum"}},
      {CommandLine::kEditor, {"editor [--set", "--state-out ", "DISPLAY"}, {"--quantum", "OUT.png"}},
      {CommandLine::kHelp,
       {"info [", "render [", "snapshot OUT.png", "editor [", "--quantum ", "DISPLAY", "--help"},
       {}},
  };
  for (const Case& c : cases) {
    const std::string usage = Usage(c.command);
    EXPECT_EQ(usage.rfind("usage: zarquel-host ", 0), 0u) << usage;
    for (const std::string& s : c.shown) EXPECT_NE(usage.find(s), std::string::npos) << s << " in\n" << usage;
    for (const std::string& s : c.hidden)
      EXPECT_EQ(usage.find(s), std::string::npos) << s << " in\n" << usage;
  }
  // After the command, anywhere among its arguments; an option's value is
  // not a request for help.
  for (const char* command : {"info", "render", "snapshot", "editor"})
    for (const char* flag : {"--help", "-h"}) {
      const CommandLine cl = ParseCommandLine({command, "a", flag, "--no-such-option"});
      EXPECT_EQ(cl.mCommand, CommandLine::kHelp) << command << " " << flag;
      EXPECT_TRUE(cl.mHelpAsked) << command << " " << flag;
      EXPECT_EQ(Usage(cl.mHelpTopic).find(std::string("usage: zarquel-host ") + command), 0u) << command;
    }
  EXPECT_EQ(ParseCommandLine({"render", "--set", "-h"}).mCommand, CommandLine::kRender);
}

TEST(HostArgs, MistakesAreUsageFailures)
{
  const std::vector<std::vector<std::string>> cases = {
      {"render", "--quantum", "8193"},
      {"render", "--quantum", "-1"},
      {"render", "--quantum"},
      {"info", "x.wav"},
      {"info", "--bypass"},
      {"render", "a", "b", "c"},
      {"editor", "x.wav"},
      {"editor", "--bypass"},
      {"editor", "--quantum", "64"},
      {"snapshot", "a.png", "--state-out", "b"},
  };
  for (const auto& args : cases) {
    try {
      ParseCommandLine(args);
      ADD_FAILURE() << args[0] << " " << args[1] << " accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.mCode, kExitUsage) << f.mMessage;
    }
  }
}

}  // namespace
