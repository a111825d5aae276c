// Fonts on FreeType, faces chosen by fontconfig. One FreeType library for
// the process; opening and closing faces and asking fontconfig go through
// one lock, and each native font has its own lock for loading glyphs.
#include "PIX_Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "PIX_Blend.h"

struct PIX_NativeFont {
  std::mutex mutex;
  FT_Face face = nullptr;
  std::string family;
  int lineHeight = 0;  // ascent + descent, pixels
  int ascent = 0;      // pixels above the baseline
  bool embolden = false, oblique = false, mono = false;
  bool underline = false, strikeOut = false;
};

namespace {

const char* const kFallbackFamily = "DejaVu Sans Mono";

// A function-local static, so the lock is built on first use without a race, whichever thread
// calls first.
std::mutex& SharedLock()
{
  static std::mutex lock;
  return lock;
}

// Under SharedLock. The library lives as long as the process.
FT_Library Library()
{
  static FT_Library library = nullptr;
  // tried is set before the init, so a failed FT_Init_FreeType is not retried and every later call
  // returns null.
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  return library;
}

// bold and italic record what the matched face itself is, so CreateFont can tell which styles it
// must synthesise.
struct FaceChoice {
  std::string file, family;
  int index = 0;
  bool bold = false, italic = false;
};

// Under SharedLock. The best match fontconfig has for the family; false
// when it has none at all.
bool Match(const char* family, bool bold, bool italic, FaceChoice& out)
{
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Substitution applies the configured aliases and defaults before matching, so fontconfig
  // returns some face even for an unknown family.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  // Without a file path the match is unusable and false is returned; the matched pattern is still
  // destroyed below.
  const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    out.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch && matchedFamily)
      out.family = reinterpret_cast<const char*>(matchedFamily);
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out.index = index;
    // A semibold or heavier face counts as bold, so CreateFont does not embolden it again; any
    // non-roman slant, italic or oblique, counts as italic.
    out.bold = weight >= FC_WEIGHT_DEMIBOLD;
    out.italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return ok;
}

// fontconfig's configuration lives until exit and is freed then, so a leak
// checker sees nothing left over.
void FinishFontconfig()
{
  std::lock_guard<std::mutex> guard(SharedLock());
  FcFini();
}

// Under SharedLock.
bool InitFontconfig()
{
  // ready turns true only on success, so a failed FcInit is tried again on the next call and the
  // exit handler is registered once.
  static bool ready = false;
  if (!ready && FcInit()) {
    ready = true;
    std::atexit(FinishFontconfig);
  }
  return ready;
}

// fontconfig answers every request with its best guess; a face counts as
// found only when the family matches by name.
bool MatchNamed(const char* family, bool bold, bool italic, FaceChoice& out)
{
  // Only letter case may differ between the asked-for and the matched family. out is filled even
  // when this returns false, and the next match overwrites it.
  return Match(family, bold, italic, out) && strcasecmp(out.family.c_str(), family) == 0;
}

// A face the machine lacks falls back to DejaVu Sans Mono, which the project
// installs, so text looks the same wherever it is drawn; what fontconfig
// calls "monospace" differs from machine to machine and is the last resort.
bool Choose(const char* faceName, bool bold, bool italic, FaceChoice& out)
{
  if (!InitFontconfig()) return false;
  if (faceName && faceName[0] && MatchNamed(faceName, bold, italic, out)) return true;
  if (MatchNamed(kFallbackFamily, bold, italic, out)) return true;
  return Match("monospace", bold, italic, out);
}

