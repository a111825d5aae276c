// The editor through the loaded module, opened the way a host opens it: a
// host window, the view's size, its port; mouse input from the window
// reaching the host as touch, value and release; the automation click
// choosing a control; the snapshot command's pixels against the headless
// editor's.
#include "Carbon.h"
#include "HostModule.h"
#include "IGraphicsHeadless.h"
#include "MacStandIn.h"
#include "PIX.h"
#include "ZarquelLayout.h"
#include "framework/graphics/RecordingPlug.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Offset between the window coordinates given to MacInjectMouse and the view's own coordinates.
// The automation test subtracts it before calling ChooseControl, so a point 70 down in the view is
// injected at window y 92.
constexpr float kTitle = 22;

class ModuleEditor : public ::testing::Test {
protected:
  // Every test starts from a reset platform, a module loaded with the token service on, one
  // instance, and a window whose content area has the view's size. The view is not attached yet,
  // so each test calls OpenView when it needs it.
  void SetUp() override
  {
    MacResetPlatform();
    HostModule::Options o;
    o.tokenService = true;
    std::string error;
    ASSERT_TRUE(mModule.Load(ZQ_MODULE_PATH, o, &error)) << error;
    ASSERT_EQ(mModule.R()->NewInstance(1, 44100, &mInstance), 0);
    ASSERT_EQ(mModule.R()->GetViewRect(mInstance, &mTop, &mLeft, &mBottom, &mRight), 0);
    // Rect is top, left, bottom, right. The view's bottom and right are added to 100, so a view
    // whose rect starts at 0,0 and measures 640 by 385 gets a content area from 100,100 to
    // 485,740.
    const Rect content{100, 100, static_cast<short>(100 + mBottom), static_cast<short>(100 + mRight)};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &content, &mWindow), noErr);
  }
  void TearDown() override
  {
    // mInstance stays null if SetUp stopped before NewInstance, and then nothing is deleted.
    if (mInstance) mModule.R()->DeleteInstance(mInstance);
    MacResetPlatform();
  }

  // Handing the instance the window's port opens the editor. Passing nullptr closes it again, as
  // the timer test does.
  void OpenView() { ASSERT_EQ(mModule.R()->SetViewPort(mInstance, GetWindowPort(mWindow)), 0); }

  HostModule mModule;
  ZqInstance* mInstance = nullptr;
  WindowRef mWindow = nullptr;
  int16_t mTop = 0, mLeft = 0, mBottom = 0, mRight = 0;
};

