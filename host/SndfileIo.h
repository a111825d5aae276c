// libsndfile's virtual I/O, for files it is not given by name: over a
// descriptor (the writer's output, read back through the same descriptor),
// keeping the reason of the first failed write, which some encoders drop
// while reporting success; and over bytes in memory (the format probe's
// trial files).
//
// Threading: a sink or a memory file is used by one thread at a time; the
// call tables never change.
#pragma once

#include <sndfile.h>

#include <vector>

// The descriptor's end of libsndfile's virtual I/O.
struct DescriptorSink {
  int mFd;
  int mError = 0;  // the first failed write's errno
};
// The calls on a DescriptorSink, libsndfile's user data.
SF_VIRTUAL_IO& DescriptorIo();

// A file in memory, for libsndfile's virtual I/O.
struct MemoryFile {
  std::vector<unsigned char> mBytes;
  sf_count_t mAt = 0;
};
// The calls on a MemoryFile, libsndfile's user data.
SF_VIRTUAL_IO& MemoryIo();
