/*
 * Loads the plug-in module with dlopen after checking the file, then hands the module's entry
 * point a services table. The table's callbacks are static functions that find this HostModule
 * through the table's context pointer. Gestalt, MaxQuantum and Version answer from the Options
 * stored at Load. Dispatch decodes each posted token into a queue guarded by mTokenLock, which
 * TakeTokens, RecordToken, NumPendingTokens and DeliverTokens share. DeliverTokens drains the
 * queue into control updates for one instance and puts back tokens for other targets; Unload shuts
 * the library down before closing the module and empties the queue.
 */
#include "HostModule.h"

#include "ElfCheck.h"

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// Packs four characters with the first in the high byte, so Code("vqta") equals a selector built
// the same way; FourCCText reverses the packing.
constexpr uint32_t Code(const char (&c)[5])
{
  return (static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(c[3]));
}
// The module is a file named by a path, taken from the working folder when
// relative: a name without a slash would be looked for on the library
// search path instead. The plug-in finds its bundle from the folder in the
// path it was loaded by, so the path is made absolute, without "." steps.
std::string ModuleFile(const std::string& path)
{
  // Example: with working folder /w, "./b/Z.so" becomes "/w/./b/Z.so" and then "/w/b/Z.so"; ".."
  // steps are kept as they are. If getcwd fails, the path stays relative and starts from ".".
  std::string whole = path;
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    whole = (getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".")) + "/" + path;
  }
  std::string file;
  for (size_t at = 0; at <= whole.size();) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    const std::string step = whole.substr(at, end - at);
    if (!step.empty() && step != ".") file += (file.empty() && whole[0] != '/' ? "" : "/") + step;
    at = end + 1;
  }
  if (!file.empty() && whole.back() == '/') file += '/';  // still names a folder, and fails as one
  return file.empty() ? whole : file;
}

}  // namespace

std::string FourCCText(uint32_t code)
{
  std::string s(4, '.');
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    if (c >= 32 && c < 127) s[static_cast<size_t>(i)] = c;
  }
  return s;
}

HostModule::~HostModule() { Unload(); }

bool HostModule::Load(const std::string& path, const Options& options, std::string* error)
{
  // Unload runs first, so loading again shuts down and closes any module already open.
  Unload();
  mOptions = options;
  const std::string file = ModuleFile(path);
  // The file is checked before dlopen, so a file the loader would hang or crash on is refused with
  // a reason.
  const std::string fault = LoadableFileFault(file);
  if (!fault.empty()) {
    // Named as the loader names it, so a bare name shows where it was looked for.
    if (error) *error = "cannot load plug-in module " + path + ": " + file + ": " + fault;
    return false;
  }
  // RTLD_NOW resolves every symbol at load, so a missing one fails here rather than at a later
  // call; RTLD_LOCAL keeps the module's symbols out of later lookups.
  mHandle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    const char* why = dlerror();
    if (error) *error = "cannot load plug-in module " + path + ": " + (why ? why : "unknown reason");
    return false;
  }
  auto entry = reinterpret_cast<ZqHostLibEntryProc>(dlsym(mHandle, ZQ_HOSTLIB_ENTRY_NAME));
  if (!entry) {
    if (error) *error = "plug-in module " + path + " has no entry point " ZQ_HOSTLIB_ENTRY_NAME;
    Unload();
    return false;
  }
  // The table is filled before entry receives it; context is this, which each static callback
  // casts back to reach the options and the token queue.
  mServices.context = this;
  mServices.Gestalt = Gestalt;
  mServices.GetMaximumRTASQuantum = MaxQuantum;
  mServices.GetVersion = Version;
  // Without the token service the plug-in is given no dispatch function, so no token is ever
  // recorded.
  mServices.DispatchToken = options.tokenService ? Dispatch : nullptr;
  mRoutines = entry(&mServices, ZQ_HOSTLIB_API_VERSION);
  if (!mRoutines) {
    if (error) *error = "plug-in module " + path + " refused this host (library version or group creation)";
    Unload();
    return false;
  }
  return true;
}

void HostModule::Unload()
{
  // Shutdown runs before dlclose because the routines live in the module's code.
  if (mRoutines) mRoutines->Shutdown();
  mRoutines = nullptr;
  if (mHandle) dlclose(mHandle);
  mHandle = nullptr;
  std::lock_guard<std::mutex> lock(mTokenLock);
  mTokens.clear();
}

