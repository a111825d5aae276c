// A fresh folder of the test's own under the system's temporary folder
// (TMPDIR, else /tmp) or another given, readable only by its owner, and paths inside it; the
// folder and all it holds go with the object, removed without a shell, so
// that no name in it can be taken for a command. Usable as a member of a
// fixture (made before SetUp) or as a local (gone on every way out of the
// test, an ASSERT's early return included).
//
// Threading: made and removed on one thread; its paths may be read from any.
// Only the process that made it removes it, so a forked child that leaves
// through exit() does not take the folder from under its parent.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace zqtest {

class TempFolder {
public:
  // prefix names the folder (prefix-XXXXXX), to tell whose a left-over one
  // is; it is made in in, when given, instead of the temporary folder.
  explicit TempFolder(const std::string& prefix = "zq", const std::string& in = "")
  {
    std::error_code ec;
    const std::filesystem::path parent =
        in.empty() ? std::filesystem::temp_directory_path(ec) : std::filesystem::path(in);
    if (ec) {
      ADD_FAILURE() << "no temporary folder: " << ec.message();
      return;
    }
    std::string name = (parent / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(name.data())) {
      ADD_FAILURE() << "cannot make a folder " << name << ": " << std::strerror(errno);
      return;
    }
    mPath = name;
    mOwner = getpid();
  }
  ~TempFolder()
  {
    if (mPath.empty() || getpid() != mOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
    if (ec) ADD_FAILURE() << "cannot remove " << mPath << ": " << ec.message();
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // False when the folder could not be made (a failure is already recorded).
  bool Made() const { return !mPath.empty(); }
  const std::string& Path() const { return mPath; }
  std::string Path(const std::string& name) const { return mPath + "/" + name; }

private:
  std::string mPath;
  pid_t mOwner = -1;
};

}  // namespace zqtest
