// The block path allocates nothing: every call the host makes per block, and
// the parameter reactions that may come between blocks, run with a counting
// allocator watching.
#include "CountingAllocator.h"
#include "Zarquel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// Counts this thread's allocations until Stop.
class Counting {
public:
  Counting() : mScope(std::make_unique<zqtest::AllocationScope>()) {}
  long Stop()
  {
    const long n = mScope->Count();
    mScope.reset();
    return n;
  }

private:
  std::unique_ptr<zqtest::AllocationScope> mScope;
};

TEST(ZarquelRealtime, CountingAllocatorSeesAllocations)
{
  Counting counting;
  auto p = std::make_unique<std::vector<double>>(100);
  EXPECT_GE(counting.Stop(), 1);
}

struct RealtimeCase {
  double rate;
  int blockSize;  // the effect's scratch size, as the host's maximum quantum sets it
  std::vector<int> hostBlocks;
};

TEST(ZarquelRealtime, BlockPathAllocatesNothing)
{
  const RealtimeCase cases[] = {
      {44100, 1024, {1, 64, 1024, 3000}},
      {96000, 32, {32, 1000, 7}},
      {192000, 1024, {4096, 256, 0}},
      // Blocks longer than the convolution keeps output for: convolved in place.
      {48000, 16384, {16384, 9000, 64}},
  };
  for (const RealtimeCase& c : cases) {
    SCOPED_TRACE(c.rate);
    std::unique_ptr<IFxRTAS> plug(MakePlug());
    plug->SetBlockSize(c.blockSize);
    plug->SetSampleRate(c.rate);
    plug->Reset();

    std::vector<float> inL(16384), inR(16384), outL(16384), outR(16384);
    for (size_t i = 0; i < inL.size(); ++i) {
      inL[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
      inR[i] = -inL[i] * 0.5f;
    }
    inL[5] = std::numeric_limits<float>::quiet_NaN();
    inR[9] = std::numeric_limits<float>::infinity();
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};

    Counting counting;
    for (int n : c.hostBlocks) {
      plug->SetIO(2, 2);
      plug->ProcessAudio(ins, outs, n);
      plug->ProcessAudioBypassed(ins, outs, n);
      plug->GetParamAtIdx(Zarquel::kHighpass)->SetValue(300.0);
      plug->GetParamAtIdx(Zarquel::kLowpass)->SetValue(5000.0);
      plug->GetParamAtIdx(Zarquel::kTone)->SetValue(n % 2 ? 3.0 : -3.0);
      for (int i = 0; i < Zarquel::kNumParams; ++i) plug->OnParamChange(i);
      plug->SetIO(1, 1);
      plug->ProcessAudio(ins, outs, n);
    }
    plug->Reset();  // same rate: nothing to rebuild
    EXPECT_EQ(counting.Stop(), 0);
  }
}

}  // namespace
