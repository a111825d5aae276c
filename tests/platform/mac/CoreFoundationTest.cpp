// The CoreFoundation stand-in: string encodings both ways, reference counts,
// and the scripted alert.
#include "CoreFoundation.h"
#include "MacStandIn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the code units through CFStringGetCharacters into a buffer sized by CFStringGetLength, so
// the length is in UTF-16 units and a surrogate pair counts as two.
std::u16string Units(CFStringRef s)
{
  std::u16string u(static_cast<size_t>(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFStringGetLength(s)), reinterpret_cast<UniChar*>(u.data()));
  return u;
}

// The text in an encoding through a buffer of the platform's maximum size;
// "<fails>" when the conversion fails.
std::string Bytes(CFStringRef s, CFStringEncoding encoding)
{
  // The maximum size excludes the terminator, and CFStringGetCString needs room for it, hence the
  // extra byte.
  std::vector<char> buffer(CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), encoding) + 1);
  if (!CFStringGetCString(s, buffer.data(), static_cast<CFIndex>(buffer.size()), encoding)) return "<fails>";
  return buffer.data();
}

// One round-trip case: bytes in the given encoding and the UTF-16 units they must decode to.
struct EncodingCase {
  const char* what;
  CFStringEncoding encoding;
  const char* bytes;
  std::u16string units;
};

}  // namespace

TEST(CoreFoundationStrings, DecodeAndEncodeBackEachEncoding)
{
  const EncodingCase cases[] = {
      {"ASCII", kCFStringEncodingASCII, "Drive 4", u"Drive 4"},
      {"UTF-8 two and three bytes", kCFStringEncodingUTF8, "Z\xC3\xBCrich \xE2\x82\xAC",
       u"Z\u00FCrich \u20AC"},
      {"UTF-8 four bytes, a surrogate pair", kCFStringEncodingUTF8, "\xF0\x9F\x8E\xB8", u"\U0001F3B8"},
      {"Mac Roman letters", kCFStringEncodingMacRoman, "\x8A\x8E\x9F", u"\u00E4\u00E9\u00FC"},
      {"Mac Roman euro, ligature, Apple logo", kCFStringEncodingMacRoman, "\xDB\xDE\xF0",
       u"\u20AC\uFB01\uF8FF"},
      {"empty", kCFStringEncodingUTF8, "", u""},
  };
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is decoded, its length and units compared, then encoded back with the same
    // encoding, so every entry must survive the round trip unchanged.
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, c.bytes, c.encoding);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(CFStringGetLength(s), static_cast<CFIndex>(c.units.size()));
    EXPECT_EQ(Units(s), c.units);
    EXPECT_EQ(Bytes(s, c.encoding), c.bytes);
    CFRelease(s);
  }
}

TEST(CoreFoundationStrings, BytesInvalidInTheEncodingMakeNoString)
{
  // Each pair is bytes and an encoding in which they are not valid; creation must return null, not
  // a string with replaced characters.
  const std::pair<const char*, CFStringEncoding> cases[] = {
      {"caf\xE9", kCFStringEncodingUTF8},           // a Latin-1 byte
      {"\x80", kCFStringEncodingUTF8},              // a lone continuation byte
      {"\xC0\x80", kCFStringEncodingUTF8},          // overlong
      {"\xED\xA0\x80", kCFStringEncodingUTF8},      // an encoded surrogate
      {"\xE2\x82", kCFStringEncodingUTF8},          // cut short by the terminator
      {"\xF4\x90\x80\x80", kCFStringEncodingUTF8},  // beyond U+10FFFF
      {"\xC3\xA4", kCFStringEncodingASCII},
      {"text", 0x0500},  // an encoding the stand-in lacks
  };
  for (const auto& [bytes, encoding] : cases) {
    EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, bytes, encoding), nullptr) << bytes;
  }
  // A null byte pointer also gives null.
  EXPECT_EQ(CFStringCreateWithCString(kCFAllocatorDefault, nullptr, kCFStringEncodingUTF8), nullptr);
}

TEST(CoreFoundationStrings, ConvertsBetweenEncodingsOnlyWhereTheTargetHoldsTheText)
{
  // The same text is encoded to two targets: Mac Roman holds the accented letter and ASCII does
  // not, so Bytes reports the failure.
  CFStringRef accented = CFStringCreateWithCString(nullptr, "\xC3\xA9t\xC3\xA9", kCFStringEncodingUTF8);
  EXPECT_EQ(Bytes(accented, kCFStringEncodingMacRoman), "\x8Et\x8E");
  EXPECT_EQ(Bytes(accented, kCFStringEncodingASCII), "<fails>");

  // Mac Roman read as what it is, not as UTF-8 or Latin-1.
  CFStringRef roman = CFStringCreateWithCString(nullptr, "\xA5 \xD0", kCFStringEncodingMacRoman);
  EXPECT_EQ(Bytes(roman, kCFStringEncodingUTF8), "\xE2\x80\xA2 \xE2\x80\x93");

  CFStringRef cjk = CFStringCreateWithCString(nullptr, "\xE6\x9D\xB1", kCFStringEncodingUTF8);
  EXPECT_EQ(Bytes(cjk, kCFStringEncodingMacRoman), "<fails>");

  // An unpaired surrogate is accepted from UTF-16 units and kept as given, but it has no UTF-8
  // form, so encoding it fails.
  const UniChar lone[] = {u'a', 0xD83C};
  CFStringRef broken = CFStringCreateWithCharacters(nullptr, lone, 2);
  EXPECT_EQ(Units(broken), u"a\xD83C");
  EXPECT_EQ(Bytes(broken, kCFStringEncodingUTF8), "<fails>");

  for (CFStringRef s : {accented, roman, cjk, broken}) CFRelease(s);
}

