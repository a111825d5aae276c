// Draws the editor's artwork: the 640 by 385 background panel, the big and
// little knob strips and the level meter strip (31 frames each, stacked,
// frame 1 = minimum). Everything is computed from fixed numbers, so the
// same fonts give the same files. Shapes are antialiased from their
// distance fields; text comes from PIX's fonts.
//
// Usage: zq_artwork <output folder> [preview.png]
// The preview composes the panel with knobs and meter at sample frames.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PIX.h"
#include "ZarquelLayout.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Every strip is drawn with one shared frame count, so the knob and meter strips agree only while
// the two layout constants are equal; the assert stops the build if they drift apart.
static_assert(KNOB_FRAMES == VUMETER_FRAMES, "one frame count draws every strip");
constexpr int kFrames = KNOB_FRAMES;

// Artwork sizes chosen for the editor layout's control positions.
constexpr int kPanelW = GUI_WIDTH, kPanelH = GUI_HEIGHT;
// Pixel sides of the square knob frames; the big one draws a 96 by 96 frame and gets 40 knurl
// grooves, the little one 64 by 64 with 30.
constexpr int kBigKnob = 96, kLilKnob = 64;
constexpr int kMeterW = 224, kMeterH = 52;
constexpr int kMeterX = ZarquelLayout::kMeterX, kMeterY = ZarquelLayout::kMeterY;

// What the panel prints beside each parameter's knob, by parameter index.
struct KnobText {
  const char* label;
  const char* minText;
  const char* maxText;
};
// Indexed by a knob's paramIdx, so entries must stay in parameter order; the assert below only
// checks the count.
constexpr KnobText kKnobTexts[] = {
    {"HIGHPASS", "20", "1k"}, {"LOWPASS", "1k", "22k"}, {"TONE", "-10", "+10"},
    {"DRIVE", "1", "7"},      {"OUTPUT", "0", "2"},
};
static_assert(sizeof kKnobTexts / sizeof kKnobTexts[0] == ZarquelParams::kNumParams,
              "a text for each parameter");

int KnobSize(const ZarquelLayout::Knob& k) { return k.big ? kBigKnob : kLilKnob; }

struct Colour {
  double r, g, b, a;
};

// Linear blend of all four channels: t = 0 gives x, t = 1 gives y, t = 0.25 gives x plus a quarter
// of the difference.
Colour Mix(const Colour& x, const Colour& y, double t)
{
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
// Smoothstep: 0 at or below e0, 1 at or above e1, eased between; for e0 = 0, e1 = 4, x = 2 the
// result is 0.5.
double Smooth(double e0, double e1, double x)
{
  const double t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
// Coverage of a shape edge one pixel wide, from a signed distance (negative inside).
double Cover(double sd) { return Clamp01(0.5 - sd); }

// Deterministic hash noise in [0, 1).
double Hash(int x, int y, int seed)
{
  // Each coordinate and the seed is scaled by its own odd constant and summed in unsigned 32-bit
  // arithmetic, which wraps instead of overflowing, so negative inputs are fine.
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // Keeps the low 24 bits and divides by 2^24, so the largest value is 16777215 / 16777216, just
  // under 1.
  return (h & 0xFFFFFF) / 16777216.0;
}
double Noise1(double x, int seed)
{
  // Value noise: hashes at the integers on either side of x, blended by a smoothstep of the
  // fraction, so the result is continuous in x and lies in [0, 1).
  const int i = (int)std::floor(x);
  const double f = x - i, t = f * f * (3 - 2 * f);
  return Hash(i, 0, seed) * (1 - t) + Hash(i + 1, 0, seed) * t;
}

// A premultiplied float canvas.
struct Canvas {
  int w, h;
  std::vector<Colour> px;
  // Starts fully transparent, so areas no Paint call touches stay transparent in the written PNG.
  Canvas(int width, int height) : w(width), h(height), px((size_t)width * height, {0, 0, 0, 0}) {}
  Colour& at(int x, int y) { return px[(size_t)y * w + x]; }
  // Straight colour c with coverage a, over what is there.
  void Over(int x, int y, const Colour& c, double a)
  {
    // Pixels outside the canvas are dropped, which lets shapes and shadows overhang the edges
    // without checks by the callers.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    // The colour's own alpha scales the coverage, so a shade with alpha 0.5 and coverage 0.5 adds
    // at a quarter strength.
    a *= c.a;
    Colour& d = at(x, y);
    d.r = c.r * a + d.r * (1 - a);
    d.g = c.g * a + d.g * (1 - a);
    d.b = c.b * a + d.b * (1 - a);
    // Alpha uses the same over rule, so two layers of 0.5 give 0.75.
    d.a = a + d.a * (1 - a);
  }
  // Calls shade(x centre, y centre) for every pixel of a box; it returns a
  // straight colour and its coverage.
  void Paint(int x0, int y0, int x1, int y1, const std::function<Colour(double, double)>& shade)
  {
    // The box is half-open, x0..x1-1 and y0..y1-1, clipped to the canvas before shading.
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
        // Samples at pixel centres, so the distance fields below see x + 0.5, y + 0.5.
        const Colour c = shade(x + 0.5, y + 0.5);
        // The fourth channel returned by shade is treated as coverage; the colour itself is passed
        // as opaque.
        Over(x, y, {c.r, c.g, c.b, 1}, c.a);
      }
  }
  void CopyTo(PIX_IBitmap& out, int ox, int oy) const
  {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const Colour& c = px[(size_t)y * w + x];
        // Alpha is clamped before use because several overlapping layers may round slightly past
        // 1.
        const double a = Clamp01(c.a);
        // Converts back from premultiplied to straight colour by dividing by alpha; a fully
        // transparent pixel writes 0 for all colour bytes.
        auto byte = [&](double v) { return (int)std::lround(Clamp01(a > 0 ? v / a : 0) * 255); };
        // The first argument of PIX_MakePixel is the alpha byte, as in the opaque white used by
        // TextMask.
        out.setPixel(ox + x, oy + y,
                     PIX_MakePixel((int)std::lround(a * 255), byte(c.r), byte(c.g), byte(c.b)));
      }
  }
};

