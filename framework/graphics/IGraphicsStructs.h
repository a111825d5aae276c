// Small value records shared by the editor, its controls, the effect's layout
// and the window layer: rectangles, colours, text styles, image strips, mouse
// modifiers and the blend used to draw a bitmap; plus the named colours and
// the packing of a colour into the kit's 32-bit pixel (bytes in memory:
// alpha, red, green, blue; straight, not premultiplied).
//
// Threading: plain values, copied by assignment; no locking. The colour
// constants are per-unit copies fixed before any editor exists.
#pragma once

#include <cstdint>

class PIX_IBitmap;
class PIX_IFont;

// Editor pixels, origin top-left, y down. Left and top edges are inside, right
// and bottom outside. Empty means all four fields 0, not "no area".
struct IRECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  IRECT() = default;
  IRECT(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

  bool IsEmpty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  float CenterX() const { return static_cast<float>(left + right) * 0.5f; }
  float CenterY() const { return static_cast<float>(top + bottom) * 0.5f; }

  bool Contains(int x, int y) const { return !IsEmpty() && x >= left && x < right && y >= top && y < bottom; }

  // Not symmetric where edges touch: the receiver's right and bottom edges
  // count as touching the other's left and top. Callers name their receiver.
  bool Intersects(const IRECT& other) const
  {
    return !IsEmpty() && !other.IsEmpty() && right >= other.left && left < other.right &&
           bottom >= other.top && top < other.bottom;
  }

  // May have zero width or height; empty when Intersects is false.
  IRECT Intersect(const IRECT& other) const
  {
    if (!Intersects(other)) return IRECT();
    return IRECT(left > other.left ? left : other.left, top > other.top ? top : other.top,
                 right < other.right ? right : other.right, bottom < other.bottom ? bottom : other.bottom);
  }

  IRECT Union(const IRECT& other) const
  {
    if (IsEmpty()) return other;
    if (other.IsEmpty()) return *this;
    return IRECT(left < other.left ? left : other.left, top < other.top ? top : other.top,
                 right > other.right ? right : other.right, bottom > other.bottom ? bottom : other.bottom);
  }

  bool operator==(const IRECT& o) const
  {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const IRECT& o) const { return !(*this == o); }
};

struct IColor {
  int alpha = 0;
  int red = 0;
  int green = 0;
  int blue = 0;

  constexpr IColor() = default;
  constexpr IColor(int a, int r, int g, int b) : alpha(a), red(r), green(g), blue(b) {}

  bool operator==(const IColor& o) const
  {
    return alpha == o.alpha && red == o.red && green == o.green && blue == o.blue;
  }
  bool operator!=(const IColor& o) const { return !(*this == o); }
};

// Each unit gets its own copy (internal linkage), fixed at load time.
constexpr IColor COLOR_TRANSPARENT(0, 0, 0, 0);
constexpr IColor COLOR_BLACK(255, 0, 0, 0);
constexpr IColor COLOR_GRAY(255, 127, 127, 127);
constexpr IColor COLOR_WHITE(255, 255, 255, 255);
constexpr IColor COLOR_RED(255, 255, 0, 0);
constexpr IColor COLOR_GREEN(255, 0, 255, 0);
constexpr IColor COLOR_BLUE(255, 0, 0, 255);
constexpr IColor COLOR_YELLOW(255, 255, 255, 0);
constexpr IColor COLOR_ORANGE(255, 255, 127, 0);
constexpr IColor DEFAULT_TEXT_COLOR = COLOR_BLACK;
constexpr IColor DEFAULT_TEXT_ENTRY_BGCOLOR = COLOR_WHITE;
constexpr IColor DEFAULT_TEXT_ENTRY_FGCOLOR = COLOR_BLACK;

// Only the low 8 bits of each component count.
inline std::uint32_t ToPIXColor(const IColor* c)
{
  return (static_cast<std::uint32_t>(c->alpha) & 0xFFu) | (static_cast<std::uint32_t>(c->red) & 0xFFu) << 8 |
         (static_cast<std::uint32_t>(c->green) & 0xFFu) << 16 |
         (static_cast<std::uint32_t>(c->blue) & 0xFFu) << 24;
}

enum ETextStyle { TextStyleNormal = 0, TextStyleBold = 1, TextStyleItalic = 2 };
enum ETextAlign { TextAlignNear = 0, TextAlignCenter = 1, TextAlignFar = 2 };
enum ETextQuality { TextQualityDefault = 0, TextQualityNonAntiAliased = 1, TextQualityAntiAliased = 2 };

struct IText {
  char fontName[32] = "Monaco";
  int size = 10;
  IColor color = DEFAULT_TEXT_COLOR;
  IColor entryBackground = DEFAULT_TEXT_ENTRY_BGCOLOR;
  IColor entryForeground = DEFAULT_TEXT_ENTRY_FGCOLOR;
  int style = TextStyleNormal;
  int align = TextAlignCenter;
  int orientation = 0;
  int quality = TextQualityDefault;
  PIX_IFont* cachedFont = nullptr;  // owned by the font cache
};

// An image strip; the bitmap belongs to the process-wide image cache.
struct IBitmap {
  PIX_IBitmap* bitmap = nullptr;
  int width = 0;
  int height = 0;
  int frameCount = 1;
  bool horizontalFrames = false;

  IBitmap() = default;
  IBitmap(PIX_IBitmap* b, int w, int h, int n = 1, bool horizontal = false)
    : bitmap(b), width(w), height(h), frameCount(n), horizontalFrames(horizontal)
  {
  }

  // A strip claiming no frames is drawn as one frame, never divided by zero.
  int FrameCount() const { return frameCount < 1 ? 1 : frameCount; }
};

struct IMouseMod {
  bool leftButton = false;
  bool rightButton = false;
  bool shift = false;
  bool control = false;
  bool option = false;

  IMouseMod() = default;
  IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool o = false)
    : leftButton(l), rightButton(r), shift(s), control(c), option(o)
  {
  }
};

enum EBlendMethod { BlendMethodAlpha = 0, BlendMethodCopy = 1, BlendMethodAdd = 2, BlendMethodDodge = 3 };

struct IChannelBlend {
  int method = BlendMethodAlpha;
  float weight = 1.0f;

  IChannelBlend() = default;
  IChannelBlend(int m, float w = 1.0f) : method(m), weight(w) {}
};

// Keys as the window layer hands them over; letters of either case.
enum EKeyCode {
  KeyCodeSpace = 0,
  KeyCodeUp,
  KeyCodeDown,
  KeyCodeLeft,
  KeyCodeRight,
  KeyCodeDigit0,
  KeyCodeDigit1,
  KeyCodeDigit2,
  KeyCodeDigit3,
  KeyCodeDigit4,
  KeyCodeDigit5,
  KeyCodeDigit6,
  KeyCodeDigit7,
  KeyCodeDigit8,
  KeyCodeDigit9,
  KeyCodeA,
  KeyCodeB,
  KeyCodeC,
  KeyCodeD,
  KeyCodeE,
  KeyCodeF,
  KeyCodeG,
  KeyCodeH,
  KeyCodeI,
  KeyCodeJ,
  KeyCodeK,
  KeyCodeL,
  KeyCodeM,
  KeyCodeN,
  KeyCodeO,
  KeyCodeP,
  KeyCodeQ,
  KeyCodeR,
  KeyCodeS,
  KeyCodeT,
  KeyCodeU,
  KeyCodeV,
  KeyCodeW,
  KeyCodeX,
  KeyCodeY,
  KeyCodeZ
};
