// zarquel-host: a stand-in host for the Zarquel plug-in. It opens the plug-in
// module at run time and drives it only as a host would, through the library's
// routine table: lists the plug-in and its controls, and renders audio files
// through an instance with automation, bypass and session state.
//
// Every bad input ends in one line on stderr and a non-zero exit, before any
// output exists; output is written to a temporary file beside OUT and renamed
// over it only when everything succeeded.
#include "HostModule.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int32_t kMaxQuantum = 8192;
// The rates the effect serves: its impulse and filters are set up for these.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 768000;
constexpr const char* kExampleName = "zarquel-riff.wav";

const char* const kUsage =
    "usage: zarquel-host info [--module PATH]\n"
    "       zarquel-host render [IN [OUT]] [--set Name=value]... [--bypass] [--quantum N]\n"
    "                           [--state-in FILE] [--state-out FILE] [--module PATH] [--quiet]\n"
    "  IN   any file libsndfile reads (WAV, AIFF, FLAC, ...), 1 or 2 channels;\n"
    "       without IN the project's example riff is rendered\n"
    "  OUT  written in IN's format at IN's rate (default: <IN name>-zarquel.<ext> here)\n"
    "  --set       a parameter in its plain units, through its host control (as automation)\n"
    "  --bypass    the master bypass on\n"
    "  --quantum   the host's maximum block in frames (without it the host names none: 32)\n"
    "  --state-in  a saved state chunk, restored before the --set values\n"
    "  --state-out the instance's state chunk after the render, as a session keeps it\n"
    "Prints the output's peak level and the host's own output meter at the end of\n"
    "the render (the plug-in meter's attack and release over each block's output\n"
    "peak; the plug-in's meter itself shows only in its editor).\n";

struct Failure {
  std::string mMessage;
  int mCode;
};

[[noreturn]] void Fail(const std::string& message, int code = kExitFailure) { throw Failure{message, code}; }

