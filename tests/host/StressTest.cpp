// Host threads and the real-time thread at once through the loaded module:
// automation, bypass switching and chunk save, restore and compare on two
// host threads (serialised by the library's critical section) while a third
// renders blocks (no library lock, the plug-in lock per block). Run under
// ThreadSanitizer; bounded in iterations. And a streamed input's relay
// thread, with its reader gone at every point of the stream.
#include "AudioFiles.h"
#include "HostError.h"
#include "HostModule.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(HostStress, AutomationStateAndAudioConcurrently)
{
  HostModule module;
  HostModule::Options o;
  o.quantum = 128;
  std::string error;
  ASSERT_TRUE(module.Load(ZQ_MODULE_PATH, o, &error)) << error;
  const ZqHostLibRoutines* R = module.R();
  ZqInstance* inst = nullptr;
  ASSERT_EQ(R->NewInstance(1, 48000, &inst), 0);
  int32_t size = 0;
  ASSERT_EQ(R->GetChunkSize(inst, 0x5A514B56u, &size), 0);

  std::atomic<bool> stop{false};
  std::atomic<int> badBlocks{0};
  std::thread audio([&] {
    std::vector<float> l(128), r(128), ol(128), orr(128);
    const float* in[] = {l.data(), r.data()};
    float* out[] = {ol.data(), orr.data()};
    int block = 0;
    while (!stop.load()) {
      for (int i = 0; i < 128; ++i)
        l[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] =
            std::sin(0.01f * static_cast<float>(block * 128 + i));
      if (R->RenderAudio(inst, in, out, 128) != 0) ++badBlocks;
      for (float v : ol)
        if (!std::isfinite(v)) ++badBlocks;
      ++block;
      // A host renders one block per period; between them the lock is free.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  std::thread automation([&] {
    for (int k = 0; k < 3000; ++k) {
      const int32_t index = ZqMasterBypassControl + k % 6;  // the bypass and every parameter
      R->UpdateControlValue(inst, index, static_cast<int32_t>(k * 2654435761u));
    }
  });
  std::thread state([&] {
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    for (int k = 0; k < 1000; ++k) {
      ASSERT_EQ(R->GetChunk(inst, 0x5A514B56u, chunk.data(), size), 0);
      uint8_t equal = 0;
      ASSERT_EQ(R->CompareActiveChunk(inst, chunk.data(), size, &equal), 0);
      ASSERT_EQ(R->SetChunk(inst, 0x5A514B56u, chunk.data(), size), 0);
    }
  });
  automation.join();
  state.join();
  stop.store(true);
  audio.join();
  EXPECT_EQ(badBlocks.load(), 0);
  EXPECT_EQ(R->DeleteInstance(inst), 0);
}

// A reader of a FIFO is dropped while its writer is mid-stream (blocked on
// a full pipe), stalled with the stream open, or done; or the stream is no
// audio. The relay must end with it every time, without a race, and the
// frames read are the file's own.
TEST(HostStress, AStreamsRelayEndsWithItsReader)
{
  const zqtest::TempFolder dir("zq-relay");
  ASSERT_TRUE(dir.Made());
  const std::string fifo = dir.Path("fifo"), file = dir.Path("in.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    SF_INFO info{};
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    info.channels = 2;
    info.samplerate = 44100;
    SNDFILE* f = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<short> v(2 * 60000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<short>(i * 37);
    sf_writef_short(f, v.data(), 60000);
    sf_close(f);
  }
  std::stringstream ss;
  ss << std::ifstream(file, std::ios::binary).rdbuf();
  const std::string wav = ss.str();

  enum EWriter { kWhole, kStall, kNoAudio };
  for (int i = 0; i < 48; ++i) {
    const EWriter how = static_cast<EWriter>(i % 3);
    // Frames read before the reader goes; a stalled stream's are all there.
    const sf_count_t header = static_cast<sf_count_t>(wav.size()) - 4 * 60000;
    const sf_count_t stopAt = std::min<sf_count_t>(
        (i * 7919) % 60000, how == kStall ? (static_cast<sf_count_t>(wav.size() / 3) - header) / 4 : 60000);
    std::atomic<bool> readerGone{false};
    std::thread writer([&] {
      // A write to a FIFO whose reader is gone fails with EPIPE here.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      const int fd = open(fifo.c_str(), O_WRONLY);
      const std::string bytes = how == kNoAudio ? std::string(70000, 'x') : wav;
      const size_t upTo = how == kStall ? bytes.size() / 3 : bytes.size();
      for (size_t done = 0; fd >= 0 && done < upTo;) {
        const ssize_t n = write(fd, bytes.data() + done, upTo - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      while (how == kStall && !readerGone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      close(fd);
    });
    try {
      AudioReader in(fifo);
      EXPECT_NE(how, kNoAudio);
      std::vector<short> got(2 * 4096);
      sf_count_t at = 0;
      for (sf_count_t n;
           at < stopAt && (n = in.Read(got.data(), std::min<sf_count_t>(4096, stopAt - at))) > 0;) {
        for (sf_count_t k = 0; k < 2 * n; ++k)
          ASSERT_EQ(got[static_cast<size_t>(k)], static_cast<short>((2 * at + k) * 37)) << i;
        at += n;
      }
      EXPECT_EQ(at, stopAt) << i;
    } catch (const Failure& f) {
      EXPECT_EQ(how, kNoAudio) << f.mMessage;
    }
    readerGone = true;
    writer.join();
  }
}

}  // namespace
