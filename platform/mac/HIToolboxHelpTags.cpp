// Stand-in Carbon HIToolbox, help tags and the theme cursor: both only
// recorded, for tests to look at. See HIToolbox.h.
#include "MacInternal.h"

namespace {
struct HelpTags {
  MacHelpTagState tag;
  ThemeCursor cursor = kThemeArrowCursor;
};
HelpTags& H()
{
  static HelpTags tags;
  return tags;
}
}  // namespace

OSStatus HMDisplayTag(const HMHelpContentRec* content)
{
  if (!content || content->version != kMacHelpVersion) return paramErr;
  MacHelpTagState& t = H().tag;
  t.shown = true;
  t.hotRect = content->absHotRect;
  t.side = content->tagSide;
  t.text.clear();
  if (content->content[0].contentType == kHMCFStringLocalizedContent) {
    std::u16string text;
    if (MacCopyCFStringUtf16(content->content[0].u.tagCFString, &text)) t.text = MacEditTextUtf8Of(text);
  }
  ++t.displayCount;
  return noErr;
}

OSStatus HMHideTag()
{
  H().tag.shown = false;
  return noErr;
}

const MacHelpTagState& MacHelpTag() { return H().tag; }

OSStatus SetThemeCursor(ThemeCursor cursor)
{
  H().cursor = cursor;
  return noErr;
}
ThemeCursor MacThemeCursor() { return H().cursor; }

void MacResetHelpTags() { H() = HelpTags{}; }