std::string Lower(std::string s)
{
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string FirstName(const char* names)
{
  const char* nl = std::strchr(names, '\n');
  return nl ? std::string(names, static_cast<size_t>(nl - names)) : std::string(names);
}

std::vector<std::string> NameVariants(const char* names)
{
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = names;; ++p) {
    if (*p == '\n' || *p == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  return out;
}

std::string Describe(int32_t code)
{
  switch (code) {
    case -7157:
      return "library error -7157, not a chunk of this plug-in";
    case -7100:
      return "library error -7100, no such index";
    case -7101:
      return "library error -7101, bad argument";
    case -7102:
      return "library error -7102, internal error";
    case -7103:
      return "library error -7103, plug-in not initialised";
    default:
      return "library error " + std::to_string(code);
  }
}

std::string DefaultModulePath() { return HostModule::ExecutableDir() + "/Zarquel.bundle/Zarquel.so"; }

bool FileExists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ExampleAudioPath()
{
  const std::string besideExe = HostModule::ExecutableDir() + "/examples/" + kExampleName;
  if (FileExists(besideExe)) return besideExe;
#ifdef ZQ_EXAMPLES_DIR
  const std::string inSource = std::string(ZQ_EXAMPLES_DIR) + "/" + kExampleName;
  if (FileExists(inSource)) return inSource;
#endif
  return besideExe;
}

// Same file by identity (device and inode), so links and other spellings of
// one path are caught; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b)
{
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string BaseName(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path)
{
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to path lands in: symbolic links followed to their last
// target, which need not exist yet.
std::string FollowLinks(std::string path)
{
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) break;
    target[n] = 0;
    path = target[0] == '/' ? std::string(target) : DirName(path) + "/" + target;
  }
  return path;
}

// One spelling per file, existing or not: the links followed and the folder
// made absolute. A folder that does not exist is left as written.
std::string ResolvedPath(const std::string& path)
{
  const std::string target = FollowLinks(path);
  char dir[PATH_MAX];
  if (!realpath(DirName(target).c_str(), dir)) return target;
  return std::string(dir) + "/" + BaseName(target);
}

bool SamePath(const std::string& a, const std::string& b)
{
  return SameFile(a, b) || ResolvedPath(a) == ResolvedPath(b);
}

std::string DefaultOutPath(const std::string& in)
{
  std::string base = BaseName(in);
  std::string ext;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    ext = base.substr(dot);
    base = base.substr(0, dot);
  }
  return base + "-zarquel" + (ext.empty() ? ".wav" : ext);
}

// Temporary files alive right now, for the interrupt handler: an interrupted
// render removes them as a failed one does. Fixed slots, written before they
// are marked in use, so the handler reads only whole paths.
struct PendingFile {
  char mPath[PATH_MAX];
  volatile sig_atomic_t mInUse;
};
PendingFile gPending[2];
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
volatile sig_atomic_t gProgressShown = 0;

extern "C" void OnInterrupt(int sig)
{
  for (PendingFile& f : gPending)
    if (f.mInUse) unlink(f.mPath);
  if (gProgressShown) {
    const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void CatchInterrupts()
{
  for (int sig : kInterrupts) std::signal(sig, OnInterrupt);
}

// A file written under a temporary name beside its target and renamed onto
// it by Commit; removed again when anything fails before that, or when the
// program is interrupted. A target that is a link is written where it points;
// one that exists must be a regular file, and its permission bits carry over.
class TempFile {
public:
  explicit TempFile(const std::string& target) : mName(target), mTarget(FollowLinks(target))
  {
    struct stat st;
    if (stat(mTarget.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) Fail("cannot write " + target + ": it exists and is not a regular file");
      mMode = st.st_mode & 07777;
    } else {
      // mkstemp makes the file private; a new file gets the usual permissions.
      const mode_t mask = umask(0);
      umask(mask);
      mMode = 0666 & ~mask;
    }
    // A short name, so a target name near the file system's limit still fits.
    const std::string pattern = DirName(mTarget) + "/.zarquel.tmp-XXXXXX";
    if (pattern.size() >= PATH_MAX) Fail("cannot write " + target + ": the path is too long");
    for (PendingFile& f : gPending)
      if (!f.mInUse) mPending = &f;
    if (!mPending) Fail("cannot write " + target + ": too many output files");
    std::memcpy(mPending->mPath, pattern.c_str(), pattern.size() + 1);
    // An interrupt between making the file and marking it would leave it behind.
    sigset_t interrupts, previous;
    sigemptyset(&interrupts);
    for (int sig : kInterrupts) sigaddset(&interrupts, sig);
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    mFd = mkstemp(mPending->mPath);
    const int error = errno;
    if (mFd >= 0) mPending->mInUse = 1;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (mFd < 0) {
      mPending = nullptr;
      Fail("cannot write " + target + ": " + std::strerror(error));
    }
    mPath = mPending->mPath;
  }
  ~TempFile()
  {
    if (mFd >= 0) close(mFd);
    if (!mPath.empty()) unlink(mPath.c_str());
    if (mPending) mPending->mInUse = 0;
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  int Fd() const { return mFd; }
  const std::string& Path() const { return mPath; }
  void Commit()
  {
    if (fchmod(mFd, mMode) != 0) Fail("cannot write " + mName + ": " + std::strerror(errno));
    const int fd = mFd;
    mFd = -1;
    if (close(fd) != 0) Fail("cannot write " + mName + ": " + std::strerror(errno));
    if (rename(mPath.c_str(), mTarget.c_str()) != 0)
      Fail("cannot write " + mName + ": " + std::strerror(errno));
    mPath.clear();
    mPending->mInUse = 0;
    mPending = nullptr;
  }

private:
  std::string mName;    // as the user gave it, for messages
  std::string mTarget;  // the file it names, links followed
  std::string mPath;
  PendingFile* mPending = nullptr;
  int mFd = -1;
  mode_t mMode = 0;
};

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) Fail("cannot read state file " + path + ": " + std::strerror(errno));
  std::vector<unsigned char> data;
  unsigned char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (16u << 20)) {
      std::fclose(f);
      Fail("state file " + path + " is not a valid state chunk (larger than 16 MiB)");
    }
  }
  const int readError = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (readError) Fail("cannot read state file " + path + ": " + std::strerror(readError));
  return data;
}

// ---- The plug-in as the host sees it ----