// Signed distance to a rounded rectangle.
double RoundRect(double x, double y, double l, double t, double r, double b, double rad)
{
  // The rectangle is shrunk by rad on each side; subtracting rad at the end puts the rounded
  // corners back.
  const double cx = (l + r) / 2, cy = (t + b) / 2, hx = (r - l) / 2 - rad, hy = (b - t) / 2 - rad;
  const double qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  // Outside, the corner distance; inside, the larger negative axis distance; e.g. the centre of a
  // 10 by 10 box with rad 0 gives -5.
  return outside + std::min(std::max(qx, qy), 0.0) - rad;
}

// Distance to a segment.
double Segment(double x, double y, double ax, double ay, double bx, double by)
{
  const double dx = bx - ax, dy = by - ay;
  // Projects the point onto the segment and clamps to its ends, so points beyond an end measure to
  // that end point.
  const double t = Clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// ---- Text ----------------------------------------------------------------

struct TextStyle {
  const char* face;
  int height;
  bool bold;
  // Added between letters only, not after the last one.
  double spacing;  // extra pixels between letters
  Colour colour;
  bool shadow;
};

// Renders text to a coverage mask with PIX; returns the mask's width.
struct Mask {
  int w = 0, h = 0;
  std::vector<double> a;
};

// Each character is measured and drawn on its own so that spacing can be inserted between letters;
// the font is rebuilt on every call.
Mask TextMask(const TextStyle& st, const std::string& text)
{
  PIX_CachedFont font;
  font.SetFromHFont(CreateFont(st.height, 0, 0, 0, st.bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, 0, 0, 0,
                               ANTIALIASED_QUALITY, 0, st.face),
                    PIX_FONT_OWNHFONT);
  Mask m;
  // With no font the empty mask is returned, and Text then draws nothing for that string.
  if (!font.GetHFont()) {
    std::fprintf(stderr, "no font for %s\n", st.face);
    return m;
  }
  std::vector<int> advances;
  int total = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    RECT r{0, 0, 0, 0};
    font.DrawText(nullptr, text.c_str() + i, 1, &r, PIX_DT_CALCRECT);
    advances.push_back(r.right);
    // For "AB" with advances 7 and 8 and spacing 2, total is 7 + 2 + 8 = 17, and the mask is 21
    // wide with the 2-pixel margins.
    total += r.right + (i + 1 < text.size() ? (int)st.spacing : 0);
  }
  m.w = total + 4;
  // One extra row above and below the line height.
  m.h = font.GetLineHeight() + 2;
  PIX_MemBitmap bitmap(m.w, m.h);
  // Drawn in opaque white so only the alpha channel matters; colour is applied later by Text.
  font.SetTextColor(PIX_MakePixel(255, 255, 255, 255));
  int x = 2;
  for (size_t i = 0; i < text.size(); ++i) {
    // The rectangle is wider than the advance and drawn without clipping, so glyph overhangs are
    // not cut off.
    RECT r{x, 1, x + advances[i] + 4, m.h};
    font.DrawText(&bitmap, text.c_str() + i, 1, &r, PIX_DT_NOCLIP);
    x += advances[i] + (int)st.spacing;
  }
  m.a.resize((size_t)m.w * m.h);
  for (int y = 0; y < m.h; ++y)
    for (int xx = 0; xx < m.w; ++xx) m.a[(size_t)y * m.w + xx] = PIX_Alpha(bitmap.getPixel(xx, y)) / 255.0;
  return m;
}

