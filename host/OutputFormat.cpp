#include "OutputFormat.h"

#include "FormatProbe.h"
#include "HostError.h"

#include <algorithm>
#include <vector>

namespace {

std::string Lower(std::string s)
{
  for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// OUT's extension, lower case; "" when its name has none.
std::string Extension(const std::string& path)
{
  const size_t slash = path.rfind('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? "" : Lower(name.substr(dot + 1));
}

SF_FORMAT_INFO MajorInfo(int index)
{
  SF_FORMAT_INFO info{};
  info.format = index;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
  return info;
}

SF_FORMAT_INFO SubtypeInfo(int index)
{
  SF_FORMAT_INFO info{};
  info.format = index;
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &info, sizeof info);
  return info;
}

int Count(int command)
{
  int n = 0;
  sf_command(nullptr, command, &n, sizeof n);
  return n;
}

std::string MajorName(int major)
{
  for (int i = 0; i < Count(SFC_GET_FORMAT_MAJOR_COUNT); ++i) {
    const SF_FORMAT_INFO info = MajorInfo(i);
    if (info.format == major) return info.name;
  }
  return "its format";
}

// The container an extension names: libsndfile's own extensions, and names
// in common use that its list lacks. IN's container where it is one of them
// (WAVEX, NIST and RF64 files are named .wav too), else the first listed.
int ContainerFor(const std::string& ext, int inMajor)
{
  static const struct {
    const char* ext;
    int major;
  } kOtherNames[] = {
      {"wav", SF_FORMAT_RF64},  // RF64 files are customarily named .wav
      {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF}, {"snd", SF_FORMAT_AU},    {"ogg", SF_FORMAT_OGG},
      {"opus", SF_FORMAT_OGG}, {"mp1", SF_FORMAT_MPEG},  {"mp2", SF_FORMAT_MPEG},  {"mp3", SF_FORMAT_MPEG},
      {"svx", SF_FORMAT_SVX},  {"8svx", SF_FORMAT_SVX},  {"nist", SF_FORMAT_NIST}, {"sph", SF_FORMAT_NIST},
  };
  std::vector<int> named;
  for (int i = 0; i < Count(SFC_GET_FORMAT_MAJOR_COUNT); ++i) {
    const SF_FORMAT_INFO info = MajorInfo(i);
    if (ext == Lower(info.extension)) named.push_back(info.format);
  }
  for (const auto& other : kOtherNames)
    if (ext == other.ext) named.push_back(other.major);
  if (named.empty() || std::find(named.begin(), named.end(), inMajor) != named.end()) return inMajor;
  return named.front();
}

// Bits of a sample of each encoding, for the nearest one to IN's; float
// and double rank above every integer width. The lossy codecs that decode
// to floats rank as 24 bits, more than their encoding ever carried.
int Precision(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
      return 8;
    case SF_FORMAT_DWVW_12:
      return 12;
    case SF_FORMAT_ALAW:
    case SF_FORMAT_GSM610:
      return 13;
    case SF_FORMAT_ULAW:
      return 14;
    case SF_FORMAT_ALAC_20:
      return 20;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
      return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
      return 32;
    case SF_FORMAT_FLOAT:
      return 33;
    case SF_FORMAT_DOUBLE:
      return 34;
    default:  // 16-bit PCM, DWVW, DPCM and ALAC, and the 16-bit ADPCMs
      return 16;
  }
}

// What an encoding holds of another's samples: a companding one only its
// own steps, coarser than any linear encoding's at full scale.
int Holds(int format)
{
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW ? 7 : Precision(format);
}

bool ReadsBackAsWritten(const SF_INFO& format) { return OnFloatCalls(format.format) || KeptBits(format) > 0; }

// Bits a sample of a format holds: what libsndfile keeps of it where the
// probe can tell (SDS keeps more than its encoding's width: 21 bits of
// 16-bit SDS), else its encoding's width.
int Bits(const SF_INFO& format)
{
  const int kept = KeptBits(format);
  return kept > 0 ? kept : Precision(format.format);
}

}  // namespace

SF_INFO OutputFormat(const SF_INFO& in, const std::string& out, bool* narrower)
{
  const int inMajor = in.format & SF_FORMAT_TYPEMASK;
  const int major = ContainerFor(Extension(out), inMajor);
  if (major == SF_FORMAT_RAW)
    Fail("cannot write " + out +
         ": headerless audio does not say its own format; name a container such as .wav");
  SF_INFO info{};
  info.samplerate = in.samplerate;
  info.channels = in.channels;
  auto takes = [&info, major](int subtype, int endian) {
    info.format = major | subtype | endian;
    return sf_format_check(&info) != 0;
  };
  const int want = Bits(in);
  *narrower = false;
  // IN's own encoding, and its byte order in its own container, where it
  // holds IN's bits there too (16-bit SDS's 21 are more than 16-bit WAV's).
  const int subtype = in.format & SF_FORMAT_SUBMASK;
  if (!IsLossy(in.format)) {
    const int endian = major == inMajor ? in.format & SF_FORMAT_ENDMASK : 0;
    if ((takes(subtype, endian) || takes(subtype, 0)) && ReadsBackAsWritten(info) && Bits(info) >= want)
      return info;
  }
  // Else the nearest that reads back as written: the narrowest that holds
  // IN's samples, else the widest, in libsndfile's order among equals.
  std::vector<int> candidates;
  std::string lossy;
  for (int i = 0; i < Count(SFC_GET_FORMAT_SUBTYPE_COUNT); ++i) {
    const SF_FORMAT_INFO sub = SubtypeInfo(i);
    if (!takes(sub.format, 0)) continue;
    if (IsLossy(sub.format)) lossy += (lossy.empty() ? "" : ", ") + std::string(sub.name);
    else candidates.push_back(sub.format);
  }
  std::stable_sort(candidates.begin(), candidates.end(), [want](int a, int b) {
    const int pa = Holds(a), pb = Holds(b);
    if ((pa >= want) != (pb >= want)) return pa >= want;
    return pa >= want ? pa < pb : pa > pb;
  });
  for (int candidate : candidates) {
    if (!takes(candidate, 0) || !ReadsBackAsWritten(info)) continue;
    *narrower = Holds(candidate) < want;
    return info;
  }
  const std::string name = MajorName(major);
  if (candidates.empty() && !lossy.empty())
    Fail("cannot write " + out + ": libsndfile writes " + name + " only in lossy encodings (" + lossy +
         "), which would not keep the samples; name a lossless OUT such as .wav or .flac");
  Fail("cannot write " + out + ": libsndfile writes no " + std::to_string(in.channels) + "-channel " + name +
       " whose samples read back as written");
}

bool CanWrite(const SF_INFO& in, const std::string& out)
{
  bool narrower = false;
  try {
    OutputFormat(in, out, &narrower);
    return true;
  } catch (const Failure&) {
    return false;
  }
}
