// Audio files as the stand-in host reads and writes them, through libsndfile:
// samples cross at unit scale. Integer formats go through libsndfile's 32-bit
// integer calls, whose samples are left-justified whatever the format, and
// are written at the resolution libsndfile keeps of each format (found by
// writing samples and reading them back), so a bypassed file of up to 24
// bits comes back sample for sample; float formats and the lossy codecs that
// decode to floats go through its float calls. OUT's format follows its
// extension, and only formats whose samples read back as written are
// chosen. Writes keep the system's reason for a failure, leave no time stamp
// in the file, and a finished output is checked by reading it back.
// Little-endian integer PCM in the WAV family skips libsndfile's per-sample
// conversion: its sample bytes move raw and the host converts them in its
// own de-interleave and encode passes, giving the same samples and the same
// file bytes as libsndfile's integer calls would.
//
// Threading: the host's main thread. A stream read as IN is fed to
// libsndfile by one thread of its reader's own, which touches nothing else.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstdio>

#include <memory>
#include <string>

// Whether a format's samples cross libsndfile's float calls: float and
// double, and the lossy codecs that decode to floats (Vorbis, Opus, MPEG).
// Every other format crosses its 32-bit integer calls.
bool OnFloatCalls(int format);
// Whether a format's encoding loses what it is given (ADPCM, GSM, G.72x,
// Vorbis, Opus, MPEG): the host reads these and never writes them.
bool IsLossy(int format);
// The bits of each sample libsndfile keeps of a format on the integer calls
// (16 for 16-bit PCM, 14 for 8-bit SDS, which packs samples in 7-bit
// bytes), found by writing samples in memory and reading them back; 0 when
// what reads back is not what was written or changes when written again,
// or when the format is not written (lossy, or on the float calls).
int KeptBits(const SF_INFO& format);
// All that the same probe finds of a format.
struct Keeping {
  int bits = 0;
  // A file of the format holds whole blocks of this many frames; libsndfile
  // pads the last with what its buffer held, or drops it, so the host pads
  // it with silence.
  int blockFrames = 1;
  // Whether -full scale is kept: some encoders (u-law's) turn it positive.
  bool fullNegative = true;
};
Keeping Keeps(const SF_INFO& format);
// Full scale of a format on the integer calls, 2^(KeptBits-1), at which the
// host rounds and clips; zero for formats on the float calls.
double FullScale(const SF_INFO& format);

// OUT's format for IN's. The container is the one OUT's extension names
// (case aside; libsndfile's own names and a few common others), else IN's.
// In it, IN's encoding and byte order where the container takes them and
// its samples read back as written; else the nearest encoding that does:
// the smallest that holds IN's samples, else the widest. *narrower is set
// when that holds fewer bits than IN's. Fails with one line when the
// container is headerless or has no encoding that reads back as written.
SF_INFO OutputFormat(const SF_INFO& in, const std::string& out, bool* narrower);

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
// format, which goes through libsndfile's integer or float calls.
int RawSampleBytes(int format);

// IN's name for standard input.
constexpr const char* kStandardInput = "-";
// How messages name IN: "standard input" for -, else its path.
std::string InputName(const std::string& path);

// Reads IN once, from one descriptor, whether a file or a stream.
class AudioReader {
public:
  // Fails with one line: missing, a folder, neither a regular file nor a
  // FIFO (a device is refused, not waited on), not audio libsndfile reads,
  // or a stream of a container libsndfile reads only from a file (FLAC,
  // CAF, RF64, SDS). A FIFO is waited on until its writer comes, as any
  // reader of a pipe is. kStandardInput reads the process's standard input
  // (a pipe, a socket or a redirected file; a terminal is refused), from
  // where it stands. raw false keeps every format on libsndfile's calls.
  explicit AudioReader(const std::string& path, bool raw = true);
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  const SF_INFO& Info() const { return mInfo; }
  // What the header promises: the larger of libsndfile's count and the
  // header's for a file, the header's alone for a stream (-1: unknown).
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
  bool mFloatCalls = false;
  int mRawBytes = 0;
};

// Writes to an open descriptor in a given format. Encode turns unit-scale
// channel buffers into the file's interleaved samples, rounding integer
// formats to the resolution libsndfile keeps and clipping them at full
// scale; Write hands them to libsndfile. Every failure names the system's
// reason where there is one ("No space left on device"); a format whose
// samples would not read back as written is refused.
class AudioWriter {
public:
  // raw false keeps every format on libsndfile's calls.
  AudioWriter(int fd, const SF_INFO& format, const std::string& name, bool raw = true);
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

  // The descriptor's end of libsndfile's virtual I/O.
  struct Sink {
    int mFd;
    int mError = 0;  // the first failed write's errno
  };

private:
  [[noreturn]] void Failed(const std::string& why) const;
  // Silence up to the end of the format's last block.
  void PadLastBlock();

  Sink mSink;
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
