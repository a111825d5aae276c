// Instances made on two threads at once are built one after the other: every
// allocation one construction makes comes before every allocation of the
// other, never interleaved.
#include "Zarquel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace {
constexpr int kMaxRecords = 1 << 16;
std::atomic<int> gRecords[kMaxRecords];
std::atomic<int> gNextRecord{0};
thread_local int tConstructor = 0;  // which test thread is inside MakePlug, 0 for none

void* Alloc(std::size_t size)
{
  if (tConstructor != 0) {
    const int at = gNextRecord.fetch_add(1);
    if (at < kMaxRecords) gRecords[at].store(tConstructor);
  }
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t size) { return Alloc(size); }
void* operator new[](std::size_t size) { return Alloc(size); }
// The editor's image buffers are made with the non-throwing forms.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  try {
    return Alloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(ZarquelConstructionStress, ConcurrentMakePlugCallsDoNotInterleave)
{
  for (int round = 0; round < 200; ++round) {
    gNextRecord = 0;
    std::atomic<int> ready{0};
    IFxRTAS* made[2] = {nullptr, nullptr};
    auto body = [&](int who) {
      ready.fetch_add(1);
      while (ready.load() < 2) {}
      tConstructor = who + 1;
      made[who] = MakePlug();
      tConstructor = 0;
    };
    std::thread a(body, 0), b(body, 1);
    a.join();
    b.join();

    const int n = std::min(gNextRecord.load(), kMaxRecords);
    int switches = 0;
    for (int i = 1; i < n; ++i) switches += gRecords[i].load() != gRecords[i - 1].load();
    ASSERT_GT(n, 2);
    ASSERT_LE(switches, 1) << "round " << round;
    ASSERT_NE(made[0], nullptr);
    ASSERT_NE(made[1], nullptr);
    EXPECT_EQ(made[0]->GetNParams(), 5);
    delete made[0];
    delete made[1];
  }
}

}  // namespace
