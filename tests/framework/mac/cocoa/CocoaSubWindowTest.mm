// The editor's Cocoa view in a borderless child window over a host's
// (stand-in Carbon) window, bridged to AppKit; and the automation click.
#include "CocoaFixture.h"

#include "CocoaWindowBridge.h"

namespace {
// A stand-in host window of the given content size.
WindowRef NewCarbonWindow(short width, short height)
{
  const Rect content{100, 100, static_cast<short>(100 + height), static_cast<short>(100 + width)};
  WindowRef w = nullptr;
  CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &content, &w);
  return w;
}

NSUInteger VisibleWindows()
{
  NSUInteger n = 0;
  NSArray* all = [NSApp windows];
  for (NSUInteger i = 0; i < [all count]; ++i)
    if ([[all objectAtIndex:i] isVisible]) ++n;
  return n;
}
}  // namespace

TEST_F(CocoaTest, AttachingPutsTheViewInAChildWindowCentredOnTheHost)
{
  const struct {
    short hostWidth;
    int offset;
  } cases[] = {{kW - 20, 0}, {kW + 1, 0}, {kW + 101, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hostWidth);
    WindowRef carbon = NewCarbonWindow(c.hostWidth, 300);
    mEditor->AttachSubWindow(carbon);
    auto* view = static_cast<IGraphicsCocoa*>(mEditor->GetWindow());
    ASSERT_NE(view, nil);
    NSWindow* child = [view window];
    NSWindow* host = [child parentWindow];
    ASSERT_NE(host, nil);
    EXPECT_EQ(MacCarbonWindowOfCocoaWindow(host), carbon);
    EXPECT_EQ([child frame].origin.x - [host frame].origin.x, c.offset);
    EXPECT_EQ([child frame].origin.y, [host frame].origin.y);
    mEditor->RemoveSubWindow();
    DisposeWindow(carbon);
  }
}

TEST_F(CocoaTest, DetachingLeavesNoViewTimerOrWindowBehind)
{
  const NSUInteger before = VisibleWindows();
  WindowRef carbon = NewCarbonWindow(400, 300);
  mEditor->AttachSubWindow(carbon);
  mEditor->AttachSubWindow(carbon);  // again: the first host and child go first
  IGraphicsCocoa* view = static_cast<IGraphicsCocoa*>(mEditor->GetWindow());
  [view retain];
  NSWindow* host = [[[view window] parentWindow] retain];
  ASSERT_TRUE(PumpUntil([&] { return [[view window] isVisible]; }));
  EXPECT_EQ(VisibleWindows(), before + 2);

  mEditor->RemoveSubWindow();
  EXPECT_FALSE(mEditor->WindowIsOpen());
  EXPECT_EQ([view timer], nil);
  EXPECT_EQ([view superview], nil);
  EXPECT_EQ(MacCarbonWindowOfCocoaWindow(host), nullptr);
  PumpUntil([] { return false; }, 10);  // the child's delayed ordering-front is cancelled
  EXPECT_EQ(VisibleWindows(), before);
  mEditor->RemoveSubWindow();  // nothing attached: only closes
  [host release];
  [view release];
  DisposeWindow(carbon);
}

TEST_F(CocoaTest, RemovingAHostWithoutChildWindowsStillTakesItDown)
{
  WindowRef carbon = NewCarbonWindow(400, 300);
  mEditor->AttachSubWindow(carbon);
  NSWindow* child = [static_cast<NSView*>(mEditor->GetWindow()) window];
  NSWindow* host = [child parentWindow];
  [host removeChildWindow:child];
  mEditor->RemoveSubWindow();
  EXPECT_FALSE(mEditor->WindowIsOpen());
  EXPECT_EQ(MacCarbonWindowOfCocoaWindow(host), nullptr);
  DisposeWindow(carbon);
}

TEST_F(CocoaTest, TheAutomationClickGoesToTheHostWindow)
{
  WindowRef carbon = NewCarbonWindow(kW, kH);
  mEditor->AttachSubWindow(carbon);
  NSView* view = static_cast<NSView*>(mEditor->GetWindow());
  NSWindow* child = [view window];
  MacHostEvents().clear();
  mInput.clear();
  const NSUInteger both = NSCommandKeyMask | NSControlKeyMask;

  [view mouseDown:Mouse(child, NSLeftMouseDown, PixelCentre(20, 20), both)];  // on the spy, parameter 3
  EXPECT_TRUE(mInput.empty());
  ASSERT_EQ(MacHostEvents().size(), 1u);
  EXPECT_EQ(MacHostEvents()[0].kind, static_cast<UInt32>(kEventMouseDown));
  EXPECT_NEAR(MacHostEvents()[0].location.x, 20.5, 1.0);
  EXPECT_NEAR(MacHostEvents()[0].location.y, 20.5, 1.0);
  EXPECT_EQ(mEditor->GetLastClickedParamForPTAutomation(), 3);

  // On the background: an ordinary click with the right button and Control.
  [view mouseDown:Mouse(child, NSLeftMouseDown, PixelCentre(70, 20), both)];
  ASSERT_EQ(mInput.size(), 1u);
  EXPECT_TRUE(mInput[0].mod.rightButton);
  EXPECT_TRUE(mInput[0].mod.control);
  mEditor->RemoveSubWindow();
  DisposeWindow(carbon);
}

TEST_F(CocoaTest, TheAutomationClickWithoutAHostWindowIsAnOrdinaryClick)
{
  IGraphicsCocoa* view = OpenInWindow();
  NSWindow* w = [view window];
  MacHostEvents().clear();
  [w sendEvent:Mouse(w, NSLeftMouseDown, PixelCentre(20, 20), NSCommandKeyMask | NSControlKeyMask)];
  EXPECT_TRUE(MacHostEvents().empty());
  ASSERT_EQ(mInput.size(), 1u);
  EXPECT_EQ(mInput[0].what, "down");
  EXPECT_TRUE(mInput[0].mod.rightButton && mInput[0].mod.control);
}
