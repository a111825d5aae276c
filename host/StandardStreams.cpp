#include "StandardStreams.h"

#include "HostError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The most descriptors a command holds at once, the standard three aside:
// the editor's X connection, GNUstep's and AppKit's files and helpers, or a
// render's input, its copy and its two outputs.
constexpr int kDescriptorsNeeded = 16;

}  // namespace

// A standard descriptor closed at start would be the first file the host
// opens, and a warning or a helper's log line would land in an output. Each
// is opened on /dev/null, the wrong way round (stdin for writing, stdout and
// stderr for reading), so that a write to a closed stdout still fails.
bool OpenStandardDescriptors()
{
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: the ones below are open.
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened != fd) return false;
  }
  return true;
}

// Too low a limit on open files would fail somewhere inside a library, in
// words of its own (the plug-in refusing an instance): it is named first.
void CheckFreeDescriptors()
{
  int held[kDescriptorsNeeded];
  int n = 0, error = 0;
  for (; n < kDescriptorsNeeded; ++n) {
    held[n] = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (held[n] < 0) {
      error = errno;
      break;
    }
  }
  for (int i = 0; i < n; ++i) close(held[i]);
  if (error)
    Fail("fewer file descriptors free than the " + std::to_string(kDescriptorsNeeded) +
         " the host needs: " + std::strerror(error));
}

// stdout is buffered: what could not be written shows only here.
void CheckStandardOutput()
{
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  Fail(std::string("cannot write to standard output: ") + std::strerror(errno ? errno : EIO));
}