TEST_F(ModuleEditor, ADragOnTheDriveKnobReachesTheHostAndTheSound)
{
  // The same 640 by 385 size that the snapshot test expects of the PNG.
  EXPECT_EQ(mRight - mLeft, 640);
  EXPECT_EQ(mBottom - mTop, 385);
  OpenView();
  // Drive is parameter 3 in the host's parameter order, and its host control number is written
  // here as that index plus two.
  const int32_t driveControl = 3 + 2;
  int32_t before = 0;
  // Read before any input, so the comparison after delivery shows only the drag's effect.
  mModule.R()->GetControlValue(mInstance, driveControl, &before);

  // The knob's corner is at 47,70 in the view. Going 40 pixels in each direction and adding kTitle
  // to y gives window point 87,132.
  const float x = 47 + 40, y = kTitle + 70 + 40;  // inside the Drive knob
  MacInjectMouse(mWindow, kEventMouseDown, x, y);
  // A drag of 60 pixels upward, which the test expects to raise Drive.
  MacInjectMouse(mWindow, kEventMouseDragged, x, y - 60);
  MacInjectMouse(mWindow, kEventMouseUp, x, y - 60);
  const std::vector<HostModule::Token> tokens = mModule.TakeTokens();
  // At least a touch, one value and a release. Only the first and last are checked by kind, so any
  // number of value tokens may come between them.
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens.front().what, MacFourCC("TUCH"));
  EXPECT_EQ(tokens.back().what, MacFourCC("RLSE"));
  bool valueSent = false;
  for (const HostModule::Token& t : tokens) valueSent |= t.what == MacFourCC("CAVL");
  EXPECT_TRUE(valueSent);
  // The view's edit only posts tokens. Recording them and delivering them to the instance is what
  // moves the control, and the checks on after below rely on this.
  for (const HostModule::Token& t : tokens) mModule.RecordToken(t);
  mModule.DeliverTokens(mInstance);

  int32_t after = 0;
  mModule.R()->GetControlValue(mInstance, driveControl, &after);
  EXPECT_GT(after, before);
  double drive = 0;
  mModule.R()->ControlToContinuous(mInstance, driveControl, after, &drive);
  // Drive runs from 1 to 7, so a value above 1.5 means the drag moved it well past its default of
  // 1.
  EXPECT_GT(drive, 1.5);

  // The new drive is heard: a quiet sine comes out louder than at drive 1.
  std::vector<float> in(512), outL(512), outR(512);
  // A sine with a peak of 0.05, fed identically to both channels.
  for (size_t i = 0; i < in.size(); ++i) in[i] = 0.05f * static_cast<float>(std::sin(0.05 * i));
  const float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {outL.data(), outR.data()};
  ASSERT_EQ(mModule.R()->RenderAudio(mInstance, ins, outs, 512), 0);
  // The peak is read before the fresh instance renders into the same outL and outR buffers,
  // because that render overwrites them.
  float peakDriven = 0;
  for (float v : outL) peakDriven = std::max(peakDriven, std::fabs(v));
  // Puts the edited instance's Drive back to its starting control value. The comparison uses a
  // fresh instance at default settings instead.
  mModule.R()->UpdateControlValue(mInstance, driveControl, before);
  ZqInstance* plain = nullptr;
  ASSERT_EQ(mModule.R()->NewInstance(1, 44100, &plain), 0);
  ASSERT_EQ(mModule.R()->RenderAudio(plain, ins, outs, 512), 0);
  float peakPlain = 0;
  for (float v : outL) peakPlain = std::max(peakPlain, std::fabs(v));
  mModule.R()->DeleteInstance(plain);
  // The driven output's peak must be at least 20 percent above the plain instance's peak.
  EXPECT_GT(peakDriven, peakPlain * 1.2f);
}

TEST_F(ModuleEditor, TheAutomationClickChoosesTheControlUnderIt)
{
  OpenView();
  const ZarquelLayout::Knob& drive = ZarquelLayout::kKnobs[0];
  // The case coordinates below aim at kKnobs[0], so it must be the Drive knob.
  ASSERT_EQ(drive.paramIdx, ZarquelLayout::kDrive);
  // The host's automation shortcut: Command and Control with the main button.
  const UInt32 automation = cmdKey | controlKey;
  const struct {
    const char* what;
    float x, y;
    int32_t control;
  } cases[] = {
      {"Drive knob", drive.x + 40.f, kTitle + drive.y + 40.f, ZqControlOfParam(ZarquelLayout::kDrive)},
      {"background", 10, kTitle + 10, 0},
      {"meter", ZarquelLayout::kMeterX + 2.f, kTitle + ZarquelLayout::kMeterY + 2.f, 0},
  };
  // Each case presses and releases with the automation modifiers held, then asks the instance
  // which control the click chose.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MacInjectMouse(mWindow, kEventMouseDown, c.x, c.y, kEventMouseButtonPrimary, automation);
    MacInjectMouse(mWindow, kEventMouseUp, c.x, c.y, kEventMouseButtonPrimary, automation);
    int32_t chosen = -1;
    // ChooseControl takes view coordinates with y first, which is the window y minus kTitle. A
    // click on nothing answers 0, as the background and meter cases expect.
    ASSERT_EQ(mModule.R()->ChooseControl(mInstance, static_cast<int16_t>(c.y - kTitle),
                                         static_cast<int16_t>(c.x), &chosen),
              0);
    EXPECT_EQ(chosen, c.control);
    // Each click is answered once.
    ASSERT_EQ(mModule.R()->ChooseControl(mInstance, 0, 0, &chosen), 0);
    EXPECT_EQ(chosen, 0);
    // Choosing is not editing: the knob is neither touched nor moved.
    for (const HostModule::Token& t : mModule.TakeTokens()) {
      EXPECT_NE(t.what, MacFourCC("TUCH"));
      EXPECT_NE(t.what, MacFourCC("CAVL"));
    }
  }
  // A null out pointer is refused with ZqBadArgErr rather than answered.
  EXPECT_EQ(mModule.R()->ChooseControl(mInstance, 0, 0, nullptr), ZqBadArgErr);
}

