// The audio routine of the loaded module allocates nothing, as a host calls it:
// the module is opened as a host opens it, and RenderAudio runs under a
// counter of operator new and of the C allocator (malloc, calloc, realloc,
// free) after each of the host's changes between blocks: a new sample rate,
// a restored state, the master bypass switched on and off.
#include "CountingAllocator.h"
#include "ZqHostLibAPI.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <vector>

namespace {

constexpr int32_t kQuantum = 512;
constexpr uint32_t kChunkID = 0x5A514B56u;  // 'ZQKV'

int32_t Gestalt(void*, uint32_t selector) { return selector == 0x76717461u ? 1 : 0; }  // 'vqta'
int32_t Quantum(void*) { return kQuantum; }

class ModuleRealtime : public ::testing::Test {
protected:
  void SetUp() override
  {
    mHandle = dlopen(ZQ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(mHandle, nullptr) << dlerror();
    auto entry = reinterpret_cast<ZqHostLibEntryProc>(dlsym(mHandle, ZQ_HOSTLIB_ENTRY_NAME));
    ASSERT_NE(entry, nullptr);
    mServices.Gestalt = Gestalt;
    mServices.GetMaximumRTASQuantum = Quantum;
    mR = entry(&mServices, ZQ_HOSTLIB_API_VERSION);
    ASSERT_NE(mR, nullptr);
  }
  void TearDown() override
  {
    if (mR) mR->Shutdown();
    if (mHandle) dlclose(mHandle);
  }

  void* mHandle = nullptr;
  ZqHostServices mServices{};
  const ZqHostLibRoutines* mR = nullptr;
};

TEST_F(ModuleRealtime, CounterSeesEveryAllocatorEntryAndTheModulesAllocations)
{
  if (!zqtest::CountsMallocFamily()) GTEST_SKIP() << "the sanitizer owns malloc in this build";
  // Through volatile pointers, so that no call is elided.
  void* (*volatile doMalloc)(size_t) = std::malloc;
  void* (*volatile doCalloc)(size_t, size_t) = std::calloc;
  void* (*volatile doRealloc)(void*, size_t) = std::realloc;
  void (*volatile doFree)(void*) = std::free;
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"operator new", [] { zqtest::AllocateOnceForProbe(); }},
      {"malloc and free", [&] { doFree(doMalloc(16)); }},
      {"calloc and free", [&] { doFree(doCalloc(4, 4)); }},
      {"realloc and free", [&] { doFree(doRealloc(nullptr, 16)); }},
      {"an instance made in the module",
       [&] {
         ZqInstance* inst = nullptr;
         ASSERT_EQ(mR->NewInstance(0, 44100, &inst), ZqNoErr);
         mR->DeleteInstance(inst);
       }},
  };
  for (const auto& c : cases) EXPECT_GE(zqtest::AllocationsIn(c.call), 1) << c.what;
}

TEST_F(ModuleRealtime, RenderAllocatesNothingAfterTheHostsChanges)
{
  // Any change the host makes between blocks, then blocks shorter than, equal
  // to and longer than the quantum (split by the library), under the counter.
  for (int32_t type : {0, 1}) {
    SCOPED_TRACE(type ? "stereo" : "mono");
    const size_t channels = type ? 2 : 1;
    ZqInstance* inst = nullptr;
    ASSERT_EQ(mR->NewInstance(type, 44100, &inst), ZqNoErr);

    int32_t size = 0;
    ASSERT_EQ(mR->GetChunkSize(inst, kChunkID, &size), ZqNoErr);
    std::vector<unsigned char> saved(static_cast<size_t>(size));
    ASSERT_EQ(mR->GetChunk(inst, kChunkID, saved.data(), size), ZqNoErr);

    std::vector<std::vector<float>> in(channels, std::vector<float>(3000)), out = in;
    for (auto& ch : in)
      for (size_t i = 0; i < ch.size(); ++i) ch[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (size_t c = 0; c < channels; ++c) {
      ins.push_back(in[c].data());
      outs.push_back(out[c].data());
    }

    const struct {
      const char* what;
      std::function<int32_t()> change;
    } steps[] = {
        {"first blocks", [] { return int32_t{ZqNoErr}; }},
        {"automation", [&] { return mR->UpdateControlValue(inst, ZqControlOfParam(2), INT32_MAX); }},
        {"new sample rate", [&] { return mR->SetSampleRate(inst, 96000); }},
        {"state restored", [&] { return mR->SetChunk(inst, kChunkID, saved.data(), size); }},
        {"bypass on", [&] { return mR->UpdateControlValue(inst, ZqMasterBypassControl, INT32_MAX); }},
        {"bypass off", [&] { return mR->UpdateControlValue(inst, ZqMasterBypassControl, INT32_MIN); }},
    };
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      ASSERT_EQ(step.change(), ZqNoErr);
      int32_t results[4] = {};
      const int32_t frames[4] = {1, 64, kQuantum, 3000};
      const long n = zqtest::AllocationsIn([&] {
        for (int k = 0; k < 4; ++k) results[k] = mR->RenderAudio(inst, ins.data(), outs.data(), frames[k]);
      });
      for (int32_t r : results) EXPECT_EQ(r, ZqNoErr);
      EXPECT_EQ(n, 0);
    }
    mR->DeleteInstance(inst);
  }
}

}  // namespace
