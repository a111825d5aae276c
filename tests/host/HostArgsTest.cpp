// The host's command line: options into their fields, defaults filled in,
// the default output name beside the working folder, each command's usage,
// files after -- and standard input, the one-line usage failures, and the
// plain numbers --set takes; how names are made printable in messages.
#include "HostArgs.h"
#include "HostError.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

namespace {

TEST(HostArgs, DefaultOutputNameKeepsTheExtension)
{
  // The output takes the input's base name, dropping any folder, and puts -zarquel before the last
  // dot of that base name. A base name with no dot, or whose only dot leads it, gets .wav, and
  // dots in folder names are ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"riff.wav", "riff-zarquel.wav"},     {"/a/b/take.2.flac", "take.2-zarquel.flac"},
      {"noext", "noext-zarquel.wav"},       {".hidden", ".hidden-zarquel.wav"},
      {"dir.d/noext", "noext-zarquel.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultOutPath(c.first), c.second) << c.first;
}

TEST(HostArgs, RenderOptionsLandInTheirFields)
{
  // Options may mix with the positional IN and come in any order. Repeated --set values are kept
  // in the order given.
  const CommandLine cl =
      ParseCommandLine({"render", "in.aiff", "--set", "Drive=2", "--bypass", "--quantum", "64", "--state-in",
                        "a", "--set", "Tone=1", "--state-out", "b", "--quiet"});
  EXPECT_EQ(cl.mCommand, CommandLine::kRender);
  const CommandOptions& a = cl.mOptions;
  EXPECT_EQ(a.in, "in.aiff");
  // No OUT was given, so it is made from IN by the default naming, keeping the .aiff extension.
  EXPECT_EQ(a.out, "in-zarquel.aiff");
  EXPECT_EQ(a.sets, (std::vector<std::string>{"Drive=2", "Tone=1"}));
  EXPECT_TRUE(a.bypass && a.quiet);
  EXPECT_EQ(a.quantum, 64);
  EXPECT_EQ(a.stateIn, "a");
  EXPECT_EQ(a.stateOut, "b");
  // Without --module, a default module path inside the bundle is filled in.
  EXPECT_NE(a.module.find("Zarquel.bundle/Zarquel.so"), std::string::npos);

  // The quantum defaults to kDefaultQuantum, and the word none sets it to 0.
  EXPECT_EQ(ParseCommandLine({"render"}).mOptions.quantum, kDefaultQuantum);
  EXPECT_EQ(ParseCommandLine({"render", "--quantum", "none"}).mOptions.quantum, 0);

  // No arguments gives the help command with mHelpAsked false, so an empty command line can be
  // told apart from an explicit --help.
  EXPECT_EQ(ParseCommandLine({}).mCommand, CommandLine::kHelp);
  EXPECT_FALSE(ParseCommandLine({}).mHelpAsked);
  EXPECT_TRUE(ParseCommandLine({"--help"}).mHelpAsked);
  EXPECT_EQ(ParseCommandLine({"info", "--module", "m.so"}).mOptions.module, "m.so");

  const CommandLine editor =
      ParseCommandLine({"editor", "--set", "Drive=2", "--state-in", "a", "--state-out", "b"});
  EXPECT_EQ(editor.mCommand, CommandLine::kEditor);
  EXPECT_EQ(editor.mOptions.sets, (std::vector<std::string>{"Drive=2"}));
  EXPECT_EQ(editor.mOptions.stateIn, "a");
  EXPECT_EQ(editor.mOptions.stateOut, "b");
}

TEST(HostArgs, EachCommandsUsageShowsItsOwnOptions)
{
  struct Case {
    CommandLine::ECommand command;
    std::vector<std::string> shown, hidden;
  };
  // Each command's usage must show its own options and leave out words that belong to other
  // commands. The general help shows them all.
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
    // rfind at position 0 is a prefix test: every usage must begin with the program's usage line.
    EXPECT_EQ(usage.rfind("usage: zarquel-host ", 0), 0u) << usage;
    for (const std::string& s : c.shown) EXPECT_NE(usage.find(s), std::string::npos) << s << " in\n" << usage;
    for (const std::string& s : c.hidden)
      EXPECT_EQ(usage.find(s), std::string::npos) << s << " in\n" << usage;
  }
  // After the command, anywhere among its arguments; an option's value is
  // not a request for help.
  for (const char* command : {"info", "render", "snapshot", "editor"})
    for (const char* flag : {"--help", "-h"}) {
      // A help flag after the command wins even over an unknown option that follows it, and the
      // command becomes the help topic.
      const CommandLine cl = ParseCommandLine({command, "a", flag, "--no-such-option"});
      EXPECT_EQ(cl.mCommand, CommandLine::kHelp) << command << " " << flag;
      EXPECT_TRUE(cl.mHelpAsked) << command << " " << flag;
      EXPECT_EQ(Usage(cl.mHelpTopic).find(std::string("usage: zarquel-host ") + command), 0u) << command;
    }
  // Here -h is the value of --state-in and so a file name, not a request for help, and the command
  // stays render.
  EXPECT_EQ(ParseCommandLine({"render", "--state-in", "-h"}).mCommand, CommandLine::kRender);
}

TEST(HostArgs, FilesAfterDoubleDashAndStandardInput)
{
  struct Case {
    std::vector<std::string> args;
    const char *in, *out;
  };
  // After --, arguments that start with a dash are file names. A lone - still means standard
  // input, and only render takes an IN, so snapshot's single file is its OUT.
  const Case cases[] = {
      {{"render", "--quiet", "--", "-dash.wav", "o.wav"}, "-dash.wav", "o.wav"},
      {{"render", "--", "--help", "-h"}, "--help", "-h"},
      {{"render", "--", "-x.wav"}, "-x.wav", "-x-zarquel.wav"},
      {{"render", "-", "o.wav"}, "-", "o.wav"},
      {{"render", "--", "-", "--quiet"}, "-", "--quiet"},  // - is still standard input
      {{"snapshot", "--", "-e.png"}, "", "-e.png"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.args);
    // args[2] is enough to tell the cases apart in a failure message.
    EXPECT_EQ(cl.mOptions.in, c.in) << c.args[2];
    EXPECT_EQ(cl.mOptions.out, c.out) << c.args[2];
    EXPECT_EQ(cl.mCommand, c.args[0] == "render" ? CommandLine::kRender : CommandLine::kSnapshot)
        << c.args[2];
  }
}

TEST(HostArgs, MistakesAreUsageFailuresThatSayWhy)
{
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Every case must throw Failure with the usage exit code and a message containing the given
  // words. The cases are: a quantum out of range or missing its value, file or render-only options
  // given to other commands, a --set value split off or malformed, empty file names, and standard
  // input or output where no name can follow from it.
  const Case cases[] = {
      {{"render", "--quantum", "8193"}, "--quantum"},
      {{"render", "--quantum", "-1"}, "--quantum"},
      {{"render", "--quantum"}, "needs a value"},
      {{"info", "x.wav"}, "no file"},
      {{"info", "--bypass"}, "unknown option"},
      {{"render", "a", "b", "c"}, "at most IN and OUT"},
      {{"editor", "x.wav"}, "no file"},
      {{"editor", "--bypass"}, "unknown option"},
      {{"editor", "--quantum", "64"}, "unknown option"},
      {{"snapshot", "a.png", "--state-out", "b"}, "unknown option"},
      // The value apart from its name, as a shell user might write it.
      {{"render", "a.wav", "b.wav", "--set", "Drive", "4"},
       "Name=value in one argument, as in --set Drive=4,"},
      {{"render", "--set", "Tone", "-3"}, "as in --set Tone=-3,"},
      {{"render", "--set", "Drive", "out.wav"}, "Name=value in one argument, not 'Drive'"},
      {{"render", "--set", "Drive", "0x4"}, "Name=value in one argument, not 'Drive'"},
      {{"snapshot", "a.png", "--set", "=4"}, "not '=4'"},
      {{"editor", "--set", ""}, "Name=value"},
      // An empty name is never taken as no file or the default one.
      {{"render", "--state-in", ""}, "--state-in wants a file name, not an empty one"},
      {{"render", "--state-out", ""}, "--state-out wants a file name"},
      {{"editor", "--state-out", ""}, "--state-out wants a file name"},
      {{"snapshot", "a.png", "--state-in", ""}, "--state-in wants a file name"},
      {{"info", "--module", ""}, "--module wants a file name"},
      {{"render", ""}, "IN wants a file name"},
      {{"render", "a.wav", ""}, "OUT wants a file name"},
      {{"snapshot", ""}, "OUT.png wants a file name"},
      // Standard input has no name to make OUT's from; OUT is never stdout.
      {{"render", "-"}, "render - needs OUT"},
      {{"render", "--quiet", "-"}, "render - needs OUT"},
      // Nor has a device, or a pipe's /dev/fd name.
      {{"render", "/dev/null"}, "render /dev/null needs OUT: IN is not a regular file"},
      {{"render", "a.wav", "-"}, "OUT cannot be standard output"},
      {{"snapshot", "-"}, "OUT.png cannot be standard output"},
  };
  for (const Case& c : cases) {
    std::string line;
    // Each argument is quoted so that empty ones stay visible in a failure message.
    for (const std::string& a : c.args) line += "'" + a + "' ";
    try {
      ParseCommandLine(c.args);
      // Reaching this line means the parse did not throw.
      ADD_FAILURE() << line << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.mCode, kExitUsage) << line << f.mMessage;
      EXPECT_NE(f.mMessage.find(c.says), std::string::npos) << line << f.mMessage;
    }
  }
}