TEST_F(ModuleEditor, TheTimerRedrawsOnlyWhatChangedAndClosingLeavesNothing)
{
  // Counts taken before any view is opened. Each round must return to them once the view is
  // closed.
  const MacLiveObjects before = MacCountLiveObjects();
  // Two rounds, so that reopening after a close is checked too and anything left behind by each
  // open would add up.
  for (int round = 0; round < 2; ++round) {
    OpenView();
    // Runs the event loop long enough for the view's timer to tick.
    MacRunEventLoop(40);
    ASSERT_GT(MacUpdateWindow(mWindow), 0);  // the first tick draws everything
    MacRunEventLoop(200);
    // The draw log is emptied so that its back entry afterwards is the wheel's redraw.
    MacDrawLog().clear();
    EXPECT_EQ(MacUpdateWindow(mWindow), 0);  // nothing changed: nothing to draw

    // A turn of the Tone knob redraws the Tone knob's area alone.
    MacInjectWheel(mWindow, 284 + 20, kTitle + 249 + 20, kEventMouseWheelAxisY, 3);
    MacRunEventLoop(40);
    // Exactly one area is drawn. Its corner must be that of kKnobs[4].
    ASSERT_EQ(MacUpdateWindow(mWindow), 1);
    const Rect area = MacDrawLog().back().area;
    EXPECT_EQ(area.left, ZarquelLayout::kKnobs[4].x);
    EXPECT_EQ(area.top, ZarquelLayout::kKnobs[4].y);
    // Narrower than 100 pixels, so only the knob was redrawn and not the 640-wide view.
    EXPECT_LT(area.right - area.left, 100);

    // A nullptr port closes the view. After that, the platform's counts of controls, handlers and
    // timers must match the ones taken before opening.
    ASSERT_EQ(mModule.R()->SetViewPort(mInstance, nullptr), 0);
    const MacLiveObjects after = MacCountLiveObjects();
    EXPECT_EQ(after.controls, before.controls);
    EXPECT_EQ(after.handlers, before.handlers);
    EXPECT_EQ(after.timers, before.timers);
  }
}

TEST(SnapshotCommand, PixelsEqualTheHeadlessEditorWithTheSameSettings)
{
  const zqtest::TempFolder dir("zq-snapshot");
  ASSERT_TRUE(dir.Made());
  const std::string out = dir.Path("snapshot.png");
  // Runs the host binary's snapshot command with three settings. Its standard output is discarded,
  // and a nonzero exit status fails the test.
  const std::string cmd = std::string(ZQ_HOST_PATH) + " snapshot " + out +
                          " --set Drive=4 --set Tone=-4 --set Lowpass=8000 >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::unique_ptr<PIX_MemBitmap> shot(PIX_LoadPNG(out.c_str(), nullptr));
  ASSERT_NE(shot, nullptr);
  ASSERT_EQ(shot->getWidth(), 640);
  ASSERT_EQ(shot->getHeight(), 385);

  // The same layout built into a headless editor of the same size, using the same artwork folder
  // as the host.
  RecordingPlug plug(5);
  auto* editor = new IGraphicsHeadless(&plug, 640, 385, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(editor);
  plug.AttachGraphics(editor);
  // Highpass, Lowpass, Tone, Drive, Output as the effect normalizes them.
  const double values[5] = {0.0, (8000.0 - 1000.0) / 21000.0, (-4.0 + 10.0) / 20.0, (4.0 - 1.0) / 6.0, 0.5};
  for (int i = 0; i < 5; ++i) editor->SetParameterFromPlug(i, values[i], true);
  IRECT all(0, 0, 640, 385);
  editor->Draw(&all);
  const PIX_SysBitmap* headless = editor->GetDrawBitmap();
  int differing = 0;
  for (int y = 0; y < 385; ++y)
    for (int x = 0; x < 640; ++x) differing += shot->getPixel(x, y) != headless->getPixel(x, y);
  EXPECT_EQ(differing, 0);
  std::remove(out.c_str());
}

}  // namespace
