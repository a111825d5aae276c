// The stand-in host's command line: the command, its options and files, with
// the defaults filled in (the example riff without IN, <IN name>-zarquel.<ext>
// here without OUT, the module beside the executable, a quantum of 1024).
// -- ends the options; IN - is standard input, whose OUT must be named, as
// must that of an IN that is not a regular file (a pipe, a FIFO, a device).
// Every mistake is a usage failure (exit code 2) in one line, an empty file
// name among them; --help or -h after a command asks for that command's
// usage.
//
// Threading: the host's main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMaxQuantum = 8192;
// What render names as the host's maximum quantum unless told: offline
// renderers hand plug-ins large blocks.
constexpr int32_t kDefaultQuantum = 1024;

// Every command's files and options, defaults filled in: each command reads
// those it takes, and the parser refuses the others on its command line.
struct CommandOptions {
  std::string in, out, stateIn, stateOut, module;
  std::vector<std::string> sets;
  bool bypass = false;
  bool quiet = false;
  int32_t quantum = kDefaultQuantum;  // 0 (--quantum none): the host names no quantum
  // OUT made from IN's name, in IN's extension: render names it .wav instead
  // when it cannot write IN's container.
  bool defaultOut = false;
  // Frames per file read and write, rounded down to whole host blocks: 256 or
  // 512 KB of samples a call, whatever the file's length.
  int32_t chunkFrames = 65536;
};

struct CommandLine {
  enum ECommand { kHelp, kInfo, kRender, kSnapshot, kEditor } mCommand = kHelp;
  bool mHelpAsked = false;      // help asked for (stdout, exit 0) rather than owed (stderr, exit 2)
  ECommand mHelpTopic = kHelp;  // whose usage help shows: kHelp for every command's
  CommandOptions mOptions;
};

// The usage of one command, or of every command for kHelp.
std::string Usage(CommandLine::ECommand command);

CommandLine ParseCommandLine(const std::vector<std::string>& args);
int32_t ParseQuantum(const std::string& text);
// A --set value: a plain decimal number, an optional sign, digits and an
// optional point ("4", "-3", "+0.5", ".5", "4."), nothing else (no spaces,
// exponent, hexadecimal, "inf" or "nan", and no unit). False for anything
// else. Read the same in every locale; past the largest double, the largest.
bool ParsePlainNumber(const std::string& text, double* value);
// <IN name>-zarquel here, with IN's extension (.wav when it has none, or
// when wav is set).
std::string DefaultOutPath(const std::string& in, bool wav = false);
std::string DefaultModulePath();
std::string ExampleAudioPath();
