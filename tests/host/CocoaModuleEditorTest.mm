// The editor through the loaded module in an AppKit host's window: the
// routine that hands the plug-in a parent view opens the editor there and
// closes it, the window shows what the headless editor draws with the same
// settings, and a drag on a knob reaches the host as control tokens that
// change the control once delivered back.
#include "FourCC.h"
#include "HostModule.h"
#include "IGraphicsHeadless.h"
#include "PIX.h"
#include "ZarquelLayout.h"
#include "framework/graphics/RecordingPlug.h"
#include "support/AppKitTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CocoaModuleEditor : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ZqMakeTestApplication(); }

  void SetUp() override
  {
    mPool = [[NSAutoreleasePool alloc] init];
    HostModule::Options o;
    o.tokenService = true;
    std::string error;
    ASSERT_TRUE(mModule.Load(ZQ_MODULE_PATH, o, &error)) << error;
    ASSERT_EQ(mModule.R()->NewInstance(1, 44100, &mInstance), ZqNoErr);
    int16_t top = 0, left = 0;
    ASSERT_EQ(mModule.R()->GetViewRect(mInstance, &top, &left, &mHeight, &mWidth), ZqNoErr);
    mWindow = [[NSWindow alloc] initWithContentRect:NSMakeRect(40, 40, mWidth, mHeight)
                                          styleMask:NSTitledWindowMask
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    [mWindow setReleasedWhenClosed:NO];
    [mWindow orderFront:nil];
  }

  void TearDown() override
  {
    if (mInstance) mModule.R()->DeleteInstance(mInstance);
    [mWindow close];
    [mWindow release];
    [mPool release];
  }

  NSArray* Subviews() { return [[mWindow contentView] subviews]; }

  // The window position of the centre of editor pixel (x, y): the view is
  // not flipped.
  NSPoint PixelCentre(int x, int y) const { return NSMakePoint(x + 0.5, mHeight - y - 0.5); }

  HostModule mModule;
  ZqInstance* mInstance = nullptr;
  int16_t mWidth = 0, mHeight = 0;
  NSWindow* mWindow = nil;
  NSAutoreleasePool* mPool = nil;
};

TEST_F(CocoaModuleEditor, OpensInTheHostsViewAndClosesWithoutAViewLeft)
{
  NSView* parent = [mWindow contentView];
  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, parent), ZqNoErr);
  ASSERT_EQ([Subviews() count], 1u);
  NSView* editor = [Subviews() objectAtIndex:0];
  EXPECT_EQ([editor frame].size.width, 640);
  EXPECT_EQ([editor frame].size.height, 385);
  EXPECT_EQ([editor frame].origin.x, 0);
  EXPECT_EQ([editor frame].origin.y, 0);

  // Opening again replaces the view rather than adding a second one.
  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, parent), ZqNoErr);
  EXPECT_EQ([Subviews() count], 1u);

  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, nullptr), ZqNoErr);
  EXPECT_EQ([Subviews() count], 0u);
  // Closing a closed editor, and an instance deleted while open, are harmless.
  EXPECT_EQ(mModule.R()->SetCocoaView(mInstance, nullptr), ZqNoErr);
  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, parent), ZqNoErr);
  EXPECT_EQ(mModule.R()->DeleteInstance(mInstance), ZqNoErr);
  mInstance = nullptr;
  EXPECT_EQ([Subviews() count], 0u);

  EXPECT_EQ(mModule.R()->SetCocoaView(nullptr, parent), ZqBadArgErr);
}

TEST_F(CocoaModuleEditor, TheWindowShowsWhatTheHeadlessEditorDrawsWithTheSameSettings)
{
  // Highpass, Lowpass, Tone, Drive, Output in plain units through the host
  // controls, and as the effect normalizes them.
  const double plain[5] = {20.0, 8000.0, -4.0, 4.0, 1.0};
  const double normalized[5] = {0.0, (8000.0 - 1000.0) / 21000.0, (-4.0 + 10.0) / 20.0, (4.0 - 1.0) / 6.0,
                                0.5};
  for (int i = 0; i < 5; ++i) {
    int32_t value = 0;
    ASSERT_EQ(mModule.R()->ContinuousToControl(mInstance, ZqControlOfParam(i), plain[i], &value), ZqNoErr);
    ASSERT_EQ(mModule.R()->UpdateControlValue(mInstance, ZqControlOfParam(i), value), ZqNoErr);
  }
  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, [mWindow contentView]), ZqNoErr);
  NSView* view = [Subviews() objectAtIndex:0];
  // The editor's timer draws the controls into its surface; the window shows it.
  ZqPumpUntil([] { return false; }, 20);
  const std::vector<uint32_t> shown = ZqReadBack(view);
  ASSERT_EQ(shown.size(), static_cast<size_t>(mWidth * mHeight));

  RecordingPlug plug(5);
  auto* headless = new IGraphicsHeadless(&plug, mWidth, mHeight, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(headless);
  plug.AttachGraphics(headless);
  for (int i = 0; i < 5; ++i) headless->SetParameterFromPlug(i, normalized[i], true);
  IRECT all(0, 0, mWidth, mHeight);
  headless->Draw(&all);
  const PIX_SysBitmap* surface = headless->GetDrawBitmap();
  int wrong = 0;
  for (int y = 0; y < mHeight; ++y)
    for (int x = 0; x < mWidth; ++x)
      if (shown[static_cast<size_t>(y * mWidth + x)] != surface->getPixel(x, y) && wrong++ < 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << shown[y * mWidth + x] << " vs "
                      << surface->getPixel(x, y);
  EXPECT_EQ(wrong, 0);
}

TEST_F(CocoaModuleEditor, ADragOnTheDriveKnobReachesTheHostsControl)
{
  ASSERT_EQ(mModule.R()->SetCocoaView(mInstance, [mWindow contentView]), ZqNoErr);
  [mWindow display];
  const int32_t driveControl = ZqControlOfParam(ZarquelLayout::kDrive);
  int32_t before = 0;
  mModule.R()->GetControlValue(mInstance, driveControl, &before);
  mModule.TakeTokens();

  const ZarquelLayout::Knob& drive = ZarquelLayout::kKnobs[0];
  ASSERT_EQ(drive.paramIdx, ZarquelLayout::kDrive);
  const NSPoint down = PixelCentre(drive.x + 40, drive.y + 40);
  [mWindow sendEvent:ZqMouseEvent(mWindow, NSLeftMouseDown, down)];
  [mWindow sendEvent:ZqMouseEvent(mWindow, NSLeftMouseDragged, NSMakePoint(down.x, down.y + 60))];
  [mWindow sendEvent:ZqMouseEvent(mWindow, NSLeftMouseUp, NSMakePoint(down.x, down.y + 60))];

  ZqControlInfo driveInfo;
  ASSERT_EQ(mModule.R()->GetControlInfo(mInstance, driveControl, &driveInfo), ZqNoErr);
  const std::vector<HostModule::Token> tokens = mModule.TakeTokens();
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens.front().what, FourCC("TUCH"));
  EXPECT_EQ(tokens.back().what, FourCC("RLSE"));
  for (const HostModule::Token& t : tokens) {
    EXPECT_EQ(static_cast<uint32_t>(t.arg1), driveInfo.id);
    mModule.RecordToken(t);
  }
  EXPECT_GE(mModule.DeliverTokens(mInstance), 1);
  int32_t after = 0;
  mModule.R()->GetControlValue(mInstance, driveControl, &after);
  EXPECT_GT(after, before);
}

}  // namespace