enum Align { kLeft, kCentre, kRight };

// Draws text with its top at y, placed by x as the alignment says.
void Text(Canvas& c, const TextStyle& st, const std::string& text, double x, int y, Align align = kCentre)
{
  const Mask m = TextMask(st, text);
  // Centred text starts at x minus half the mask width, rounded; right-aligned text ends at x;
  // left uses x truncated.
  const int x0 = align == kCentre  ? (int)std::lround(x - m.w / 2.0)
                 : align == kRight ? (int)std::lround(x - m.w)
                                   : (int)x;
  // The whole shadow is laid first, one pixel down and right, so the letters then composite over
  // it rather than under neighbouring shadow.
  for (int yy = 0; yy < m.h; ++yy)
    for (int xx = 0; xx < m.w; ++xx) {
      const double a = m.a[(size_t)yy * m.w + xx];
      if (st.shadow) c.Over(x0 + xx + 1, y + yy + 1, {0, 0, 0, 0.55}, a);
    }
  for (int yy = 0; yy < m.h; ++yy)
    for (int xx = 0; xx < m.w; ++xx) c.Over(x0 + xx, y + yy, st.colour, m.a[(size_t)yy * m.w + xx]);
}

const Colour kLabel{0.86, 0.86, 0.82, 1};
const Colour kDim{0.55, 0.56, 0.56, 1};
const Colour kAccent{1.0, 0.55, 0.16, 1};

// ---- Knobs ---------------------------------------------------------------

// One knob frame, pointer at angle (radians, 0 = up, clockwise).
void Knob(Canvas& c, int size, double angle)
{
  // For size 96, R is about 34.1 and Rc about 25.9; the panel's collar and ticks are sized to sit
  // around R.
  const double cx = size / 2.0, cy = size / 2.0;
  const double R = size * 0.355;      // skirt radius
  const double Rc = R * 0.76;         // cap radius
  const double light = -3 * kPi / 4;  // from the top left
  const int grooves = size > 80 ? 40 : 30;
  // Soft shadow, below right.
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double d = std::hypot(x - cx - size * 0.02, y - cy - size * 0.045);
    const double a = 0.6 * (1 - Smooth(R - size * 0.03, R + size * 0.09, d));
    return Colour{0, 0, 0, a};
  });
  // Skirt: dark knurled metal that turns with the knob.
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
    // atan2 with (dx, -dy) makes 0 point up and angles grow clockwise on screen, the same
    // convention as angle.
    const double phi = std::atan2(dx, -dy);          // 0 up, clockwise
    const double lit = std::cos(phi - light - kPi);  // top left bright
    // The ridges are offset by angle, so the knurl rotates with the pointer from frame to frame.
    const double knurl = 0.5 + 0.5 * std::cos(grooves * (phi - angle));
    // Shading and knurl are faded in from the cap edge to the skirt rim, so the part hidden under
    // the cap stays plain.
    const double edge = Smooth(Rc, R, d);
    // The last term darkens the outer 2 pixels of the skirt as a rim.
    double v = 0.17 + 0.07 * lit * (0.4 + 0.6 * edge) + 0.035 * knurl * edge - 0.06 * Smooth(R - 2, R, d);
    // Orange index mark on the skirt, in line with the pointer.
    const double ax = std::sin(angle), ay = -std::cos(angle);
    // The mark runs from just outside the cap to just inside the rim along the pointer direction.
    const double mark =
        Segment(x, y, cx + ax * (Rc + 1.5), cy + ay * (Rc + 1.5), cx + ax * (R - 1.8), cy + ay * (R - 1.8));
    Colour col{v * 0.97, v * 0.99, v * 1.04, Cover(d - R)};
    // Mark half width is 1.6% of the knob size, about 1.5 pixels on the big knob.
    const double m = Cover(mark - size * 0.016);
    // The mark keeps the skirt's coverage, so it never shows beyond the skirt edge.
    col = Mix(col, Colour{kAccent.r * 0.9, kAccent.g * 0.9, kAccent.b * 0.9, col.a}, m);
    return col;
  });
  // Groove between skirt and cap.
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double d = std::hypot(x - cx, y - cy);
    // A thin dark ring centred 0.6 pixels outside the cap radius, about 1.4 pixels wide.
    return Colour{0.02, 0.02, 0.02, 0.7 * Cover(std::fabs(d - Rc - 0.6) - 0.7)};
  });
  // Cap: spun aluminium, highlights fixed to the light, rings by radius.
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
    const double phi = std::atan2(dx, -dy);
    // These terms depend on light, not on angle, so the cap's highlights stay put while the knob
    // turns.
    const double spin = 0.16 * std::cos(2 * (phi - light)) + 0.05 * std::cos(4 * (phi - light) + 0.7);
    // Noise in radius only gives concentric rings like a spun finish; two scales are mixed.
    const double rings = 0.035 * (Noise1(d * 2.3, 11) - 0.5) + 0.02 * (Noise1(d * 7.1, 12) - 0.5);
    const double bevel = Smooth(Rc - size * 0.04, Rc, d) * 0.16 * std::cos(phi - light - kPi);
    // Darkens towards the rim, 0.1 at the cap edge.
    const double dome = -0.10 * (d / Rc) * (d / Rc);
    const double v = 0.60 + spin + rings + bevel + dome;
    return Colour{v, v * 1.005, v * 1.02, Cover(d - Rc)};
  });
  // Pointer: a dark engraved line with an orange fill.
  const double ax = std::sin(angle), ay = -std::cos(angle);
  // The pointer starts at 32% and ends at 90% of the cap radius.
  const double r0 = Rc * 0.32, r1 = Rc * 0.90, wdt = size * 0.022;
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double s = Segment(x, y, cx + ax * r0, cy + ay * r0, cx + ax * r1, cy + ay * r1);
    return Colour{0.05, 0.04, 0.03, 0.8 * Cover(s - wdt - 0.9)};
  });
  c.Paint(0, 0, size, size, [&](double x, double y) {
    const double s = Segment(x, y, cx + ax * r0, cy + ay * r0, cx + ax * r1, cy + ay * r1);
    return Colour{kAccent.r, kAccent.g, kAccent.b, Cover(s - wdt)};
  });
}

