#include "FormatProbe.h"

#include "SampleConverters.h"
#include "SndfileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

namespace {

// The lossy codecs that decode to floats.
bool DecodesToFloats(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool OnFloatCalls(int format)
{
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE || DecodesToFloats(format);
}

bool IsLossy(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
      return true;
    default:
      return DecodesToFloats(format);
  }
}

namespace {

// Samples written in a format and read back, through the integer calls,
// every frame that comes back; empty when either fails.
std::vector<int> ReadBack(const SF_INFO& format, const std::vector<int>& samples)
{
  MemoryFile file;
  SF_INFO info = format;
  info.frames = 0;
  SNDFILE* f = sf_open_virtual(&MemoryIo(), SFM_WRITE, &info, &file);
  if (!f) return {};
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / format.channels;
  const bool wrote = sf_writef_int(f, samples.data(), frames) == frames;
  if (sf_close(f) != 0 || !wrote) return {};
  file.mAt = 0;
  SF_INFO back{};
  f = sf_open_virtual(&MemoryIo(), SFM_READ, &back, &file);
  if (!f) return {};
  std::vector<int> got;
  if (back.channels == format.channels && back.frames > 0 && back.frames <= 2 * frames + 4096) {
    got.resize(static_cast<size_t>(back.frames * back.channels));
    if (sf_readf_int(f, got.data(), back.frames) != back.frames) got.clear();
  }
  sf_close(f);
  return got;
}

// The frames a format keeps whole: libsndfile writes some in blocks,
// padding the last with whatever its buffer held (PAF's 24-bit samples,
// 8-bit samples in an IFF chunk of even size) or dropping a last block cut
// short (SDS). A steady tone of n frames, for counts that fill no block,
// comes back padded to a multiple of the block or cut to one; 0 when it
// comes back otherwise.
size_t BlockFrames(const SF_INFO& format)
{
  constexpr int kTone = 0x40000000;
  const size_t channels = static_cast<size_t>(format.channels);
  size_t block = 0;
  size_t ends[3];
  const size_t counts[3] = {487, 541, 613};
  for (int i = 0; i < 3; ++i) {
    const size_t n = counts[i];
    const std::vector<int> back = ReadBack(format, std::vector<int>(n * channels, kTone));
    size_t whole = 0;
    while (whole < n && whole * channels < back.size() &&
           std::all_of(back.begin() + static_cast<std::ptrdiff_t>(whole * channels),
                       back.begin() + static_cast<std::ptrdiff_t>((whole + 1) * channels),
                       [](int v) { return std::abs(v - kTone) < kTone / 8; }))
      ++whole;
    const size_t frames = back.size() / channels;
    if (whole < n && frames != n) return 0;
    ends[i] = whole < n ? whole : frames;
    block = std::gcd(block, ends[i]);
  }
  if (block == 0 || block > 4096) return 0;
  for (int i = 0; i < 3; ++i) {
    const size_t cut = counts[i] / block * block, padded = (counts[i] + block - 1) / block * block;
    if (ends[i] != cut && ends[i] != padded) return 0;
  }
  return block;
}

Keeping Probe(const SF_INFO& format)
{
  Keeping none;
  none.bits = 0;
  if (OnFloatCalls(format.format) || IsLossy(format.format) || format.channels < 1) return none;
  // SD2 keeps its resource fork in a file of its own, which a descriptor
  // cannot name: libsndfile would make one called "._" in the working folder.
  SF_INFO check = format;
  if (!sf_format_check(&check) || (format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SD2) return none;
  const size_t channels = static_cast<size_t>(format.channels), block = BlockFrames(format);
  if (block == 0) return none;
  Keeping k;
  k.blockFrames = static_cast<int>(block);
  // Noise of every size, full scale included; noise that falls in steps
  // from full scale; tones at every level; then noise to a count that fills
  // no block. So a variable-width or companding encoding shows its finest
  // step, and a codec both the frames it compresses and the ones it stores
  // as they are (ALAC's frames are 4096, and its 32-bit frames that start
  // at full scale and compress are what it garbles). Padded with silence to
  // whole blocks, as the writer pads them.
  const size_t stretch = 4096, count = 3 * stretch + 487, lowest = 5;
  std::vector<int> probe{INT32_MAX, 0, 1, -1, INT32_MIN + 1, INT32_MIN};
  uint32_t seed = 12345;
  for (size_t i = probe.size(); i < count * channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const size_t frame = i / channels, at = frame % stretch;
    if (frame / stretch == 1) {
      probe.push_back(static_cast<int32_t>(seed) >> (at / 256 % 16));
    } else if (frame / stretch == 2) {
      const double level = std::ldexp(1.0, 30 - static_cast<int>(at / 128 % 24));
      probe.push_back(
          static_cast<int>(level * std::sin(0.01 * static_cast<double>(at * (i % channels + 1)))));
    } else {
      probe.push_back(static_cast<int32_t>(seed) >> (i % 24));
    }
  }
  probe.resize((count + block - 1) / block * block * channels, 0);
  const std::vector<int> once = ReadBack(format, probe);
  if (once.size() != probe.size()) return none;
  int finest = 32;
  for (size_t i = 0; i < once.size(); ++i) {
    if (once[i]) finest = std::min(finest, __builtin_ctz(static_cast<uint32_t>(once[i])));
    // Near what was written: companding loses a few per cent, no more.
    const double error = std::fabs(static_cast<double>(once[i]) - probe[i]);
    if (i != lowest && error > std::fabs(static_cast<double>(probe[i])) / 8 + std::ldexp(2.0, finest))
      return none;
  }
  // What it gave back it must keep, as a bypassed file of it does.
  if (finest == 32 || ReadBack(format, once) != once) return none;
  k.bits = 32 - finest;
  // Negative full scale: some encoders turn it into positive full scale.
  k.fullNegative = once[lowest] <= INT32_MIN / 2;
  return k;
}

}  // namespace

Keeping Keeps(const SF_INFO& format)
{
  // The host converts raw samples itself: all their bits are kept.
  if (const int raw = RawSampleBytes(format.format)) {
    SF_INFO check = format;
    if (sf_format_check(&check)) return Keeping{8 * raw, 1, true};
  }
  // A render asks twice of its output's format, and a probe costs a few
  // milliseconds (tens for FLAC).
  static std::mutex lock;
  static std::map<std::pair<int, int>, Keeping> found;
  const std::pair<int, int> key(format.format, format.channels);
  {
    const std::lock_guard<std::mutex> held(lock);
    const auto known = found.find(key);
    if (known != found.end()) return known->second;
  }
  const Keeping k = Probe(format);
  const std::lock_guard<std::mutex> held(lock);
  return found.emplace(key, k).first->second;
}

int KeptBits(const SF_INFO& format) { return Keeps(format).bits; }

double FullScale(const SF_INFO& format)
{
  return OnFloatCalls(format.format) ? 0.0 : Keeps(format).FullScale();
}
