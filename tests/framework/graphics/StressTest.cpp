// The hand-over of values into the editor under load, for ThreadSanitizer:
// an audio thread feeding the meter once per "block", a host thread changing
// a parameter under the plug-in lock, and the editor thread ticking IsDirty
// and Draw. Every value drawn must be one a writer wrote, the audio thread
// must not allocate, and once the writers stop the next tick shows the last
// values.
#include "EditorFixture.h"
#include "RecordingPlug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

namespace {

thread_local bool tCountAllocations = false;
std::atomic<long> gAudioAllocations{0};

}  // namespace

void* operator new(std::size_t n)
{
  if (tCountAllocations) gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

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
    mLastDrawn = v;
    ++mDraws;
    return Base::Draw(g);
  }
  std::atomic<int> mBad{0};
  double mLastDrawn = -1.0;  // editor thread only
  long mDraws = 0;
};

TEST(EditorHandOverStress, WritersNeverLoseOrTearValues)
{
  LockablePlug plug;
  IGraphicsHeadless g(&plug, 200, 100);
  auto bgImg = MakeStrip(200, 100, 1);
  auto knobImg = MakeStrip(40, 40, 31);
  auto meterImg = MakeStrip(80, 20, 31);
  g.AttachControl(new IBitmapControl(&plug, 0, 0, -1, StripRecord(bgImg.get(), 1), IChannelBlend(BlendMethodCopy)));
  auto* knob = new Recorder<IKnobMultiControl>(&plug, 10, 10, 2, StripRecord(knobImg.get(), 31));
  auto* meter = new Recorder<IBitmapControl>(&plug, 100, 10, -1, StripRecord(meterImg.get(), 31));
  g.AttachControl(knob);
  const int meterIdx = g.AttachControl(meter);
  for (int i = 0; i < 5; ++i) g.SetParameterFromPlug(i, 0.0, true);
  g.SetControlFromPlug(meterIdx, 0.0);
  g.PrepDraw();

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  std::atomic<int> writersLeft{2};

  std::thread audio([&] {
    tCountAllocations = true;
    for (long i = 0; i < 2000000; ++i) {
      g.SetControlFromPlug(meterIdx, static_cast<double>(i % 512) / 1024.0);
      if ((i & 1023) == 0 && std::chrono::steady_clock::now() > deadline) break;
    }
    g.SetControlFromPlug(meterIdx, 0.75);
    tCountAllocations = false;
    writersLeft.fetch_sub(1);
  });
  std::thread host([&] {
    for (long i = 0; i < 2000000; ++i) {
      {
        KIT_Mutex::Guard lock(plug.Lock());
        g.SetParameterFromPlug(2, static_cast<double>((i * 7) % 512) / 1024.0, true);
      }
      if ((i & 255) == 0 && std::chrono::steady_clock::now() > deadline) break;
    }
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
  EXPECT_DOUBLE_EQ(meter->mLastDrawn, 0.75);
  EXPECT_DOUBLE_EQ(knob->mLastDrawn, 0.75);
  EXPECT_EQ(meter->mBad.load(), 0);
  EXPECT_EQ(knob->mBad.load(), 0);
  EXPECT_EQ(gAudioAllocations.load(), 0);
  EXPECT_GT(meter->mDraws, 1);
  EXPECT_GT(ticks, 1);
  // Drawn twice, then quiet.
  tick();
  IRECT area;
  EXPECT_FALSE(g.IsDirty(&area));
}

}  // namespace
