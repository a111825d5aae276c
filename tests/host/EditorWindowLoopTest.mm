// The editor command's window loop sleeps until the host wakes it: the
// host's idle runs only once a byte reaches the wake-up descriptor (a token
// posted, an interrupt), never on a clock of its own, and a close asked
// there ends the loop. The window module is loaded as zarquel-host loads it.
#include "editor/EditorWindow.h"
#include "support/AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

struct Host {
  int wake[2] = {-1, -1};
  volatile sig_atomic_t closeAsked = 0;
  std::atomic<bool> woken{false};
  std::thread waker;
  int idles = 0;
  int idlesBeforeTheWakeUp = 0;
};

int32_t Open(void*, void*) { return 0; }
void Close(void*) {}

void Idle(void* context)
{
  Host& h = *static_cast<Host*>(context);
  ++h.idles;
  if (!h.woken) ++h.idlesBeforeTheWakeUp;
  h.closeAsked = 1;
}

// The loop is about to run: the host has work for it a while later.
void Shown(void* context)
{
  Host& h = *static_cast<Host*>(context);
  h.waker = std::thread([&h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    h.woken = true;
    const char byte = 0;
    EXPECT_EQ(write(h.wake[1], &byte, 1), 1);
  });
}

// Neither may happen here; both must end the process.
[[noreturn]] void Gone(void*, const char* reason)
{
  std::fprintf(stderr, "the editor's window ended the process: %s\n", reason);
  std::_Exit(3);
}

TEST(EditorWindowLoop, TheHostsIdleRunsOnlyWhenWokenAndACloseAskedThereEndsTheLoop)
{
  // What AppKit keeps for the process, made where the tests make it.
  ZqMakeTestApplication();
  void* module = dlopen(ZQ_EDITOR_WINDOW_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto run = reinterpret_cast<ZqRunEditorWindowProc>(dlsym(module, "ZqRunEditorWindow"));
  ASSERT_NE(run, nullptr);
  Host host;
  ASSERT_EQ(pipe2(host.wake, O_CLOEXEC | O_NONBLOCK), 0);
  const ZqEditorWindow window{"Loop",           64,           48,   &host, Open, Close, Idle, Shown,
                              &host.closeAsked, host.wake[0], Gone, Gone};
  char error[256] = "";
  EXPECT_EQ(run(&window, error, sizeof error), 0) << error;
  if (host.waker.joinable()) host.waker.join();
  EXPECT_EQ(host.idlesBeforeTheWakeUp, 0);
  EXPECT_EQ(host.idles, 1);
  // The wake-up was read: nothing is left for a later loop.
  char byte = 0;
  EXPECT_EQ(read(host.wake[0], &byte, 1), -1);
  close(host.wake[0]);
  close(host.wake[1]);
}

}  // namespace
