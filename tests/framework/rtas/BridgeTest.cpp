// The editor bridge: view size, the view the library builds, ports that open
// and close the editor, redraw requests and the automation pick.
#include "Carbon.h"
#include "IFxCustomUI.h"
#include "IFxDigiView.h"
#include "IGraphicsHeadless.h"
#include "MacStandIn.h"
#include "RtasTestPlug.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

// A 640 by 385 editor that records where it was opened.
class PortEditor : public IGraphicsHeadless {
public:
  explicit PortEditor(IFxBase* plug) : IGraphicsHeadless(plug, 640, 385) {}
  void* OpenWindow(void* window, void* parent, short left, short top) override
  {
    mOpens.push_back({window, parent, left, top});
    return IGraphicsHeadless::OpenWindow(window, parent, left, top);
  }
  void CloseWindow() override
  {
    ++mCloses;
    IGraphicsHeadless::CloseWindow();
  }
  struct Open {
    void* window;
    void* parent;
    short left, top;
  };
  std::vector<Open> mOpens;
  int mCloses = 0;
};

class BridgeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MacResetPlatform();
    CCustomView::AddNewViewProc("IFxDigiView", CreateIFxDigiView);
    mProcess = std::make_unique<TestProcess>(RtasTestPlug::Doubles(5));
    mEditor = new PortEditor(mProcess->GetPlug());
    mKnob = new ProbeKnob(mProcess->GetPlug());
    mEditor->AttachControl(new ProbeKnob(mProcess->GetPlug(), -1, IRECT(0, 0, 640, 385)));
    mEditor->AttachControl(mKnob);
    mProcess->GetPlug()->AttachGraphics(mEditor);
    const Rect content{100, 100, 600, 800};
    CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &content, &mWindow);
  }
  void TearDown() override
  {
    mProcess.reset();
    CCustomView::ClearViewProcs();
    MacResetPlatform();
  }

  GrafPtr Port(short left, short top)
  {
    GrafPtr port = GetWindowPort(mWindow);
    const Rect bounds{top, left, static_cast<short>(top + 500), static_cast<short>(left + 700)};
    SetPortBounds(port, &bounds);
    return port;
  }

  struct ProbeKnob : IControl {
    explicit ProbeKnob(IFxBase* plug, int param = 3, IRECT r = IRECT(47, 70, 100, 120))
      : IControl(plug, r, param)
    {
    }
    bool Draw(IGraphics*) override { return true; }
  };

  std::unique_ptr<TestProcess> mProcess;
  PortEditor* mEditor = nullptr;  // owned by the plug
  ProbeKnob* mKnob = nullptr;
  WindowRef mWindow = nullptr;
};

TEST_F(BridgeTest, ViewRectIsTheEditorsSize)
{
  Rect r{1, 2, 3, 4};
  mProcess->GetViewRect(&r);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 385);
  EXPECT_EQ(r.right, 640);
}

TEST(BridgeWithoutEditor, NoPlugWritesNothingAndNoEditorReportsNoSize)
{
  TestProcess noEditor(RtasTestPlug::Doubles(1));
  Rect r{1, 2, 3, 4};
  noEditor.GetViewRect(&r);
  EXPECT_EQ(r.right, 0);  // the stored rectangle, never filled
  EXPECT_EQ(r.bottom, 0);
  Point where{0, 0};
  int32_t chosen = -1;
  EXPECT_EQ(noEditor.ChooseControl(where, &chosen), 0);
  EXPECT_EQ(chosen, 0);
}