struct Control {
  int32_t index;
  ZqControlInfo info;
};

class Instance {
public:
  Instance(HostModule& module, int32_t typeIndex, int32_t sampleRate) : mModule(module)
  {
    const int32_t r = R()->NewInstance(typeIndex, sampleRate, &mInstance);
    if (r != 0)
      Fail("the plug-in refused to make an instance at " + std::to_string(sampleRate) + " Hz (" +
           Describe(r) + ")");
    int32_t n = 0;
    R()->GetNumControls(mInstance, &n);
    for (int32_t i = 1; i <= n; ++i) {
      Control c{i, {}};
      if (R()->GetControlInfo(mInstance, i, &c.info) == 0) mControls.push_back(c);
    }
  }
  ~Instance()
  {
    if (mInstance) R()->DeleteInstance(mInstance);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const ZqHostLibRoutines* R() const { return mModule.R(); }
  ZqInstance* Get() const { return mInstance; }
  const std::vector<Control>& Controls() const { return mControls; }

  std::string ValueText(int32_t index, int32_t value) const
  {
    char text[64] = "";
    R()->ControlValueToText(mInstance, index, value, text, sizeof text);
    return text;
  }

private:
  HostModule& mModule;
  ZqInstance* mInstance = nullptr;
  std::vector<Control> mControls;
};

std::string FormatNumber(double x)
{
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", x);
  return buf;
}

// ---- info ----

int RunInfo(HostModule& module)
{
  const ZqHostLibRoutines* r = module.R();
  ZqPlugInInfo info;
  if (r->GetPlugInInfo(&info) != 0) Fail("the plug-in module gave no identity");
  std::printf("Plug-in:      %s (version %d)\n", FirstName(info.plugInNames).c_str(), info.version);
  std::printf("Manufacturer: %s, ID '%s'\n", FirstName(info.manufacturerNames).c_str(),
              FourCCText(info.manufacturerID).c_str());
  std::printf("Effect types: %d\n", info.numEffectTypes);
  for (int32_t t = 0; t < info.numEffectTypes; ++t) {
    ZqEffectTypeInfo ti;
    if (r->GetEffectTypeInfo(t, &ti) != 0) continue;
    std::printf("  '%s' plug-in '%s': %d in, %d out (stems %d/%d, side chain %d), category %d\n",
                FourCCText(ti.typeID).c_str(), FourCCText(ti.plugInID).c_str(), ti.numInputs, ti.numOutputs,
                ti.inputStem, ti.outputStem, ti.sideChainStem, ti.category);
  }
  if (info.numEffectTypes == 0) return 0;
  Instance inst(module, 0, 44100);
  int16_t top = 0, left = 0, bottom = 0, right = 0;
  if (r->GetViewRect(inst.Get(), &top, &left, &bottom, &right) == 0 && right > 0)
    std::printf("Editor:       %d x %d\n", right - left, bottom - top);
  std::printf("Host controls:\n");
  for (const Control& c : inst.Controls()) {
    const ZqControlInfo& i = c.info;
    const char* kind = i.kind == ZqControlLinear  ? "linear"
                       : i.kind == ZqControlOnOff ? "on/off"
                       : i.kind == ZqControlList  ? "list"
                                                  : "discrete";
    std::printf("  %d '%s' %-14s %-8s range %s .. %s, default %s%s\n", c.index, FourCCText(i.id).c_str(),
                FirstName(i.names).c_str(), kind, FormatNumber(i.min).c_str(), FormatNumber(i.max).c_str(),
                inst.ValueText(c.index, i.defaultValue).c_str(), i.automatable ? ", automatable" : "");
  }
  return 0;
}

// ---- render ----

struct RenderArgs {
  std::string in, out, stateIn, stateOut, module;
  std::vector<std::string> sets;
  bool bypass = false;
  bool quiet = false;
  int32_t quantum = 0;
};

int32_t ParseQuantum(const std::string& text)
{
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != 0 || errno != 0 || n < 1 || n > kMaxQuantum)
    Fail("--quantum wants a whole number of frames from 1 to " + std::to_string(kMaxQuantum) + ", not '" +
             text + "'",
         kExitUsage);
  return static_cast<int32_t>(n);
}