// Frames are stacked top to bottom, frame f at y = f * size; the caller owns and must delete the
// bitmap.
PIX_MemBitmap* KnobStrip(int size)
{
  auto* strip = new PIX_MemBitmap(size, size * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    Canvas c(size, size);
    // Sweeps from -135 to +135 degrees; with 31 frames, frame 0 is -135, frame 15 points straight
    // up and frame 30 is +135.
    const double angle = (-135.0 + 270.0 * f / (kFrames - 1)) * kPi / 180;
    Knob(c, size, angle);
    // A fresh canvas per frame keeps frames independent.
    c.CopyTo(*strip, 0, f * size);
  }
  return strip;
}

// ---- Meter ---------------------------------------------------------------

constexpr int kSegments = 26, kSegPad = 9, kSegGap = 2, kSegW = 6;
// With these numbers 2 * 9 + 26 * 8 - 2 = 224, the meter width.
static_assert(2 * kSegPad + kSegments * (kSegW + kSegGap) - kSegGap == kMeterW, "segments fill the glass");

Colour SegmentColour(int i)
{
  // The top three segments (23 to 25) get one colour, the five below them (18 to 22) another, and
  // segments 0 to 17 a third.
  if (i >= kSegments - 3) return {1.0, 0.27, 0.2, 1};
  if (i >= kSegments - 8) return {1.0, 0.80, 0.22, 1};
  return {0.28, 0.90, 0.46, 1};
}

