/*
 * Opens a path for reading only if it is a regular file, and reads from a descriptor at absolute
 * offsets with pread, so the file position is never moved.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path, std::string* fault, struct stat* st)
{
  // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *fault = std::strerror(errno);
    return -1;
  }
  struct stat own;
  // When no stat buffer is given, a local one takes the result.
  struct stat& s = st ? *st : own;
  if (fstat(fd, &s) != 0) *fault = std::strerror(errno);
  else if (S_ISDIR(s.st_mode)) *fault = std::strerror(EISDIR);
  else if (!S_ISREG(s.st_mode)) *fault = "not a regular file";
  else return fd;
  close(fd);
  return -1;
}

size_t ReadFileAt(int fd, uint64_t offset, void* to, size_t n)
{
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, static_cast<char*>(to) + done, n - done, static_cast<off_t>(offset + done));
    // A read interrupted by a signal is retried. A zero (end of file) or an error stops the loop
    // and returns the bytes read so far.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}