// Finds the parameter control named name (any variant, any case).
const Control* FindParameter(const Instance& inst, const std::string& name)
{
  const std::string want = Lower(name);
  for (const Control& c : inst.Controls()) {
    if (c.index == 1) continue;  // the master bypass has its own option
    for (const std::string& v : NameVariants(c.info.names))
      if (Lower(v) == want) return &c;
  }
  return nullptr;
}

std::string ParameterList(const Instance& inst)
{
  std::string s;
  for (const Control& c : inst.Controls()) {
    if (c.index == 1) continue;
    if (!s.empty()) s += ", ";
    s += FirstName(c.info.names);
  }
  return s;
}

struct Setting {
  int32_t index;
  int32_t value;
  std::string name, text;  // for messages
};

Setting ParseSetting(const Instance& inst, const std::string& arg)
{
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || eq == 0)
    Fail("--set wants Name=value, not '" + arg + "'; parameters: " + ParameterList(inst), kExitUsage);
  const std::string name = arg.substr(0, eq);
  const std::string text = arg.substr(eq + 1);
  const Control* c = FindParameter(inst, name);
  if (!c) Fail("unknown parameter '" + name + "'; parameters: " + ParameterList(inst), kExitUsage);
  char* end = nullptr;
  const double x = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != 0 || !std::isfinite(x))
    Fail("--set " + name + " wants a number, not '" + text + "'", kExitUsage);
  const double lo = std::min(c->info.min, c->info.max), hi = std::max(c->info.min, c->info.max);
  if (x < lo || x > hi)
    std::fprintf(stderr, "zarquel-host: warning: %s=%s is outside %s .. %s; clamped to %s\n",
                 FirstName(c->info.names).c_str(), text.c_str(), FormatNumber(lo).c_str(),
                 FormatNumber(hi).c_str(), FormatNumber(x < lo ? lo : hi).c_str());
  Setting s{c->index, 0, FirstName(c->info.names), text};
  const int32_t r = inst.R()->ContinuousToControl(inst.Get(), c->index, x, &s.value);
  if (r != 0) Fail("cannot set " + name + " (" + Describe(r) + ")");
  return s;
}

class Progress {
public:
  Progress(sf_count_t total, int rate, bool quiet)
    : mTotal(total), mShow(!quiet && isatty(STDERR_FILENO) && total > static_cast<sf_count_t>(rate) * 20)
  {
  }
  // An error message after a half-drawn bar starts on a line of its own.
  ~Progress() { Done(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(sf_count_t done)
  {
    if (!mShow || mTotal <= 0) return;
    const int pct = static_cast<int>(100 * done / mTotal);
    if (pct == mLast) return;
    mLast = pct;
    const int width = 40, filled = pct * width / 100;
    gProgressShown = 1;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled,
                 "========================================", width - filled, "", pct);
    std::fflush(stderr);
  }
  void Done()
  {
    if (mShow && mLast >= 0) std::fprintf(stderr, "\n");
    mLast = -1;
    gProgressShown = 0;
  }

private:
  sf_count_t mTotal;
  bool mShow;
  int mLast = -1;
};

// Integer PCM is read and written at full scale 2^(bits-1) both ways, so a
// bypassed file comes back bit for bit (libsndfile's own normalisation reads
// by 2^(bits-1) but writes by 2^(bits-1) - 1). Zero for float and compressed
// formats, which keep libsndfile's normalisation.
double PcmScale(int format)
{
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 128.0;
    case SF_FORMAT_PCM_16:
      return 32768.0;
    case SF_FORMAT_PCM_24:
      return 8388608.0;
    case SF_FORMAT_PCM_32:
      return 2147483648.0;
    default:
      return 0.0;
  }
}

struct SndFile {
  SNDFILE* mFile = nullptr;
  ~SndFile()
  {
    if (mFile) sf_close(mFile);
  }
};

// libsndfile's output goes through these calls, so the system's reason for a
// failed write (a full disk) is kept: some encoders drop it and report
// success.
struct FdSink {
  int mFd;
  int mError = 0;

