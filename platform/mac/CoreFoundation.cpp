/*
 * Provides CoreFoundation's reference counting, immutable UTF-16 strings made from and written
 * back to UTF-8, ASCII or Mac Roman C strings, and an alert call whose outcome is scripted in
 * advance. Every object derives from CFStandInObject, whose atomic retain count CFRetain and
 * CFRelease adjust, and CFRelease deletes the object when that count reaches zero. A global
 * counter tracks live strings. CFUserNotificationDisplayAlert records its arguments and returns
 * the status and response last set by CFStandInScriptAlert. CFStandInAlertCount and
 * CFStandInLastAlert read those records back, and all of these calls share one mutex.
 */
#include "CoreFoundation.h"
#include "MacStandIn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// kCFAllocatorNull points at the one instance; only its address matters, since it lets that
// allocator compare unequal to the null default.
struct CFStandInAllocator {
  int unused;
};

namespace {

// Each string's constructor increments this and its destructor decrements it, so
// CFStandInLiveStrings counts strings not yet released to zero references.
std::atomic<CFIndex> gLiveStrings{0};

const CFStandInAllocator gNullAllocator{0};

// The upper half of Mac Roman, byte 0x80 upwards, as Unicode.
const UniChar kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// High units lead a surrogate pair and low units follow; EncodeUtf8 rejects either one out of
// place.
bool IsSurrogateHigh(UniChar u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsSurrogateLow(UniChar u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const unsigned char* s, std::u16string* out)
{
  // Stops at the terminating zero. Any malformed sequence fails the whole decode and leaves out
  // partly filled.
  while (*s) {
    unsigned c = *s++;
    unsigned cp;
    int more;
    unsigned min;
    if (c < 0x80) {
      out->push_back(static_cast<char16_t>(c));
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      // Each lead byte gives its payload bits, the number of continuation bytes, and the smallest
      // code point that form may carry. For example, C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
      cp = c & 0x1F, more = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, more = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, more = 3, min = 0x10000;
    } else {
      // Stray continuation bytes (0x80–0xBF) and lead bytes 0xF8 and above end up here.
      return false;
    }
    for (int i = 0; i < more; ++i) {
      const unsigned b = *s;
      if ((b & 0xC0) != 0x80) return false;  // also stops at the terminator
      cp = (cp << 6) | (b & 0x3F);
      ++s;
    }
    // Overlong forms fail the minimum test; for example, C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // Code points above the BMP become a surrogate pair. For example, U+1F600 less 0x10000 is
      // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(cp));
    }
  }
  return true;
}

bool EncodeUtf8(const std::u16string& text, std::string* out)
{
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned cp = text[i];
    if (IsSurrogateHigh(static_cast<UniChar>(cp))) {
      // A high surrogate needs a low one right after it. A lone unit of either kind fails, and out
      // keeps the bytes already written.
      if (i + 1 >= text.size() || !IsSurrogateLow(text[i + 1])) return false;
      // Reverses the split: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The ++i
      // consumes the low unit.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00u);
    } else if (IsSurrogateLow(static_cast<UniChar>(cp))) {
      return false;
    }
    // Writes one to four bytes, chosen by the code point's range.
    if (cp < 0x80) {
      out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return true;
}

bool Decode(const char* cStr, CFStringEncoding encoding, std::u16string* out)
{
  const unsigned char* s = reinterpret_cast<const unsigned char*>(cStr);
  // Appends to out. Any encoding other than the three listed fails.
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return DecodeUtf8(s, out);
    case kCFStringEncodingASCII:
      for (; *s; ++s) {
        if (*s >= 0x80) return false;
        out->push_back(*s);
      }
      return true;
    case kCFStringEncodingMacRoman:
      // Every byte has a mapping, so Mac Roman decoding never fails.
      for (; *s; ++s) out->push_back(*s < 0x80 ? *s : kMacRomanHigh[*s - 0x80]);
      return true;
    default:
      return false;
  }
}

bool Encode(const std::u16string& text, CFStringEncoding encoding, std::string* out)
{
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return EncodeUtf8(text, out);
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
      // ASCII and Mac Roman share this loop, and units below 0x80 pass through unchanged. Other
      // units fail for ASCII; for Mac Roman they become 0x80 plus their index in the table, found
      // by linear search, and fail when absent.
      for (const char16_t u : text) {
        if (u < 0x80) {
          out->push_back(static_cast<char>(u));
          continue;
        }
        if (encoding == kCFStringEncodingASCII) return false;
        int byte = -1;
        for (int i = 0; i < 128 && byte < 0; ++i)
          if (kMacRomanHigh[i] == u) byte = 0x80 + i;
        if (byte < 0) return false;
        out->push_back(static_cast<char>(byte));
      }
      return true;
    default:
      return false;
  }
}

const CFStandInObject* ObjectOf(CFTypeRef object)
{
  // Null aborts with a message rather than being dereferenced.
  if (!object) {
    std::fputs("CoreFoundation stand-in: CFRetain or CFRelease of NULL\n", stderr);
    std::abort();
  }
  return static_cast<const CFStandInObject*>(object);
}

// Shared by the alert calls under lock. status and response are what the next alert returns; count
// and last describe the alerts made so far.
struct AlertScript {
  std::mutex lock;
  SInt32 status = 0;
  CFOptionFlags response = kCFUserNotificationDefaultResponse;
  int count = 0;
  CFStandInAlert last;
};

AlertScript& Script()
{
  static AlertScript script;
  return script;
}

}  // namespace

