// A damaged or missing editor image, through the loaded module as a user's
// install would have it: copies of the product bundle in the test's folder,
// each damaged one way (a FIFO in a file's place among them). The plug-in
// still renders the same audio, says once in one line which image failed
// and why, and snapshot refuses to write a picture with holes; an intact
// bundle named by a relative path draws whole.
#include "CliFixture.h"
#include "support/PngDamage.h"

#include <filesystem>

namespace {

using namespace zqcli;
namespace fs = std::filesystem;

using CliImages = CliTest;

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A copy of the product bundle at folder (any name), with bg.png replaced
// by what damage makes of it; its module's path.
std::string CopyBundle(const fs::path& folder,
                       const std::function<std::vector<uint8_t>(std::vector<uint8_t>)>& damage = nullptr)
{
  const fs::path product = fs::path(ZQ_MODULE_PATH).parent_path();
  fs::create_directories(folder.parent_path());
  fs::copy(product, folder, fs::copy_options::recursive);
  const fs::path bg = folder / "Resources" / "bg.png";
  if (damage) WriteBytes(bg, damage(ReadBytes(bg)));
  return (folder / fs::path(ZQ_MODULE_PATH).filename()).string();
}

// The one line the plug-in gives for bg.png.
std::string Line(const std::string& why)
{
  return "Zarquel: editor image resources/img/bg.png not loaded: " + why + "; its controls draw nothing\n";
}

TEST_F(CliImages, ADamagedOrMissingImageRendersTheSameAndSnapshotRefusesToWriteHoles)
{
  const Result ref = Run("render " + Quote(P("in.wav")) + " " + Quote(P("ref.wav")) + " --quiet --module " +
                         Quote(ZQ_MODULE_PATH));
  ASSERT_EQ(ref.code, 0) << ref.err;
  ASSERT_EQ(ref.err, "");
  const std::string refBytes = ReadText(P("ref.wav"));
  const std::vector<uint8_t> bg = ReadBytes(fs::path(ZQ_MODULE_PATH).parent_path() / "Resources" / "bg.png");
  ASSERT_GT(bg.size(), 1000u);

  const fs::path dir(mDir);
  const std::string noBundle =
      "no bundle with the identifier \"com.velmora.zarquel\", so no editor image loads";
  struct Case {
    const char* what;
    std::string module;
    std::string renderErr;    // what render says (an image is decoded only when drawn)
    std::string snapshotErr;  // the start of what snapshot says before the host's own line
  };
  const std::string cut = CopyBundle(
      dir / "cut/Zarquel.bundle", [](std::vector<uint8_t> d) { return zqpng::Truncated(d, d.size() / 2); });
  const std::string flipped = CopyBundle(dir / "flipped/Zarquel.bundle", [](std::vector<uint8_t> d) {
    return zqpng::Flipped(d, d.size() / 2, 64);
  });
  const std::string huge = CopyBundle(dir / "huge/Zarquel.bundle", [](std::vector<uint8_t> d) {
    return zqpng::WithHeaderSize(d, 100000, 100000);
  });
  const std::string shortRows = CopyBundle(dir / "rows/Zarquel.bundle", [](std::vector<uint8_t> d) {
    return zqpng::WithHeaderSize(d, zqpng::HeaderWidth(d), zqpng::HeaderHeight(d) + 1);
  });
  fs::create_directories(dir / "loose");
  fs::copy_file(ZQ_MODULE_PATH, dir / "loose/Zarquel.so");
  const std::string loose = (dir / "loose/Zarquel.so").string();
  const std::string unsuffixed = CopyBundle(dir / "plain/Zarquel");
  // A FIFO in a file's place is never waited on.
  const std::string fifoImage = CopyBundle(dir / "fifo-image/Zarquel.bundle");
  const std::string fifoList = CopyBundle(dir / "fifo-list/Zarquel.bundle");
  const std::string list = mDir + "/fifo-list/Zarquel.bundle/Resources/Info-gnustep.plist";
  for (const std::string& file : {mDir + "/fifo-image/Zarquel.bundle/Resources/bg.png", list}) {
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkfifo(file.c_str(), 0644), 0);
  }
  const std::string resources = "/Zarquel.bundle/Resources/bg.png: ";
  const Case cases[] = {
      {"bg.png cut in half", cut, Line(mDir + "/cut" + resources + "truncated data"), ""},
      {"64 bytes of bg.png flipped", flipped, Line(mDir + "/flipped" + resources + "CRC error"), ""},
      {"a header claiming 100000 x 100000", huge,
       Line(mDir + "/huge" + resources + "image too large (100000 x 100000)"), ""},
      {"a row fewer than the header claims", shortRows, "",
       "Zarquel: editor image resources/img/bg.png not loaded: its pixels could not be decoded ("},
      {"the module without its bundle", loose,
       Line(noBundle + " (the module " + loose + " is not in a folder named *.bundle)"), ""},
      {"a bundle folder without the suffix", unsuffixed,
       Line(noBundle + " (the module " + unsuffixed + " is not in a folder named *.bundle)"), ""},
      {"bg.png a FIFO", fifoImage, Line(mDir + "/fifo-image" + resources + "not a regular file"), ""},
      {"the property list a FIFO", fifoList,
       Line(noBundle + " (the bundle's property list " + list + " is not a regular file)"), ""},
  };
  // Far below what decoding the claimed size would take: the size is
  // checked before anything is made for it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const std::string limit = "ulimit -v 1048576 && ";
#else
  const std::string limit;  // the sanitizers reserve far more address space
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bounded, so that a run that waits on a file fails the case.
    const Result render =
        RunWithin({"render", P("in.wav"), P("out.wav"), "--quiet", "--module", c.module}, kRunDeadlineMs);
    EXPECT_EQ(render.code, 0);
    EXPECT_EQ(render.err, c.renderErr);
    EXPECT_EQ(ReadText(P("out.wav")), refBytes);

