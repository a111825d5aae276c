// Images and text: the process-wide image cache (one load per ID; an image
// that fails to load or to decode reported once and drawn as nothing),
// loading by file name from a resource folder, the font cache and its keys,
// and drawing and measuring text.
#include "EditorFixture.h"
#include "PIX_Font.h"
#include "PIX_PNG.h"
#include "RecordingPlug.h"
#include "support/PngDamage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Image IDs here are unique to each test: the cache lives for the process.

TEST(ImageCache, EachIDIsLoadedOnceForTheWholeProcess)
{
  RecordingPlug plug;
  MemoryEditor first(&plug, 10, 10);
  first.mImages["a.png"] = MakeStrip(8, 4, 31, 1);
  first.mImages["b.png"] = MakeStrip(8, 4, 31, 2);
  const IBitmap one = first.LoadIBitmap(9201, "a.png", 1, false);
  const IBitmap again = first.LoadIBitmap(9201, "b.png", 31, false);  // same ID, other name
  EXPECT_EQ(first.mLoadCount, 1);
  EXPECT_EQ(again.bitmap, one.bitmap);
  EXPECT_EQ(PIX_Green(one.bitmap->getPixel(0, 0)), 1);  // the first name's image
  EXPECT_EQ(one.width, 8);
  EXPECT_EQ(one.height, 124);
  EXPECT_EQ(one.frameCount, 1);
  EXPECT_EQ(again.frameCount, 31);
  EXPECT_EQ(again.width, 8);
  EXPECT_EQ(again.height, 124);

  MemoryEditor second(&plug, 10, 10);  // another instance: nothing decoded
  const IBitmap shared = second.LoadIBitmap(9201, "a.png", 31, true);
  EXPECT_EQ(second.mLoadCount, 0);
  EXPECT_EQ(shared.bitmap, one.bitmap);
  EXPECT_TRUE(shared.horizontalFrames);
}

// The one line a failed image gives, for RecordingPlug's effect name.
std::string Report(const std::string& name, const std::string& why)
{
  return "Test: editor image " + name + " not loaded: " + why + "; its controls draw nothing\n";
}

