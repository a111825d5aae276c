// Audio files as the stand-in host reads and writes them, through libsndfile:
// samples cross at unit scale (integer PCM at full scale 2^(bits-1) both
// ways, so a bypassed 8-, 16- or 24-bit file comes back bit for bit), writes
// keep the system's reason for a failure, and a finished output is checked
// by reading it back. Little-endian integer PCM in the WAV family skips
// libsndfile's per-sample conversion: its sample bytes move raw and the host
// converts them in its own de-interleave and encode passes, giving the same
// samples and the same file bytes as libsndfile's float calls would.
//
// Threading: the host's main thread. A stream read as IN is fed to
// libsndfile by one thread of its reader's own, which touches nothing else.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>

#include <memory>
#include <string>

// Full scale of an integer PCM format, 2^(bits-1); zero for float and
// compressed formats, which keep libsndfile's normalisation.
double PcmScale(int format);

// The frame count a header states (libsndfile reports what the file holds
// instead), for WAV, WAVEX, RIFX, RF64, W64, AIFF, AIFC, AU and CAF with
// samples of a fixed size; -1 for other formats, when the header says the
// length is unknown (0 or all ones, as streaming writers leave it), or for a
// count no file could hold.
sf_count_t HeaderFrames(const std::string& path);
// The same from bytes in memory, and from a regular file's descriptor
// (read at offsets, its position untouched).
sf_count_t HeaderFrames(const void* data, size_t size);
sf_count_t HeaderFramesAt(int fd);

// Bytes a sample when the host converts a format's samples itself (16-, 24-
// and 32-bit little-endian PCM in WAV, WAVEX or RF64); 0 for every other
// format, which goes through libsndfile's float calls.
int RawSampleBytes(int format);

// Reads IN once, from one descriptor, whether a file or a stream.
class AudioReader {
public:
  // Fails with one line: missing, a folder, neither a regular file nor a
  // FIFO (a device is refused, not waited on), or not audio libsndfile reads.
  // A FIFO is waited on until its writer comes, as any reader of a pipe is.
  // raw false keeps every format on libsndfile's float calls.
  explicit AudioReader(const std::string& path, bool raw = true);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  const SF_INFO& Info() const { return mInfo; }
  // What the header promises: the larger of libsndfile's count and the
  // header's for a file, the header's alone for a stream (-1: unknown).
  sf_count_t Promised() const { return mPromised; }
  // Bytes a sample in what Read fills: the file's own for raw formats, else
  // a float's.
  int SampleBytes() const { return mRawBytes ? mRawBytes : static_cast<int>(sizeof(float)); }
  // Up to frames interleaved frames, SampleBytes() a sample, as Decode takes
  // them; 0 at the end or on an error.
  sf_count_t Read(void* interleaved, sf_count_t frames);
  // Frames from Read into one buffer a channel, at unit scale.
  void Decode(const void* interleaved, int32_t frames, float* const* channels) const;
  // libsndfile's reason when reading stopped on an error, else "".
  std::string Error() const;

private:
  struct Relay;
  // Closed last, as the relay reads it to the end.
  struct Descriptor {
    int mFd = -1;
    ~Descriptor();
  };

  Descriptor mIn;
  std::unique_ptr<Relay> mRelay;
  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  sf_count_t mPromised = 0;
  sf_count_t mRead = 0;
  float mToUnit = 1.0f;
  int mRawBytes = 0;
};

// Writes to an open descriptor in a given format. Encode turns unit-scale
// channel buffers into the file's interleaved samples, clipping integer
// formats at full scale; Write hands them to libsndfile. Every failure names
// the system's reason where there is one ("No space left on device").
class AudioWriter {
public:
  // raw false keeps every format on libsndfile's float calls.
  AudioWriter(int fd, const SF_INFO& format, const std::string& name, bool raw = true);
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Bytes a sample in what Encode writes: the file's own for raw formats,
  // else a float's (integer formats then carry whole numbers at full scale).
  int SampleBytes() const { return mRawBytes ? mRawBytes : static_cast<int>(sizeof(float)); }
  // Returns the peak of what will be written, at unit scale. NaN is written
  // as 0 to integer formats and left out of the peak.
  double Encode(const float* const* channels, int frames, void* interleaved);
  void Write(const void* interleaved, sf_count_t frames);
  // Closes the file (checked) and reads path, the file behind the descriptor,
  // back: it must hold every frame written.
  void Finish(const std::string& path);
  sf_count_t Clipped() const { return mClipped; }
  sf_count_t Written() const { return mWritten; }

  // The descriptor's end of libsndfile's virtual I/O.
  struct Sink {
    int mFd;
    int mError = 0;  // the first failed write's errno
  };

private:
  [[noreturn]] void Failed(const std::string& why) const;

  Sink mSink;
  std::string mName;
  SNDFILE* mFile = nullptr;
  int mChannels;
  float mFromUnit = 1.0f, mCeiling = 0.0f;
  bool mInteger;
  int mRawBytes = 0;
  sf_count_t mClipped = 0, mWritten = 0;
};
