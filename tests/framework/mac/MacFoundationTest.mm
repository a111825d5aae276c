// The Objective-C++ build itself: C++ members inside Objective-C objects, and
// the UTF-8 conversions every Foundation call of the Mac layer goes through.
#include "MacFoundation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int gLive = 0;

struct Counted {
  Counted() { ++gLive; }
  ~Counted() { --gLive; }
  std::string text = "constructed";
};

}  // namespace

@interface ZQCountedHolder : NSObject {
@public
  Counted mCounted;
}
@end

@implementation ZQCountedHolder
@end

TEST(MacFoundation, CxxMembersOfObjectiveCObjectsAreConstructedAndDestroyed)
{
  MacAutoreleasePool pool;
  ZQCountedHolder* holder = [[ZQCountedHolder alloc] init];
  EXPECT_EQ(gLive, 1);
  EXPECT_EQ(holder->mCounted.text, "constructed");
  [holder release];
  EXPECT_EQ(gLive, 0);
}

TEST(MacFoundation, StringsConvertAsUtf8)
{
  MacAutoreleasePool pool;
  const char* text = "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC";  // Zurich with u-umlaut, two CJK characters
  NSString* s = ToNSString(text);
  ASSERT_NE(s, nil);
  EXPECT_EQ([s length], 9u);
  EXPECT_STREQ(FromNSString(s), text);

  EXPECT_EQ(ToNSString(nullptr), nil);
  EXPECT_EQ(ToNSString("\xFF\xFE"), nil);
  EXPECT_STREQ(FromNSString(nil), "");
}
