// Paths compared by the file they land in, and temporary files that replace
// their target only on Commit, keep its mode and follow its links.
#include "HostError.h"
#include "SafeOutput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SafeOutputTest : public ::testing::Test {
protected:
  zqtest::TempFolder mFolder{"zq-safe"};
  const std::string& mDir = mFolder.Path();
  void SetUp() override { ASSERT_TRUE(mFolder.Made()); }
  std::string P(const std::string& name) const { return mFolder.Path(name); }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string Read(const std::string& path)
  {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  size_t Entries() const
  {
    size_t n = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> ls(popen(("ls -A '" + mDir + "'").c_str(), "r"), pclose);
    for (int c; (c = std::fgetc(ls.get())) != EOF;) n += c == '\n';
    return n;
  }
};

TEST_F(SafeOutputTest, PathsAreComparedByTheFileTheyLandIn)
{
  ASSERT_EQ(mkdir(P("sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(P("sub/deep").c_str(), 0755), 0);
  ASSERT_EQ(symlink("sub/b", P("a").c_str()), 0);  // a -> sub/b -> ../c, which does not exist
  ASSERT_EQ(symlink("../c", P("sub/b").c_str()), 0);
  ASSERT_EQ(symlink(P("sub/deep").c_str(), P("abs").c_str()), 0);
  Write(P("file"), "x");
  ASSERT_EQ(link(P("file").c_str(), P("hard").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {P("a"), P("c"), true},               // a chain of links to a file not made yet
      {P("sub/../c"), P("c"), true},        // another spelling
      {P("abs/../c"), P("sub/c"), true},    // ".." after a link to a folder: that folder's parent
      {P("abs/x"), P("sub/deep/x"), true},  // through a linked folder
      {P("hard"), P("file"), true},         // one file, two names
      {P("c"), P("d"), false},              // neither exists
      {P("none/c"), P("c"), false},         // a folder that does not exist
      {P("file"), P("sub/file"), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SamePath(c.a, c.b), c.same)
        << c.a << " vs " << c.b << ": " << ResolvedPath(c.a) << " " << ResolvedPath(c.b);
  char dir[PATH_MAX];
  ASSERT_NE(realpath(mDir.c_str(), dir), nullptr);
  EXPECT_EQ(ResolvedPath(P("a")), std::string(dir) + "/c");
  EXPECT_EQ(ResolvedPath("/"), "/");
}

TEST_F(SafeOutputTest, TheTargetChangesOnlyOnCommit)
{
  Write(P("out"), "old");
  ASSERT_EQ(chmod(P("out").c_str(), 0640), 0);
  {
    TempFile t(P("out"));
    ASSERT_EQ(write(t.Fd(), "new", 3), 3);
    EXPECT_EQ(Entries(), 1u);  // written unnamed
  }                            // abandoned: gone, target untouched
  EXPECT_EQ(Read(P("out")), "old");
  EXPECT_EQ(Entries(), 1u);

  // Over a target, and where there is none.
  for (const char* name : {"out", "new"}) {
    TempFile t(P(name));
    ASSERT_EQ(write(t.Fd(), "new", 3), 3);
    t.Commit();
    EXPECT_EQ(Read(P(name)), "new") << name;
  }
  struct stat st;
  ASSERT_EQ(stat(P("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), 2u);
}

TEST_F(SafeOutputTest, ALinkedTargetIsWrittenWhereItPointsAndANonFileIsRefused)
{
  ASSERT_EQ(mkdir(P("real").c_str(), 0755), 0);
  ASSERT_EQ(symlink("real/out", P("link").c_str()), 0);
  {
    TempFile t(P("link"));
    ASSERT_EQ(write(t.Fd(), "new", 3), 3);
    t.Commit();
  }
  EXPECT_EQ(Read(P("real/out")), "new");
  struct stat st;
  ASSERT_EQ(lstat(P("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0644), 0);
  for (const char* name : {"fifo", "real"}) {
    try {
      TempFile t(P(name));
      ADD_FAILURE() << name << " accepted";
    } catch (const Failure& f) {
      EXPECT_NE(f.mMessage.find("not a regular file"), std::string::npos) << f.mMessage;
    }
  }
}

}  // namespace
