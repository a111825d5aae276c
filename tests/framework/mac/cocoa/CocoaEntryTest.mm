// Popup menus, the text entry's formatter and commit, and the desktop
// services of the Cocoa path.
#include "CocoaFixture.h"

#import "IGraphicsMacCocoa.h"
#include "IParam.h"
#include "IPopupMenu.h"

#include <string>

// The menu, receiver and formatter classes are private to the view's source:
// the tests find them by the names the runtime registered, and call what these
// protocols declare.
@protocol ZqMenuReceiver
- (IPopupMenu*)chosenIPopupMenu;
@end

@protocol ZqMenuFromIPopupMenu
// clang-format off
- (id)initWithIPopupMenuAndReciever:(IPopupMenu*)menu :(NSView*)receiver;
// clang-format on
@end

@protocol ZqEntryFormatter
- (void)setAcceptableCharacterSet:(NSCharacterSet*)characterSet;
- (void)setMaximumLength:(int)length;
@end

namespace {
std::string Str(NSString* s) { return FromNSString(s); }

Class CocoaClass(const char* name)
{
  Class c = objc_getClass(name);
  EXPECT_NE(c, Nil) << name;
  return c;
}

NSView<ZqMenuReceiver>* NewMenuReceiver()
{
  return [[CocoaClass(ZQ_COCOA_CLASS_NAME(IGraphicsMenuRcvr)) alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)];
}

NSMenu* NewMenu(IPopupMenu* menu, NSView* receiver)
{
  return [[CocoaClass(ZQ_COCOA_CLASS_NAME(IGraphicsNSMenu)) alloc]
      initWithIPopupMenuAndReciever:(menu):(receiver)];
}
}  // namespace

TEST(CocoaClasses, CarryTheProductSuffixOverTheirAppKitBases)
{
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"IGraphicsCocoa_vZarquel_rtas", "NSView"},      {"IGraphicsMenuRcvr_vZarquel_rtas", "NSView"},
      {"IGraphicsNSMenu_vZarquel_rtas", "NSMenu"},     {"CocoaFormatter_vZarquel_rtas", "NSFormatter"},
      {"CustomCocoaWindow_vZarquel_rtas", "NSWindow"},
  };
  for (const auto& c : cases) {
    Class cls = objc_getClass(c.name);
    ASSERT_NE(cls, Nil) << c.name;
    EXPECT_STREQ(class_getName(class_getSuperclass(cls)), c.base) << c.name;
  }
  EXPECT_STREQ(ZQ_COCOA_CLASS_NAME(IGraphicsCocoa), "IGraphicsCocoa_vZarquel_rtas");
  EXPECT_STREQ(ZQ_COCOA_QUOTE(IGraphicsCocoa), "IGraphicsCocoa_vZarquel_rtas");  // the name in code
}

class CocoaMenuTest : public CocoaTest {
protected:
  // One, a separator, Two (checked), Head (header), Off (disabled) and
  // More with the submenu A, B.
  void SetUp() override
  {
    CocoaTest::SetUp();
    mTop.mNumberPrefix = 2;
    mTop.AddItem(new IPopupMenuItem("One"));
    mTop.AddItem(new IPopupMenuItem("", MenuItemFlagSeparator));
    mTop.AddItem(new IPopupMenuItem("Two", MenuItemFlagChecked));
    mTop.AddItem(new IPopupMenuItem("Head", MenuItemFlagHeader));
    mTop.AddItem(new IPopupMenuItem("Off", MenuItemFlagDisabled));
    mSub.AddItem(new IPopupMenuItem("A"));
    mSub.AddItem(new IPopupMenuItem("B"));
    mTop.AddItem(new IPopupMenuItem("More"))->submenu = &mSub;
    mReceiver = NewMenuReceiver();
    mMenu = NewMenu(&mTop, mReceiver);
  }
  void TearDown() override
  {
    [mMenu release];
    [mReceiver release];
    CocoaTest::TearDown();
  }

  IPopupMenu mTop, mSub;
  NSView<ZqMenuReceiver>* mReceiver = nil;
  NSMenu* mMenu = nil;
};

TEST_F(CocoaMenuTest, BuildsOneItemForEachItemNumberedByPosition)
{
  ASSERT_EQ([mMenu numberOfItems], 6);
  EXPECT_EQ(Str([[mMenu itemAtIndex:0] title]), "01: One");
  EXPECT_TRUE([[mMenu itemAtIndex:1] isSeparatorItem]);
  EXPECT_EQ(Str([[mMenu itemAtIndex:2] title]), "03: Two");
  EXPECT_EQ([[mMenu itemAtIndex:2] state], NSOnState);
  EXPECT_EQ([[mMenu itemAtIndex:3] indentationLevel], 1);
  EXPECT_TRUE([[mMenu itemAtIndex:3] isEnabled]);
  EXPECT_FALSE([[mMenu itemAtIndex:4] isEnabled]);
  EXPECT_TRUE([[mMenu itemAtIndex:5] hasSubmenu]);
  EXPECT_EQ([[[mMenu itemAtIndex:5] submenu] numberOfItems], 2);
}

