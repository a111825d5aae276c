#include "SafeOutput.h"

#include "HostError.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Named temporary files alive right now, for the interrupt handler: an
// interrupted render removes them as a failed one does. Fixed slots, written
// before they are marked in use, so the handler reads only whole paths.
struct TempFile::Slot {
  char mPath[PATH_MAX];
  volatile sig_atomic_t mInUse;
};

namespace {

TempFile::Slot gSlots[2];
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXCPU, SIGXFSZ};
volatile sig_atomic_t gProgressLineOpen = 0;
bool gCaught = false;  // the program's own interrupt handling is in place

extern "C" void OnInterrupt(int sig, siginfo_t* info, void*)
{
  // The system sends XFSZ as from this very process; another process's is
  // an interrupt like the rest.
  if (sig == SIGXFSZ && info && info->si_pid == getpid()) return;
  for (TempFile::Slot& s : gSlots)
    if (s.mInUse) unlink(s.mPath);
  if (gProgressLineOpen) {
    const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// The handler's signals from here to the end of the process: blocked on
// this thread, so one that comes meanwhile waits rather than interrupting a
// step, and ignored, so that it is dropped, on whichever thread it lands.
void HoldInterruptsForGood()
{
  sigset_t interrupts;
  sigemptyset(&interrupts);
  for (int sig : kInterrupts) sigaddset(&interrupts, sig);
  pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kInterrupts) sigaction(sig, &ignore, nullptr);
}

// The handler's signals, held back on this thread while the object lives.
class InterruptsBlocked {
public:
  InterruptsBlocked()
  {
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int sig : kInterrupts) sigaddset(&interrupts, sig);
    pthread_sigmask(SIG_BLOCK, &interrupts, &mPrevious);
  }
  ~InterruptsBlocked() { pthread_sigmask(SIG_SETMASK, &mPrevious, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
  sigset_t mPrevious;
};

std::string NotReplaceable(mode_t mode)
{
  const char* kind = S_ISFIFO(mode)                   ? "a pipe"
                     : S_ISDIR(mode)                  ? "a folder"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : nullptr;
  return (kind ? std::string("it is ") + kind + ", not" : std::string("it is not")) +
         " a regular file that can be replaced whole";
}

// The path through which an unnamed file can be linked to a name.
std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether fd can be named through FdPath: /proc is there and shows it.
bool Nameable(int fd)
{
  struct stat own, shown;
  return fstat(fd, &own) == 0 && stat(FdPath(fd).c_str(), &shown) == 0 && own.st_dev == shown.st_dev &&
         own.st_ino == shown.st_ino;
}

// A further name for the file at from (links followed), in the folder of
// beside: prefix and six random characters, drawn again while taken. Empty,
// with errno set, when none could be made.
std::string LinkBeside(const std::string& from, const std::string& beside, const char* prefix)
{
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char r[6];
    if (getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) return "";
    std::string name = DirName(beside) + "/" + prefix;
    for (unsigned char c : r) name += kChars[c % 62];
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno != EEXIST) return "";
  }
  return "";
}

}  // namespace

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

std::string ResolvedPath(const std::string& path)
{
  const std::string target = FollowLinks(path);
  char dir[PATH_MAX];
  if (!realpath(DirName(target).c_str(), dir)) return target;
  return std::string(dir) + (dir[1] ? "/" : "") + BaseName(target);
}

bool SamePath(const std::string& a, const std::string& b)
{
  return SameFile(a, b) || ResolvedPath(a) == ResolvedPath(b);
}

void RefuseStateAsOutput(const std::string& out, const std::string& state, const char* option)
{
  if (!state.empty() && SamePath(out, state))
    Fail("OUT " + out + " is the " + option + " file; refusing to overwrite the session state");
}

void CatchInterrupts()
{
  struct sigaction sa {};
  sa.sa_sigaction = OnInterrupt;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int sig : kInterrupts) sigaction(sig, &sa, nullptr);
  gCaught = true;
}

void SetProgressLineOpen(bool open) { gProgressLineOpen = open ? 1 : 0; }

TempFile::TempFile(const std::string& target) : mName(target), mTarget(FollowLinks(target))
{
  // What a write to target reaches, through every link, the system's own too
  // (/dev/stdout): those may name a pipe, or a file with no path to put
  // anything in place of.
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) Failed(NotReplaceable(st.st_mode));
    // A file the user may not write is one to keep, as cp keeps it; root
    // may replace it, as cp does.
    if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) Failed(std::strerror(errno));
    struct stat there;
    if (stat(mTarget.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
      Failed("the file it names has no path of its own to be replaced by");
    mMode = st.st_mode & 07777;
  } else if (errno != ENOENT) {
    Failed(std::strerror(errno));  // a loop of links among them
  } else {
    // The file is made private; a new file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    mMode = 0666 & ~mask;
  }
  const std::string dir = DirName(mTarget);
  mFd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (mFd >= 0 && Nameable(mFd)) {
    mUnnamed = true;
    return;
  }
  // EISDIR: a kernel that knows no O_TMPFILE.
  if (mFd < 0 && errno != EOPNOTSUPP && errno != EISDIR) Failed(std::strerror(errno));
  if (mFd >= 0) close(mFd);
  mFd = -1;
  MakeNamed(dir);
}

