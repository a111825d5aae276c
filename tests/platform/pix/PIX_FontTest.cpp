/*
 * Tests for PIX_CachedFont and the font functions it uses: face lookup and fallback, line height,
 * measuring with PIX_DT_CALCRECT, the colour and place of drawn ink, alignment, clipping, the
 * alpha flag, drawing without antialiasing, and handle ownership with bad input. Make wraps
 * CreateFont setting only height, weight, italic, quality and face; Width measures through
 * DrawText with no bitmap; InkOn scans a bitmap for pixels that differ from its background. Fonts
 * given with PIX_FONT_OWNHFONT are deleted by the cached font, which OwnershipAndOddInput relies
 * on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "PIX_Font.h"
#include "PixTestUtil.h"

namespace {

// Every CreateFont field other than height, weight, italic, quality and face is passed as zero.
HFONT Make(int height, const char* face, int weight = FW_NORMAL, unsigned long quality = 0,
           unsigned long italic = 0)
{
  return CreateFont(height, 0, 0, 0, weight, italic, 0, 0, 0, 0, 0, quality, 0, face);
}

int Width(PIX_CachedFont& font, const char* text)
{
  // Starts from an empty rectangle at (5, 7); measuring moves its right edge, so the width is
  // right minus 5.
  RECT r{5, 7, 5, 7};
  font.DrawText(nullptr, text, -1, &r, PIX_DT_CALCRECT);
  return r.right - 5;
}

struct Ink {
  // The bounds start at opposite extremes so the first inked pixel sets them; with no ink, count
  // stays 0 and left stays above right. right and bottom are exclusive.
  int count = 0, left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int fullColour = 0;  // pixels exactly the text colour
};

Ink InkOn(const PIX_MemBitmap& b, PIX_Pixel background, PIX_Pixel colour)
{
  Ink ink;
  for (int y = 0; y < b.getHeight(); ++y)
    for (int x = 0; x < b.getWidth(); ++x) {
      const PIX_Pixel p = b.getPixel(x, y);
      if (p == background) continue;
      ++ink.count;
      // Only exact matches count; antialiased edge pixels that mix text and background do not.
      ink.fullColour += p == colour;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  return ink;
}

// Whatever "Monaco" resolves to on this machine, a face is found.
TEST(PixFont, TheStylesFontAlwaysResolves)
{
  HFONT native = Make(10, "Monaco");
  ASSERT_NE(native, nullptr);
  // The native font must report a non-empty family name.
  EXPECT_STRNE(PIX_FontFamily(native), "");
  PIX_CachedFont font;
  font.SetFromHFont(native, PIX_FONT_OWNHFONT | PIX_FONT_NATIVE);
  // Asked for height 10, the line height must fall between 9 and 12.
  EXPECT_GE(font.GetLineHeight(), 9);
  EXPECT_LE(font.GetLineHeight(), 12);
}

// A face the machine lacks falls back to the one the project installs, not
// to whatever the machine calls monospace, so every machine draws the same.
TEST(PixFont, MissingFaceFallsBackToTheInstalledMonospace)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(14, "No Such Face Zq"), PIX_FONT_OWNHFONT);
  ASSERT_NE(font.GetHFont(), nullptr);
  EXPECT_STREQ(PIX_FontFamily(font.GetHFont()), "DejaVu Sans Mono");
  // "Monaco" and an empty face name must also resolve to DejaVu Sans Mono.
  for (const char* name : {"Monaco", ""}) {
    HFONT other = Make(14, name);
    ASSERT_NE(other, nullptr) << name;
    EXPECT_STREQ(PIX_FontFamily(other), "DejaVu Sans Mono") << name;
    DeleteObject(other);
  }
  // Equal widths for narrow and wide letters show the face is monospaced; the second check rules
  // out every width being zero.
  EXPECT_EQ(Width(font, "iiii"), Width(font, "WWWW")) << PIX_FontFamily(font.GetHFont());
  EXPECT_GT(Width(font, "iiiiii"), Width(font, "iiii"));
}

TEST(PixFont, LineHeightFollowsTheAskedCellHeight)
{
  for (int h : {8, 10, 16, 31}) {
    PIX_CachedFont font;
    font.SetFromHFont(Make(h, "Monaco"), PIX_FONT_OWNHFONT);
    // The line height must be within one pixel of each asked height.
    EXPECT_NEAR(font.GetLineHeight(), h, 1) << h;
  }
}

TEST(PixFont, MeasuresWidthAndLines)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(12, "DejaVu Sans"), PIX_FONT_OWNHFONT);
  EXPECT_GT(Width(font, "OUTPUT"), Width(font, "OUT"));
  EXPECT_EQ(Width(font, ""), 0);
  RECT r{10, 20, 10, 20};
  // The return value is the text height: two lines give twice the line height, and the bottom
  // moves down by that much from top 20.
  const int h = font.DrawText(nullptr, "two\nlines", -1, &r, PIX_DT_CALCRECT);
  EXPECT_EQ(h, 2 * font.GetLineHeight());
  EXPECT_EQ(r.bottom, 20 + h);
  // The width is that of the widest line, "lines", not of the whole string.
  EXPECT_EQ(r.right - r.left, Width(font, "lines"));
  // A length shorter than the text measures only that much.
  RECT part{0, 0, 0, 0};
  // A length of 3 measures only "OUT".
  font.DrawText(nullptr, "OUTPUT", 3, &part, PIX_DT_CALCRECT);
  EXPECT_EQ(part.right, Width(font, "OUT"));
}

TEST(PixFont, DrawsInItsColourInsideTheMeasuredBox)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(16, "Monaco"), PIX_FONT_OWNHFONT);
  const PIX_Pixel white = PIX_MakePixel(255, 255, 255, 255), red = PIX_MakePixel(255, 255, 0, 0);
  PIX_MemBitmap b(120, 40);
  b.fill(white);
  font.SetTextColor(red);
  RECT box{10, 8, 10, 8};
  // Measures first, then draws into the measured box, so the ink can be checked against the box.
  font.DrawText(nullptr, "Hello", -1, &box, PIX_DT_CALCRECT);
  RECT at = box;
  font.DrawText(&b, "Hello", -1, &at, 0);
  const Ink ink = InkOn(b, white, red);
  ASSERT_GT(ink.count, 20);
  EXPECT_GT(ink.fullColour, 5) << "solid strokes carry the exact colour";
  EXPECT_GE(ink.left, box.left);
  EXPECT_GE(ink.top, box.top);
  // Ink may run one column past the measured right edge.
  EXPECT_LE(ink.right, box.right + 1);
  EXPECT_LE(ink.bottom, box.bottom);
  // Every touched pixel is a mix of white and red: no other hue appears.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const ARGB p = Unpack(b.getPixel(x, y));
      // White and red both have red 255, and green equal to blue (255 in white, 0 in red), so any
      // mix of the two keeps red at 255 and green equal to blue.
      EXPECT_EQ(p.r, 255);
      EXPECT_EQ(p.g, p.b);
    }
}

TEST(PixFont, AlignmentAndClipping)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(14, "Monaco"), PIX_FONT_OWNHFONT);
  const PIX_Pixel bg = 0, ink = PIX_MakePixel(255, 0, 0, 0);
  font.SetTextColor(ink);
  const int w = Width(font, "MMM");
  struct Case {
    int flags;
    int expectLeft;  // where the ink should start, within a couple of pixels
  } cases[] = {{0, 20}, {PIX_DT_CENTER, 20 + (100 - w) / 2}, {PIX_DT_RIGHT, 120 - w}};
  for (const Case& c : cases) {
    PIX_MemBitmap b(160, 30);
    RECT r{20, 5, 120, 25};
    font.DrawText(&b, "MMM", -1, &r, c.flags);
    // The background is 0, the value every new bitmap starts with.
    const Ink found = InkOn(b, bg, ink);
    EXPECT_NEAR(found.left, c.expectLeft, 2) << c.flags;
  }
  // Without PIX_DT_NOCLIP nothing lands outside the rectangle; with it the
  // text runs on.
  PIX_MemBitmap clipped(160, 30), free(160, 30);
  RECT narrow{20, 5, 30, 25};
  font.DrawText(&clipped, "MMMM", -1, &narrow, 0);
  font.DrawText(&free, "MMMM", -1, &narrow, PIX_DT_NOCLIP);
  // The rectangle is 10 pixels wide: clipped ink ends by x = 30, while unclipped "MMMM" must run
  // past x = 40.
  EXPECT_LE(InkOn(clipped, bg, ink).right, 30);
  EXPECT_GT(InkOn(free, bg, ink).right, 40);
  // Drawing far off the bitmap is harmless.
  RECT away{-100000, -100000, 100000, 100000};
  // Nothing is checked here; the call only has to return.
  font.DrawText(&free, "MMMM", -1, &away, PIX_DT_NOCLIP);
}

TEST(PixFont, ColourAlphaScalesTheTextOnlyWithTheAlphaFlag)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(16, "Monaco"), PIX_FONT_OWNHFONT);
  const PIX_Pixel white = PIX_MakePixel(255, 255, 255, 255);
  // Black at alpha 128: with PIX_DT_USEALPHA the darkest red over white stays near 128; without
  // the flag the text reaches full black.
  font.SetTextColor(PIX_MakePixel(128, 0, 0, 0));
  PIX_MemBitmap scaled(80, 30), opaque(80, 30);
  scaled.fill(white);
  opaque.fill(white);
  RECT r{2, 2, 78, 28};
  font.DrawText(&scaled, "MW", -1, &r, PIX_DT_USEALPHA);
  font.DrawText(&opaque, "MW", -1, &r, 0);
  int darkest = 255;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) darkest = std::min(darkest, PIX_Red(scaled.getPixel(x, y)));
  EXPECT_GE(darkest, 120) << "half alpha never reaches black";
  EXPECT_LT(darkest, 140);
  // Here InkOn is used only for its count of pixels that differ from white.
  EXPECT_GT(InkOn(opaque, white, PIX_MakePixel(128, 0, 0, 0)).count, 0);
  int opaqueDarkest = 255;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) opaqueDarkest = std::min(opaqueDarkest, PIX_Red(opaque.getPixel(x, y)));
  EXPECT_EQ(opaqueDarkest, 0);
}

TEST(PixFont, NonAntialiasedQualityDrawsOnlyTheColour)
{
  PIX_CachedFont font;
  font.SetFromHFont(Make(14, "Monaco", FW_BOLD, NONANTIALIASED_QUALITY), PIX_FONT_OWNHFONT);
  const PIX_Pixel white = PIX_MakePixel(255, 255, 255, 255), blue = PIX_MakePixel(255, 0, 0, 255);
  font.SetTextColor(blue);
  PIX_MemBitmap b(80, 30);
  b.fill(white);
  RECT r{2, 2, 78, 28};
  font.DrawText(&b, "Abc", -1, &r, 0);
  const Ink ink = InkOn(b, white, blue);
  EXPECT_GT(ink.count, 10);
  // Every touched pixel must be exactly blue, with no partial coverage at the edges.
  EXPECT_EQ(ink.count, ink.fullColour);
}

TEST(PixFont, OwnershipAndOddInput)
{
  PIX_CachedFont font;
  // A default-constructed font has no native font: line height 0, and measuring returns 0.
  EXPECT_EQ(font.GetLineHeight(), 0);
  RECT r{0, 0, 0, 0};
  EXPECT_EQ(font.DrawText(nullptr, "x", -1, &r, PIX_DT_CALCRECT), 0) << "no native font yet";
  HFONT a = Make(10, "Monaco");
  font.SetFromHFont(a, PIX_FONT_OWNHFONT);
  // Giving the same handle again keeps it rather than deleting it.
  font.SetFromHFont(a, PIX_FONT_OWNHFONT);  // the same handle again is kept
  EXPECT_EQ(font.GetHFont(), a);
  // A new owned handle replaces a and deletes it, so a must not be used after this.
  font.SetFromHFont(Make(12, "Monaco"), PIX_FONT_OWNHFONT);  // deletes a
  PIX_MemBitmap b(50, 20);
  font.SetTextColor(PIX_MakePixel(255, 0, 0, 0));
  // A null text, a null rectangle, or a null bitmap without PIX_DT_CALCRECT each return 0.
  EXPECT_EQ(font.DrawText(&b, nullptr, -1, &r, 0), 0);
  EXPECT_EQ(font.DrawText(&b, "x", -1, nullptr, 0), 0);
  EXPECT_EQ(font.DrawText(nullptr, "x", -1, &r, 0), 0);
  // Malformed UTF-8 draws replacement glyphs instead of reading past the end.
  const char bad[] = {'A', (char)0xE2, (char)0x82, 0};
  RECT m{0, 0, 0, 0};
  font.DrawText(nullptr, bad, -1, &m, PIX_DT_CALCRECT);
  EXPECT_GT(m.right, 0);
  RECT d{0, 0, 50, 20};
  font.DrawText(&b, bad, -1, &d, 0);
  // DeleteObject returns false for a null handle.
  EXPECT_FALSE(DeleteObject(nullptr));
  // Styles: bold and italic make different faces or synthesise them.
  HFONT bold = Make(12, "Monaco", FW_BOLD), italic = Make(12, "Monaco", FW_NORMAL, 0, 1);
  EXPECT_NE(bold, nullptr);
  EXPECT_NE(italic, nullptr);
  EXPECT_TRUE(DeleteObject(bold));
  EXPECT_TRUE(DeleteObject(italic));
}

}  // namespace