TEST_F(CocoaMenuTest, PrefixOneIsAMinimumWidth)
{
  IPopupMenu twelve;
  twelve.mNumberPrefix = 1;
  for (int i = 0; i < 12; ++i) twelve.AddItem(new IPopupMenuItem("x"));
  NSMenu* menu = NewMenu(&twelve, mReceiver);
  EXPECT_EQ(Str([[menu itemAtIndex:0] title]), "1: x");
  EXPECT_EQ(Str([[menu itemAtIndex:9] title]), "10: x");
  [menu release];
}

TEST_F(CocoaMenuTest, TheChoiceReachesTheReceiverWithItsMenu)
{
  EXPECT_EQ([mReceiver chosenIPopupMenu], nullptr);  // closed without a choice
  EXPECT_EQ(mTop.mChosenIndex, -1);

  [mMenu performActionForItemAtIndex:2];
  EXPECT_EQ([mReceiver chosenIPopupMenu], &mTop);
  EXPECT_EQ(mTop.mChosenIndex, 2);

  mTop.mChosenIndex = -1;
  [[[mMenu itemAtIndex:5] submenu] performActionForItemAtIndex:1];
  EXPECT_EQ([mReceiver chosenIPopupMenu], &mSub);
  EXPECT_EQ(mSub.mChosenIndex, 1);
  EXPECT_EQ(mTop.mChosenIndex, -1);
}

TEST_F(CocoaMenuTest, TextsThatAreNotUtf8StillMakeItems)
{
  IPopupMenu odd;
  odd.AddItem(new IPopupMenuItem("caf\xe9"));
  NSMenu* menu = NewMenu(&odd, mReceiver);
  ASSERT_EQ([menu numberOfItems], 1);
  EXPECT_EQ([[[menu itemAtIndex:0] title] length], 4u);
  [menu release];
}

TEST(CocoaFormatter, HoldsTheCharacterSetAndTheLength)
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const struct {
    NSString* chars;
    int maxLength;
    NSString* text;
    bool accepted;
  } cases[] = {
      {@"0123456789.-+", 7, @"-12.5", true},
      {@"0123456789.-+", 7, @"1e3", false},
      {@"0123456789.-+", 7, @"12345678", false},
      {@"0123456789.-+", 7, @"1-2+", true},
      {@"0123456789.-+", 7, @"", true},
      {@"0123456789-+", 7, @"1.5", false},
      {@"", 7, @"1", false},
      {@"", 7, @"", true},
      {@"0123456789", -1, @"123456789012", true},  // a negative length limits nothing
  };
  for (const auto& c : cases) {
    NSFormatter<ZqEntryFormatter>* f = [[CocoaClass(ZQ_COCOA_CLASS_NAME(CocoaFormatter)) alloc] init];
    NSMutableCharacterSet* set = [[NSMutableCharacterSet alloc] init];
    [set addCharactersInString:c.chars];
    [f setAcceptableCharacterSet:set];
    [set release];
    [f setMaximumLength:c.maxLength];
    NSString* replacement = nil;
    NSString* error = nil;
    EXPECT_EQ([f isPartialStringValid:c.text newEditingString:&replacement errorDescription:&error] == YES,
              c.accepted)
        << Str(c.text) << " in " << Str(c.chars);
    EXPECT_EQ(replacement, nil);
    EXPECT_EQ(error, nil);
    [f release];
  }
  [pool release];
}

class CocoaEntryTest : public CocoaTest {
protected:
  void SetUp() override
  {
    CocoaTest::SetUp();
    mView = OpenInWindow();
    mPlug->GetParamAtIdx(3)->InitDouble("Spy", 0.0, 0.0, 100.0, 0.01, "");
    mPlug->mEvents.clear();
  }
  IControl* Spy() { return mEditor->GetControl(1); }
  IParam* SpyParam() { return mPlug->GetParamAtIdx(3); }
  void Open(const char* text, IText style = IText())
  {
    IRECT r = kSpyRect;
    mEditor->CreateTextEntry(Spy(), &style, &r, text, SpyParam());
  }
  IGraphicsCocoa* mView = nil;
};

