/*
 * The relay reads the stream's head into mHead through At before Start. Start then makes a pipe
 * and an eventfd and starts a thread running Copy, which writes the head and then the rest of the
 * stream into the pipe. The destructor closes the read end and signals the eventfd so the thread
 * stops, joins it, and then closes what is left.
 */
#include "StreamRelay.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

StreamRelay::~StreamRelay()
{
  // libsndfile is done: a blocked write fails, a wait is woken.
  if (mRead >= 0) close(mRead);
  // This comes after mRead is closed, so a thread blocked in Put gets EPIPE and a thread waiting
  // in poll wakes.
  if (mWake >= 0) {
    const uint64_t one = 1;
    while (write(mWake, &one, sizeof one) < 0 && errno == EINTR) {}
  }
  if (mThread.joinable()) mThread.join();
  // Copy closes mWrite and sets it to -1, so this closes it only when the thread never ran.
  if (mWrite >= 0) close(mWrite);
  if (mWake >= 0) close(mWake);
}

size_t StreamRelay::At(uint64_t offset, unsigned char* to, size_t n)
{
  // A range ending past kMaxHead gives 0 without reading, so the head never grows beyond that.
  if (offset + n > kMaxHead) return 0;
  while (!mEnded && mHead.size() < offset + n) {
    unsigned char buf[4096];
    const ssize_t r =
        read(mSource, buf, std::min(sizeof buf, static_cast<size_t>(offset + n - mHead.size())));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      mEnded = true;
      // Once mEnded is set, no later call reads further, and Copy writes only the head.
      mError = r < 0 ? errno : 0;
      break;
    }
    mHead.insert(mHead.end(), buf, buf + r);
  }
  // Near the stream's end the copy can be short: with a 100-byte head, offset 90 and n 20 give 10
  // bytes.
  if (offset >= mHead.size()) return 0;
  n = std::min<size_t>(n, mHead.size() - static_cast<size_t>(offset));
  std::memcpy(to, mHead.data() + offset, n);
  return n;
}

int StreamRelay::Start()
{
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  mRead = ends[0];
  mWrite = ends[1];
  mWake = eventfd(0, EFD_CLOEXEC);
  if (mWake < 0) return -1;
  // Signals stay with the main thread, and a write to a pipe libsndfile
  // has closed fails with EPIPE instead of raising SIGPIPE.
  sigset_t all, was;
  sigfillset(&all);
  // The new thread takes the mask in force when it is made, and the caller's mask is restored
  // right after.
  pthread_sigmask(SIG_SETMASK, &all, &was);
  mThread = std::thread([this] { Copy(); });
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  return mRead;
}

bool StreamRelay::Put(const unsigned char* data, size_t n)
{
  while (n > 0) {
    const ssize_t w = write(mWrite, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void StreamRelay::Copy()
{
  if (Put(mHead.data(), mHead.size()) && !mEnded) {
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
      pollfd fds[2] = {{mSource, POLLIN, 0}, {mWake, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      // The wake is checked before reading, so destruction ends the thread even while the stream
      // still has data.
      if (fds[1].revents) break;
      const ssize_t r = read(mSource, buf.data(), buf.size());
      if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (r < 0) mError = errno;
      if (r <= 0 || !Put(buf.data(), static_cast<size_t>(r))) break;
    }
  }
  // The end of the stream is the end of libsndfile's pipe.
  close(mWrite);
  mWrite = -1;
}