  static FdSink& Of(void* p) { return *static_cast<FdSink*>(p); }
  static sf_count_t Length(void* p)
  {
    struct stat st;
    return fstat(Of(p).mFd, &st) == 0 ? st.st_size : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* p) { return lseek(Of(p).mFd, offset, whence); }
  static sf_count_t Read(void* data, sf_count_t count, void* p)
  {
    const ssize_t n = read(Of(p).mFd, data, static_cast<size_t>(count));
    return n < 0 ? 0 : n;
  }
  static sf_count_t Write(const void* data, sf_count_t count, void* p)
  {
    FdSink& s = Of(p);
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n =
          write(s.mFd, static_cast<const char*>(data) + done, static_cast<size_t>(count - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!s.mError) s.mError = n < 0 ? errno : ENOSPC;
        break;
      }
      done += n;
    }
    return done;
  }
  static sf_count_t Tell(void* p) { return lseek(Of(p).mFd, 0, SEEK_CUR); }
  static SF_VIRTUAL_IO* Io()
  {
    static SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    return &io;
  }
};

uint32_t Le32(const unsigned char* p)
{
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Be32(const unsigned char* p)
{
  return p[3] | p[2] << 8 | p[1] << 16 | static_cast<uint32_t>(p[0]) << 24;
}

// The frame count a WAV or AIFF header states (libsndfile reports what the
// file holds instead); -1 for other formats, or when the header says the
// length is unknown (0 or all ones, as streaming writers leave it).
sf_count_t HeaderFrames(const std::string& path)
{
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), std::fclose);
  unsigned char head[12];
  if (!f || std::fread(head, 1, 12, f.get()) != 12) return -1;
  const bool wav = !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4);
  const bool aiff = !std::memcmp(head, "FORM", 4) &&
                    (!std::memcmp(head + 8, "AIFF", 4) || !std::memcmp(head + 8, "AIFC", 4));
  if (!wav && !aiff) return -1;
  uint32_t blockAlign = 0;
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char c[8 + 16];
    if (std::fread(c, 1, 8, f.get()) != 8) return -1;
    const uint32_t size = wav ? Le32(c + 4) : Be32(c + 4);
    const long body = std::ftell(f.get());
    const size_t want = std::min<uint32_t>(size, 16);
    if (std::fread(c + 8, 1, want, f.get()) != want) return -1;
    if (wav && !std::memcmp(c, "fmt ", 4) && size >= 14) blockAlign = c[8 + 12] | c[8 + 13] << 8;
    if (wav && !std::memcmp(c, "data", 4)) {
      if (size == 0 || size == UINT32_MAX || blockAlign == 0) return -1;
      return size / blockAlign;
    }
    if (aiff && !std::memcmp(c, "COMM", 4) && size >= 6) return Be32(c + 8 + 2);
    if (std::fseek(f.get(), body + static_cast<long>(size) + (size & 1), SEEK_SET) != 0) return -1;
  }
  return -1;
}

