// The host's command line: options into their fields, defaults filled in,
// and the default output name beside the working folder.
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