// lit is the number of segments turned on, counted from the left; 0 draws an unlit meter.
void Meter(Canvas& c, int lit)
{
  // Dark glass.
  c.Paint(0, 0, kMeterW, kMeterH, [&](double, double y) {
    const double v = 0.045 + 0.03 * (1 - y / kMeterH);
    return Colour{v * 0.9, v, v * 1.1, 1};
  });
  // Segments span y 15 to 39 in the 52-pixel glass.
  const int top = 15, bottom = kMeterH - 13;
  // Glow under the lit segments.
  c.Paint(0, 0, kMeterW, kMeterH, [&](double x, double y) {
    Colour sum{0, 0, 0, 0};
    for (int i = 0; i < lit; ++i) {
      const double l = kSegPad + i * (kSegW + kSegGap), r = l + kSegW;
      const double d = RoundRect(x, y, l, top, r, bottom, 1);
      // Glow falls off exponentially outside each lit segment: 0.22 at its edge, about 0.081 at
      // 3.5 pixels away.
      const double g = 0.22 * std::exp(-std::max(d, 0.0) / 3.5);
      const Colour s = SegmentColour(i);
      sum.r += s.r * g;
      sum.g += s.g * g;
      sum.b += s.b * g;
      // Alpha is the strongest single glow, not the sum, so overlapping glows do not saturate.
      sum.a = std::max(sum.a, g);
    }
    if (sum.a <= 0) return Colour{0, 0, 0, 0};
    // The summed colour is normalised to a hue; the tiny constant avoids dividing by zero.
    const double total = sum.r + sum.g + sum.b + 1e-9;
    const double a = Clamp01(sum.a);
    return Colour{sum.r / total * 1.5, sum.g / total * 1.5, sum.b / total * 1.5, a};
  });
  // Segments, lit or dim, with a bright core.
  for (int i = 0; i < kSegments; ++i) {
    const double l = kSegPad + i * (kSegW + kSegGap), r = l + kSegW;
    const Colour s = SegmentColour(i);
    const bool on = i < lit;
    c.Paint((int)l - 1, top - 1, (int)r + 1, bottom + 1, [&](double x, double y) {
      const double d = RoundRect(x, y, l, top, r, bottom, 1);
      // The core adds up to 0.25 at the segment's vertical middle, fading to nothing at its top
      // and bottom.
      const double core =
          on ? 0.25 * (1 - Smooth(0, (bottom - top) / 2.0, std::fabs(y - (top + bottom) / 2.0))) : 0;
      // Unlit segments keep 14% of their colour so the scale is still readable.
      const double k = on ? 1.0 : 0.14;
      return Colour{std::min(1.0, s.r * k + core), std::min(1.0, s.g * k + core),
                    std::min(1.0, s.b * k + core), Cover(d)};
    });
  }
  // Scale marks along the top edge and the glass's reflection.
  for (int i = 0; i <= kSegments; i += 2) {
    // Each mark sits at the centre of the gap before segment i; i = 0 gives x = 8, one pixel left
    // of the first segment.
    const double x = kSegPad + i * (kSegW + kSegGap) - kSegGap / 2.0;
    // Marks are drawn every second segment; the long ones are at 0, 6, 12, 18, 24 and the right
    // end, 26.
    const bool major = i % 6 == 0 || i == kSegments;
    c.Paint((int)x - 2, 4, (int)x + 3, 12, [&](double px, double py) {
      const double s = Segment(px, py, x, major ? 5 : 7, x, 11);
      return Colour{0.5, 0.5, 0.5, 0.8 * Cover(s - 0.5)};
    });
  }
  c.Paint(0, 0, kMeterW, kMeterH, [&](double x, double y) {
    // A white sheen strongest at the top, fading out by 45% of the height and brighter to the
    // right.
    const double sheen = 0.10 * (1 - Smooth(0, kMeterH * 0.45, y)) * (0.6 + 0.4 * x / kMeterW);
    return Colour{1, 1, 1, sheen};
  });
  // Inner shadow at the glass's edge.
  c.Paint(0, 0, kMeterW, kMeterH, [&](double x, double y) {
    // Negated so the distance is positive inside; the shadow is 0.55 at the border and gone 4
    // pixels in.
    const double d = -RoundRect(x, y, 0, 0, kMeterW, kMeterH, 3);
    return Colour{0, 0, 0, 0.55 * (1 - Smooth(0, 4, d))};
  });
}

// Same stacking and ownership as KnobStrip.
PIX_MemBitmap* MeterStrip()
{
  auto* strip = new PIX_MemBitmap(kMeterW, kMeterH * kFrames);
  for (int f = 0; f < kFrames; ++f) {
    Canvas c(kMeterW, kMeterH);
    // Frame f lights round(f / 30 * 26) segments with 31 frames; frame 15 lights 13, the last
    // frame all 26.
    Meter(c, (int)std::lround((double)f / (kFrames - 1) * kSegments));
    c.CopyTo(*strip, 0, f * kMeterH);
  }
  return strip;
}

// ---- Background ----------------------------------------------------------

