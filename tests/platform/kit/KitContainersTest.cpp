/*
 * Checks the kit's containers and its mutex through what they do that can be seen from outside: a
 * list that owns heap items and deletes them, a typed buffer that grows in byte steps and zeroes
 * what it adds, bounded text copying and a growing string, and a mutex one thread may enter more
 * than once. Deletion is observed through Tracked, whose destructor appends its id to a shared
 * vector, so that vector's order is the order of destruction. The mutex tests pair a second thread
 * with a sleep and a join, expecting it to block until each Enter of the owner is matched by a
 * Leave.
 */
#include "KIT_Containers.h"
#include "KIT_Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Logs its own destruction by id, so the vector it points to must outlive it; the test declares
// that vector outside the block that holds the list.
struct Tracked {
  std::vector<int>* deleted;
  int id;
  ~Tracked() { deleted->push_back(id); }
};

}  // namespace

TEST(KIT_PtrList, OwnsItsItemsAndDeletesThemLastFirst)
{
  std::vector<int> deleted;
  {
    KIT_PtrList<Tracked> list;
    for (int i = 0; i < 4; ++i) list.Add(new Tracked{&deleted, i});
    EXPECT_EQ(list.GetSize(), 4);
    // Indexes past either end yield null rather than failing.
    EXPECT_EQ(list.Get(4), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    // Delete destroys the item at once, which is why id 1 is logged before the list's scope ends.
    list.Delete(1);
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(list.Get(1)->id, 2) << "the items behind move down";
    // The list is now 9, 0, 2, 3, so the item at index 2 is found at index 2.
    list.Insert(0, new Tracked{&deleted, 9});
    EXPECT_EQ(list.Get(0)->id, 9);
    EXPECT_EQ(list.Find(list.Get(2)), 2);
  }
  // Tracing it: 1 from the earlier Delete, then the list 9, 0, 2, 3 is destroyed last to first,
  // giving 3, 2, 0, 9.
  EXPECT_EQ(deleted, (std::vector<int>{1, 3, 2, 0, 9}));
}

TEST(KIT_TypedBuf, ResizesWithZeroedNewElements)
{
  // No storage is allocated before the first Resize, so Get is null.
  KIT_TypedBuf<double> buf(4096);
  EXPECT_EQ(buf.Get(), nullptr);
  buf.Resize(10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[static_cast<size_t>(i)], 0.0);
  // The old elements are set to 2.0, so a 0.0 in element 19 after growing comes only from zeroing
  // the added elements.
  buf.Fill(2.0);
  const double* before = buf.Get();
  buf.Resize(20);  // within the 4096-byte granularity: no move
  EXPECT_EQ(buf.Get(), before);
  EXPECT_EQ(buf[19], 0.0);
  // A negative size clamps to zero rather than failing.
  buf.Resize(-3);
  EXPECT_EQ(buf.GetSize(), 0);
}

TEST(KIT_CopyText, TruncatesAndTerminates)
{
  char small[4];
  // A 4-byte destination keeps 3 characters plus the terminator; a null source gives an empty
  // string.
  KIT_CopyText(small, "abcdef");
  EXPECT_STREQ(small, "abc");
  KIT_CopyText(small, nullptr);
  EXPECT_STREQ(small, "");
  KIT_String s("x");
  s.Append("yz");
  EXPECT_STREQ(s.Get(), "xyz");
  EXPECT_EQ(s.GetLength(), 3);
}

TEST(KIT_Mutex, RecursiveForItsOwnerExclusiveForOthers)
{
  KIT_Mutex m;
  // Entered twice by this thread, so two Leave calls are needed before another thread can take it.
  m.Enter();
  m.Enter();
  EXPECT_TRUE(m.IsHeldByCaller());
  std::atomic<bool> got{false};
  std::thread other([&] {
    KIT_Mutex::Guard g(m);
    got = true;
  });
  m.Leave();
  // The sleep gives the other thread time to try the lock; got still false afterwards shows one
  // Leave was not enough.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load()) << "still held once";
  m.Leave();
  other.join();
  EXPECT_TRUE(got.load());
  EXPECT_FALSE(m.IsHeldByCaller());
}

TEST(KIT_Mutex, GuardLeavesOnEveryWayOut)
{
  KIT_Mutex m;
  {
    KIT_Mutex::Guard g(m);
    EXPECT_TRUE(m.IsHeldByCaller());
  }
  EXPECT_FALSE(m.IsHeldByCaller()) << "left at the end of its scope";
  try {
    KIT_Mutex::Guard g(m);
    throw 1;
  } catch (int) {
  }
  EXPECT_FALSE(m.IsHeldByCaller()) << "left when an exception unwinds it";
  // Another thread takes it at once, and this one sees that it does not own it.
  std::atomic<bool> otherHeld{false};
  std::thread other([&] {
    KIT_Mutex::Guard g(m);
    otherHeld = m.IsHeldByCaller();
  });
  other.join();
  EXPECT_TRUE(otherHeld.load());
  EXPECT_FALSE(m.IsHeldByCaller());
}
