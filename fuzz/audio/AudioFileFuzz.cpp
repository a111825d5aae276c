// Fuzzes zarquel-host's own reading of audio files: any bytes, as a file of
// that content. The frame count read from a header (WAV, RF64, W64, AIFF,
// AU, CAF) is -1 or a count, the same from memory as from the file, and its
// reading never goes outside the file, hangs on a chunk chain, overflows or
// crashes; nor does the walk to an MPEG stream's length header. Where libsndfile opens the bytes, reading them raw and converting
// them in the host gives the frames, samples and error that libsndfile's
// integer calls give, in the same chunks.
#include "AudioFiles.h"
#include "AudioHeaders.h"
#include "HostError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Each input is a file of its own that no folder holds: an anonymous memory
// file, read through its /proc name and gone when its descriptor closes at
// the end of the input. A file in /tmp removed at exit would stay behind
// whenever the fuzzer's time limit ends the process.
class ScratchFile {
public:
  ScratchFile(const uint8_t* data, size_t size) : mFd(memfd_create("zq-fuzz-audio", MFD_CLOEXEC))
  {
    if (mFd < 0) std::abort();
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(mFd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  ~ScratchFile() { close(mFd); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::string Path() const { return "/proc/self/fd/" + std::to_string(mFd); }
  int Fd() const { return mFd; }

private:
  int mFd;
};

void CompareReads(const std::string& path)
{
  std::vector<std::vector<float>> decoded[2];
  sf_count_t frames[2] = {0, 0};
  std::string errors[2];
  int channels = 0;
  for (int raw = 0; raw < 2; ++raw) {
    try {
      AudioReader in(path, raw == 1);
      channels = in.Info().channels;
      if (channels < 1 || channels > 8) return;
      // Odd chunks: reads end mid-buffer and decoding starts anywhere.
      const sf_count_t chunk = 37;
      std::vector<float> buffer(static_cast<size_t>(chunk * channels));
      std::vector<std::vector<float>>& out = decoded[raw];
      out.assign(static_cast<size_t>(channels), {});
      for (sf_count_t n; frames[raw] < (1 << 16) && (n = in.Read(buffer.data(), chunk)) > 0;) {
        std::vector<float*> at;
        for (auto& c : out) {
          c.resize(static_cast<size_t>(frames[raw] + n));
          at.push_back(c.data() + frames[raw]);
        }
        in.Decode(buffer.data(), static_cast<int32_t>(n), at.data());
        frames[raw] += n;
      }
      errors[raw] = in.Error();
    } catch (const Failure& f) {
      errors[raw] = f.mMessage;
    }
  }
  if (frames[0] != frames[1] || errors[0] != errors[1]) std::abort();
  for (size_t c = 0; frames[0] > 0 && c < decoded[0].size(); ++c)
    if (std::memcmp(decoded[0][c].data(), decoded[1][c].data(), decoded[0][c].size() * sizeof(float)))
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const sf_count_t frames = HeaderFrames(data, size);
  if (frames < -1) std::abort();

  const bool stated = MpegLengthStated(MemoryAt(data, size));

  const ScratchFile file(data, size);
  if (HeaderFrames(file.Path()) != frames) std::abort();
  if (MpegLengthStated(FileAt(file.Fd())) != stated) std::abort();
  CompareReads(file.Path());
  return 0;
}