TEST(ImageCache, AnImageThatCannotBeLoadedIsReportedOnceAndDrawsNothing)
{
  RecordingPlug plug;
  MemoryEditor g(&plug, 40, 30);
  g.PrepDraw();
  g.OpenWindow(nullptr);
  testing::internal::CaptureStderr();
  const IBitmap missing = g.LoadIBitmap(9202, "resources/img/missing.png", 31, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            Report("resources/img/missing.png", "no image named resources/img/missing.png"));
  ASSERT_NE(missing.bitmap, nullptr);  // an empty strip, never a null to trip over
  EXPECT_EQ(missing.width, 0);
  EXPECT_EQ(missing.height, 0);
  EXPECT_EQ(missing.frameCount, 31);
  EXPECT_TRUE(g.ImageMissing());

  // Another instance's editor: neither loaded nor reported again.
  MemoryEditor second(&plug, 40, 30);
  testing::internal::CaptureStderr();
  const IBitmap again = second.LoadIBitmap(9202, "resources/img/missing.png", 31, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(second.mLoadCount, 0);
  EXPECT_EQ(again.bitmap, missing.bitmap);
  EXPECT_TRUE(second.ImageMissing());

  // Its control draws nothing; the others draw, and the editor says that
  // what it showed lacks an image.
  auto* knob = new IKnobMultiControl(&plug, 5, 5, 0, missing);
  auto* probe = new ProbeControl(&plug, IRECT(0, 0, 40, 30));
  g.AttachControl(probe);
  g.AttachControl(knob);
  EXPECT_EQ(knob->GetRECT().Width() * knob->GetRECT().Height(), 0);
  IRECT all(0, 0, 40, 30);
  EXPECT_FALSE(g.Draw(&all));
  EXPECT_EQ(probe->mDraws, 1);
  EXPECT_EQ(g.mDrawScreenCount, 1);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(g.GetDrawBitmap()->getPixel(x, y), 0u) << x << "," << y;

  // An editor with every image it asked for draws true.
  MemoryEditor whole(&plug, 40, 30);
  whole.mImages["a.png"] = MakeStrip(8, 4, 1);
  whole.PrepDraw();
  whole.OpenWindow(nullptr);
  whole.AttachControl(new IBitmapControl(&plug, 0, 0, -1, whole.LoadIBitmap(9206, "a.png")));
  EXPECT_FALSE(whole.ImageMissing());
  EXPECT_TRUE(whole.Draw(&all));
}

TEST(ImageCache, ACauseSharedBySeveralImagesIsSaidOnce)
{
  RecordingPlug plug;
  MemoryEditor g(&plug, 10, 10);
  g.mMissingWhy = "no bundle, so no editor image loads";
  testing::internal::CaptureStderr();
  g.LoadIBitmap(9204, "bg.png");
  g.LoadIBitmap(9205, "knob.png");
  g.mMissingWhy.clear();
  g.LoadIBitmap(9207, "meter.png");  // a cause of its own
  EXPECT_EQ(testing::internal::GetCapturedStderr(), Report("bg.png", "no bundle, so no editor image loads") +
                                                        Report("meter.png", "no image named meter.png"));
  EXPECT_EQ(g.mLoadCount, 3);
}

TEST(ImageCache, AnImageThatFailsToDecodeWhenFirstDrawnIsReportedOnceAndDrawsNothing)
{
  auto strip = MakeStrip(8, 4, 2, 7);
  std::vector<uint8_t> good;
  ASSERT_TRUE(PIX_WritePNGToMemory(strip.get(), good));
  RecordingPlug plug;
  MemoryEditor g(&plug, 20, 20);
  // Opens (the chunks are whole), fails when decoded: a row fewer than claimed.
  g.mFiles["short.png"] = zqpng::WithHeaderSize(good, 8, zqpng::HeaderHeight(good) + 1);
  g.mFiles["good.png"] = good;
  g.PrepDraw();
  g.OpenWindow(nullptr);
  testing::internal::CaptureStderr();
  const IBitmap broken = g.LoadIBitmap(9208, "short.png", 2, false);
  const IBitmap whole = g.LoadIBitmap(9209, "good.png", 2, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing is known before drawing
  EXPECT_EQ(broken.height, 9);
  EXPECT_FALSE(g.ImageMissing());

  g.AttachControl(new IBitmapControl(&plug, 0, 0, -1, whole));
  g.AttachControl(new IBitmapControl(&plug, 10, 0, -1, broken));
  IRECT all(0, 0, 20, 20);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(g.Draw(&all));
  g.SetAllControlsDirty();
  EXPECT_FALSE(g.Draw(&all));  // and again, without a second report
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Test: editor image short.png not loaded: its pixels could not be decoded (", 0), 0u)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(g.ImageMissing());
  EXPECT_EQ(g.GetDrawBitmap()->getPixel(2, 2), strip->getPixel(2, 2));  // the good one is drawn
  EXPECT_EQ(g.GetDrawBitmap()->getPixel(12, 2), 0u);                    // the broken one is not
}

TEST(HeadlessImages, LoadedByFileNameFromTheResourceFolder)
{
  const zqtest::TempFolder dir("zq-headless");
  ASSERT_TRUE(dir.Made());
  auto img = MakeStrip(6, 3, 2, 9);
  const std::string file = dir.Path("knob.png");
  ASSERT_TRUE(PIX_WritePNG(file.c_str(), img.get()));

  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10, 0, dir.Path().c_str());
  const IBitmap b = g.LoadIBitmap(9203, "resources/img/knob.png", 2, false);
  EXPECT_EQ(g.mLoadedNames, std::vector<std::string>{"resources/img/knob.png"});
  EXPECT_EQ(b.width, 6);
  EXPECT_EQ(b.height, 6);
  EXPECT_EQ(b.bitmap->getPixel(5, 4), img->getPixel(5, 4));

  EXPECT_EQ(g.OSLoadBitmap(0, "resources/img/absent.png"), nullptr);
  EXPECT_EQ(g.OSLoadBitmap(0, nullptr), nullptr);
}

// ---------------------------------------------------------------- fonts

TEST(FontCache, KeyIsSizeOrientationStyleAndFace)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10);
  IText base;
  base.size = 13;
  PIX_IFont* f = g.CacheFont(&base);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(base.cachedFont, f);

  IText other = base;  // colour, alignment and quality are not part of the key
  other.cachedFont = nullptr;
  other.color = COLOR_RED;
  other.align = TextAlignFar;
  other.quality = TextQualityAntiAliased;
  EXPECT_EQ(g.CacheFont(&other), f);
  EXPECT_EQ(other.cachedFont, f);

  IText lower = base;  // face names compare with case
  lower.cachedFont = nullptr;
  std::strcpy(lower.fontName, "monaco");
  PIX_IFont* fl = g.CacheFont(&lower);
  ASSERT_NE(fl, nullptr);
  EXPECT_NE(fl, f);

  IText bold = base;
  bold.cachedFont = nullptr;
  bold.style = TextStyleBold;
  EXPECT_NE(g.CacheFont(&bold), f);
}