int RunRender(HostModule& module, const RenderArgs& a)
{
  // Input: readable, one or two channels, a rate the effect serves.
  SF_INFO inInfo;
  std::memset(&inInfo, 0, sizeof inInfo);
  SndFile in;
  // The system's own reason where there is one; libsndfile's for the contents.
  struct stat st;
  if (stat(a.in.c_str(), &st) != 0) Fail("cannot read " + a.in + ": " + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) Fail("cannot read " + a.in + ": " + std::strerror(EISDIR));
  in.mFile = sf_open(a.in.c_str(), SFM_READ, &inInfo);
  if (!in.mFile) Fail("cannot read " + a.in + ": " + sf_strerror(nullptr));
  if (inInfo.channels != 1 && inInfo.channels != 2)
    Fail(a.in + " has " + std::to_string(inInfo.channels) +
         " channels; supported: 1 (mono, effect type 'CEN1') or 2 (stereo, 'CEN2')");
  if (inInfo.samplerate < kMinRate || inInfo.samplerate > kMaxRate)
    Fail(a.in + " has a sample rate of " + std::to_string(inInfo.samplerate) +
         " Hz; supported: " + std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz");
  const sf_count_t promised = std::max(inInfo.frames, HeaderFrames(a.in));

  if (SameFile(a.in, a.out))
    Fail("OUT is the same file as IN (" + a.out + "); refusing to overwrite the input");
  if (!a.stateOut.empty() && (SamePath(a.stateOut, a.in) || SamePath(a.stateOut, a.out)))
    Fail("--state-out " + a.stateOut + " names an audio file of this render");

  SF_INFO outInfo;
  std::memset(&outInfo, 0, sizeof outInfo);
  outInfo.samplerate = inInfo.samplerate;
  outInfo.channels = inInfo.channels;
  outInfo.format = inInfo.format;
  if (!sf_format_check(&outInfo)) Fail("cannot write the format of " + a.in);

  // The effect type by channel count.
  const ZqHostLibRoutines* r = module.R();
  ZqPlugInInfo plug;
  if (r->GetPlugInInfo(&plug) != 0) Fail("the plug-in module gave no identity");
  int32_t typeIndex = -1;
  for (int32_t t = 0; t < plug.numEffectTypes && typeIndex < 0; ++t) {
    ZqEffectTypeInfo ti;
    if (r->GetEffectTypeInfo(t, &ti) == 0 && ti.numInputs == inInfo.channels &&
        ti.numOutputs == inInfo.channels)
      typeIndex = t;
  }
  if (typeIndex < 0)
    Fail("the plug-in has no effect type for " + std::to_string(inInfo.channels) + " channels");

  Instance inst(module, typeIndex, inInfo.samplerate);

  // Session state first, then automation on top of it.
  if (!a.stateIn.empty()) {
    const std::vector<unsigned char> chunk = ReadWholeFile(a.stateIn);
    if (chunk.size() > static_cast<size_t>(INT32_MAX)) Fail("state file " + a.stateIn + " is too large");
    uint32_t chunkID = 0;
    r->GetIndexedChunkID(inst.Get(), 1, &chunkID);
    const int32_t e = r->SetChunk(inst.Get(), chunkID, chunk.data(), static_cast<int32_t>(chunk.size()));
    if (e != 0) Fail("state file " + a.stateIn + " is not a valid state chunk (" + Describe(e) + ")");
  }
  std::vector<Setting> settings;
  for (const std::string& s : a.sets) settings.push_back(ParseSetting(inst, s));
  // Applied in order, so the last value of a parameter given twice wins.
  for (size_t i = 0; i < settings.size(); ++i) {
    bool first = true;
    size_t last = i;
    for (size_t k = 0; k < settings.size(); ++k)
      if (settings[k].index == settings[i].index) {
        first = first && k >= i;
        last = k;
      }
    if (first && last != i)
      std::fprintf(stderr, "zarquel-host: warning: %s is set more than once; the last value, %s, is used\n",
                   settings[last].name.c_str(), settings[last].text.c_str());
  }
  for (const Setting& s : settings) {
    r->TouchControl(inst.Get(), s.index);
    const int32_t e = r->UpdateControlValue(inst.Get(), s.index, s.value);
    r->ReleaseControl(inst.Get(), s.index);
    if (e != 0) Fail("the plug-in refused a control change (" + Describe(e) + ")");
  }
  if (a.bypass && r->UpdateControlValue(inst.Get(), 1, INT32_MAX) != 0)
    Fail("the plug-in refused the bypass");

  // Render, in blocks of the host's quantum, to a temporary file. The state
  // file's place is claimed first too, so a bad path costs no render.
  TempFile tmp(a.out);
  std::unique_ptr<TempFile> state;
  if (!a.stateOut.empty()) state = std::make_unique<TempFile>(a.stateOut);
  SndFile out;
  FdSink sink{tmp.Fd()};
  out.mFile = sf_open_virtual(FdSink::Io(), SFM_WRITE, &outInfo, &sink);
  if (!out.mFile)
    Fail("cannot write " + a.out + ": " + (sink.mError ? std::strerror(sink.mError) : sf_strerror(nullptr)));
  auto writeFailed = [&](const char* why) {
    Fail("cannot write " + a.out + ": " + (sink.mError ? std::strerror(sink.mError) : why));
  };

  const double scale = PcmScale(inInfo.format);
  if (scale > 0.0) {
    sf_command(in.mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    sf_command(out.mFile, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
  }
  const float toUnit = scale > 0.0 ? static_cast<float>(1.0 / scale) : 1.0f;
  const float fromUnit = scale > 0.0 ? static_cast<float>(scale) : 1.0f;
  float ceiling = scale > 0.0 ? static_cast<float>(scale - 1.0) : 0.0f;
  if (scale > 0.0 && ceiling >= fromUnit)
    ceiling = std::nextafter(fromUnit, 0.0f);  // 32-bit: 2^31 - 1 rounds up

  const int ch = inInfo.channels;
  const int32_t block = a.quantum > 0 ? a.quantum : 32;
  std::vector<float> interleaved(static_cast<size_t>(block) * static_cast<size_t>(ch));
  std::vector<std::vector<float>> inBufs(static_cast<size_t>(ch),
                                         std::vector<float>(static_cast<size_t>(block)));
  std::vector<std::vector<float>> outBufs(static_cast<size_t>(ch),
                                          std::vector<float>(static_cast<size_t>(block)));
  std::vector<const float*> inPtrs;
  std::vector<float*> outPtrs;
  for (int c = 0; c < ch; ++c) {
    inPtrs.push_back(inBufs[static_cast<size_t>(c)].data());
    outPtrs.push_back(outBufs[static_cast<size_t>(c)].data());
  }
  Progress progress(inInfo.frames, inInfo.samplerate, a.quiet);
  double peak = 0.0;   // of what is written: after clipping to an integer format's range
  double meter = 0.0;  // the host's output meter: quick attack, slow release, once per block
  sf_count_t done = 0, clipped = 0;
  for (;;) {
    const sf_count_t n = sf_readf_float(in.mFile, interleaved.data(), block);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c)
        inBufs[static_cast<size_t>(c)][static_cast<size_t>(i)] =
            interleaved[static_cast<size_t>(i * ch + c)] * toUnit;
    const int32_t e = r->RenderAudio(inst.Get(), inPtrs.data(), outPtrs.data(), static_cast<int32_t>(n));
    if (e != 0) Fail("the plug-in failed to render (" + Describe(e) + ")");
    double blockPeak = 0.0;
    for (sf_count_t i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c) {
        const float v = outBufs[static_cast<size_t>(c)][static_cast<size_t>(i)];
        float w = v * fromUnit;
        if (scale > 0.0) {
          if (std::isnan(w)) w = 0.0f;
          if (w < -fromUnit || w > ceiling) {
            w = std::min(std::max(w, -fromUnit), ceiling);
            ++clipped;
          }
        }
        blockPeak = std::max(blockPeak, static_cast<double>(std::fabs(w)) / fromUnit);
        interleaved[static_cast<size_t>(i * ch + c)] = w;
      }
    peak = std::max(peak, blockPeak);
    const double k = meter > blockPeak ? 0.05 : 0.6;
    meter = (1.0 - k) * meter + k * blockPeak;
    if (sf_writef_float(out.mFile, interleaved.data(), n) != n) writeFailed(sf_strerror(out.mFile));
    done += n;
    progress.Update(done);
  }
  progress.Done();
  const int readError = sf_error(in.mFile);
  if (done < promised && promised != SF_COUNT_MAX)
    std::fprintf(stderr,
                 "zarquel-host: warning: %s ends %lld frames short of the %lld its header promises%s%s%s\n",
                 a.in.c_str(), static_cast<long long>(promised - done), static_cast<long long>(promised),
                 readError ? " (" : "", readError ? sf_strerror(in.mFile) : "", readError ? ")" : "");
  else if (readError) Fail("cannot read " + a.in + ": " + sf_strerror(in.mFile));
  const int closed = sf_close(out.mFile);
  out.mFile = nullptr;
  if (closed != 0 || sink.mError) writeFailed(sf_error_number(closed));
  // Some encoders lose a failed write without a word: what replaces OUT must
  // read back whole.
  {
    SF_INFO check;
    std::memset(&check, 0, sizeof check);
    SndFile written;
    written.mFile = sf_open(tmp.Path().c_str(), SFM_READ, &check);
    if (!written.mFile || check.frames != done) writeFailed("the written file does not read back whole");
  }
  if (clipped > 0)
    std::fprintf(stderr, "zarquel-host: warning: %lld samples clipped at the output format's full scale\n",
                 static_cast<long long>(clipped));

  // Session state after the render, as the host would save it.
  std::vector<unsigned char> chunk;
  if (!a.stateOut.empty()) {
    uint32_t chunkID = 0;
    int32_t size = 0;
    r->GetIndexedChunkID(inst.Get(), 1, &chunkID);
    int32_t e = r->GetChunkSize(inst.Get(), chunkID, &size);
    if (e == 0 && size > 0) {
      chunk.resize(static_cast<size_t>(size));
      e = r->GetChunk(inst.Get(), chunkID, chunk.data(), size);
    }
    if (e != 0) Fail("the plug-in gave no state chunk (" + Describe(e) + ")");
  }
  if (state) {
    const ssize_t w = write(state->Fd(), chunk.data(), chunk.size());
    if (w != static_cast<ssize_t>(chunk.size()))
      Fail("cannot write " + a.stateOut + ": " + (w < 0 ? std::strerror(errno) : "the disk is full"));
  }
  tmp.Commit();
  if (state) state->Commit();

  if (!a.quiet) {
    const double db = peak > 0.0 ? 20.0 * std::log10(peak) : -INFINITY;
    std::printf("Rendered %lld frames of %s (%d Hz, %s, %s) to %s\n", static_cast<long long>(done),
                a.in.c_str(), inInfo.samplerate, ch == 1 ? "mono" : "stereo",
                a.bypass ? "bypassed" : "processed", a.out.c_str());
    std::printf("Peak level: %.6f (%.2f dBFS)\n", peak, db);
    std::printf("Final meter value: %.6f (host output meter)\n", meter);
    if (!a.stateOut.empty()) std::printf("State saved to %s (%zu bytes)\n", a.stateOut.c_str(), chunk.size());
  }
  return 0;
}

bool LoadModule(HostModule& module, const std::string& path, int32_t quantum)
{
  HostModule::Options o;
  o.quantum = quantum;
  std::string error;
  if (!module.Load(path, o, &error)) Fail(error);
  return true;
}

int Main(int argc, char** argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? kExitUsage : 0;
  }
  const std::string command = args[0];
  if (command != "info" && command != "render")
    Fail("unknown command '" + command + "'; use info or render", kExitUsage);

  RenderArgs a;
  std::vector<std::string> positional;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& s = args[i];
    auto value = [&](const char* option) -> std::string {
      if (i + 1 >= args.size()) Fail(std::string(option) + " needs a value", kExitUsage);
      return args[++i];
    };
    if (s == "--module") a.module = value("--module");
    else if (command == "render" && s == "--set") a.sets.push_back(value("--set"));
    else if (command == "render" && s == "--bypass") a.bypass = true;
    else if (command == "render" && s == "--quiet") a.quiet = true;
    else if (command == "render" && s == "--quantum") a.quantum = ParseQuantum(value("--quantum"));
    else if (command == "render" && s == "--state-in") a.stateIn = value("--state-in");
    else if (command == "render" && s == "--state-out") a.stateOut = value("--state-out");
    else if (s.size() > 1 && s[0] == '-') Fail("unknown option '" + s + "' for " + command, kExitUsage);
    else positional.push_back(s);
  }
  if (a.module.empty()) a.module = DefaultModulePath();

  HostModule module;
  if (command == "info") {
    if (!positional.empty()) Fail("info takes no file arguments", kExitUsage);
    LoadModule(module, a.module, 0);
    return RunInfo(module);
  }

  if (positional.size() > 2) Fail("render takes at most IN and OUT", kExitUsage);
  a.in = positional.size() > 0 ? positional[0] : ExampleAudioPath();
  a.out = positional.size() > 1 ? positional[1] : DefaultOutPath(a.in);
  LoadModule(module, a.module, a.quantum);
  return RunRender(module, a);
}

}  // namespace

int main(int argc, char** argv)
{
  CatchInterrupts();
  try {
    return Main(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "zarquel-host: error: %s\n", f.mMessage.c_str());
    return f.mCode;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarquel-host: error: %s\n", e.what());
    return kExitFailure;
  }
}