struct CFStandInString : CFStandInObject {
  // The text is const, so a string never changes after construction.
  explicit CFStandInString(std::u16string text) : mText(std::move(text)) { ++gLiveStrings; }
  ~CFStandInString() override { --gLiveStrings; }
  const std::u16string mText;
};

CFStandInObject::~CFStandInObject() = default;

// The default allocator is null and kCFAllocatorNull is a real address, so the NoCopy call can
// tell them apart.
const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFAllocatorRef kCFAllocatorNull = &gNullAllocator;

CFTypeRef CFRetain(CFTypeRef object)
{
  // Relaxed ordering is enough here, because the caller already holds a reference that keeps the
  // object alive.
  ObjectOf(object)->mRetainCount.fetch_add(1, std::memory_order_relaxed);
  return object;
}

void CFRelease(CFTypeRef object)
{
  const CFStandInObject* o = ObjectOf(object);
  // acq_rel makes the thread that drops the last reference see every other thread's writes before
  // it deletes the object.
  if (o->mRetainCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef object) { return ObjectOf(object)->mRetainCount.load(); }

// The allocator is ignored. A null cStr, or text that fails to decode, gives null.
CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* cStr, CFStringEncoding encoding)
{
  if (!cStr) return nullptr;
  std::u16string text;
  if (!Decode(cStr, encoding, &text)) return nullptr;
  return new CFStandInString(std::move(text));
}

CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator)
{
  CFStringRef s = CFStringCreateWithCString(alloc, cStr, encoding);
  // The buffer is released with std::free unless contentsDeallocator is kCFAllocatorNull, and this
  // happens even when decoding failed and s is null.
  if (cStr && contentsDeallocator != kCFAllocatorNull) std::free(const_cast<char*>(cStr));
  return s;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars)
{
  // A negative count, or a positive count with null chars, gives null; a count of zero makes an
  // empty string.
  if (numChars < 0 || (numChars > 0 && !chars)) return nullptr;
  return new CFStandInString(std::u16string(reinterpret_cast<const char16_t*>(chars), numChars));
}

CFIndex CFStringGetLength(CFStringRef string) { return static_cast<CFIndex>(string->mText.size()); }

void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer)
{
  // The range must lie within the string, and buffer must hold range.length units.
  std::memcpy(buffer, string->mText.data() + range.location, sizeof(UniChar) * range.length);
}

Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding)
{
  std::string bytes;
  // Fails on a null string or buffer, or on text the encoding cannot represent.
  if (!string || !buffer || !Encode(string->mText, encoding, &bytes)) return false;
  // The terminator needs room too; "abc" needs a bufferSize of at least 4.
  if (static_cast<CFIndex>(bytes.size()) + 1 > bufferSize) return false;
  std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return true;
}

CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding)
{
  switch (encoding) {
    case kCFStringEncodingUTF8:
      return length * 3;  // a surrogate pair, two units, takes four bytes
    case kCFStringEncodingASCII:
    case kCFStringEncodingMacRoman:
      // One byte per unit; unknown encodings give kCFNotFound.
      return length;
    default:
      return kCFNotFound;
  }
}

namespace {

// For a null string, has is false and text is empty; otherwise text holds the string as UTF-8.
void Record(CFStringRef s, bool* has, std::string* text)
{
  *has = s != nullptr;
  text->clear();
  if (s) EncodeUtf8(s->mText, text);
}

}  // namespace

SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                      CFURLRef soundURL, CFURLRef localizationURL, CFStringRef alertHeader,
                                      CFStringRef alertMessage, CFStringRef defaultButtonTitle,
                                      CFStringRef alternateButtonTitle, CFStringRef otherButtonTitle,
                                      CFOptionFlags* responseFlags)
{
  AlertScript& script = Script();
  std::lock_guard<std::mutex> hold(script.lock);
  CFStandInAlert& a = script.last;
  a.timeout = timeout;
  a.flags = flags;
  a.hasIcon = iconURL != nullptr;
  a.hasSound = soundURL != nullptr;
  a.hasLocalization = localizationURL != nullptr;
  Record(alertHeader, &a.hasHeader, &a.header);
  Record(alertMessage, &a.hasMessage, &a.message);
  Record(defaultButtonTitle, &a.hasDefaultButton, &a.defaultButton);
  Record(alternateButtonTitle, &a.hasAlternateButton, &a.alternateButton);
  Record(otherButtonTitle, &a.hasOtherButton, &a.otherButton);
  // Every call counts, whatever the scripted status.
  ++script.count;
  // responseFlags is written only when the scripted status is 0 and the pointer is non-null.
  if (script.status == 0 && responseFlags) *responseFlags = script.response;
  return script.status;
}

void CFStandInScriptAlert(SInt32 status, CFOptionFlags response)
{
  AlertScript& script = Script();
  std::lock_guard<std::mutex> hold(script.lock);
  // Takes effect from the next alert onwards.
  script.status = status;
  script.response = response;
}

int CFStandInAlertCount()
{
  AlertScript& script = Script();
  std::lock_guard<std::mutex> hold(script.lock);
  return script.count;
}

CFStandInAlert CFStandInLastAlert()
{
  AlertScript& script = Script();
  std::lock_guard<std::mutex> hold(script.lock);
  // Returns a copy taken under the lock, so a later alert cannot change it.
  return script.last;
}

CFIndex CFStandInLiveStrings() { return gLiveStrings.load(); }
