// Stand-in Carbon HIToolbox, one-line edit-text fields: their control data
// (text, selection, font style, single-line flag), their own editing of the
// keys their handlers pass on, and their text as UTF-8. See HIToolbox.h.
#include "MacInternal.h"

#include <algorithm>
#include <cstring>

// Default editing of a one-line text field: the field's own handling of a
// key that its installed handlers passed on.
OSStatus MacEditTextDefault(ControlRef c, EventRef e)
{
  // Both start at zero because GetEventParameter returns an error and leaves the buffer alone when
  // a parameter is missing; a key event with neither parameter falls through to the final else and
  // is not handled.
  char ch = 0;
  UInt32 code = 0;
  // Only the first byte of the character codes is read: GetEventParameter copies the smaller of
  // the buffer size, here 1, and the stored size.
  GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
  GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  std::u16string& t = c->text;
  // The stored selection may be reversed or may lie past the text after edits, so s and end order
  // it and clamp it to the text length; for example selStart 5 and selEnd 2 on a 3-unit text give
  // s 2 and end 3.
  int s = std::clamp<int>(std::min(c->selStart, c->selEnd), 0, static_cast<int>(t.size()));
  int end = std::clamp<int>(std::max(c->selStart, c->selEnd), 0, static_cast<int>(t.size()));
  if (code == 123 || code == 124) {  // left, right
    // A collapsed caret moves one unit left or right, held within 0 and the text length, while a
    // range collapses to its left or right edge without moving further; for example s 2, end 5
    // with code 124 puts the caret at 5.
    int caret = code == 123 ? (s == end ? std::max(0, s - 1) : s)
                            : (s == end ? std::min(static_cast<int>(t.size()), end + 1) : end);
    c->selStart = c->selEnd = static_cast<SInt16>(caret);
    return noErr;
  }
  // Key codes 125 and 126 return noErr, so RunChain ends the dispatch there and no later handler
  // or the host sees them.
  if (code == 125 || code == 126) return noErr;
  // With a range selected, the whole range is erased whichever of the two characters came in; with
  // a collapsed caret, 8 widens the range one unit to the left and 127 one unit to the right,
  // unless the caret already sits at that edge, in which case nothing is erased.
  if (ch == 8 || ch == 127) {
    if (s == end) {
      if (ch == 8 && s > 0) --s;
      else if (ch == 127 && end < static_cast<int>(t.size())) ++end;
    }
    // Worked case: text "abc", caret at 2, character 8: s becomes 1, one unit is erased to leave
    // "ac", and the caret lands at 1.
    t.erase(static_cast<size_t>(s), static_cast<size_t>(end - s));
  } else if (static_cast<unsigned char>(ch) >= 32 || ch == 9 || ch == 27) {
    // Returning eventNotHandledErr lets RunChain go on to the steps after this one, up to the
    // host.
    if (ch == 9 || ch == 27) return eventNotHandledErr;  // no tabs or escapes in a one-line field
    // The single byte goes in as one UTF-16 unit in place of the selected range, so typing over a
    // selection of any length replaces it with one character.
    t.replace(static_cast<size_t>(s), static_cast<size_t>(end - s), 1, static_cast<char16_t>(ch));
    ++s;
  } else {
    // Other bytes below 32 are passed on unhandled, with text and selection untouched.
    return eventNotHandledErr;
  }
  // After either an insertion or a deletion the selection collapses to a caret at s: just past the
  // inserted character, or where the erased range began.
  c->selStart = c->selEnd = static_cast<SInt16>(s);
  return noErr;
}

// ---------------------------------------------------------------- control data

