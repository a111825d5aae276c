// Output that never damages what was there: every file the host writes is
// made unnamed in its target's folder and gets the target's name only when
// all went well, so no end of the program, a kill included, leaves it
// behind, and a failure leaves the target as it was. Where the file system
// makes no unnamed files, a temporary name beside the target stands in, and
// the interrupt handler removes it. The files of one command are put in
// place together: all of them, or, when one cannot be, none. Also how paths
// are compared, so no output lands on another file of the same render.
//
// Threading: the host's main thread. The interrupt handler runs on whichever
// thread the signal reaches and touches only fixed slots; the main thread
// makes and commits files with its signals blocked, so in a render the
// handler never sees a file half made or half put in place; from a commit
// on, the signals are ignored on every thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <sys/types.h>

// Same file by identity (device and inode), so links and other spellings of
// one path are caught; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);
std::string BaseName(const std::string& path);
std::string DirName(const std::string& path);
// The file a write to path lands in: symbolic links followed to their last
// target, which need not exist yet. A loop, or a chain longer than the
// system follows, stops at a link, which the system then refuses (ELOOP).
std::string FollowLinks(std::string path);
// One spelling per file, existing or not: the links followed and the folder
// made absolute. A folder that does not exist is left as written.
std::string ResolvedPath(const std::string& path);
bool SamePath(const std::string& a, const std::string& b);
// Fails when out names the session state file given with option (by path or
// identity, existing or not): an output never replaces a session's state.
// An empty state names none.
void RefuseStateAsOutput(const std::string& out, const std::string& state, const char* option);

// Installs the handler that removes the pending named temporary files on
// INT, TERM, HUP, QUIT, PIPE, XCPU (the soft CPU-time limit) and XFSZ, and
// then dies of the signal as it would have. The XFSZ the system sends for a
// write past the file-size limit is let pass instead: that write then fails
// (EFBIG) and the failure is reported as a full disk's is. From the start of
// a commit to the end of the process those signals are ignored instead: the
// command finishes what it began and exits 0, or 1 for a failure it reports
// (the commit's own, or a lost stdout), so its exit status and its files
// agree. Without this call a commit only holds them back while it runs.
void CatchInterrupts();
// Whether a progress line without its newline is on the terminal, so the
// handler ends it before the shell's prompt.
void SetProgressLineOpen(bool open);

// A file written unnamed in its target's folder (O_TMPFILE) and linked to
// the target's name by Commit; gone with its descriptor when anything fails
// before that, or when the program ends by any signal. Where the file system
// refuses unnamed files, or /proc/self/fd is missing, it is written under a
// temporary name beside the target instead, which a failure or an interrupt
// removes. A target that is a link is written where it points; one that
// exists must be a regular file (not a pipe, a device or a folder, which
// cannot be replaced whole) that the user may write, and its permission
// bits carry over.
class TempFile {
public:
  explicit TempFile(const std::string& target);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Reads see what was written: the descriptor is open for both.
  int Fd() const { return mFd; }
  // All of it, or a one-line failure naming the target.
  void Write(const void* data, size_t size);
  // Gives the file its mode, checks it and puts it in place of the target.
  void Commit() { CommitAll({this}); }
  // Puts several files in place, all or none (null entries are skipped).
  // Each is checked first (written back whole; a named one still there),
  // then they are put in place in the order given: an unnamed file linked
  // straight to a target that does not exist, else linked to a temporary
  // name beside it and renamed over it. A target replaced before a later
  // one fails is put back as it was, from a link to its previous file taken
  // beside it (or removed, if it had none). From its start, the program's
  // interrupts no longer end it (see CatchInterrupts).
  static void CommitAll(std::initializer_list<TempFile*> files);

  struct Slot;  // one named temporary file the interrupt handler knows of

private:
  // The fallback: a temporary name in dir, known to the interrupt handler.
  void MakeNamed(const std::string& dir);
  // Mode, and the checks that the file is written back and still there.
  void Close();
  // Keeps the target's previous file, if it has one, under a name beside it.
  void KeepPrevious();
  // Gives the file the target's name.
  void Place();
  [[noreturn]] void Failed(const std::string& reason) const;

  std::string mBackup;  // the previous target's other name while committing
  std::string mName;    // as the user gave it, for messages
  std::string mTarget;  // the file it names, links followed
  std::string mPath;    // the file's own name beside the target, while it has one
  Slot* mSlot = nullptr;
  int mFd = -1;
  mode_t mMode = 0;
  bool mUnnamed = false;
};