TEST_F(CocoaEntryTest, OpensAFieldOverTheControlInTheStyle)
{
  IText style;
  style.size = 10;
  style.align = TextAlignFar;
  Open("12", style);
  NSTextField* field = [mView textField];
  ASSERT_NE(field, nil);
  EXPECT_EQ(Str([field stringValue]), "12");
  EXPECT_EQ([[field font] pointSize], 9.0);
  EXPECT_EQ([field alignment], NSRightTextAlignment);
  const NSRect frame = [field frame];
  EXPECT_EQ(frame.origin.x, 10);
  EXPECT_EQ(frame.origin.y, kH - 1 - 50);
  EXPECT_EQ(frame.size.width, 41);
  EXPECT_EQ([mView editedControl], Spy());

  // A second request while one is open changes nothing.
  IRECT other = kKnobRect;
  IText plain;
  mEditor->CreateTextEntry(mEditor->GetControl(2), &plain, &other, "x", nullptr);
  EXPECT_EQ([mView textField], field);
  EXPECT_EQ([mView editedControl], Spy());
}

TEST_F(CocoaEntryTest, ACommitSetsTheParameterThroughTheEditor)
{
  Open("12");
  [[mView textField] setStringValue:@"42"];
  [mView controlTextDidEndEditing:nil];
  EXPECT_EQ([mView textField], nil);
  EXPECT_EQ([mView editedControl], nullptr);
  ASSERT_FALSE(mPlug->GUIValues().empty());
  EXPECT_NEAR(mPlug->GUIValues().back(), 0.42, 1e-9);
  EXPECT_TRUE(PumpUntil([] { return true; }));  // the released field goes with the pool, not in the callback
}

TEST_F(CocoaEntryTest, ATextTheFormatterRefusesChangesNothingAtCommit)
{
  // Typing is not held to the formatter here: the commit checks again.
  for (NSString* text : {@"1e3", @"12345678"}) {
    Open("12");
    [[mView textField] setStringValue:text];
    [mView controlTextDidEndEditing:nil];
    EXPECT_TRUE(mPlug->GUIValues().empty()) << Str(text);
    EXPECT_EQ([mView textField], nil);
  }
}

TEST_F(CocoaEntryTest, EndingWithoutACommitDropsTheText)
{
  Open("12");
  [[mView textField] setStringValue:@"42"];
  [mView scrollWheel:Mouse([mView window], NSScrollWheel, PixelCentre(120, 80), 0, 0, 1.0)];
  EXPECT_EQ([mView textField], nil);

  Open("12");
  [[mView textField] setStringValue:@"42"];
  mEditor->ForceEndUserEdit();
  EXPECT_EQ([mView textField], nil);
  for (double v : mPlug->GUIValues()) EXPECT_NE(v, 0.42);
}

TEST_F(CocoaEntryTest, ATextThatIsNotUtf8StillOpens)
{
  Open("\xff\xfe");
  ASSERT_NE([mView textField], nil);
  EXPECT_EQ([[[mView textField] stringValue] length], 2u);
}

TEST_F(CocoaTest, AWebAddressIsTakenOnlyByItsScheme)
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const struct {
    const char* text;
    bool made, file;
  } cases[] = {
      {"https://example.org/a", true, false},
      {"HTTP://example.org", true, false},
      {"/home/me/http-files/a.txt", true, true},
      {"/tmp/shttp://x", true, true},
      {"", false, false},
      {nullptr, false, false},
  };
  for (const auto& c : cases) {
    NSURL* url = MacURLForOpening(c.text);
    EXPECT_EQ(url != nil, c.made) << (c.text ? c.text : "null");
    if (url) {
      EXPECT_EQ([url isFileURL] == YES, c.file) << c.text;
    }
  }
  [pool release];
}

TEST_F(CocoaTest, OpenURLSaysFalseWhenNothingIsOpened)
{
  EXPECT_FALSE(mEditor->OpenURL("", nullptr, nullptr, nullptr));
  EXPECT_FALSE(mEditor->OpenURL(nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CocoaTest, TheFilePromptExpandsTheTildeAndFiltersOnlyWithAList)
{
  KIT_String empty, given;
  given.Set("/tmp/x");
  EXPECT_EQ(Str(MacPromptFolder(&empty)), Str([NSHomeDirectory() stringByAppendingPathComponent:@"Desktop"]));
  EXPECT_EQ(Str(MacPromptFolder(&given)), "/tmp/x");
  EXPECT_EQ(MacPromptFileTypes(nullptr), nil);
  EXPECT_EQ(MacPromptFileTypes(""), nil);
  EXPECT_EQ([MacPromptFileTypes("png jpg") count], 2u);

  // A closed editor shows no panel: the file comes back empty, dir as it was.
  KIT_String file, dir;
  file.Set("a.png");
  dir.Set("~/somewhere");
  mEditor->PromptForFile(&file, FileActionOpen, &dir, "png");
  EXPECT_EQ(std::string(file.Get()), "");
  EXPECT_EQ(std::string(dir.Get()), "~/somewhere");
}