TEST_F(BridgeTest, TheFirstPortThatPlacesTheViewFixesTheOffsets)
{
  struct Case {
    std::vector<std::pair<short, short>> ports;  // bounds left, top, in order
    short left, top;                             // offsets of the last open
  } cases[] = {
      {{{-12, -40}, {-30, -2}}, 12, 40},
      {{{0, 0}, {-5, -5}}, 5, 5},
      {{{3, -10}}, 0, 0},
      {{{-3, 10}}, 0, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Rect r;
    mProcess->GetViewRect(&r);
    for (auto [left, top] : c.ports) mProcess->SetViewPort(Port(left, top));
    ASSERT_EQ(mEditor->mOpens.size(), c.ports.size());
    EXPECT_EQ(mEditor->mOpens.back().window, mWindow);
    EXPECT_EQ(mEditor->mOpens.back().parent, nullptr);
    EXPECT_EQ(mEditor->mOpens.back().left, c.left);
    EXPECT_EQ(mEditor->mOpens.back().top, c.top);
    TearDown();
  }
}

TEST_F(BridgeTest, APortOpensOnlyOnceTheBridgeExistsAndNullCloses)
{
  CPlugInView* root = mProcess->CreateCPlugInView();
  ASSERT_NE(root, nullptr);
  mKnob->SetClean();
  mProcess->SetViewPort(Port(0, 0));
  ASSERT_EQ(mEditor->mOpens.size(), 1u);
  EXPECT_TRUE(mKnob->IsDirty());  // opening marks every control for redraw

  mProcess->SetViewPort(nullptr);
  EXPECT_EQ(mEditor->mCloses, 2);  // once before opening, once now
  auto* noResource = static_cast<CNoResourceView*>(root);
  EXPECT_EQ(noResource->GetNumSubviews(), 1);
  delete root;

  // Without a bridge a null port only disables the view, and a port opens nothing.
  TestProcess bare(RtasTestPlug::Doubles(1));
  bare.SetViewPort(nullptr);
  bare.SetViewPort(GetWindowPort(mWindow));
}

TEST_F(BridgeTest, RedrawRequestsReachTheEditorOnlyThroughABridge)
{
  IFxDigiView view;
  Rect area{0, 0, 10, 10};
  mKnob->SetClean();
  view.DrawContents(&area);  // no bridge yet: nothing
  EXPECT_FALSE(mKnob->IsDirty());

  CPlugInView* root = mProcess->CreateCPlugInView();
  Rect r;
  mProcess->GetViewRect(&r);
  mKnob->SetClean();
  static_cast<CNoResourceView*>(root)->DrawContents(&area);
  EXPECT_TRUE(mKnob->IsDirty());  // the whole editor, whatever the area
  delete root;
}

TEST_F(BridgeTest, ChooseControlAnswersTheLastAutomationClickOnce)
{
  EXPECT_EQ(mEditor->GetParamIdxForPTAutomation(60, 80), 3);
  Point where{0, 0};
  int32_t chosen = -1;
  EXPECT_EQ(mProcess->ChooseControl(where, &chosen), 0);
  EXPECT_EQ(chosen, 5);
  EXPECT_EQ(mProcess->ChooseControl(where, &chosen), 0);
  EXPECT_EQ(chosen, 0);
}

CPlugInView* ThrowingView() { throw std::bad_alloc(); }

TEST_F(BridgeTest, AFailedViewDeletesOnlyWhatThatCallMade)
{
  CPlugInView* first = mProcess->CreateCPlugInView();
  ASSERT_NE(first, nullptr);
  CPlugInView* again = mProcess->CreateCPlugInView();  // reuses the bridge
  ASSERT_NE(again, nullptr);

  CCustomView::AddNewViewProc("IFxDigiView", ThrowingView);
  EXPECT_EQ(mProcess->CreateCPlugInView(), nullptr);

  // The views made before still reach a live bridge: a port opens the editor
  // and their redraw requests arrive.
  mProcess->SetViewPort(Port(0, 0));
  EXPECT_EQ(mEditor->mOpens.size(), 1u);
  mKnob->SetClean();
  Rect area{0, 0, 1, 1};
  static_cast<CNoResourceView*>(first)->DrawContents(&area);
  EXPECT_TRUE(mKnob->IsDirty());
  delete first;
  delete again;

  // A failure when no bridge existed leaves none behind: the next call makes one.
  TestProcess fresh(RtasTestPlug::Doubles(1));
  EXPECT_EQ(fresh.CreateCPlugInView(), nullptr);
}

}  // namespace