TEST(FontCache, LineHeightFollowsTheStyleAndTinySizesStillWork)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10);
  for (int size : {10, 16, 24}) {
    SCOPED_TRACE(size);
    IText t;
    t.size = size;
    t.style = TextStyleItalic;
    PIX_IFont* f = g.CacheFont(&t);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->GetLineHeight(), size, 2);
  }
  // Sizes 0 and 1 ask for height 2, never for the native layer's default
  // height that 0 would mean.
  for (int size : {0, 1}) {
    SCOPED_TRACE(size);
    IText tiny;
    tiny.size = size;
    tiny.orientation = 3;
    PIX_IFont* f = g.CacheFont(&tiny);
    ASSERT_NE(f, nullptr);
    EXPECT_LE(f->GetLineHeight(), 4);
  }
}

TEST(FontCache, FaceNameFillingItsArrayIsReadBounded)
{
  RecordingPlug plug;
  IGraphicsHeadless g(&plug, 10, 10);
  IText t;
  t.size = 11;
  std::memset(t.fontName, 'Q', sizeof t.fontName);  // no terminating NUL
  PIX_IFont* f = g.CacheFont(&t);
  ASSERT_NE(f, nullptr);  // falls back to a face the machine has
  IText again = t;
  again.cachedFont = nullptr;
  EXPECT_EQ(g.CacheFont(&again), f);
}

// ---------------------------------------------------------------- text

struct TextFixture : testing::Test {
  RecordingPlug plug;
  IGraphicsHeadless g{&plug, 200, 60};
  IText style;
  const PIX_Pixel white = PIX_MakePixel(255, 255, 255, 255);

  void SetUp() override
  {
    g.PrepDraw();
    g.GetDrawBitmap()->fill(white);
    style.size = 14;
  }
  // Bounding box of the pixels that are not white; empty when none.
  IRECT Inked()
  {
    IRECT box;
    bool any = false;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x)
        if (g.GetDrawBitmap()->getPixel(x, y) != white) {
          if (!any) box = IRECT(x, y, x + 1, y + 1);
          box = IRECT(std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                      std::max(box.bottom, y + 1));
          any = true;
        }
    return box;
  }
  int Darkest()
  {
    int best = 255;
    for (int y = 0; y < g.Height(); ++y)
      for (int x = 0; x < g.Width(); ++x) best = std::min(best, PIX_Red(g.GetDrawBitmap()->getPixel(x, y)));
    return best;
  }
};

TEST_F(TextFixture, EmptyTextDrawsNothingAndKeepsTheRectangle)
{
  IRECT r(10, 4, 110, 20);
  EXPECT_TRUE(g.DrawIText(&style, "", &r));
  EXPECT_TRUE(g.DrawIText(&style, "", &r, true));
  EXPECT_TRUE(g.DrawIText(&style, nullptr, &r, true));
  EXPECT_EQ(r, IRECT(10, 4, 110, 20));
  EXPECT_TRUE(Inked().IsEmpty());
}