namespace {
// A high surrogate followed by a low one is joined into one code point; any other unit, a lone
// surrogate included, is encoded as a three-byte sequence from its own value. For example U+D83D
// U+DE00 gives 0x1F600, written as F0 9F 98 80.
std::string Utf8Of(const std::u16string& text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // The low surrogate is consumed by ++i, so the loop skips it on the next turn.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Worked case: U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
}  // namespace

// A null control yields an empty string rather than an error.
std::string MacEditTextUtf8(ControlRef control) { return control ? Utf8Of(control->text) : std::string(); }
// Lets callers that hold UTF-16 text outside any control, such as help-tag content, use the same
// encoder.
std::string MacEditTextUtf8Of(const std::u16string& text) { return Utf8Of(text); }

// Only edit-text controls are accepted, the part code is ignored, and each tag demands an exact
// data size, so a mismatched size gives paramErr with the control unchanged.
OSStatus SetControlData(ControlRef control, ControlPartCode, ResType tag, Size size, const void* data)
{
  if (!control || !data) return paramErr;
  if (control->kind != MacControlKind::EditText) return errUnknownControl;
  switch (tag) {
    case kControlEditTextSelectionTag: {
      if (size != sizeof(ControlEditTextSelectionRec)) return paramErr;
      ControlEditTextSelectionRec sel;
      std::memcpy(&sel, data, sizeof sel);
      // n is the text length in UTF-16 units, which bounds both ends of the selection.
      const SInt16 n = static_cast<SInt16>(control->text.size());
      control->selStart = std::clamp<SInt16>(sel.selStart, 0, n);
      // selEnd is clamped from selStart upwards, so the stored range is never reversed; for
      // example {6, 1} on a 4-unit text becomes {4, 4}.
      control->selEnd = std::clamp<SInt16>(sel.selEnd, control->selStart, n);
      return noErr;
    }
    case kControlFontStyleTag:
      if (size != sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(&control->fontStyle, data, sizeof control->fontStyle);
      return noErr;
    case kControlEditTextSingleLineTag:
      if (size != sizeof(Boolean)) return paramErr;
      // Any nonzero byte counts as true.
      control->singleLine = *static_cast<const Boolean*>(data) != 0;
      return noErr;
    // data points at the CFStringRef itself, so the reference is copied out of it before its
    // characters are copied into the control's UTF-16 text.
    case kControlEditTextCFStringTag: {
      if (size != sizeof(CFStringRef)) return paramErr;
      CFStringRef s;
      std::memcpy(&s, data, sizeof s);
      if (!MacCopyCFStringUtf16(s, &control->text)) return paramErr;
      // Setting the text puts a collapsed caret at its end.
      control->selStart = control->selEnd = static_cast<SInt16>(control->text.size());
      return noErr;
    }
    default:
      return errUnknownControl;
  }
}

// The give helper reports the full size through actualSize but copies at most bufferSize bytes,
// and copies nothing with a null buffer; for example a 10-byte UTF-8 text with bufferSize 4 yields
// actualSize 10 and 4 bytes copied.
OSStatus GetControlData(ControlRef control, ControlPartCode, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize)
{
  if (!control) return paramErr;
  if (control->kind != MacControlKind::EditText) return errUnknownControl;
  auto give = [&](const void* src, Size n) {
    if (actualSize) *actualSize = n;
    if (buffer) std::memcpy(buffer, src, static_cast<size_t>(std::min(n, bufferSize)));
    return noErr;
  };
  switch (tag) {
    case kControlEditTextSelectionTag: {
      const ControlEditTextSelectionRec sel{control->selStart, control->selEnd};
      return give(&sel, sizeof sel);
    }
    case kControlFontStyleTag:
      return give(&control->fontStyle, sizeof control->fontStyle);
    case kControlEditTextSingleLineTag: {
      const Boolean b = control->singleLine;
      return give(&b, sizeof b);
    }
    case kControlEditTextTextTag: {
      // The text goes out as UTF-8 bytes with no terminator; the size reported is the byte count,
      // not the number of UTF-16 units.
      const std::string utf8 = Utf8Of(control->text);
      return give(utf8.data(), static_cast<Size>(utf8.size()));
    }
    case kControlEditTextCFStringTag: {
      // The size check comes before any string is created, so a zero-size query never creates one;
      // GetControlDataSize answers this tag itself for that reason. Each successful call creates a
      // new string for the caller.
      if (bufferSize < static_cast<Size>(sizeof(CFStringRef))) return paramErr;
      CFStringRef s = MacCreateCFStringUtf16(control->text);
      if (!s) return memFullErr;
      return give(&s, sizeof s);
    }
    default:
      return errUnknownControl;
  }
}

// For the CFString tag the size is written even when the control is of the wrong kind or null,
// before the status is chosen; every other tag is measured by GetControlData with a zero-size null
// buffer, which copies nothing and for the text tag encodes the UTF-8 just to count its bytes.
OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size)
{
  if (!size) return paramErr;
  if (tag == kControlEditTextCFStringTag) {
    *size = sizeof(CFStringRef);
    return control && control->kind == MacControlKind::EditText ? OSStatus{noErr} : errUnknownControl;
  }
  return GetControlData(control, part, tag, 0, nullptr, size);
}