// Decodes one UTF-8 code point; malformed input gives U+FFFD and moves on.
uint32_t NextCodePoint(const unsigned char*& p, const unsigned char* end)
{
  // Always consumes at least one byte, so the callers' loops end.
  const unsigned c = *p++;
  if (c < 0x80) return c;
  // Lead bytes 0x80 to 0xC1 get -1. Bytes 0xF5 and up would reach the three-continuation-byte
  // case, so the next line rejects them.
  int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (c >= 0xF5) extra = -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead byte's payload. For example, bytes C3 A9 give cp = 0x03, then 0x03 <<
  // 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // A bad continuation byte is left unconsumed, so it is decoded as the start of the next code
    // point.
    if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFD;
    cp = cp << 6 | (*p++ & 0x3F);
  }
  // Overlong three- and four-byte forms, values past U+10FFFF and surrogates become U+FFFD.
  // Two-byte overlongs were already excluded by rejecting 0xC0 and 0xC1.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFD;
  return cp;
}

// Loads a glyph ready to draw (under the font's lock); false when the face
// cannot.
bool LoadGlyph(PIX_NativeFont* font, FT_UInt index, bool render)
{
  FT_Int32 flags = FT_LOAD_DEFAULT | (font->mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
  if (FT_Load_Glyph(font->face, index, flags) != 0) return false;
  FT_GlyphSlot slot = font->face->glyph;
  // Style synthesis runs before rendering so that it shows in the rendered bitmap. Obliquing needs
  // an outline; glyphs that are already bitmaps skip it.
  if (font->oblique && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
  if (font->embolden) FT_GlyphSlot_Embolden(slot);
  // When measuring (render false), only the advance is needed, so no bitmap is made.
  if (render && slot->format != FT_GLYPH_FORMAT_BITMAP &&
      FT_Render_Glyph(slot, font->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return false;
  return true;
}

struct Clip {
  int left, top, right, bottom;
};

// One coverage value onto a pixel, in the text colour.
inline void Cover(PIX_IBitmap* bitmap, const Clip& clip, int x, int y, unsigned coverage, PIX_Pixel color,
                  unsigned textAlpha)
{
  // The clip's right and bottom edges are exclusive.
  if (coverage == 0 || x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom) return;
  // The coverage is scaled by the text alpha, rounded. For example, coverage 128 at alpha 128
  // gives (16384 + 127) / 255 = 64.
  const unsigned a = (coverage * textAlpha + 127) / 255;
  if (a == 0) return;
  // The blend runs at full weight with the text colour and source alpha a, so coverage 255 at
  // alpha 255 stores the colour unchanged.
  PIX_Pixel* p = bitmap->getRow(y) + x;
  *p = pix_detail::AlphaPixel((color & ~0xFFu) | a, *p, 256);
}

// Lays out (and with a bitmap, draws) one line; returns its advance width
// in pixels.
int RunLine(PIX_NativeFont* font, const unsigned char* begin, const unsigned char* end, PIX_IBitmap* bitmap,
            const Clip* clip, int x0, int baseline, PIX_Pixel color, unsigned textAlpha)
{
  FT_Face face = font->face;
  const bool kerning = FT_HAS_KERNING(face) != 0;
  FT_UInt previous = 0;
  // pen is in 26.6 fixed point, that is, 1/64 pixel.
  long pen = 0;  // 26.6
  for (const unsigned char* p = begin; p < end;) {
    const uint32_t cp = NextCodePoint(p, end);
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (kerning && previous && index) {
      FT_Vector delta;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    // A missing glyph (index 0) breaks the kerning chain. A glyph that fails to load still becomes
    // previous but adds no advance.
    previous = index;
    if (!LoadGlyph(font, index, bitmap != nullptr)) continue;
    FT_GlyphSlot slot = face->glyph;
    if (bitmap) {
      const FT_Bitmap& glyph = slot->bitmap;
      // The pen is rounded to the nearest pixel: pen 100 (1.5625 px) gives 132 >> 6 = 2.
      const int gx = x0 + (int)((pen + 32) >> 6) + slot->bitmap_left;
      const int gy = baseline - slot->bitmap_top;
      for (unsigned row = 0; row < glyph.rows; ++row) {
        const unsigned char* src = glyph.buffer + (long)row * glyph.pitch;
        for (unsigned col = 0; col < glyph.width; ++col) {
          unsigned coverage;
          // Mono rows hold one bit per pixel, most significant first. Gray values are scaled to
          // 0..255 by num_grays. Any other pixel mode draws nothing.
          if (glyph.pixel_mode == FT_PIXEL_MODE_MONO)
            coverage = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
          else if (glyph.pixel_mode == FT_PIXEL_MODE_GRAY)
            coverage = glyph.num_grays > 1 ? src[col] * 255u / (glyph.num_grays - 1u) : 0;
          else continue;
          Cover(bitmap, *clip, gx + (int)col, gy + (int)row, coverage, color, textAlpha);
        }
      }
    }
    pen += slot->advance.x;
  }
  // The width rounds up, so pen 65 gives 2 pixels.
  const int width = (int)((pen + 63) >> 6);
  if (bitmap) {
    auto rule = [&](int y) {
      for (int x = x0; x < x0 + width; ++x) Cover(bitmap, *clip, x, y, 255, color, textAlpha);
    };
    // The underline sits one pixel below the baseline, and the strike-out sits 30% of the ascent
    // above it, at least 1. Ascent 12 gives 3 pixels.
    if (font->underline) rule(baseline + 1);
    if (font->strikeOut) rule(baseline - std::max(1, font->ascent * 3 / 10));
  }
  return width;
}

}  // namespace

HFONT CreateFont(int height, int width, int, int, int weight, unsigned long italic, unsigned long underline,
                 unsigned long strikeOut, unsigned long, unsigned long, unsigned long, unsigned long quality,
                 unsigned long, const char* faceName)
{
  const bool bold = weight >= 600;
  const bool slanted = italic != 0;
  // Height 0 becomes a 12-pixel cell.
  if (height == 0) height = 12;
  auto* font = new (std::nothrow) PIX_NativeFont;
  if (!font) return nullptr;
  {
    // The shared lock covers only fontconfig and FT_New_Face. Sizing runs outside it, because no
    // other thread can see this face yet.
    std::lock_guard<std::mutex> guard(SharedLock());
    FaceChoice choice;
    FT_Library library = Library();
    if (!library || !Choose(faceName, bold, slanted, choice) ||
        FT_New_Face(library, choice.file.c_str(), choice.index, &font->face) != 0) {
      delete font;
      return nullptr;
    }
    font->family = choice.family;
    // A style is synthesised only when it was asked for and the matched face lacks it.
    font->embolden = bold && !choice.bold;
    font->oblique = slanted && !choice.italic;
  }
  FT_Size_RequestRec request;
  std::memset(&request, 0, sizeof(request));
  // A positive height asks for the cell (ascender plus descender), a negative one for the em size.
  // Both are capped at 4096 pixels and converted to 26.6.
  request.type = height > 0 ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
  request.height = (FT_Long)std::min(std::abs(height), 4096) * 64;
  request.width = width > 0 ? (FT_Long)std::min(width, 4096) * 64 : 0;
  if (FT_Request_Size(font->face, &request) != 0) {
    // DeleteObject closes the already opened face under the shared lock.
    DeleteObject(font);
    return nullptr;
  }
  const FT_Size_Metrics& metrics = font->face->size->metrics;
  // FreeType's descender is negative, hence the negation. Both parts round up.
  font->ascent = (int)((metrics.ascender + 63) >> 6);
  font->lineHeight = std::max(1, font->ascent + (int)((-metrics.descender + 63) >> 6));
  font->mono = quality == NONANTIALIASED_QUALITY;
  font->underline = underline != 0;
  font->strikeOut = strikeOut != 0;
  return font;
}

bool DeleteObject(HFONT font)
{
  if (!font) return false;
  {
    std::lock_guard<std::mutex> guard(SharedLock());
    // The face is closed under the shared lock, because faces of one FreeType library are opened
    // and closed only under that lock.
    if (font->face) FT_Done_Face(font->face);
  }
  delete font;
  return true;
}

// The string belongs to the font and lives until DeleteObject.
const char* PIX_FontFamily(HFONT font) { return font ? font->family.c_str() : ""; }

PIX_CachedFont::PIX_CachedFont() {}

PIX_CachedFont::~PIX_CachedFont()
{
  if (mOwnsFont) DeleteObject(mFont);
}

void PIX_CachedFont::SetFromHFont(HFONT font, int flags)
{
  if (font != mFont && mOwnsFont) DeleteObject(mFont);
  mFont = font;
  mOwnsFont = font && (flags & PIX_FONT_OWNHFONT) != 0;
}

int PIX_CachedFont::GetLineHeight() { return mFont ? mFont->lineHeight : 0; }

int PIX_CachedFont::DrawText(PIX_IBitmap* bitmap, const char* text, int len, RECT* rect, int flags)
{
  if (!mFont || !text || !rect) return 0;
  const bool measure = (flags & PIX_DT_CALCRECT) != 0;
  if (!measure && (!bitmap || !bitmap->getBits())) return 0;
  const std::size_t length = len < 0 ? std::strlen(text) : (std::size_t)len;
  const auto* begin = reinterpret_cast<const unsigned char*>(text);
  const auto* end = begin + length;

  // The lock is held for the whole layout, because each glyph load overwrites the face's single
  // glyph slot.
  std::lock_guard<std::mutex> guard(mFont->mutex);
  const int lineHeight = mFont->lineHeight;
  if (measure) {
    int widest = 0, lines = 0;
    // lines counts newlines, so the text height is (lines + 1) * lineHeight. "a\nb" gives two
    // lines, and a trailing "\n" adds an empty last line.
    for (const unsigned char* line = begin;; ++lines) {
      const unsigned char* stop = std::find(line, end, '\n');
      widest = std::max(widest, RunLine(mFont, line, stop, nullptr, nullptr, 0, 0, 0, 0));
      if (stop == end) break;
      line = stop + 1;
    }
    rect->right = rect->left + widest;
    rect->bottom = rect->top + (lines + 1) * lineHeight;
    return (lines + 1) * lineHeight;
  }

  Clip clip{0, 0, bitmap->getWidth(), bitmap->getHeight()};
  // Without PIX_DT_NOCLIP the clip is the bitmap intersected with the rectangle.
  if (!(flags & PIX_DT_NOCLIP)) {
    clip.left = std::max(clip.left, rect->left);
    clip.top = std::max(clip.top, rect->top);
    clip.right = std::min(clip.right, rect->right);
    clip.bottom = std::min(clip.bottom, rect->bottom);
  }
  const unsigned textAlpha = (flags & PIX_DT_USEALPHA) ? PIX_Alpha(mColor) : 255u;
  int lines = 0;
  for (const unsigned char* line = begin;; ++lines) {
    const unsigned char* stop = std::find(line, end, '\n');
    int x0 = rect->left;
    // Placing the line needs its width first, so it is measured before drawing. PIX_DT_CENTER wins
    // when both flags are set: width 100 and w 31 give left + 34.
    if (flags & (PIX_DT_CENTER | PIX_DT_RIGHT)) {
      const int w = RunLine(mFont, line, stop, nullptr, nullptr, 0, 0, 0, 0);
      x0 = (flags & PIX_DT_CENTER) ? rect->left + (rect->right - rect->left - w) / 2 : rect->right - w;
    }
    // Each line's baseline is the rectangle's top plus lineHeight per earlier line, plus the
    // ascent.
    const int baseline = rect->top + lines * lineHeight + mFont->ascent;
    RunLine(mFont, line, stop, bitmap, &clip, x0, baseline, mColor, textAlpha);
    if (stop == end) break;
    line = stop + 1;
  }
  return (lines + 1) * lineHeight;
}
