// The hand-over of values into the editor under load, for ThreadSanitizer:
// an audio thread feeding the meter once per "block", a host thread changing
// a parameter under the plug-in lock, and the editor thread ticking IsDirty
// and Draw. Every value drawn must be one a writer wrote, the audio thread
// must not allocate, and once the writers stop the next tick shows the last
// values.
#include "CountingAllocator.h"
#include "EditorFixture.h"
#include "RecordingPlug.h"
#include "support/PngDamage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long> gAudioAllocations{0};

class LockablePlug : public RecordingPlug {
public:
  KIT_Mutex& Lock() { return mPlugLock; }
};

// Writers only write multiples of 1/1024 below 0.5 during the run, and a
// final value of 0.75: anything else drawn was torn or invented.
bool Valid(double v) { return v == 0.75 || (v >= 0.0 && v < 0.5 && std::floor(v * 1024.0) == v * 1024.0); }

template <class Base>
class Recorder : public Base {
public:
  using Base::Base;
  bool Draw(IGraphics* g) override
  {
    const double v = this->GetValue();
    if (!Valid(v)) mBad.fetch_add(1, std::memory_order_relaxed);
    mLastDrawn.store(v, std::memory_order_release);
    ++mDraws;
    return Base::Draw(g);
  }
  std::atomic<int> mBad{0};
  std::atomic<double> mLastDrawn{-1.0};
  long mDraws = 0;  // editor thread only
};

using Clock = std::chrono::steady_clock;

// One writer: rounds of a short burst of values whose last one must then
// reach the screen. A lost update leaves its round waiting until the
// timeout, and is counted.
template <class Write, class Drawn>
void WriterRounds(Clock::time_point deadline, Write write, Drawn drawn, std::atomic<int>& lost, long& rounds)
{
  for (long r = 1; Clock::now() < deadline; ++r) {
    const int burst = 1 + static_cast<int>(r % 7);
    double v = 0.0;
    for (int k = 0; k < burst; ++k) {
      v = static_cast<double>((r * 13 + k * 5) % 512) / 1024.0;
      write(v);
    }
    const auto giveUp = Clock::now() + std::chrono::milliseconds(500);
    while (drawn() != v) {
      if (Clock::now() > giveUp) {
        lost.fetch_add(1);
        break;
      }
      std::this_thread::yield();
    }
    rounds = r;
  }
}

TEST(EditorHandOverStress, WritersNeverLoseOrTearValues)
{
  LockablePlug plug;
  IGraphicsHeadless g(&plug, 200, 100);
  auto bgImg = MakeStrip(200, 100, 1);
  auto knobImg = MakeStrip(40, 40, 31);
  auto meterImg = MakeStrip(80, 20, 31);
  g.AttachControl(
      new IBitmapControl(&plug, 0, 0, -1, StripRecord(bgImg.get(), 1), IChannelBlend(BlendMethodCopy)));
  auto* knob = new Recorder<IKnobMultiControl>(&plug, 10, 10, 2, StripRecord(knobImg.get(), 31));
  auto* meter = new Recorder<IBitmapControl>(&plug, 100, 10, -1, StripRecord(meterImg.get(), 31));
  g.AttachControl(knob);
  const int meterIdx = g.AttachControl(meter);
  for (int i = 0; i < 5; ++i) g.SetParameterFromPlug(i, 0.0, true);
  g.SetControlFromPlug(meterIdx, 0.0);
  g.PrepDraw();

  const auto deadline = Clock::now() + std::chrono::milliseconds(1200);
  std::atomic<int> writersLeft{2};
  std::atomic<int> lostMeter{0}, lostKnob{0};
  long meterRounds = 0, knobRounds = 0;

  std::thread audio([&] {
    WriterRounds(
        deadline,
        [&](double v) {
          gAudioAllocations += zqtest::AllocationsIn([&] { g.SetControlFromPlug(meterIdx, v); });
        },
        [&] { return meter->mLastDrawn.load(std::memory_order_acquire); }, lostMeter, meterRounds);
    g.SetControlFromPlug(meterIdx, 0.75);
    writersLeft.fetch_sub(1);
  });
  std::thread host([&] {
    WriterRounds(
        deadline,
        [&](double v) {
          KIT_Mutex::Guard lock(plug.Lock());
          g.SetParameterFromPlug(2, v, true);
        },
        [&] { return knob->mLastDrawn.load(std::memory_order_acquire); }, lostKnob, knobRounds);
    KIT_Mutex::Guard lock(plug.Lock());
    g.SetParameterFromPlug(2, 0.75, true);
    writersLeft.fetch_sub(1);
  });

  long ticks = 0;
  auto tick = [&] {
    IRECT area;
    if (g.IsDirty(&area)) g.Draw(&area);
    ++ticks;
  };
  while (writersLeft.load() > 0) tick();
  audio.join();
  host.join();

  // The writers are done: the next tick shows their last values.
  tick();
  EXPECT_DOUBLE_EQ(meter->mLastDrawn.load(), 0.75);
  EXPECT_DOUBLE_EQ(knob->mLastDrawn.load(), 0.75);
  EXPECT_EQ(lostMeter.load(), 0) << "of " << meterRounds << " rounds";
  EXPECT_EQ(lostKnob.load(), 0) << "of " << knobRounds << " rounds";
  EXPECT_EQ(meter->mBad.load(), 0);
  EXPECT_EQ(knob->mBad.load(), 0);
  EXPECT_EQ(gAudioAllocations.load(), 0);
  EXPECT_GT(meterRounds, 10);
  EXPECT_GT(knobRounds, 10);
  // Drawn twice, then quiet.
  tick();
  IRECT area;
  EXPECT_FALSE(g.IsDirty(&area));
}

// Instances made on several threads at once, as a host may make them, each
// editor loading the same failing images and drawing: every failure is
// still reported exactly once, and every editor knows it lacks an image.
TEST(ImageFailureStress, ConcurrentEditorsReportEachFailureOnce)
{
  auto strip = MakeStrip(4, 4, 1);
  std::vector<uint8_t> good;
  ASSERT_TRUE(PIX_WritePNGToMemory(strip.get(), good));
  // One row more than it has: opens, fails when first drawn.
  const std::vector<uint8_t> shortRows = zqpng::WithHeaderSize(good, 4, zqpng::HeaderHeight(good) + 1);

  RecordingPlug plug;
  constexpr int kThreads = 8;
  std::atomic<int> lacking{0};
  std::atomic<bool> go{false};
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      MemoryEditor g(&plug, 8, 8);
      g.mMissingWhy = "no bundle, so no editor image loads";
      g.mFiles["rows.png"] = shortRows;
      g.PrepDraw();
      g.OpenWindow(nullptr);
      g.AttachBackground(9601, "bg.png");
      g.AttachControl(new IBitmapControl(&plug, 0, 0, -1, g.LoadIBitmap(9602, "knob.png")));
      g.AttachControl(new IBitmapControl(&plug, 0, 0, -1, g.LoadIBitmap(9603, "rows.png")));
      IRECT all(0, 0, 8, 8);
      if (!g.Draw(&all) && g.ImageMissing()) lacking.fetch_add(1);
    });
  go.store(true);
  for (std::thread& th : threads) th.join();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lacking.load(), kThreads);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("no bundle, so no editor image loads"), std::string::npos) << err;
  EXPECT_NE(err.find("rows.png not loaded: its pixels could not be decoded"), std::string::npos) << err;
}

}  // namespace
