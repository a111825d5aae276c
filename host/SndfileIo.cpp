/*
 * Two call tables for libsndfile's virtual I/O: one passes reads, writes and seeks straight to a
 * descriptor, and one works over a byte vector that grows as it is written. Each call casts
 * libsndfile's user data back to the struct it serves, so a table must be handed the matching
 * DescriptorSink or MemoryFile.
 */
#include "SndfileIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DescriptorSink& Of(void* p) { return *static_cast<DescriptorSink*>(p); }
sf_count_t Length(void* p)
{
  struct stat st;
  return fstat(Of(p).mFd, &st) == 0 ? st.st_size : -1;
}
sf_count_t Seek(sf_count_t offset, int whence, void* p) { return lseek(Of(p).mFd, offset, whence); }
sf_count_t Read(void* data, sf_count_t count, void* p)
{
  const ssize_t n = read(Of(p).mFd, data, static_cast<size_t>(count));
  // A failed read returns 0, which libsndfile takes as the end of the data.
  return n < 0 ? 0 : n;
}
// Some encoders drop a failed write's result and report success; the
// reason is kept here instead.
sf_count_t Write(const void* data, sf_count_t count, void* p)
{
  DescriptorSink& s = Of(p);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t n = write(s.mFd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only the first failure is kept; a write of 0 bytes sets no errno and is kept as ENOSPC.
      // The short count still goes back to the caller.
      if (!s.mError) s.mError = n < 0 ? errno : ENOSPC;
      break;
    }
    done += n;
  }
  return done;
}
sf_count_t Tell(void* p) { return lseek(Of(p).mFd, 0, SEEK_CUR); }
SF_VIRTUAL_IO gSinkIo{Length, Seek, Read, Write, Tell};

MemoryFile& In(void* p) { return *static_cast<MemoryFile*>(p); }
sf_count_t MemoryLength(void* p) { return static_cast<sf_count_t>(In(p).mBytes.size()); }
sf_count_t MemorySeek(sf_count_t offset, int whence, void* p)
{
  MemoryFile& m = In(p);
  const sf_count_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.mAt : MemoryLength(p);
  // A seek to before the start fails and leaves the position as it was. A seek past the end is
  // allowed: with 10 bytes, SEEK_END plus 5 gives 15, and a 2-byte write there resizes to 17,
  // zero-filling bytes 10 to 14.
  if (offset < -from) return -1;
  return m.mAt = from + offset;
}
sf_count_t MemoryRead(void* data, sf_count_t count, void* p)
{
  MemoryFile& m = In(p);
  // At or past the end this gives 0, never a negative count.
  const sf_count_t n = std::max<sf_count_t>(0, std::min(count, MemoryLength(p) - m.mAt));
  if (n > 0) std::memcpy(data, m.mBytes.data() + m.mAt, static_cast<size_t>(n));
  m.mAt += n;
  return n;
}
sf_count_t MemoryWrite(const void* data, sf_count_t count, void* p)
{
  MemoryFile& m = In(p);
  if (m.mAt + count > MemoryLength(p)) m.mBytes.resize(static_cast<size_t>(m.mAt + count));
  std::memcpy(m.mBytes.data() + m.mAt, data, static_cast<size_t>(count));
  m.mAt += count;
  return count;
}
sf_count_t MemoryTell(void* p) { return In(p).mAt; }
SF_VIRTUAL_IO gMemoryIo{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};

}  // namespace

SF_VIRTUAL_IO& DescriptorIo() { return gSinkIo; }

SF_VIRTUAL_IO& MemoryIo() { return gMemoryIo; }
