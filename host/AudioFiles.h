// Audio files as the stand-in host reads and writes them, through libsndfile:
// samples cross at unit scale. Integer formats go through libsndfile's 32-bit
// integer calls, whose samples are left-justified whatever the format, and
// are written at the resolution libsndfile keeps of each format
// (FormatProbe.h), so a bypassed file of up to 24 bits comes back sample for
// sample; float formats and the lossy codecs that decode to floats go
// through its float calls; little-endian integer PCM in the WAV family moves
// raw and the host converts it (SampleConverters.h). Writes keep the
// system's reason for a failure, leave no time stamp in the file, and a
// finished output, of any length down to none, is checked by reading it
// back.
//
// Threading: the host's main thread. A stream read as IN is copied whole
// into a temporary file first (StreamSpool.h) and read from there.
#pragma once

#include "SndfileIo.h"

#include <sndfile.h>

#include <cstdint>

#include <string>
#include <utility>
#include <vector>

// Text a file holds beside its samples (title, artist, comment, ...):
// libsndfile's SF_STR_* kinds and their text.
using AudioStrings = std::vector<std::pair<int, std::string>>;

// IN's name for standard input.
constexpr const char* kStandardInput = "-";
// How messages name IN: "standard input" for -, else its path.
std::string InputName(const std::string& path);

// Reads IN once, from one descriptor, whether a file or a stream.
class AudioReader {
public:
  // Fails with one line: missing, a folder, neither a regular file nor a
  // FIFO (a device is refused, not waited on), a stream whose copy cannot
  // be written (the folder named), or not audio libsndfile reads. A FIFO is
  // waited on until its writer comes, as any reader of a pipe is, and read
  // to its end. kStandardInput reads the process's standard input (a pipe,
  // a socket or a redirected file; a terminal is refused), from where it
  // stands. raw false keeps every format on libsndfile's calls.
  explicit AudioReader(const std::string& path, bool raw = true);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  const SF_INFO& Info() const { return mInfo; }
  // What the header promises: the larger of libsndfile's count and the
  // header's own.
  sf_count_t Promised() const { return mPromised; }
  // Bytes a sample in what Read fills: the file's own for raw formats, else
  // 4 (a float, or a left-justified 32-bit integer).
  int SampleBytes() const { return mRawBytes ? mRawBytes : static_cast<int>(sizeof(float)); }
  // Up to frames interleaved frames, SampleBytes() a sample, as Decode takes
  // them; 0 at the end or on an error.
  sf_count_t Read(void* interleaved, sf_count_t frames);
  // Frames from Read into one buffer a channel, at unit scale.
  void Decode(const void* interleaved, int32_t frames, float* const* channels) const;
  // Reads through libsndfile's calls from here on, 4 bytes a sample, for an
  // output that is not written raw. Before the first Read.
  void ReadConverted() { mRawBytes = 0; }
  // libsndfile's reason when reading stopped on an error, else "".
  std::string Error() const;
  // The text libsndfile reads from IN.
  AudioStrings Strings() const;

private:
  // IN, or its copy; closed after libsndfile is done with it.
  struct Descriptor {
    int mFd = -1;
    ~Descriptor();
  };

  Descriptor mIn;
  int mStreamError = 0;  // a failed read of a stream as it was copied
  SNDFILE* mFile = nullptr;
  SF_INFO mInfo{};
  sf_count_t mPromised = 0;
  sf_count_t mRead = 0;
  bool mFloatCalls = false;
  int mRawBytes = 0;
};

// Writes to an open descriptor in a given format. Encode turns unit-scale
// channel buffers into the file's interleaved samples, rounding integer
// formats to the resolution libsndfile keeps and clipping them at full
// scale; Write hands them to libsndfile. Text is written before any
// sample, so it lands in the header. Every failure names the system's
// reason where there is one ("No space left on device"); a format whose
// samples would not read back as written is refused.
class AudioWriter {
public:
  // raw false keeps every format on libsndfile's calls. The strings are
  // kept where the container holds them; libsndfile refuses, or drops, the
  // others.
  AudioWriter(int fd, const SF_INFO& format, const std::string& name, bool raw = true,
              const AudioStrings& strings = {});
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Bytes a sample in what Encode writes: the file's own for raw formats,
  // else 4 (a float, or a left-justified 32-bit integer).
  int SampleBytes() const { return mRawBytes ? mRawBytes : static_cast<int>(sizeof(float)); }
  // Returns the peak of what will be written, at unit scale. NaN is written
  // as 0 to integer formats and left out of the peak.
  double Encode(const float* const* channels, int frames, void* interleaved);
  void Write(const void* interleaved, sf_count_t frames);
  // Pads the format's last block with silence, closes the file (checked)
  // and reads it back through the descriptor: it must hold every frame
  // written.
  void Finish();
  sf_count_t Clipped() const { return mClipped; }
  sf_count_t Written() const { return mWritten; }

private:
  [[noreturn]] void Failed(const std::string& why) const;
  // Silence up to the end of the format's last block.
  void PadLastBlock();
  // The header without the peak chunk written as the file opened.
  void DropPeakChunk();

  DescriptorSink mSink;
  std::string mName;
  SNDFILE* mFile = nullptr;
  int mChannels;
  float mFromUnit = 1.0f, mCeiling = 0.0f;
  bool mInteger;
  int mShift = 0;  // from the kept bits to a left-justified 32-bit sample
  int mBlockFrames = 1;
  bool mFullNegative = true;
  int mRawBytes = 0;
  sf_count_t mClipped = 0, mWritten = 0;
};