int32_t HostModule::Gestalt(void* context, uint32_t selector)
{
  auto* self = static_cast<HostModule*>(context);
  // Only the "vqta" selector is answered: 1 when a quantum was set and 0 with --quantum none;
  // every other selector gets 0.
  if (selector == Code("vqta")) return self->mOptions.quantum != 0 ? 1 : 0;
  return 0;
}

int32_t HostModule::MaxQuantum(void* context) { return static_cast<HostModule*>(context)->mOptions.quantum; }

int32_t HostModule::Version(void* context) { return static_cast<HostModule*>(context)->mOptions.version; }

int32_t HostModule::Dispatch(void* context, const void* token, int32_t length)
{
  auto* self = static_cast<HostModule*>(context);
  // A token shorter than 38 bytes is refused with -1. The fields are copied with memcpy from
  // offsets 0, 4, 8, 24 and 28 in machine byte order, whatever the buffer's alignment; the other
  // bytes are not read.
  if (!token || length < 38) return -1;
  const auto* bytes = static_cast<const unsigned char*>(token);
  auto word = [bytes](int offset) {
    uint32_t w;
    std::memcpy(&w, bytes + offset, sizeof w);
    return w;
  };
  Token t{word(0), word(4), word(8), static_cast<int32_t>(word(24)), static_cast<int32_t>(word(28))};
  {
    std::lock_guard<std::mutex> lock(self->mTokenLock);
    self->mTokens.push_back(t);
  }
  // The hook runs after the lock is released, so it may itself call TakeTokens or
  // NumPendingTokens.
  if (self->mTokenPosted) self->mTokenPosted(self->mTokenPostedContext);
  return 0;
}

std::vector<HostModule::Token> HostModule::TakeTokens()
{
  std::lock_guard<std::mutex> lock(mTokenLock);
  std::vector<Token> out;
  // The swap empties the queue and hands back every token, in posting order, under one lock.
  out.swap(mTokens);
  return out;
}

void HostModule::RecordToken(const Token& token)
{
  std::lock_guard<std::mutex> lock(mTokenLock);
  mTokens.push_back(token);
}

size_t HostModule::NumPendingTokens()
{
  std::lock_guard<std::mutex> lock(mTokenLock);
  return mTokens.size();
}

int HostModule::DeliverTokens(ZqInstance* instance)
{
  if (!mRoutines || !instance) return 0;
  uint32_t target = 0;
  // When the instance gives no target, nothing is taken and the queue is left as it was.
  if (mRoutines->GetTokenTarget(instance, &target) != ZqNoErr) return 0;
  int32_t n = 0;
  mRoutines->GetNumControls(instance, &n);
  int delivered = 0;
  std::vector<Token> keep;
  // A token for another target is kept, and one for this target that is not a "CAVL" value token
  // is dropped. A value token's arg1 is matched against the id of each control, numbered 1 to n,
  // and arg2 becomes that control's value. Only successful updates are counted.
  for (const Token& t : TakeTokens()) {
    if (t.target != target) {
      keep.push_back(t);
      continue;
    }
    if (t.what != Code("CAVL")) continue;
    for (int32_t i = 1; i <= n; ++i) {
      ZqControlInfo info;
      if (mRoutines->GetControlInfo(instance, i, &info) == ZqNoErr &&
          info.id == static_cast<uint32_t>(t.arg1)) {
        if (mRoutines->UpdateControlValue(instance, i, t.arg2) == ZqNoErr) ++delivered;
        break;
      }
    }
  }
  if (!keep.empty()) {
    std::lock_guard<std::mutex> lock(mTokenLock);
    // Kept tokens go back at the front, ahead of any posted during delivery, so they stay in order
    // before the later tokens.
    mTokens.insert(mTokens.begin(), keep.begin(), keep.end());
  }
  return delivered;
}

std::string HostModule::ExecutableDir()
{
  char buf[4096];
  // readlink writes no terminator, so one byte is reserved for it and set here; the directory is
  // everything before the last slash.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  buf[n] = 0;
  std::string p(buf);
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? "" : p.substr(0, slash);
}
