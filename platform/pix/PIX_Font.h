// PIX: fonts and text. A Windows-style font call (CreateFont) makes a native
// font on FreeType, chosen by fontconfig: the face asked for when the machine
// has it, otherwise DejaVu Sans Mono, or failing that the machine's monospace. PIX_CachedFont draws
// UTF-8 text with a native font into a PIX bitmap and measures it.
//
// Native font heights follow the Windows rule: a positive height is the
// cell height (ascent + descent) in pixels, a negative one the em size.
// GetLineHeight() is the font's ascent + descent in whole pixels. The
// escapement and orientation are accepted and ignored (text is drawn
// horizontally); width 0 keeps the face's own proportions.
//
// Threading: CreateFont and DeleteObject may run on any thread (the shared
// FreeType and fontconfig state is guarded inside). A native font and a
// PIX_CachedFont carry their own lock, so drawing with one font from two
// threads is safe, if serialised. Nothing here touches the audio thread.
#pragma once

#include "PIX_Bitmap.h"

// The native font handle.
typedef struct PIX_NativeFont* HFONT;

// Windows-style rectangle for DrawText.
struct RECT {
  int left, top, right, bottom;
};

// Windows font weights and qualities used by callers.
enum {
  FW_NORMAL = 400,
  FW_BOLD = 700,
  DEFAULT_QUALITY = 0,
  NONANTIALIASED_QUALITY = 3,
  ANTIALIASED_QUALITY = 4
};

// Makes a native font, or null when no face can be found or opened. Weight
// >= 600 asks for a bold face (emboldened when the face has none), italic
// for an italic or oblique one (slanted when it has none). Quality 3 renders
// without antialiasing; every other value antialiases. Underline and
// strike-out draw one-pixel rules. Character set, precisions and pitch and
// family are accepted and ignored. faceName null, empty or missing from the
// machine gives DejaVu Sans Mono (or "monospace" where that is missing too).
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, unsigned long italic,
                 unsigned long underline, unsigned long strikeOut, unsigned long charSet,
                 unsigned long outPrecision, unsigned long clipPrecision, unsigned long quality,
                 unsigned long pitchAndFamily, const char* faceName);

// Frees a native font; null is ignored. Returns whether a font was freed.
bool DeleteObject(HFONT font);

// The family name of the face a native font uses (for reports and tests).
const char* PIX_FontFamily(HFONT font);

// SetFromHFont flags.
enum {
  PIX_FONT_OWNHFONT = 0x200,  // the font object deletes the native font
  PIX_FONT_NATIVE = 0x400     // draw with the native renderer (always so here)
};

// DrawText flags.
enum {
  PIX_DT_CALCRECT = 0x1,        // draw nothing; set right/bottom to the extent
  PIX_DT_CENTER = 0x4,          // centred across the rectangle
  PIX_DT_RIGHT = 0x20,          // flush with the rectangle's right edge
  PIX_DT_NOCLIP = 0x100,        // clip to the bitmap only, not the rectangle
  PIX_DT_USEALPHA = 0x40000000  // the text colour's alpha scales the text
};

// The kit's font interface.
class PIX_IFont {
public:
  virtual ~PIX_IFont() {}
  virtual int GetLineHeight() = 0;
  virtual void SetTextColor(PIX_Pixel color) = 0;
  virtual PIX_Pixel GetTextColor() = 0;
  // Draws len bytes of UTF-8 text (len < 0: up to the NUL) into the bitmap,
  // starting at the rectangle's top, placed across it by the flags; a "\n"
  // starts a new line. With PIX_DT_CALCRECT nothing is drawn and
  // rect->right, rect->bottom become rect->left + width, rect->top + height
  // (the bitmap may then be null). Returns the text's height in pixels,
  // 0 when nothing could be done.
  virtual int DrawText(PIX_IBitmap* bitmap, const char* text, int len, RECT* rect, int flags) = 0;
};

// A font object that draws with a native font.
class PIX_CachedFont : public PIX_IFont {
public:
  PIX_CachedFont();
  ~PIX_CachedFont() override;
  PIX_CachedFont(const PIX_CachedFont&) = delete;
  PIX_CachedFont& operator=(const PIX_CachedFont&) = delete;

  // Uses the native font from now on. With PIX_FONT_OWNHFONT the object
  // deletes it when given another one and when destroyed; passing the
  // handle it already holds keeps it.
  void SetFromHFont(HFONT font, int flags);
  HFONT GetHFont() { return mFont; }

  int GetLineHeight() override;
  void SetTextColor(PIX_Pixel color) override { mColor = color; }
  PIX_Pixel GetTextColor() override { return mColor; }
  int DrawText(PIX_IBitmap* bitmap, const char* text, int len, RECT* rect, int flags) override;

private:
  HFONT mFont = nullptr;
  bool mOwnsFont = false;
  PIX_Pixel mColor = PIX_MakePixel(255, 0, 0, 0);
};
