// Fonts on FreeType and fontconfig (first cut: no fonts yet).
#include "PIX_Font.h"

HFONT CreateFont(int, int, int, int, int, unsigned long, unsigned long, unsigned long,
                 unsigned long, unsigned long, unsigned long, unsigned long, unsigned long,
                 const char*) {
  return nullptr;
}
bool DeleteObject(HFONT) { return false; }
const char* PIX_FontFamily(HFONT) { return ""; }

PIX_CachedFont::PIX_CachedFont() {}
PIX_CachedFont::~PIX_CachedFont() {}
void PIX_CachedFont::SetFromHFont(HFONT font, int flags) {
  mFont = font;
  mOwnsFont = (flags & PIX_FONT_OWNHFONT) != 0;
}
int PIX_CachedFont::GetLineHeight() { return 0; }
int PIX_CachedFont::DrawText(PIX_IBitmap*, const char*, int, RECT*, int) { return 0; }