void Screw(Canvas& c, double cx, double cy, double slot)
{
  const double r = 5.5;
  c.Paint((int)cx - 9, (int)cy - 9, (int)cx + 10, (int)cy + 10, [&](double x, double y) {
    // The shadow disc is offset down and right and softened past the head's radius.
    const double d = std::hypot(x - cx - 0.6, y - cy - 1.0);
    return Colour{0, 0, 0, 0.55 * (1 - Smooth(r - 1, r + 2.5, d))};
  });
  c.Paint((int)cx - 8, (int)cy - 8, (int)cx + 9, (int)cy + 9, [&](double x, double y) {
    const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
    // Brighter towards the upper left, darker towards the rim, for a domed head.
    const double v = 0.50 + 0.20 * (-dx - dy) / (r * 1.4) - 0.12 * (d / r) * (d / r);
    return Colour{v, v, v * 1.02, Cover(d - r)};
  });
  // The slot crosses the head through its centre, reaching 1.2 pixels short of the rim at both
  // ends.
  const double ax = std::cos(slot) * (r - 1.2), ay = std::sin(slot) * (r - 1.2);
  c.Paint((int)cx - 8, (int)cy - 8, (int)cx + 9, (int)cy + 9, [&](double x, double y) {
    const double s = Segment(x, y, cx - ax, cy - ay, cx + ax, cy + ay);
    return Colour{0.08, 0.08, 0.08, Cover(s - 0.8)};
  });
}

void Ticks(Canvas& c, double cx, double cy, double r0, double r1, int count)
{
  for (int i = 0; i < count; ++i) {
    // Uses the same -135 to +135 sweep as KnobStrip, so with 11 ticks they fall every 27 degrees.
    const double a = (-135.0 + 270.0 * i / (count - 1)) * kPi / 180;
    // First, last and middle ticks are major; with count 11 the middle is index 5, straight up.
    const bool major = i == 0 || i == count - 1 || i == count / 2;
    // Major ticks start 2 pixels nearer the centre than minor ones and are drawn wider and
    // brighter.
    const double inner = major ? r0 - 1 : r0 + 1;
    const double sx = std::sin(a), sy = -std::cos(a);
    const double w = major ? 0.85 : 0.6;
    c.Paint((int)(cx - r1 - 3), (int)(cy - r1 - 3), (int)(cx + r1 + 4), (int)(cy + r1 + 4),
            [&](double x, double y) {
              const double s = Segment(x, y, cx + sx * inner, cy + sy * inner, cx + sx * r1, cy + sy * r1);
              return Colour{kLabel.r, kLabel.g, kLabel.b, (major ? 0.9 : 0.55) * Cover(s - w)};
            });
  }
}

