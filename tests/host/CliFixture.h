// The fixture of the command-line tests: a fresh folder with a short mono
// 16-bit input, zarquel-host run through the shell or forked with limits,
// and small readers and writers of text and audio files.
#pragma once

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zqcli {

struct Result {
  int code;
  std::string out, err;
};

inline std::string Quote(const std::string& s)
{
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

inline bool Exists(const std::string& path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A failure: a non-zero exit and one line on stderr, an error that mentions
// what it should.
inline void ExpectOneError(const Result& r, const std::string& what, const std::string& mentions)
{
  EXPECT_NE(r.code, 0) << what;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
  EXPECT_EQ(r.err.rfind("zarquel-host: error: ", 0), 0u) << what << ": " << r.err;
  EXPECT_NE(r.err.find(mentions), std::string::npos) << what << ": " << r.err;
}

struct AudioInfo {
  int format = 0, channels = 0, rate = 0;
  sf_count_t frames = 0;
  std::vector<float> samples;
};

inline AudioInfo ReadAudio(const std::string& path)
{
  AudioInfo a;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return a;
  a.format = info.format;
  a.channels = info.channels;
  a.rate = info.samplerate;
  a.frames = info.frames;
  a.samples.resize(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(f, a.samples.data(), info.frames);
  sf_close(f);
  return a;
}

inline void WriteAudio(const std::string& path, int format, int channels, int rate, int frames,
                       float amplitude = 0.4f)
{
  SF_INFO info{};
  info.format = format;
  info.channels = channels;
  info.samplerate = rate;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  // In blocks, so minutes of audio take little memory.
  constexpr int kBlock = 65536;
  std::vector<float> v(static_cast<size_t>(kBlock * channels));
  for (int start = 0; start < frames; start += kBlock) {
    const int n = std::min(kBlock, frames - start);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        v[static_cast<size_t>(i * channels + c)] =
            amplitude * std::sin(2.0f * 3.14159265f * (220.0f + 110.0f * static_cast<float>(c)) *
                                 static_cast<float>(start + i) / static_cast<float>(rate));
    sf_writef_float(f, v.data(), n);
  }
  sf_close(f);
}

// The sizes of the files a process holds open in dir that have no name,
// there or anywhere: as the host's outputs are until it puts them in place.
// pid 0: any process's.
inline std::vector<off_t> UnnamedFiles(const std::string& dir, pid_t pid = 0)
{
  std::vector<off_t> sizes;
  char real[PATH_MAX];
  if (!realpath(dir.c_str(), real)) return sizes;
  // What /proc shows for an unnamed file: "DIR/#inode (deleted)".
  const std::string prefix = std::string(real) + "/#";
  std::vector<std::string> pids;
  if (pid != 0) pids.push_back(std::to_string(pid));
  else if (DIR* proc = opendir("/proc")) {
    while (dirent* e = readdir(proc))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') pids.push_back(e->d_name);
    closedir(proc);
  }
  for (const std::string& p : pids) {
    const std::string fds = "/proc/" + p + "/fd";
    DIR* d = opendir(fds.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      const std::string fd = fds + "/" + e->d_name;
      char target[PATH_MAX];
      const ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      struct stat st;
      if (std::string(target, static_cast<size_t>(n)).rfind(prefix, 0) == 0 && stat(fd.c_str(), &st) == 0 &&
          st.st_nlink == 0)
        sizes.push_back(st.st_size);
    }
    closedir(d);
  }
  return sizes;
}

// Makes open and openat with O_TMPFILE fail as on a file system that makes
// no unnamed files (EOPNOTSUPP), for this process and what it runs. Only
// system calls: safe between fork and exec.
inline bool RefuseUnnamedFiles()
{
  constexpr uint32_t kTmpFile = O_TMPFILE & ~O_DIRECTORY;
  // The flags' low 32 bits.
  constexpr uint32_t kLow = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_open
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1]) + kLow),
      BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
#endif
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2]) + kLow),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpFile, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// The path of a program found on PATH, or "" when there is none.
inline std::string FindProgram(const std::string& name)
{
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// Far beyond any one run, however loaded the machine: a run still going
// then is taken to hang.
constexpr int kRunDeadlineMs = 120000;

class CliTest : public ::testing::Test {
protected:
  zqtest::TempFolder mFolder{"zq-cli"};
  const std::string& mDir = mFolder.Path();

  void SetUp() override
  {
    ASSERT_TRUE(mFolder.Made());
    WriteAudio(P("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 12000);
  }

  std::string P(const std::string& name) const { return mFolder.Path(name); }

  // zarquel-host with args through the shell, in cwd if given; before goes
  // ahead of the program (a command piping into it, or a wrapper).
  Result Run(const std::string& args, const std::string& cwd = "", const std::string& before = "")
  {
    const std::string cmd = (cwd.empty() ? "" : "cd " + Quote(cwd) + " && ") + before + Quote(ZQ_HOST_PATH) +
                            " " + args + " >" + Quote(P(".stdout")) + " 2>" + Quote(P(".stderr"));
    const int status = std::system(cmd.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(P(".stdout")), ReadText(P(".stderr"))};
    unlink(P(".stdout").c_str());
    unlink(P(".stderr").c_str());
    return r;
  }

  // What a started run is given besides its arguments: resource limits, and
  // standard descriptors closed as a shell's 2>&- closes them.
  struct Limits {
    rlim_t fileSize = RLIM_INFINITY;    // writes past it fail with EFBIG, as on a full disk
    rlim_t cpuSeconds = RLIM_INFINITY;  // soft: SIGXCPU when spent, SIGKILL a minute later
    bool cpuHard = false;               // the hard limit too, as bash's ulimit -t sets it: SIGKILL
    rlim_t openFiles = RLIM_INFINITY;   // RLIM_INFINITY: the test's own
    std::vector<int> closed;
    bool noUnnamedFiles = false;   // O_TMPFILE refused, as by some file systems
    std::vector<std::string> env;  // NAME=value, besides the test's own
    int out = -1;                  // stdout: this descriptor instead of the folder's file
  };
  // Starts zarquel-host (or program, a copy of it) with args, its output to
  // files in the folder (stderr to errFd instead, when one is given), under
  // an optional file-size limit; no core files.
  pid_t Start(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY,
              const std::string& program = ZQ_HOST_PATH, int errFd = -1)
  {
    Limits limits;
    limits.fileSize = fileSizeLimit;
    return Start(args, limits, program, errFd);
  }
  pid_t Start(const std::vector<std::string>& args, const Limits& limits,
              const std::string& program = ZQ_HOST_PATH, int errFd = -1)
  {
    const std::string out = P(".stdout"), err = P(".stderr");
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = limits.env;
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      const std::string name(*e, eq ? static_cast<size_t>(eq - *e) + 1 : std::strlen(*e));
      if (std::none_of(limits.env.begin(), limits.env.end(),
                       [&name](const std::string& v) { return v.rfind(name, 0) == 0; }))
        env.push_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Only calls safe between fork and exec from here on.
    const int o =
        limits.out >= 0 ? limits.out : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int e = errFd >= 0 ? errFd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    close_range(3, ~0u, 0);  // none of the test runner's own
    for (int fd : limits.closed) close(fd);
    const rlimit noCore{0, 0}, size{limits.fileSize, limits.fileSize};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_FSIZE, &size);
    if (limits.cpuSeconds != RLIM_INFINITY) {
      const rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + (limits.cpuHard ? 0 : 60)};
      setrlimit(RLIMIT_CPU, &cpu);
    }
    if (limits.openFiles != RLIM_INFINITY) {
      const rlimit files{limits.openFiles, limits.openFiles};
      setrlimit(RLIMIT_NOFILE, &files);
    }
    if (limits.noUnnamedFiles && !RefuseUnnamedFiles()) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  // Starts zarquel-host with args under strace, which does to it what
  // inject says (strace's -e inject=...: a signal sent, or a delay, at a
  // given system call); the pid is strace's, which ends as the host does.
  // LeakSanitizer cannot work in a traced process, so it is off there.
  pid_t StartTraced(const std::string& inject, const std::vector<std::string>& args)
  {
    Limits limits;
    std::vector<std::string> all{"-f", "-o", "/dev/null", "-e", "inject=" + inject, "--", ZQ_HOST_PATH};
    all.insert(all.end(), args.begin(), args.end());
    const char* asan = std::getenv("ASAN_OPTIONS");
    limits.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                         "detect_leaks=0");
    return Start(all, limits, FindProgram("strace"));
  }
  // A child that writes bytes into the FIFO and closes it, as cat would;
  // killed by its own alarm after `seconds` if no reader comes. With
  // beforeTheEnd, that runs once all but the last byte are written, so the
  // reader is still reading when it does. Stop it with StopWriter.
  pid_t StartWriter(const std::string& fifo, const std::string& bytes, unsigned seconds,
                    const std::function<void()>& beforeTheEnd = {})
  {
    const pid_t writer = fork();
    if (writer != 0) return writer;
    alarm(seconds);
    const int fd = open(fifo.c_str(), O_WRONLY);
    const size_t head = beforeTheEnd && !bytes.empty() ? bytes.size() - 1 : bytes.size();
    for (size_t done = 0, end = head; fd >= 0 && done < bytes.size();) {
      if (done == end) {
        beforeTheEnd();
        end = bytes.size();
      }
      const ssize_t n = write(fd, bytes.data() + done, end - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  static void StopWriter(pid_t writer)
  {
    if (writer <= 0) return;
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }
  // Whether the started run ends by itself within ms; it is left to Finish.
  static bool EndsWithin(pid_t pid, int ms)
  {
    for (int waited = 0; waited <= ms; waited += 10) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid)
        return true;
      usleep(10000);
    }
    return false;
  }
  // Waits for a started run; code is -signal when a signal ended it.
  Result Finish(pid_t pid)
  {
    int status = 0;
    waitpid(pid, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), ReadText(P(".stdout")),
             ReadText(P(".stderr"))};
    unlink(P(".stdout").c_str());
    unlink(P(".stderr").c_str());
    return r;
  }
  // Runs zarquel-host (or program) to its end, or for ms at most: a run
  // still going then is killed, and its code is -SIGKILL.
  Result RunWithin(const std::vector<std::string>& args, int ms, const std::string& program = ZQ_HOST_PATH)
  {
    const pid_t pid = Start(args, RLIM_INFINITY, program);
    if (!EndsWithin(pid, ms)) kill(pid, SIGKILL);
    return Finish(pid);
  }

  // The names in the test's folder, or in another; none when it is gone.
  std::vector<std::string> Files(const std::string& dir = "") const
  {
    std::vector<std::string> names;
    DIR* d = opendir(dir.empty() ? mDir.c_str() : dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace zqcli