// As the usage says: a sign, digits and a point, and nothing that strtod
// would also take (hexadecimal, exponents, inf and nan, leading spaces).
TEST(HostArgs, SetValuesArePlainDecimalNumbersOnly)
{
  // A sign, digits and at most one point, with digits on at least one side of it. Too many digits
  // clamp to plus or minus DBL_MAX, as the 400 nines show, and a value too small to hold reads as
  // 0.
  const std::pair<std::string, double> accepted[] = {
      {"4", 4},
      {"-3", -3},
      {"+2", 2},
      {"0.5", 0.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"4.", 4},
      {"007", 7},
      {"22000", 22000},
      {"-0", 0},
      {"1.25", 1.25},
      {std::string(400, '9'), DBL_MAX},
      {"-" + std::string(400, '9'), -DBL_MAX},
      {"0." + std::string(400, '0') + "1", 0},
  };
  for (const auto& [text, value] : accepted) {
    double x = -1;
    EXPECT_TRUE(ParsePlainNumber(text, &x)) << text;
    EXPECT_EQ(x, value) << text;
  }
  const char* refused[] = {"",     "+",   "-",     ".",        "+.",  "0x4", "0X4", "0x1p3", "inf",
                           "-inf", "nan", "NAN",   "infinity", "1e1", "1E1", "4e",  " 4",    "4 ",
                           "\t4",  "4,5", "1.2.3", "--4",      "+-4", "x4",  "4x",  "100Hz", "4 dB"};
  for (const char* text : refused) {
    double x = -1;
    EXPECT_FALSE(ParsePlainNumber(text, &x)) << text;
    // A refused text leaves the output untouched at its -1.
    EXPECT_EQ(x, -1) << text;
  }
}

TEST(HostError, PrintableEscapesControlCharactersOnly)
{
  // Bytes below 0x20 and 0x7F are escaped: newline, tab and carriage return by letter, and the
  // others as \x followed by two uppercase hex digits. Bytes from 0x80 up, such as a UTF-8 é or a
  // lone 0xFF, pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"cannot read a\nb.wav: x", "cannot read a\\nb.wav: x"},
      {"tab\there\r", "tab\\there\\r"},
      {std::string("nul\0", 4) + "\x1b[31mred\x7f", "nul\\x00\\x1B[31mred\\x7F"},
      {"caf\xc3\xa9 \xff and ~", "caf\xc3\xa9 \xff and ~"},  // other bytes pass
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Printable(c.first), c.second) << c.second;
}

}  // namespace
