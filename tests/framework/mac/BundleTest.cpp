// Images, message box and paths of the Mac layer against real bundles built
// on disk by the tests, and the alert of the CoreFoundation stand-in.
#include "CoreFoundation.h"
#include "IGraphicsMacBundle.h"
#include "IGraphicsStructs.h"
#include "KIT_Containers.h"
#include "MacStandIn.h"
#include "PIX_PNG.h"
#include "TestBundle.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// A bundle in a folder whose names are not ASCII, holding a module file and
// PNGs of distinct widths: bg 4, BG 2, png 1, and a file that does not decode.
class BundleTest : public testing::Test {
public:
  // The identifier the suite's bundle is built and opened under; every fixture test that expects
  // an image to load looks it up through this value.
  static constexpr const char* kID = "org.zarquel.test.images";

  // Runs once for the whole suite, so the bundle is built and opened a single time and every test
  // shares it. The folder and bundle names are deliberately not ASCII, so the paths handed back
  // later must survive the round trip unchanged.
  static void SetUpTestSuite()
  {
    sFolder = std::make_unique<zqtest::TempFolder>("zq-bundle");
    ASSERT_TRUE(sFolder->Made());
    sRoot = fs::path(sFolder->Path()) / "Pl\xC3\xBCg-ins \xE2\x99\xAA";
    sBundle = sRoot / "Z\xC3\xA4rquel.bundle";
    const fs::path module = MakeTestBundle(sBundle, kID, {{"bg", 4}, {"BG", 2}, {"png", 1}});
    ASSERT_FALSE(module.empty());
    // Written after MakeTestBundle, straight into Resources, so the bundle holds a name that
    // passes the extension test but fails to decode. The temporary stream is closed at the end of
    // this statement, before the bundle is opened.
    std::ofstream(sBundle / "Resources" / "broken.png") << "\x89PNG but nothing else";
    // Opening registers kID for the rest of the run; every later lookup by kID depends on this
    // call having succeeded.
    ASSERT_TRUE(MacOpenModuleBundle(module.c_str()));
  }
  // The folder object is dropped only after the last test of the suite has run.
  static void TearDownTestSuite() { sFolder.reset(); }

  // Any failed load reads as 0. The suite's images are 4, 2 and 1 wide, so 0 never clashes with a
  // real width. The unique_ptr frees each loaded bitmap.
  static int Width(const char* bundleID, const char* name)
  {
    std::unique_ptr<PIX_IBitmap> b(LoadImgFromResourceOSX(bundleID, name));
    return b ? b->getWidth() : 0;
  }

  static std::unique_ptr<zqtest::TempFolder> sFolder;
  static fs::path sRoot, sBundle;
};

// Static members are defined here; sFolder stays null until SetUpTestSuite runs.
std::unique_ptr<zqtest::TempFolder> BundleTest::sFolder;
fs::path BundleTest::sRoot, BundleTest::sBundle;

}  // namespace

TEST_F(BundleTest, ImagesAreFoundByBaseNameAndPngExtension)
{
  // The expected widths spell out the lookup rule. Folders are dropped, and the extension must
  // read as png in any case. The resource name keeps its own case, so "BG.PNG" finds the 2-wide BG
  // and not the 4-wide bg.
  const std::pair<const char*, int> cases[] = {
      {"resources/img/bg.png", 4},  // folders dropped
      {"bg.png", 4},
      {"BG.PNG", 2},  // passes the extension test; the resource name keeps its case
      {"other/dir/bg.Png", 4},
      {"png", 1},  // no dot: the whole name is the extension and the resource
      {"bg.jpg", 0},
      {"bg.", 0},
      {"bg", 0},
      {"", 0},
      {"resources/img/missing.png", 0},
      {"broken.png", 0},
      {".png", 0},
      {"\xFF.png", 0},  // not UTF-8
  };
  for (const auto& [name, width] : cases) EXPECT_EQ(Width(kID, name), width) << name;
  // A null name fails like any other bad name rather than loading something.
  EXPECT_EQ(Width(kID, nullptr), 0);
}

TEST_F(BundleTest, ImagesNeedTheBundlesIdentifier)
{
  // The name alone is not enough: an empty, null or unregistered identifier all fail even for an
  // image that exists.
  EXPECT_EQ(Width("", "bg.png"), 0);
  EXPECT_EQ(Width(nullptr, "bg.png"), 0);
  EXPECT_EQ(Width("org.zarquel.test.unknown", "bg.png"), 0);
}