void TempFile::MakeNamed(const std::string& dir)
{
  // A short name, so a target name near the file system's limit still fits.
  const std::string pattern = dir + "/.zarquel.tmp-XXXXXX";
  if (pattern.size() >= PATH_MAX) Failed("the path is too long");
  for (Slot& s : gSlots)
    if (!s.mInUse) mSlot = &s;
  if (!mSlot) Failed("too many output files");
  std::memcpy(mSlot->mPath, pattern.c_str(), pattern.size() + 1);
  int error = 0;
  {
    // An interrupt between making the file and marking it would leave it behind.
    const InterruptsBlocked blocked;
    mFd = mkstemp(mSlot->mPath);
    error = errno;
    if (mFd >= 0) mSlot->mInUse = 1;
  }
  if (mFd < 0) {
    mSlot = nullptr;
    Failed(std::strerror(error));
  }
  mPath = mSlot->mPath;
}

TempFile::~TempFile()
{
  if (mFd >= 0) close(mFd);
  if (!mPath.empty()) unlink(mPath.c_str());
  if (mSlot) mSlot->mInUse = 0;
}

void TempFile::Failed(const std::string& reason) const { Fail("cannot write " + mName + ": " + reason); }

void TempFile::Write(const void* data, size_t size)
{
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = write(mFd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) Failed(w < 0 ? std::strerror(errno) : "the disk is full");
    p += w;
    size -= static_cast<size_t>(w);
  }
}

void TempFile::Close()
{
  struct stat written;
  if (fstat(mFd, &written) != 0 || fchmod(mFd, mMode) != 0) Failed(std::strerror(errno));
  if (mUnnamed) {
    // Every descriptor's close reports a failed write-back (NFS), so a
    // duplicate's checks what the file's own would; that one stays open
    // for the file to be named through.
    const int copy = fcntl(mFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 || close(copy) != 0) Failed(std::strerror(errno));
    return;
  }
  const int fd = mFd;
  mFd = -1;
  if (close(fd) != 0) Failed(std::strerror(errno));
  struct stat there;
  if (stat(mPath.c_str(), &there) == 0 && there.st_dev == written.st_dev && there.st_ino == written.st_ino)
    return;
  const std::string dir = DirName(mPath);
  if (stat(dir.c_str(), &there) != 0) Failed("its folder " + dir + " is gone");
  Failed("the file being written, " + mPath + ", was removed");
}

void TempFile::KeepPrevious()
{
  struct stat st;
  if (lstat(mTarget.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    Failed(std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) Failed(NotReplaceable(st.st_mode));
  // A second link leaves the target in place throughout.
  mBackup = LinkBeside(mTarget, mTarget, ".zarquel.old-");
  if (!mBackup.empty()) return;
  if (mUnnamed) Failed(std::strerror(errno));
  // On a file system without links (so with no unnamed files either), the
  // file is moved aside for the moment of the renames, under a name that is
  // unique in the folder while the temporary file's is.
  const std::string backup = DirName(mPath) + "/.zarquel.old-" + mPath.substr(mPath.size() - 6);
  if (rename(mTarget.c_str(), backup.c_str()) != 0) Failed(std::strerror(errno));
  mBackup = backup;
}

void TempFile::Place()
{
  if (!mUnnamed) {
    if (rename(mPath.c_str(), mTarget.c_str()) != 0) Failed(std::strerror(errno));
    mPath.clear();
    return;
  }
  const std::string self = FdPath(mFd);
  // Where no target is, a link makes it; one that appeared meanwhile is
  // replaced as any other is.
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, mTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  if (errno == EEXIST) {
    mPath = LinkBeside(self, mTarget, ".zarquel.tmp-");
    if (!mPath.empty()) {
      if (rename(mPath.c_str(), mTarget.c_str()) == 0) {
        mPath.clear();
        return;
      }
      const int error = errno;
      unlink(mPath.c_str());
      mPath.clear();
      errno = error;
    }
  }
  const int error = errno;
  const std::string dir = DirName(mTarget);
  struct stat there;
  if (error == ENOENT && stat(dir.c_str(), &there) != 0) Failed("its folder " + dir + " is gone");
  Failed(std::strerror(error));
}

void TempFile::CommitAll(std::initializer_list<TempFile*> files)
{
  // Once files start going in place, the command finishes: an interrupt no
  // longer ends it, so its exit status tells what the files are.
  if (gCaught) HoldInterruptsForGood();
  const InterruptsBlocked blocked;
  std::vector<TempFile*> set;
  for (TempFile* f : files)
    if (f) set.push_back(f);
  for (TempFile* f : set) f->Close();

  size_t placed = 0;
  try {
    for (; placed < set.size(); ++placed) {
      TempFile& f = *set[placed];
      // The last one has nothing after it that could fail.
      if (placed + 1 < set.size()) f.KeepPrevious();
      f.Place();
    }
  } catch (const Failure& failure) {
    std::string message = failure.mMessage;
    // Every target back as it was: those replaced, and the one that failed
    // (moved aside, or linked twice).
    for (size_t i = 0; i <= placed && i < set.size(); ++i) {
      TempFile& f = *set[i];
      if (!f.mBackup.empty()) {
        if (rename(f.mBackup.c_str(), f.mTarget.c_str()) != 0) {
          message += "; the previous " + f.mName + " is kept as " + f.mBackup;
          continue;
        }
        unlink(f.mBackup.c_str());  // the second name, when both named one file
      } else if (i < placed) {
        unlink(f.mTarget.c_str());
      }
    }
    Fail(message);
  }
  for (TempFile* f : set) {
    if (!f->mBackup.empty()) unlink(f->mBackup.c_str());
    f->mBackup.clear();
    if (f->mFd >= 0) close(f->mFd);
    f->mFd = -1;
    if (f->mSlot) f->mSlot->mInUse = 0;
    f->mSlot = nullptr;
  }
}