    const std::string cmd = "cd " + Quote(mDir) + " && " + limit + "timeout -s KILL " +
                            std::to_string(kRunDeadlineMs / 1000) + " " + Quote(ZQ_HOST_PATH) +
                            " snapshot shot.png --module " + Quote(c.module) + " >.stdout 2>.stderr";
    const int status = std::system(cmd.c_str());
    const std::string err = ReadText(P(".stderr"));
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << err;
    const std::string plugIn = c.snapshotErr.empty() ? c.renderErr : c.snapshotErr;
    EXPECT_EQ(err.rfind(plugIn, 0), 0u) << err;
    const size_t hostLine = err.find('\n') + 1;
    EXPECT_EQ(err.rfind("zarquel-host: error: ", hostLine), hostLine) << err;
    EXPECT_NE(err.find("image", hostLine), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_FALSE(Exists(P("shot.png")));
  }
}

TEST_F(CliImages, AnIntactBundleNamedByARelativePathDrawsWhole)
{
  CopyBundle(fs::path(mDir) / "intact/Zarquel.bundle");
  const std::string module = "intact/Zarquel.bundle/" + fs::path(ZQ_MODULE_PATH).filename().string();
  const Result r = Run("snapshot shot.png --module " + Quote(module), mDir);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Exists(P("shot.png")));
}

// The plug-in's line names the module's path, which may hold a newline or a
// terminal's escape sequence: escaped as the host escapes its own, so the
// line stays one line and the terminal is sent nothing.
TEST_F(CliImages, ControlCharactersInThePlugInsLinePrintEscaped)
{
  fs::create_directories(fs::path(mDir) / "odd");
  const std::string module = mDir + "/odd/a\nb\x1b[31m.so";
  fs::copy_file(ZQ_MODULE_PATH, module);
  const Result r = RunWithin({"info", "--module", module}, kRunDeadlineMs);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            Line("no bundle with the identifier \"com.velmora.zarquel\", so no editor image loads (the "
                 "module " +
                 mDir + "/odd/a\\nb\\x1B[31m.so is not in a folder named *.bundle)"));
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