TEST(CoreFoundationStrings, GetCStringNeedsRoomForTheTerminator)
{
  // The literal is split so that b is not read as part of the preceding hexadecimal escape. The
  // text takes three bytes in UTF-8 and two in Mac Roman; the size passed counts the terminator,
  // so 3 fails for UTF-8 and succeeds for Mac Roman.
  CFStringRef s = CFStringCreateWithCString(nullptr,
                                            "\xC3\xA4"
                                            "b",
                                            kCFStringEncodingUTF8);
  char buffer[4];
  EXPECT_FALSE(CFStringGetCString(s, buffer, 3, kCFStringEncodingUTF8));
  ASSERT_TRUE(CFStringGetCString(s, buffer, 4, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer,
               "\xC3\xA4"
               "b");
  EXPECT_TRUE(CFStringGetCString(s, buffer, 3, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer,
               "\x8A"
               "b");
  CFRelease(s);
}

TEST(CoreFoundationStrings, NoCopyStringsOwnTheirTextOnlyWhenGivenADeallocator)
{
  // The live count is checked relative to its value here, so the test holds whatever count it
  // starts from.
  const CFIndex before = CFStandInLiveStrings();
  char kept[] = "Yes";
  // With kCFAllocatorNull the string does not take ownership, so the stack array kept is never
  // freed by the release.
  CFStringRef s = CFStringCreateWithCStringNoCopy(nullptr, kept, kCFStringEncodingMacRoman, kCFAllocatorNull);
  EXPECT_STREQ(kept, "Yes");  // still the caller's

  char* owned = static_cast<char*>(std::malloc(3));
  std::memcpy(owned, "No", 3);
  // With kCFAllocatorDefault the string takes ownership of the malloc'd bytes, so owned must not
  // be used or freed after this call.
  CFStringRef t = CFStringCreateWithCStringNoCopy(nullptr, owned, kCFStringEncodingUTF8, kCFAllocatorDefault);
  EXPECT_EQ(Bytes(t, kCFStringEncodingUTF8), "No");  // a copy: the bytes were freed (asan: leak otherwise)

  EXPECT_EQ(CFStandInLiveStrings(), before + 2);
  // CFRetain returns its argument and raises the count to 2; the first CFRelease only lowers it
  // again, so s stays readable until the second.
  EXPECT_EQ(CFRetain(s), s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(Bytes(s, kCFStringEncodingUTF8), "Yes");
  CFRelease(s);
  CFRelease(t);
  EXPECT_EQ(CFStandInLiveStrings(), before);
}

// Releasing null must abort with a message containing NULL instead of being ignored.
TEST(CoreFoundationStringsDeathTest, ReleasingNullAborts) { EXPECT_DEATH(CFRelease(nullptr), "NULL"); }

TEST(CoreFoundationAlert, AnswersFromTheScriptAndRecordsWhatWasShown)
{
  CFStringRef title = CFStringCreateWithCString(nullptr, "Caf\xC3\xA9", kCFStringEncodingUTF8);
  CFStringRef yes = CFStringCreateWithCString(nullptr, "Yes", kCFStringEncodingUTF8);
  const int shown = CFStandInAlertCount();

  // Scripts the next alert: the status CFUserNotificationDisplayAlert returns and the response it
  // writes on success.
  CFStandInScriptAlert(0, kCFUserNotificationOtherResponse);
  CFOptionFlags response = 99;
  EXPECT_EQ(CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr,
                                           title, nullptr, yes, nullptr, nullptr, &response),
            0);
  EXPECT_EQ(response, kCFUserNotificationOtherResponse);
  // Arguments passed as null are recorded as absent, not empty: only a header and a default button
  // were given.
  const CFStandInAlert a = CFStandInLastAlert();
  EXPECT_EQ(a.flags, kCFUserNotificationNoteAlertLevel);
  EXPECT_TRUE(a.hasHeader);
  EXPECT_EQ(a.header, "Caf\xC3\xA9");
  EXPECT_FALSE(a.hasMessage);
  EXPECT_EQ(a.defaultButton, "Yes");
  EXPECT_FALSE(a.hasAlternateButton);
  EXPECT_FALSE(a.hasOtherButton);

  // A failed alert writes no response.
  CFStandInScriptAlert(-1, kCFUserNotificationAlternateResponse);
  response = 99;
  EXPECT_EQ(
      CFUserNotificationDisplayAlert(0, 0, nullptr, nullptr, nullptr, title, title, yes, yes, yes, &response),
      -1);
  EXPECT_EQ(response, 99u);
  // Both alerts count as shown, the failed one included.
  EXPECT_EQ(CFStandInAlertCount(), shown + 2);

  CFStandInScriptAlert(0, kCFUserNotificationDefaultResponse);
  CFRelease(title);
  CFRelease(yes);
}