PIX_MemBitmap* Background()
{
  Canvas c(kPanelW, kPanelH);
  // Dark anodised, brushed metal: horizontal streaks over a soft gradient.
  c.Paint(0, 0, kPanelW, kPanelH, [&](double x, double y) {
    // Streaks are taken per whole row, so every pixel of a row shares the row hash.
    const int row = (int)y;
    // row * 17.3 shifts the noise per row so neighbouring rows do not line up; x / 70 makes it
    // vary slowly along the row.
    const double streak = 0.6 * (Hash(row, 1, 3) - 0.5) + 0.4 * (Noise1(x / 70.0 + row * 17.3, 5) - 0.5);
    const double fine = Hash((int)x, row, 9) - 0.5;
    const double grad = 0.205 - 0.065 * (y / kPanelH);
    const double vx = (x - kPanelW / 2.0) / kPanelW, vy = (y - kPanelH / 2.0) / kPanelH;
    // At a corner vx and vy are 0.5, so the vignette darkens by 0.0625.
    const double vignette = -0.05 * (vx * vx + vy * vy) * 2.5;
    const double v = grad + 0.022 * streak + 0.008 * fine + vignette;
    return Colour{v * 0.96, v * 0.985, v * 1.04, 1};
  });
  // Header band, a shade darker, with an engraved line beneath.
  c.Paint(0, 0, kPanelW, 46, [&](double, double y) { return Colour{0, 0, 0, 0.18 + 0.06 * (y / 46)}; });
  c.Paint(0, 45, kPanelW, 48, [&](double, double y) {
    // Pixel centres below 46.5 make row 45 dark; rows 46 and 47 get a faint light line beneath it.
    return y < 46.5 ? Colour{0, 0, 0, 0.5} : Colour{1, 1, 1, 0.07};
  });
  // Footer band to match, above the bottom screws.
  c.Paint(0, 350, kPanelW, kPanelH, [&](double, double y) {
    return Colour{0, 0, 0, 0.16 + 0.06 * ((y - 350) / 35)};
  });
  c.Paint(0, 349, kPanelW, 352, [&](double, double y) {
    // Same engraving as the header: row 349 dark, rows 350 and 351 light.
    return y < 350.5 ? Colour{0, 0, 0, 0.5} : Colour{1, 1, 1, 0.06};
  });
  // Edge bevel: light from the top left.
  c.Paint(0, 0, kPanelW, kPanelH, [&](double x, double y) {
    // e is the distance to the nearest panel edge; only the outer 3 pixels are shaded.
    const double e = std::min(std::min(x, y), std::min(kPanelW - x, kPanelH - y));
    if (e > 3) return Colour{0, 0, 0, 0};
    // When the top or left edge is nearest the bevel is lit, otherwise shaded; strength fades to 0
    // at 3 pixels.
    const bool lit = (x < y ? x : y) <= std::min(kPanelW - x, kPanelH - y);
    return lit ? Colour{1, 1, 1, 0.10 * (1 - e / 3)} : Colour{0, 0, 0, 0.45 * (1 - e / 3)};
  });
  // One screw 12 pixels in from each corner; the slot angle is taken from the position so each
  // screw's slot points differently.
  for (auto p : {std::pair<double, double>{12, 12},
                 {kPanelW - 12.0, 12},
                 {12, kPanelH - 12.0},
                 {kPanelW - 12.0, kPanelH - 12.0}})
    Screw(c, p.first, p.second, 0.35 + p.first * 0.01 + p.second * 0.003);

  // Maker and product.
  Text(c, {"DejaVu Serif", 20, true, 1, kLabel, true}, "Velmora", 30, 11, kLeft);
  // Right-aligned so the text ends 30 pixels from the right edge.
  Text(c, {"DejaVu Sans", 10, true, 3, kDim, false}, "MODEL  ZQ-1", kPanelW - 30, 17, kRight);

  // Knob scales, labels and range marks.
  for (const ZarquelLayout::Knob& k : ZarquelLayout::kKnobs) {
    const int size = KnobSize(k);
    const KnobText& text = kKnobTexts[k.paramIdx];
    // cx, cy is the knob centre in panel coordinates, where the knob strip frame will be drawn by
    // the editor.
    const double cx = k.x + size / 2.0, cy = k.y + size / 2.0;
    const bool big = k.big;
    // A dark collar the knob sits in.
    c.Paint(k.x - 4, k.y - 4, k.x + size + 4, k.y + size + 4, [&](double x, double y) {
      // The collar radius is the knob skirt radius plus 3 pixels for big knobs or 2 for little
      // ones.
      const double d = std::hypot(x - cx, y - cy), r = size * 0.355 + (big ? 3 : 2);
      return Colour{0, 0, 0, 0.35 * Cover(d - r) * (1 - Smooth(r - 6, r, d) * 0.3)};
    });
    Ticks(c, cx, cy, big ? 40 : 26.5, big ? 46 : 31, big ? 11 : 11);
    // The label sits just under the knob's box.
    const int labelTop = k.y + size + (big ? 2 : 3);
    Text(c, {"DejaVu Sans", big ? 13 : 11, true, 2.5, kLabel, true}, text.label, cx, labelTop);
    // Range texts are placed below and to each side of the centre, near the ends of the tick
    // sweep.
    const double rx = big ? 40 : 34, ry = big ? 33 : 20;
    Text(c, {"DejaVu Sans", 9, false, 0, kDim, false}, text.minText, cx - rx, (int)(cy + ry));
    Text(c, {"DejaVu Sans", 9, false, 0, kDim, false}, text.maxText, cx + rx, (int)(cy + ry));
  }

  // The meter's bezel: a recess around the glass.
  const double ml = kMeterX, mt = kMeterY, mr = kMeterX + kMeterW, mb = kMeterY + kMeterH;
  c.Paint(kMeterX - 14, kMeterY - 14, kMeterX + kMeterW + 14, kMeterY + kMeterH + 14,
          [&](double x, double y) {
            // A dark rounded slab 7 pixels larger than the glass on every side.
            const double d = RoundRect(x, y, ml - 7, mt - 7, mr + 7, mb + 7, 6);
            return Colour{0.07, 0.075, 0.08, Cover(d)};
          });
  c.Paint(kMeterX - 14, kMeterY - 14, kMeterX + kMeterW + 14, kMeterY + kMeterH + 14,
          [&](double x, double y) {
            const double d = RoundRect(x, y, ml - 7, mt - 7, mr + 7, mb + 7, 6);
            const double ring = Cover(std::fabs(d) - 0.8);
            // A slightly tilted line splits the ring: below it a faint light edge, above it a dark
            // one, so the bezel reads as a recess.
            const bool lower = (y - (mt + mb) / 2) * 0.5 + (x - (ml + mr) / 2) * 0.1 > 0;
            return lower ? Colour{1, 1, 1, 0.14 * ring} : Colour{0, 0, 0, 0.6 * ring};
          });
  // Level scale in dB under the bezel, at the segments' edges.
  struct Mark {
    double level;
    const char* text;
  } marks[] = {{0.125, "-18"}, {0.25, "-12"}, {0.5, "-6"}, {0.708, "-3"}, {1.0, "0"}};
  for (const Mark& m : marks) {
    // Level times 26 segments gives a gap position; level 0.5 gives 9 + 104 - 1 = 112, the gap
    // after segment 12.
    const double x = kMeterX + kSegPad + m.level * kSegments * (kSegW + kSegGap) - kSegGap / 2.0;
    Text(c, {"DejaVu Sans", 9, false, 0, kDim, false}, m.text, x, kMeterY + kMeterH + 10);
  }
  // Left-aligned just past the meter's right end.
  Text(c, {"DejaVu Sans", 9, true, 2, kDim, false}, "dB", kMeterX + kMeterW + 2, kMeterY + kMeterH + 10,
       kLeft);

  Text(c, {"DejaVu Sans", 8, true, 3, kDim, false}, "DESIGNED AND BUILT BY VELMORA", kPanelW / 2.0, 362);

  // Product name in the middle of the panel.
  Text(c, {"DejaVu Sans", 30, true, 9, kAccent, true}, "ZARQUEL", kPanelW / 2.0 - 8, 170);
  Text(c, {"DejaVu Sans", 9, true, 4, kDim, false}, "SPEAKER  CABINET  SATURATOR", kPanelW / 2.0 - 8, 210);

  // Caller owns the returned bitmap.
  auto* out = new PIX_MemBitmap(kPanelW, kPanelH);
  c.CopyTo(*out, 0, 0);
  return out;
}