// The optional reason string is overwritten on every failure, since it starts as "previous". On
// success it is left exactly as it was, as the check after the loop shows.
TEST_F(BundleTest, AnImageThatFailsSaysWhyWithThePathItTried)
{
  const std::string resources = (sBundle / "Resources").string();
  struct Case {
    const char* bundleID;
    const char* name;
    std::string why;
    // When set, only the beginning of the message is fixed. For broken.png it is the resources
    // path plus "/broken.png: ", followed by the decoder's own detail.
    bool more;  // why is only the start: details follow
  } const cases[] = {
      {kID, "resources/img/missing.png", "no missing.png in the resources of " + sBundle.string(), false},
      {kID, "broken.png", resources + "/broken.png: ", true},
      {kID, "bg.jpg", "not a PNG name", false},
      {kID, nullptr, "no file name", false},
      // This program's own code is in no bundle, which is said too.
      {"org.zarquel.test.unknown", "bg.png",
       "no bundle with the identifier \"org.zarquel.test.unknown\", so no editor image loads (the module ",
       true},
  };
  for (const Case& c : cases) {
    KIT_String why("previous");
    EXPECT_EQ(LoadImgFromResourceOSX(c.bundleID, c.name, &why), nullptr);
    const std::string text = why.Get();
    if (c.more) {
      // rfind starting at position 0 can only match at the very start, so this is a prefix test.
      // The size check that follows demands that some detail comes after the prefix.
      EXPECT_EQ(text.rfind(c.why, 0), 0u) << text;
      EXPECT_GT(text.size(), c.why.size()) << text;
    } else {
      EXPECT_EQ(text, c.why);
    }
    // Each reason must fit on one line.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
  KIT_String untouched("untouched");
  std::unique_ptr<PIX_IBitmap> found(LoadImgFromResourceOSX(kID, "bg.png", &untouched));
  EXPECT_NE(found, nullptr);
  EXPECT_STREQ(untouched.Get(), "untouched");
}

// The current directory is restored before the ASSERT, so a failed open cannot leave later tests
// running in sRoot.
TEST_F(BundleTest, AModuleNamedByARelativePathOpensItsBundle)
{
  const char* id = "org.zarquel.test.relative";
  ASSERT_FALSE(MakeTestBundle(sRoot / "Relative.bundle", id, {{"r", 3}}).empty());
  const fs::path before = fs::current_path();
  fs::current_path(sRoot);
  const bool opened = MacOpenModuleBundle("./Relative.bundle/Fixture.so");
  fs::current_path(before);
  ASSERT_TRUE(opened);
  // The lookup runs after the directory is restored, so the bundle found here cannot depend on the
  // current directory at lookup time.
  EXPECT_EQ(Width(id, "r.png"), 3);
}

// A module beside the bundle, or one nested in its Resources folder, is rejected: only the
// bundle's direct child counts.
TEST_F(BundleTest, OnlyAModuleDirectlyInsideABundleOpensIt)
{
  EXPECT_FALSE(MacOpenModuleBundle((sRoot / "Fixture.so").c_str()));
  EXPECT_FALSE(MacOpenModuleBundle((sBundle / "Resources" / "Fixture.so").c_str()));
}

// The host path is the module file inside the bundle, with no trailing slash. The plug-in path is
// the folder holding the bundle, with a trailing slash. Both start as "previous", to show that
// they are replaced.
TEST_F(BundleTest, BundlePathsAreTheModuleAndItsFolderAsUtf8)
{
  KIT_String path("previous");
  MacHostPath(kID, &path);
  EXPECT_EQ(fs::path(path.Get()), sBundle / "Fixture.so");
  MacPluginPath(kID, &path);
  EXPECT_EQ(std::string(path.Get()), sRoot.string() + "/");

  // An empty or unknown identifier leaves the string as it was instead of clearing it.
  for (const char* id : {"", "org.zarquel.test.unknown"}) {
    KIT_String kept("kept");
    MacHostPath(id, &kept);
    MacPluginPath(id, &kept);
    EXPECT_STREQ(kept.Get(), "kept") << id;
  }
}

TEST(MacUserFolders, AreAbsoluteWithoutTrailingSlashAndReplaceThePath)
{
  KIT_String desktop("previous"), support("previous");
  MacDesktopPath(&desktop);
  MacAppSupportPath(&support);
  for (const KIT_String* p : {&desktop, &support}) {
    const std::string s = p->Get();
    ASSERT_GT(s.size(), 1u);
    EXPECT_EQ(s.front(), '/') << s;
    EXPECT_NE(s.back(), '/') << s;
    EXPECT_EQ(s.find('~'), std::string::npos) << s;
  }
  EXPECT_NE(std::string(desktop.Get()), support.Get());

  // A directory the platform lists nothing for leaves the path alone.
  KIT_String kept("kept");
  MacUserFolderPath(9999, &kept);
  EXPECT_STREQ(kept.Get(), "kept");
}

TEST(MacPromptForColor, ShowsNothingAndAnswersFalse)
{
  // The first field is alpha, as IColor(255, 1, 2, 3) in the packing test shows. Checking alpha 1
  // and blue 4 shows the colour came back untouched.
  IColor color{1, 2, 3, 4};
  EXPECT_FALSE(MacPromptForColor(&color, "Colour"));
  EXPECT_EQ(color.alpha, 1);
  EXPECT_EQ(color.blue, 4);
}

namespace {

// Each row feeds a type, a scripted status and a response into the message box. It then checks the
// returned code and the labels of the three buttons the alert was built with.
struct MessageBoxCase {
  int type;
  SInt32 status;
  CFOptionFlags response;
  int result;
  const char* buttons;  // default|alternate|other, "-" where absent
};

// Uses "-" for an absent button, so all three labels join into one string that a case can compare
// in a single step.
std::string Title(bool has, const std::string& text) { return has ? text : "-"; }

}  // namespace

TEST(MacShowMessageBox, MapsButtonSetsAndAnswers)
{
  // By this table, the default button answers 1 and an alternate No answers 7. Other, or an
  // alternate labelled Cancel (type 1), answers 2. A cancel response, or any nonzero status,
  // answers 0, whatever button was pressed.
  const MessageBoxCase cases[] = {
      {4, 0, kCFUserNotificationDefaultResponse, 1, "Yes|No|-"},
      {4, 0, kCFUserNotificationAlternateResponse, 7, "Yes|No|-"},
      {3, 0, kCFUserNotificationDefaultResponse, 1, "Yes|No|Cancel"},
      {3, 0, kCFUserNotificationAlternateResponse, 7, "Yes|No|Cancel"},
      {3, 0, kCFUserNotificationOtherResponse, 2, "Yes|No|Cancel"},
      {1, 0, kCFUserNotificationDefaultResponse, 1, "-|Cancel|-"},
      {1, 0, kCFUserNotificationAlternateResponse, 2, "-|Cancel|-"},  // Cancel, not No
      {0, 0, kCFUserNotificationDefaultResponse, 1, "-|-|-"},
      {7, 0, kCFUserNotificationDefaultResponse, 1, "-|-|-"},
      {3, 0, kCFUserNotificationCancelResponse, 0, "Yes|No|Cancel"},
      {4, -1, kCFUserNotificationDefaultResponse, 0, "Yes|No|-"},  // the alert failed: no Yes
      {0, 1, kCFUserNotificationDefaultResponse, 0, "-|-|-"},
  };
  // Taken once before the loop, so a string leaked by any single case shows up at that case.
  const CFIndex strings = CFStandInLiveStrings();
  for (const MessageBoxCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " status " << c.status << " response "
                                    << c.response);
    // Must come before the call: it sets what the next alert will report.
    CFStandInScriptAlert(c.status, c.response);
    EXPECT_EQ(MacShowMessageBox("Save changes?", "Zarquel", c.type), c.result);
    const CFStandInAlert a = CFStandInLastAlert();
    EXPECT_EQ(Title(a.hasDefaultButton, a.defaultButton) + "|" +
                  Title(a.hasAlternateButton, a.alternateButton) + "|" +
                  Title(a.hasOtherButton, a.otherButton),
              c.buttons);
    EXPECT_EQ(a.header, "Zarquel");
    EXPECT_EQ(a.message, "Save changes?");
    EXPECT_EQ(a.flags, kCFUserNotificationNoteAlertLevel);
    EXPECT_EQ(a.timeout, 0);
    EXPECT_FALSE(a.hasIcon || a.hasSound || a.hasLocalization);
    EXPECT_EQ(CFStandInLiveStrings(), strings);  // every string released
  }
  // Put back to a plain success. The last row leaves status 1, under which the next test's type-0
  // boxes would answer 0 instead of 1.
  CFStandInScriptAlert(0, kCFUserNotificationDefaultResponse);
}

TEST(MacShowMessageBox, ShowsUtf8AsItIsAndNullAsEmpty)
{
  struct {
    const char* text;
    const char* caption;
    const char* shownText;
    const char* shownCaption;
  } const cases[] = {
      {"Pr\xC3\xA9r\xC3\xA9glage \xE2\x80\x94 \xE6\x9D\xB1", "Z\xC3\xA4rquel",
       "Pr\xC3\xA9r\xC3\xA9glage \xE2\x80\x94 \xE6\x9D\xB1", "Z\xC3\xA4rquel"},
      {nullptr, nullptr, "", ""},
      {"caf\x8E", "ok", "caf\xC3\xA9", "ok"},  // not UTF-8: read as Mac Roman
  };
  for (const auto& c : cases) {
    // Type 0 with a default response answers 1, which holds only because the previous test reset
    // the scripted alert.
    EXPECT_EQ(MacShowMessageBox(c.text, c.caption, 0), 1);
    const CFStandInAlert a = CFStandInLastAlert();
    EXPECT_TRUE(a.hasMessage && a.hasHeader);
    EXPECT_EQ(a.message, c.shownText);
    EXPECT_EQ(a.header, c.shownCaption);
  }
}
