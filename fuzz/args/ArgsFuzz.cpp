// Fuzzes zarquel-host's command line: the bytes are the arguments, split at
// each NUL. Parsing either gives a command line whose files are named (no
// empty name, OUT never -) or fails as a usage mistake (exit code 2), never
// another way; the message, as printed, holds no control character, so it
// stays one line whatever the arguments hold.
#include "HostArgs.h"
#include "HostError.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void CheckPrintable(const std::string& text)
{
  for (const char ch : Printable(text)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  try {
    const CommandLine cl = ParseCommandLine(args);
    const CommandOptions& a = cl.mOptions;
    if (cl.mCommand == CommandLine::kHelp) {
      if (Usage(cl.mHelpTopic).empty()) std::abort();
      return 0;
    }
    if (a.module.empty()) std::abort();
    if ((cl.mCommand == CommandLine::kRender || cl.mCommand == CommandLine::kSnapshot) &&
        (a.out.empty() || a.out == "-"))
      std::abort();
    if (cl.mCommand == CommandLine::kRender && a.in.empty()) std::abort();
    for (const std::string& s : a.sets)
      if (s.find('=') == std::string::npos || s[0] == '=') std::abort();
  } catch (const Failure& f) {
    if (f.mCode != kExitUsage) std::abort();
    CheckPrintable(f.mMessage);
  }
  return 0;
}
