#include "StreamSpool.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// A file in dir that has no name; -1 with errno when none can be made.
int UnnamedFile(const std::string& dir)
{
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  // A file system (or a kernel) without O_TMPFILE says so in one of these.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = dir + "/.zarquel-in-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) unlink(name.c_str());
  return named;
}

bool WriteAll(int fd, const char* data, size_t n)
{
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::string SpoolFolder()
{
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

int SpoolStream(int source, std::string* fault, int* readError)
{
  const std::string dir = SpoolFolder();
  *readError = 0;
  const int fd = UnnamedFile(dir);
  bool written = fd >= 0;
  // Large reads: a pipe gives what it holds, a socket or a slow writer less.
  std::vector<char> buffer(written ? size_t{1} << 20 : 0);
  while (written) {
    const ssize_t r = read(source, buffer.data(), buffer.size());
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      *readError = r < 0 ? errno : 0;
      break;
    }
    written = WriteAll(fd, buffer.data(), static_cast<size_t>(r));
  }
  if (written && lseek(fd, 0, SEEK_SET) == 0) return fd;
  *fault = "cannot copy it into the temporary folder " + dir + ": " + std::strerror(errno);
  if (fd >= 0) close(fd);
  return -1;
}
