// Every seed of the audio fuzz corpus, each a file from outside (cut, lying
// or odd headers among them), rendered by zarquel-host as a file and as a
// stream: each ends in bounded time, rendered or refused in one line. An
// input that hangs libsndfile belongs in that corpus, and so is covered here
// too; the program's CTest timeout turns a hang into a failure.
#include "CliFixture.h"

#include <filesystem>

namespace {

using namespace zqcli;

using CliCorpus = CliTest;

// Generous for a sanitizer build on a loaded machine; a hang never ends.
constexpr int kDeadlineSeconds = 60;

std::vector<std::string> Seeds()
{
  std::vector<std::string> paths;
  for (const auto& e : std::filesystem::directory_iterator(ZQ_AUDIO_CORPUS))
    if (e.is_regular_file()) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

void ExpectRenderedOrRefused(const Result& r, const std::string& what)
{
  if (r.code == 0) return;
  EXPECT_EQ(r.code, 1) << what << ": " << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
  EXPECT_EQ(r.err.rfind("zarquel-host: error: ", 0), 0u) << what << ": " << r.err;
}

TEST_F(CliCorpus, EverySeedAsAFileEndsInTime)
{
  const std::vector<std::string> seeds = Seeds();
  ASSERT_FALSE(seeds.empty()) << ZQ_AUDIO_CORPUS;
  for (const std::string& seed : seeds) {
    const pid_t host = Start({"render", seed, P("out.wav"), "--quiet"});
    const bool ended = EndsWithin(host, kDeadlineSeconds * 1000);
    if (!ended) kill(host, SIGKILL);
    const Result r = Finish(host);
    ASSERT_TRUE(ended) << seed << ": the host hung";
    ExpectRenderedOrRefused(r, seed);
    unlink(P("out.wav").c_str());
  }
}

// The host reads a stream's head itself before libsndfile sees it; the same
// inputs through a FIFO end as surely.
TEST_F(CliCorpus, EverySeedAsAStreamEndsInTime)
{
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  for (const std::string& seed : Seeds()) {
    const std::string bytes = ReadText(seed);
    const pid_t writer = StartWriter(P("fifo"), bytes, kDeadlineSeconds * 2);
    const pid_t host = Start({"render", P("fifo"), P("out.wav"), "--quiet"});
    const bool ended = EndsWithin(host, kDeadlineSeconds * 1000);
    if (!ended) kill(host, SIGKILL);
    const Result r = Finish(host);
    StopWriter(writer);
    ASSERT_TRUE(ended) << seed << " as a stream: the host hung";
    ExpectRenderedOrRefused(r, seed + " as a stream");
    unlink(P("out.wav").c_str());
  }
}

// libsndfile skips an 8SVX or 16SV chunk by its size read as signed: a size
// of -8 brings it back to the same chunk forever. The host refuses such a
// header before libsndfile reads it, from a file as from a stream.
TEST_F(CliCorpus, AnSvxChunkSizedBackOntoItselfIsRefusedInOneLine)
{
  WriteAudio(P("good.8svx"), SF_FORMAT_SVX | SF_FORMAT_PCM_S8, 1, 8000, 400);
  WriteAudio(P("good.16sv"), SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1, 8000, 400);
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  // A chunk of id with size, spliced in at offset with up to 8 bytes of
  // body (the FORM size kept true; libsndfile pads no odd size).
  auto spliced = [&](const char* file, size_t offset, const std::string& id, uint32_t size) {
    std::string bytes = ReadText(P(file));
    const std::string chunk = id +
                              std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} +
                              std::string(size < 8 ? size : 8, 'a');
    bytes.insert(offset, chunk);
    const uint32_t form = static_cast<uint32_t>(bytes.size() - 8);
    for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<char>(form >> (24 - 8 * b));
    return bytes;
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* mentions;  // nullptr: renders
  };
  const size_t afterVhdr = 12 + 8 + 20;
  const std::string good = ReadText(P("good.16sv"));
  const Case cases[] = {
      {"8SVX, ANNO of -8 before the body", spliced("good.8svx", afterVhdr, "ANNO", 0xFFFFFFF8),
       "chunk 'ANNO'"},
      {"16SV, AUTH of -8 after the body", spliced("good.16sv", good.size(), "AUTH", 0xFFFFFFF8),
       "chunk 'AUTH'"},
      {"16SV, (c) of -8 first", spliced("good.16sv", 12, "(c) ", 0xFFFFFFF8), "chunk '(c) '"},
      {"any size past 2^31", spliced("good.16sv", afterVhdr, "NAME", 0x80000000), "chunk 'NAME'"},
      {"an id that is not text",
       spliced("good.16sv", afterVhdr, std::string("\n\x01\x02\x03", 4), 0xFFFFFFF8), "chunk '\?\?\?\?'"},
      {"a sound file", good, nullptr},
      {"a sound file with an odd-sized chunk", spliced("good.16sv", afterVhdr, "NAME", 3), nullptr},
  };
  for (const Case& c : cases) {
    WriteText(P("in.svx"), c.bytes);
    for (const bool stream : {false, true}) {
      const std::string what = std::string(c.what) + (stream ? ", as a stream" : "");
      const pid_t writer = stream ? StartWriter(P("fifo"), c.bytes, kDeadlineSeconds * 2) : -1;
      const pid_t host = Start({"render", P(stream ? "fifo" : "in.svx"), P("out.svx"), "--quiet"});
      const bool ended = EndsWithin(host, kDeadlineSeconds * 1000);
      if (!ended) kill(host, SIGKILL);
      const Result r = Finish(host);
      StopWriter(writer);
      ASSERT_TRUE(ended) << what << ": the host hung";
      if (!c.mentions) {
        EXPECT_EQ(r.code, 0) << what << ": " << r.err;
        continue;
      }
      ExpectRenderedOrRefused(r, what);
      EXPECT_NE(r.code, 0) << what;
      EXPECT_NE(r.err.find("malformed 8SVX file: " + std::string(c.mentions) + " states a negative size"),
                std::string::npos)
          << what << ": " << r.err;
      EXPECT_FALSE(Exists(P("out.svx"))) << what;
    }
    unlink(P("out.svx").c_str());
  }
}

}  // namespace
