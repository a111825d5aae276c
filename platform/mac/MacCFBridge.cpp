// Where the window stand-in's UTF-16 texts meet CoreFoundation strings.
#include "CoreFoundation.h"
#include "MacInternal.h"

// Copies every UTF-16 unit of the string into out, replacing what out held; it fails only for a
// null string or a null out, and an empty string gives an empty out.
bool MacCopyCFStringUtf16(CFStringRef string, std::u16string* out)
{
  if (!string || !out) return false;
  const CFIndex n = CFStringGetLength(string);
  std::u16string text(static_cast<size_t>(n), u'\0');
  // The copy is skipped for an empty string, so no range of length zero is requested.
  if (n > 0) CFStringGetCharacters(string, CFRangeMake(0, n), reinterpret_cast<UniChar*>(&text[0]));
  *out = text;
  return true;
}

// The new string gets text's units; the null allocator is the default one.
CFStringRef MacCreateCFStringUtf16(const std::u16string& text)
{
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()),
                                      static_cast<CFIndex>(text.size()));
}