TEST_F(TextFixture, MeasuringFitsTheRectangleByAlignment)
{
  style.align = TextAlignNear;
  IRECT near(10, 4, 110, 20);
  ASSERT_TRUE(g.MeasureIText(&style, "Drive 12", &near));
  const int w = near.Width();
  const int h = near.Height();
  EXPECT_GT(w, 20);
  EXPECT_GT(h, 5);
  EXPECT_EQ(near.left, 10);
  EXPECT_EQ(near.top, 4);

  IRECT shorter(10, 4, 110, 20);
  g.MeasureIText(&style, "Dr", &shorter);
  EXPECT_LT(shorter.Width(), w);

  IText centred = style;
  centred.align = TextAlignCenter;
  IRECT c(10, 4, 110, 20);
  g.DrawIText(&centred, "Drive 12", &c, true);
  EXPECT_EQ(c, IRECT(60 - w / 2, 4, 60 - w / 2 + w, 4 + h));

  IText far = style;
  far.align = 7;  // any other value sits at the right
  IRECT f(10, 4, 110, 20);
  g.DrawIText(&far, "Drive 12", &f, true);
  EXPECT_EQ(f, IRECT(110 - w, 4, 110, 4 + h));
  EXPECT_TRUE(Inked().IsEmpty());  // measuring draws nothing
}

TEST_F(TextFixture, DrawnTextLiesInItsMeasuredBoxInItsColour)
{
  style.align = TextAlignNear;
  style.color = COLOR_BLUE;
  IRECT box(20, 10, 180, 50);
  g.MeasureIText(&style, "Zarquel", &box);
  IRECT r(20, 10, 180, 50);
  ASSERT_TRUE(g.DrawIText(&style, "Zarquel", &r));
  const IRECT ink = Inked();
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_GE(ink.left, box.left - 1);
  EXPECT_LE(ink.right, box.right + 1);
  EXPECT_GE(ink.top, box.top);
  EXPECT_LE(ink.bottom, box.bottom);
  // Fully covered pixels are the text colour.
  bool sawBlue = false;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x)
      if (g.GetDrawBitmap()->getPixel(x, y) == ToPIXColor(&COLOR_BLUE)) sawBlue = true;
  EXPECT_TRUE(sawBlue);
}

// Text in the style a control gets when it names none: black, centred across
// its rectangle.
TEST_F(TextFixture, DefaultStyleIsBlackCentred)
{
  IText plain;
  IRECT r(0, 5, 200, 55);
  ASSERT_TRUE(g.DrawIText(&plain, "MMMM", &r));
  const IRECT ink = Inked();
  ASSERT_FALSE(ink.IsEmpty());
  EXPECT_NEAR(ink.left + ink.right, r.left + r.right, 2) << "centred";
  // Black over white leaves only greys, and the strokes' cores come near black.
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) {
      const PIX_Pixel p = g.GetDrawBitmap()->getPixel(x, y);
      ASSERT_TRUE(PIX_Red(p) == PIX_Green(p) && PIX_Green(p) == PIX_Blue(p)) << x << "," << y;
    }
  EXPECT_LT(Darkest(), 64);
}

TEST_F(TextFixture, TextColourAlphaScalesTheText)
{
  IRECT r(0, 0, 200, 60);
  style.color = IColor(255, 0, 0, 0);
  g.DrawIText(&style, "MMMM", &r);
  const int opaque = Darkest();
  g.GetDrawBitmap()->fill(white);
  IText faint = style;
  faint.color = IColor(128, 0, 0, 0);
  g.DrawIText(&faint, "MMMM", &r);
  const int half = Darkest();
  EXPECT_LT(opaque, 20);
  EXPECT_GT(half, 100);
  EXPECT_LT(half, 160);
}

TEST_F(TextFixture, TextControlDrawsThroughTheEditor)
{
  style.align = TextAlignCenter;
  g.AttachControl(new ITextControl(&plug, IRECT(0, 0, 200, 60), style, "OUTPUT"));
  IRECT area(0, 0, 200, 60);
  g.Draw(&area);
  EXPECT_FALSE(Inked().IsEmpty());
}

}  // namespace
