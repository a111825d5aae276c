// The stand-in host's side of the plug-in module: opens the module at run
// time, looks up the library's entry point, offers the host services (maximum
// real-time quantum, version, an optional token service that records every
// token the plug-in posts) and delivers recorded control tokens back as the
// host's control updates. Nothing of the plug-in's code is linked in.
//
// Threading: one host thread drives a HostModule; the token recorder may be
// called from the plug-in's threads and is locked; its hook runs on the
// thread that posted the token.
#pragma once

#include "ZqHostLibAPI.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class HostModule {
public:
  struct Options {
    int32_t quantum = 0;       // 0: the host answers no real-time quantum gestalt
    int32_t version = 0x0801;  // major 8, minor 1
    bool tokenService = false;
  };

  // One token as the plug-in posted it (38 bytes, machine byte order).
  struct Token {
    uint32_t target;
    uint32_t selector;
    uint32_t what;
    int32_t arg1;
    int32_t arg2;
  };

  HostModule() = default;
  ~HostModule();
  HostModule(const HostModule&) = delete;
  HostModule& operator=(const HostModule&) = delete;

  // path names a file, relative to the working folder when it has no
  // folder part. A file that dlopen would hang on or crash on (not a regular
  // file, not an ELF file of this machine's, cut short) is refused before
  // it is opened (ElfCheck.h). False with a one-line reason in *error.
  bool Load(const std::string& path, const Options& options, std::string* error);
  void Unload();
  const ZqHostLibRoutines* R() const { return mRoutines; }
  bool IsLoaded() const { return mRoutines != nullptr; }

  std::vector<Token> TakeTokens();
  // Called after each token the plug-in posts, on the thread that posted it,
  // outside the recorder's lock; null for none. Set while no token can come.
  void SetTokenPosted(void (*posted)(void* context), void* context)
  {
    mTokenPosted = posted;
    mTokenPostedContext = context;
  }
  // Queues a token as if the plug-in had posted it (a host replaying a session).
  void RecordToken(const Token& token);
  size_t NumPendingTokens();
  // Delivers the recorded value tokens addressed to instance as the host's
  // control updates, in order; touch and release tokens are dropped. Returns
  // the number delivered.
  int DeliverTokens(ZqInstance* instance);

  // The directory holding the running executable ("" when unknown).
  static std::string ExecutableDir();

private:
  static int32_t Gestalt(void* context, uint32_t selector);
  static int32_t MaxQuantum(void* context);
  static int32_t Version(void* context);
  static int32_t Dispatch(void* context, const void* token, int32_t length);

  void* mHandle = nullptr;
  const ZqHostLibRoutines* mRoutines = nullptr;
  Options mOptions;
  ZqHostServices mServices{};
  std::mutex mTokenLock;
  std::vector<Token> mTokens;
  void (*mTokenPosted)(void*) = nullptr;
  void* mTokenPostedContext = nullptr;
};

// Four-character code as text, e.g. "ZQKV"; non-printable bytes as '.'.
std::string FourCCText(uint32_t code);
