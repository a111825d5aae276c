// OUT's format from its name: the container its extension names, IN's
// encoding where it reads back as written, else the nearest that does, and
// a refusal in one line where none does.
#include "OutputFormat.h"
#include "HostError.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Only format, channels and a fixed 44100 Hz rate are set and everything else stays zero, so the
// checks on channels and samplerate show that OutputFormat passes IN's values through unchanged.
SF_INFO Input(int format, int channels = 1)
{
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = 44100;
  return info;
}

// OUT's extension names the container, whatever its case; IN's encoding is
// kept where the container takes it and it reads back as written, else the
// nearest that does; IN's byte order only in IN's own container.
TEST(OutputFormat, FollowsTheExtensionAndKeepsTheEncodingWhereItCan)
{
  // One row per case: the expected output format, and whether OutputFormat should report that it
  // kept fewer bits than IN had, as float or 24-bit input going to FLAC or 8SVX does.
  struct Case {
    const char* what;
    SF_INFO in;
    const char* out;
    int format;  // expected
    bool narrower;
  };
  const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16, wav24 = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  const Case cases[] = {
      {"WAV to FLAC", Input(wav16), "o.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"the extension in capitals", Input(wav16), "/x/O.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"a name of libsndfile's own list", Input(wav24), "o.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, false},
      {"a name in common use", Input(wav24, 2), "o.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false},
      {"AIFF to WAV", Input(SF_FORMAT_AIFF | SF_FORMAT_PCM_16), "o.wav", wav16, false},
      {"an unknown extension keeps IN's", Input(SF_FORMAT_AIFF | SF_FORMAT_PCM_24), "o.audio",
       SF_FORMAT_AIFF | SF_FORMAT_PCM_24, false},
      {"no extension keeps IN's", Input(SF_FORMAT_AU | SF_FORMAT_FLOAT), "dir.wav/out",
       SF_FORMAT_AU | SF_FORMAT_FLOAT, false},
      {"a hidden name keeps IN's", Input(SF_FORMAT_AU | SF_FORMAT_FLOAT), ".flac",
       SF_FORMAT_AU | SF_FORMAT_FLOAT, false},
      {"RIFX stays big-endian as .wav", Input(wav16 | SF_ENDIAN_BIG), "o.wav", wav16 | SF_ENDIAN_BIG, false},
      {"big-endian PAF gives a plain WAV", Input(SF_FORMAT_PAF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG), "o.wav",
       wav24, false},
      {"WAVEX stays WAVEX as .wav", Input(SF_FORMAT_WAVEX | SF_FORMAT_FLOAT), "o.wav",
       SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, false},
      {"RF64 stays RF64 as .wav", Input(SF_FORMAT_RF64 | SF_FORMAT_PCM_24), "o.wav",
       SF_FORMAT_RF64 | SF_FORMAT_PCM_24, false},
      {"signed 8-bit into WAV's unsigned", Input(SF_FORMAT_AIFF | SF_FORMAT_PCM_S8), "o.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_U8, false},
      {"u-law into FLAC: 16 bits hold it", Input(SF_FORMAT_WAV | SF_FORMAT_ULAW), "o.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
      {"float into FLAC: its widest", Input(SF_FORMAT_WAV | SF_FORMAT_FLOAT), "o.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_24, true},
      {"24 bits into 8SVX: its widest", Input(wav24), "o.8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, true},
      {"ADPCM is written as 16-bit PCM", Input(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 2), "o.wav", wav16,
       false},
      {"GSM is written as 16-bit PCM", Input(SF_FORMAT_W64 | SF_FORMAT_GSM610), "o.w64",
       SF_FORMAT_W64 | SF_FORMAT_PCM_16, false},
      {"Vorbis decoded into WAV", Input(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2), "o.wav", wav24, false},
      {"PAF's 24 bits, padded in blocks", Input(wav24, 2), "o.paf", SF_FORMAT_PAF | SF_FORMAT_PCM_24, false},
      {"SDS's 8 bits, whose last packet libsndfile would drop", Input(SF_FORMAT_SDS | SF_FORMAT_PCM_S8),
       "o.sds", SF_FORMAT_SDS | SF_FORMAT_PCM_S8, false},
      // libsndfile's ALAC encoder garbles stereo blocks that do not compress.
      {"stereo 24-bit ALAC", Input(SF_FORMAT_CAF | SF_FORMAT_ALAC_24, 2), "o.caf",
       SF_FORMAT_CAF | SF_FORMAT_PCM_24, false},
      {"mono 24-bit ALAC", Input(SF_FORMAT_CAF | SF_FORMAT_ALAC_24), "o.caf",
       SF_FORMAT_CAF | SF_FORMAT_ALAC_24, false},
      // libsndfile reads a stray sample into mono VOC u-law.
      {"mono VOC u-law", Input(SF_FORMAT_VOC | SF_FORMAT_ULAW), "o.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16,
       false},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected value, so the check below passes only if
    // OutputFormat writes it. For example, "float into FLAC" starts it at false and needs true
    // back.
    bool narrower = !c.narrower;
    const SF_INFO got = OutputFormat(c.in, c.out, &narrower);
    // The chosen format is printed in hex so that its container, encoding and byte-order fields
    // can be told apart in a failure message.
    EXPECT_EQ(got.format, c.format) << c.what << ": " << std::hex << got.format;
    EXPECT_EQ(got.channels, c.in.channels) << c.what;
    EXPECT_EQ(got.samplerate, c.in.samplerate) << c.what;
    EXPECT_EQ(narrower, c.narrower) << c.what;
  }
}

// Every row must end in a thrown Failure. A returned format counts as a failure of the test.
TEST(OutputFormat, RefusesInOneLineWhatWouldNotReadBackAsWritten)
{
  struct Case {
    const char* what;
    SF_INFO in;
    const char* out;
    const char* says;
  };
  const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const Case cases[] = {
      {"Ogg", Input(wav16), "o.ogg", "only in lossy encodings (Vorbis, Opus)"},
      {"Opus", Input(wav16), "o.opus", "only in lossy encodings (Vorbis, Opus)"},
      {"MP3", Input(wav16), "o.MP3", "only in lossy encodings (MPEG Layer I, MPEG Layer II, MPEG Layer III)"},
      {"Ogg by default", Input(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "in-zarquel.oga", "name a lossless OUT"},
      {"headerless", Input(wav16), "o.raw", "headerless audio does not say its own format"},
      {"stereo into a mono-only container", Input(wav16, 2), "o.sds", "writes no 2-channel SDS"},
      {"SD2, whose resource fork libsndfile keeps apart", Input(wav16), "o.sd2", "writes no 1-channel SD2"},
  };
  // Nothing is written, in the working folder or elsewhere.
  zqtest::TempFolder dir("zq-refused");
  // An ASSERT that fails here returns before chdir, so the working folder is changed only once the
  // temp folder exists.
  ASSERT_TRUE(dir.Made());
  char* const was = getcwd(nullptr, 0);
  // Relative names such as o.ogg would land in this empty folder. The is_empty check below can
  // therefore catch any file made before a refusal.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  for (const Case& c : cases) {
    try {
      // Each row is expected to throw before this flag is read.
      bool narrower;
      const SF_INFO got = OutputFormat(c.in, c.out, &narrower);
      // Reaching this line means OutputFormat chose a format where it should have refused. The
      // chosen format is reported.
      ADD_FAILURE() << c.what << ": chose " << std::hex << got.format;
    } catch (const Failure& f) {
      // rfind at position 0 is a prefix test: the message must start with "cannot write " plus OUT
      // exactly as given, as in "cannot write o.MP3: ".
      EXPECT_EQ(f.mMessage.rfind(std::string("cannot write ") + c.out + ": ", 0), 0u) << f.mMessage;
      EXPECT_NE(f.mMessage.find(c.says), std::string::npos) << c.what << ": " << f.mMessage;
      // The refusal must fit on one line, so the message may hold no newline.
      EXPECT_EQ(f.mMessage.find('\n'), std::string::npos) << c.what;
    }
    // The folder is checked after each row, so a file left behind is blamed on the case that made
    // it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << c.what;
  }
  // The working folder is restored before the temp folder goes out of scope. getcwd with a null
  // buffer returns storage that the caller must free, which is why free follows.
  EXPECT_EQ(chdir(was), 0);
  free(was);
}

}  // namespace
