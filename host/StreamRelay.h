// A stream read as IN (FIFO, pipe, socket) cannot be read twice, so its head
// is read here first, for what the host reads of its header itself
// (AudioHeaders.h), and libsndfile reads the stream through a pipe of the
// host's own that a thread fills: the head, then the rest as it comes.
// libsndfile reads it as it reads any pipe.
//
// Threading: the owner's thread calls At (before Start), Start and Error and
// destroys the relay. The relay's one thread only copies the stream into the
// pipe: it touches nothing else, takes no signal, and ends at the stream's
// end or when the relay is destroyed, whichever comes first.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class StreamRelay {
public:
  // Streams whose header keeps its length further in are not looked for.
  static constexpr size_t kMaxHead = 1 << 20;

  // source stays open and the caller's.
  explicit StreamRelay(int source) : mSource(source) {}
  ~StreamRelay();
  StreamRelay(const StreamRelay&) = delete;
  StreamRelay& operator=(const StreamRelay&) = delete;

  // Up to n bytes of the stream at offset, read into the head as needed.
  size_t At(uint64_t offset, unsigned char* to, size_t n);
  // The descriptor libsndfile reads; the thread starts filling it. -1, with
  // errno, when it cannot be made.
  int Start();
  // The errno of a failed read of the stream, else 0.
  int Error() const { return mError.load(); }

private:
  bool Put(const unsigned char* data, size_t n);
  void Copy();

  int mSource;
  int mRead = -1, mWrite = -1, mWake = -1;
  std::vector<unsigned char> mHead;
  bool mEnded = false;
  std::atomic<int> mError{0};
  std::thread mThread;
};