// Prints the result either way and returns whether PIX_WritePNG succeeded.
bool Save(const std::string& path, PIX_MemBitmap* bitmap)
{
  const bool ok = PIX_WritePNG(path.c_str(), bitmap);
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", path.c_str(), bitmap->getWidth(),
              bitmap->getHeight());
  return ok;
}

// The panel as the editor shows it, knobs and meter at the given frames.
PIX_MemBitmap* Preview(PIX_IBitmap* bg, PIX_IBitmap* big, PIX_IBitmap* lil, PIX_IBitmap* meter)
{
  auto* surface = new PIX_SysBitmap(kPanelW, kPanelH);
  PIX_Blit(surface, bg, 0, 0, 0, 0, kPanelW, kPanelH, 1.f, PIX_BLIT_COPY);
  // One-based frame numbers, one per knob in layout order.
  const int frames[] = {1, 31, 16, 9, 24};
  int i = 0;
  for (const ZarquelLayout::Knob& k : ZarquelLayout::kKnobs) {
    const int size = KnobSize(k);
    // A knob's frame is taken from the strip at y = (frame - 1) * size.
    PIX_Blit(surface, k.big ? big : lil, k.x, k.y, 0, (frames[i++] - 1) * size, size, size, 1.f,
             PIX_BLIT_ALPHA);
  }
  // The meter is shown at zero-based frame 20.
  PIX_Blit(surface, meter, kMeterX, kMeterY, 0, 20 * kMeterH, kMeterW, kMeterH, 1.f, PIX_BLIT_ALPHA);
  return surface;
}

}  // namespace

int main(int argc, char** argv)
{
  // Accepts the output folder alone or with a preview path; anything else prints usage and returns
  // 2.
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output folder> [preview.png]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  PIX_MemBitmap* bg = Background();
  PIX_MemBitmap* big = KnobStrip(kBigKnob);
  PIX_MemBitmap* lil = KnobStrip(kLilKnob);
  PIX_MemBitmap* meter = MeterStrip();
  bool ok = Save(folder + "/bg.png", bg);
  // Each Save runs before it is combined with ok, so every file is still attempted after a
  // failure.
  ok = Save(folder + "/bigknob.png", big) && ok;
  ok = Save(folder + "/lilknob.png", lil) && ok;
  ok = Save(folder + "/vumeter.png", meter) && ok;
  if (argc == 3) {
    PIX_MemBitmap* preview = Preview(bg, big, lil, meter);
    ok = Save(argv[2], preview) && ok;
    delete preview;
  }
  delete bg;
  delete big;
  delete lil;
  delete meter;
  // Returns 1 if any file failed to write.
  return ok ? 0 : 1;
}
