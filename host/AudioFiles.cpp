#include "AudioFiles.h"

#include "AudioHeaders.h"
#include "FormatProbe.h"
#include "HostError.h"
#include "SampleConverters.h"
#include "StreamSpool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

AudioReader::Descriptor::~Descriptor()
{
  if (mFd >= 0) close(mFd);
}

std::string InputName(const std::string& path) { return path == kStandardInput ? "standard input" : path; }

AudioReader::AudioReader(const std::string& in, bool raw)
{
  const std::string path = InputName(in);  // as messages name it
  // IN is opened once: a FIFO's bytes can be read only once, and a second
  // open of one whose writer has finished would wait forever. Opened without
  // blocking, so that a device is refused rather than waited on.
  const bool standard = in == kStandardInput;
  if (standard && isatty(STDIN_FILENO)) Fail("standard input is a terminal; pipe or redirect audio into it");
  mIn.mFd = standard ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                     : open(in.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (mIn.mFd < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  // The system's own reason where there is one; libsndfile's for the contents.
  struct stat st;
  if (fstat(mIn.mFd, &st) != 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + path + ": " + std::strerror(EISDIR));
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !(standard && S_ISSOCK(st.st_mode)))
    Fail("cannot read " + path + ": not a regular file or a FIFO");
  // A FIFO's writer may come later, as for any reader of a pipe: until one
  // has come, a read would see the end at once. The wait ends when it
  // writes, or closes having written nothing.
  if (S_ISFIFO(st.st_mode)) {
    pollfd p{mIn.mFd, POLLIN, 0};
    while (poll(&p, 1, -1) < 0)
      if (errno != EINTR) Fail("cannot read " + path + ": " + std::strerror(errno));
  }
  if (fcntl(mIn.mFd, F_SETFL, fcntl(mIn.mFd, F_GETFL) & ~O_NONBLOCK) != 0)
    Fail("cannot read " + path + ": " + std::strerror(errno));
  // A stream, and a file handed over part-read (standard input) from where
  // it stands, are copied whole and read as a file read from its start is.
  if (!S_ISREG(st.st_mode) || lseek(mIn.mFd, 0, SEEK_CUR) != 0) {
    std::string fault;
    const int copy = SpoolStream(mIn.mFd, &fault, &mStreamError);
    if (copy < 0) Fail("cannot read " + path + ": " + fault);
    close(mIn.mFd);
    mIn.mFd = copy;
  }
  const ReadAt at = FileAt(mIn.mFd);
  const std::string fault = HeaderFault(at);
  if (!fault.empty()) Fail("cannot read " + path + ": " + fault);
  const sf_count_t stated = StatedFrames(at);
  mFile = sf_open_fd(mIn.mFd, SFM_READ, &mInfo, SF_FALSE);
  if (!mFile) Fail("cannot read " + path + ": " + sf_strerror(nullptr));
  // libsndfile counts what the file holds, the header what it promises;
  // for MPEG without a length header libsndfile's count is a guess.
  const bool counted = (mInfo.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG || MpegLengthStated(at);
  mPromised = std::max(counted ? mInfo.frames : -1, stated);
  mFloatCalls = OnFloatCalls(mInfo.format);
  if (raw) mRawBytes = RawSampleBytes(mInfo.format);
}

AudioReader::~AudioReader()
{
  if (mFile) sf_close(mFile);
}

sf_count_t AudioReader::Read(void* interleaved, sf_count_t frames)
{
  if (!mRawBytes) {
    const sf_count_t n = mFloatCalls ? sf_readf_float(mFile, static_cast<float*>(interleaved), frames)
                                     : sf_readf_int(mFile, static_cast<int*>(interleaved), frames);
    return n <= 0 ? 0 : n;
  }
  // Raw reads run to the end of the data chunk, a partial last frame
  // included: the count of whole frames libsndfile found bounds them.
  frames = std::min(frames, mInfo.frames - mRead);
  if (frames <= 0) return 0;
  const sf_count_t frameBytes = static_cast<sf_count_t>(mRawBytes) * mInfo.channels;
  const sf_count_t got = sf_read_raw(mFile, interleaved, frames * frameBytes);
  const sf_count_t n = got <= 0 ? 0 : got / frameBytes;
  // A short read leaves the file mid-frame: nothing after it is read.
  mRead = n < frames ? mInfo.frames : mRead + n;
  return n;
}

void AudioReader::Decode(const void* interleaved, int32_t frames, float* const* channels) const
{
  // Integers are left-justified in 32 bits (raw ones in their own width):
  // the scale is a power of two, so the conversion is exact up to 24 bits.
  switch (mRawBytes) {
    case 2:
      return DecodeSamples(ESampleLayout::kPcm16, interleaved, frames, mInfo.channels, 0x1p-15f, channels);
    case 3:
      return DecodeSamples(ESampleLayout::kPcm24, interleaved, frames, mInfo.channels, 0x1p-23f, channels);
    case 4:
      return DecodeSamples(ESampleLayout::kPcm32, interleaved, frames, mInfo.channels, 0x1p-31f, channels);
    default:
      if (mFloatCalls)
        return DecodeSamples(ESampleLayout::kFloat, interleaved, frames, mInfo.channels, 1.0f, channels);
      return DecodeSamples(ESampleLayout::kInt32, interleaved, frames, mInfo.channels, 0x1p-31f, channels);
  }
}

std::string AudioReader::Error() const
{
  if (sf_error(mFile)) return sf_strerror(mFile);
  // A stream that failed mid-way was copied up to there: an early end.
  return mStreamError ? std::strerror(mStreamError) : "";
}

AudioStrings AudioReader::Strings() const
{
  AudioStrings strings;
  for (int kind = SF_STR_FIRST; kind <= SF_STR_LAST; ++kind)
    if (const char* text = sf_get_string(mFile, kind)) strings.emplace_back(kind, text);
  return strings;
}

AudioWriter::AudioWriter(int fd, const SF_INFO& format, const std::string& name, bool raw,
                         const AudioStrings& strings)
  : mSink{fd}, mName(name), mChannels(format.channels)
{
  mInteger = !OnFloatCalls(format.format);
  const Keeping keeps = mInteger ? Keeps(format) : Keeping{};
  if (IsLossy(format.format) || (mInteger && keeps.bits == 0))
    Failed("its samples would not read back as written");
  mBlockFrames = keeps.blockFrames;
  mFullNegative = keeps.fullNegative;
  SF_INFO info = format;
  info.frames = 0;
  mFile = sf_open_virtual(&DescriptorIo(), SFM_WRITE, &info, &mSink);
  if (!mFile) Failed(sf_strerror(nullptr));
  // Its time stamp would make two renders of one input differ.
  sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
  // Before any sample, so the text goes in the header (a FLAC encoder's
  // starts with it). A container that holds none refuses it: its limit.
  for (const auto& [kind, text] : strings) sf_set_string(mFile, kind, text.c_str());
  const int subtype = format.format & SF_FORMAT_SUBMASK;
  if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) DropPeakChunk();
  if (mInteger) {
    const double scale = keeps.FullScale();
    mFromUnit = static_cast<float>(scale);
    mCeiling = static_cast<float>(scale - 1.0);
    if (mCeiling >= mFromUnit) mCeiling = std::nextafter(mFromUnit, 0.0f);  // 32-bit: 2^31 - 1 rounds up
    mShift = 32 - keeps.bits;
  }
  if (raw) mRawBytes = RawSampleBytes(format.format);
}

AudioWriter::~AudioWriter()
{
  if (mFile) sf_close(mFile);
}

void AudioWriter::PadLastBlock()
{
  const sf_count_t pad = (mBlockFrames - mWritten % mBlockFrames) % mBlockFrames;
  if (pad == 0) return;
  const std::vector<int> silence(static_cast<size_t>(pad * mChannels), 0);
  if (sf_writef_int(mFile, silence.data(), pad) != pad) Failed(sf_strerror(mFile));
  mWritten += pad;
}

// libsndfile wrote the header as the file opened, with the peak chunk of a
// float format, which has since been turned off: an AIFF's shorter header
// would leave that chunk's last bytes after it, counted as frames when the
// samples are fewer. The header is written now, without it, and the file cut
// where the samples start.
void AudioWriter::DropPeakChunk()
{
  sf_command(mFile, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  if (sf_seek(mFile, 0, SEEK_SET) != 0) return;
  const off_t start = lseek(mSink.mFd, 0, SEEK_CUR);
  struct stat st;
  if (start < 0 || fstat(mSink.mFd, &st) != 0 || (st.st_size > start && ftruncate(mSink.mFd, start) != 0))
    Failed(std::strerror(errno));
}

void AudioWriter::Failed(const std::string& why) const
{
  Fail("cannot write " + mName + ": " + (mSink.mError ? std::strerror(mSink.mError) : why));
}

double AudioWriter::Encode(const float* const* channels, int frames, void* interleaved)
{
  auto* out = static_cast<unsigned char*>(interleaved);
  int clipped = 0;
  float top;
  switch (mRawBytes) {
    case 2:
      top = EncodeSamples(ESampleLayout::kPcm16, channels, mChannels, frames, mFromUnit, mCeiling, out,
                          clipped);
      break;
    case 3:
      top = EncodeSamples(ESampleLayout::kPcm24, channels, mChannels, frames, mFromUnit, mCeiling, out,
                          clipped);
      break;
    case 4:
      top = EncodeSamples(ESampleLayout::kPcm32, channels, mChannels, frames, mFromUnit, mCeiling, out,
                          clipped);
      break;
    default:
      if (!mInteger) {
        top = EncodeSamples(ESampleLayout::kFloat, channels, mChannels, frames, mFromUnit, mCeiling, out,
                            clipped);
        break;
      }
      top = EncodeSamples(ESampleLayout::kInt32, channels, mChannels, frames, mFromUnit, mCeiling, out,
                          clipped);
      // Whole numbers at the kept bits' scale, left-justified as the
      // integer calls take them: exact shifts, which libsndfile undoes.
      for (size_t i = 0, n = static_cast<size_t>(frames) * static_cast<size_t>(mChannels); i < n; ++i) {
        uint32_t v;
        std::memcpy(&v, out + 4 * i, 4);
        v <<= mShift;
        if (v == 0x80000000u && !mFullNegative) v += 1u << mShift;
        std::memcpy(out + 4 * i, &v, 4);
      }
  }
  mClipped += clipped;
  // Division is monotonic, so the peak of the quotients is the quotient of the peak.
  return static_cast<double>(top) / mFromUnit;
}

void AudioWriter::Write(const void* interleaved, sf_count_t frames)
{
  if (mRawBytes) {
    const sf_count_t bytes = frames * mChannels * mRawBytes;
    if (sf_write_raw(mFile, interleaved, bytes) != bytes) Failed(sf_strerror(mFile));
  } else if ((mInteger ? sf_writef_int(mFile, static_cast<const int*>(interleaved), frames)
                       : sf_writef_float(mFile, static_cast<const float*>(interleaved), frames)) != frames) {
    Failed(sf_strerror(mFile));
  }
  mWritten += frames;
}

void AudioWriter::Finish()
{
  PadLastBlock();
  // libsndfile's FLAC encoder starts, header and all, with the first
  // samples: without any, the file would be empty.
  if (mWritten == 0) sf_command(mFile, SFC_UPDATE_HEADER_NOW, nullptr, 0);
  const int closed = sf_close(mFile);
  mFile = nullptr;
  if (closed != 0 || mSink.mError) Failed(sf_error_number(closed));
  if (!ClearTimeStamps(mSink.mFd)) Failed(std::strerror(errno));
  // Through the descriptor, which needs no other and cannot lose its file.
  SF_INFO check{};
  SNDFILE* back = lseek(mSink.mFd, 0, SEEK_SET) == 0
                      ? sf_open_virtual(&DescriptorIo(), SFM_READ, &check, &mSink)
                      : nullptr;
  if (back) sf_close(back);
  // Formats of fixed blocks pad the last one with silence.
  if (!back || check.frames < mWritten) Failed("the written file does not read back whole");
}
