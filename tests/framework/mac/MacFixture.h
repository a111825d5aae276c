// Shared pieces of the Mac window layer's tests: a plug-in that records the
// host gestures, controls that record what the editor hands them and paint
// a solid colour, and a host window with the editor open in it.
#pragma once

#include "Carbon.h"
#include "IControl.h"
#include "IGraphicsCarbon.h"
#include "IGraphicsMac.h"
#include "MacStandIn.h"
#include "PIX.h"
#include "framework/graphics/RecordingPlug.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct InputRecord {
  std::string what;  // "down", "up", "drag", "dbl", "wheel", "key"
  int x, y;
  IMouseMod mod;
  int extra;  // wheel delta or key
};

// Fills its rectangle with one colour and records its input.
class SpyControl : public IControl {
public:
  SpyControl(IFxBase* plug, const IRECT& r, int paramIdx, PIX_Pixel colour, std::vector<InputRecord>* log)
    : IControl(plug, r, paramIdx), mColour(colour), mLog(log)
  {
  }
  bool Draw(IGraphics* g) override
  {
    const IRECT& r = GetRECT();
    PIX_FillRect(g->GetDrawBitmap(), r.left, r.top, r.right, r.bottom, mColour, 1.0f, PIX_BLIT_COPY);
    return true;
  }
  void OnMouseDown(int x, int y, IMouseMod* m) override { mLog->push_back({"down", x, y, *m, 0}); }
  void OnMouseUp(int x, int y, IMouseMod* m) override { mLog->push_back({"up", x, y, *m, 0}); }
  void OnMouseDrag(int x, int y, int, int, IMouseMod* m) override { mLog->push_back({"drag", x, y, *m, 0}); }
  void OnMouseDblClick(int x, int y, IMouseMod* m) override { mLog->push_back({"dbl", x, y, *m, 0}); }
  void OnMouseWheel(int x, int y, IMouseMod* m, int d) override { mLog->push_back({"wheel", x, y, *m, d}); }
  bool OnKeyDown(int x, int y, int key) override
  {
    mLog->push_back({"key", x, y, IMouseMod(), key});
    return true;
  }

private:
  PIX_Pixel mColour;
  std::vector<InputRecord>* mLog;
};

// The editor's Carbon companion, which it keeps to itself: non-null while it
// is open in Carbon mode.
struct IGraphicsMacTestAccess {
  static IGraphicsCarbon* Carbon(const IGraphicsMac* editor) { return editor->mCarbon; }
};

constexpr PIX_Pixel kBackColour = 0x336699FFu;
constexpr PIX_Pixel kKnobColour = 0x00FF00FFu;

// An editor of 200 by 150: the background (control 0) and a "knob" at
// (10, 10, 50, 50) bound to parameter 3; a host window 400 by 300 with a
// 22-pixel title bar.
class MacEditorTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    MacResetPlatform();
    mPlug = std::make_unique<RecordingPlug>();
    mEditor = new IGraphicsMac(mPlug.get(), 200, 150, 0);
    mEditor->AttachControl(new SpyControl(mPlug.get(), IRECT(0, 0, 200, 150), -1, kBackColour, &mInput));
    mEditor->AttachControl(new SpyControl(mPlug.get(), IRECT(10, 10, 50, 50), 3, kKnobColour, &mInput));
    mPlug->AttachGraphics(mEditor);
  }
  void TearDown() override
  {
    mPlug.reset();  // deletes the editor, which closes its window
    for (WindowRef w : mWindows) DisposeWindow(w);
    MacResetPlatform();
  }

  WindowRef NewWindow(bool composited = true, short width = 400, short height = 300)
  {
    const Rect content{100, 100, static_cast<short>(100 + height), static_cast<short>(100 + width)};
    WindowRef w = nullptr;
    CreateNewWindow(kDocumentWindowClass, composited ? kWindowCompositingAttribute : kWindowNoAttributes,
                    &content, &w);
    mWindows.push_back(w);
    return w;
  }

  ControlRef Open(WindowRef w, short left = 0, short top = 0)
  {
    return static_cast<ControlRef>(mEditor->OpenWindow(w, nullptr, left, top));
  }

  IGraphicsCarbon* Carbon() const { return IGraphicsMacTestAccess::Carbon(mEditor); }

  std::vector<std::string> Kinds() const
  {
    std::vector<std::string> out;
    for (const InputRecord& r : mInput) out.push_back(r.what);
    return out;
  }

  std::unique_ptr<RecordingPlug> mPlug;
  IGraphicsMac* mEditor = nullptr;  // owned by the plug
  std::vector<InputRecord> mInput;
  std::vector<WindowRef> mWindows;
};
