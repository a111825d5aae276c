// The kit's lock: a mutex that its owning thread may enter again. Entering
// from another thread waits for as long as the owner holds it.
//
// Threading: any thread. Enter may block; it is the plug-in lock that the
// audio thread takes once per block, so holders keep it only briefly.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class KIT_Mutex {
public:
  KIT_Mutex() = default;
  KIT_Mutex(const KIT_Mutex&) = delete;
  KIT_Mutex& operator=(const KIT_Mutex&) = delete;

  void Enter()
  {
    const std::thread::id self = std::this_thread::get_id();
    if (mOwner.load(std::memory_order_relaxed) == self) {
      ++mCount;
      return;
    }
    mMutex.lock();
    mOwner.store(self, std::memory_order_relaxed);
    mCount = 0;
  }

  void Leave()
  {
    if (mCount-- == 0) {
      mOwner.store(std::thread::id(), std::memory_order_relaxed);
      mMutex.unlock();
    }
  }

  // True while the calling thread holds the lock; for checks in tests.
  bool IsHeldByCaller() const { return mOwner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  // Scoped entry: leaves on every way out of the scope.
  class Guard {
  public:
    explicit Guard(KIT_Mutex& m) : mMutex(m) { mMutex.Enter(); }
    ~Guard() { mMutex.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    KIT_Mutex& mMutex;
  };

private:
  std::mutex mMutex;
  std::atomic<std::thread::id> mOwner{};
  int mCount = 0;  // nested entries beyond the first; touched only by the owner
};
