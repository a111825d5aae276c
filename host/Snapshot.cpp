#include "Snapshot.h"

#include "Carbon.h"
#include "HostError.h"
#include "PIX.h"
#include "PlugInstance.h"

#include <cstdio>

namespace {

// Where the host's own window puts the plug-in's view: below a header strip
// and a little in from the left edge, as a host's plug-in window does.
constexpr short kViewLeft = 12;
constexpr short kViewTop = 40;
constexpr int kMaxWaitMs = 2000;

// The host's plug-in window, taken down on every path.
class HostWindow {
public:
  HostWindow(short width, short height)
  {
    const Rect content{60, 80, static_cast<short>(60 + kViewTop + height),
                       static_cast<short>(80 + kViewLeft + width)};
    if (CreateNewWindow(kDocumentWindowClass, kWindowCompositingAttribute, &content, &mWindow) != noErr)
      Fail("the host window could not be made");
    // The content view is the plug-in's area; the port's bounds say where it
    // sits, as a host's port does.
    HIViewRef view = nullptr;
    HIViewFindByID(HIViewGetRoot(mWindow), kHIViewWindowContentID, &view);
    const HIRect frame = CGRectMake(kViewLeft, kViewTop, width, height);
    HIViewSetFrame(view, &frame);
    const Rect bounds{-kViewTop, -kViewLeft, height, width};
    SetPortBounds(GetWindowPort(mWindow), &bounds);
  }
  ~HostWindow() { DisposeWindow(mWindow); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  WindowRef Get() const { return mWindow; }

private:
  WindowRef mWindow = nullptr;
};

}  // namespace

int RunSnapshot(HostModule& module, const RenderArgs& a)
{
  Instance inst(module, EffectTypeFor(module, 2), 44100);
  if (!a.stateIn.empty()) inst.RestoreState(a.stateIn);
  std::vector<Setting> settings;
  for (const std::string& s : a.sets) settings.push_back(inst.ParseSetting(s));
  inst.Apply(settings);

  int16_t top = 0, left = 0, bottom = 0, right = 0;
  if (inst.R()->GetViewRect(inst.Get(), &top, &left, &bottom, &right) != 0 || right <= left || bottom <= top)
    Fail("the plug-in has no editor");
  const short width = static_cast<short>(right - left), height = static_cast<short>(bottom - top);

  HostWindow window(width, height);
  const int32_t opened = inst.R()->SetViewPort(inst.Get(), GetWindowPort(window.Get()));
  if (opened != 0) Fail("the plug-in's view did not open (" + Describe(opened) + ")");
  bool drawn = false;
  OSStatus drawStatus = noErr;
  for (int waited = 0; !drawn && waited < kMaxWaitMs; waited += 40) {
    MacRunEventLoop(40);
    drawn = MacUpdateWindow(window.Get(), &drawStatus) > 0;
  }
  // The plug-in has said which image, and why, on its own line.
  if (drawn && drawStatus != noErr) {
    inst.R()->SetViewPort(inst.Get(), nullptr);
    Fail("the editor drew with an image missing or damaged; " + a.out + " not written");
  }
  if (drawn) {
    int w = 0, h = 0;
    const std::vector<uint32_t>& pixels = MacWindowPixels(window.Get(), &w, &h);
    PIX_MemBitmap shot(width, height);
    Rect title{0, 0, 0, 0};
    GetWindowBounds(window.Get(), kWindowTitleBarRgn, &title);
    const int y0 = (title.bottom - title.top) + kViewTop;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        shot.setPixel(x, y, pixels[static_cast<size_t>(y0 + y) * w + kViewLeft + x]);
    if (!PIX_WritePNG(a.out.c_str(), &shot)) drawn = false;
  }
  inst.R()->SetViewPort(inst.Get(), nullptr);
  if (!drawn) Fail("the editor did not draw, or " + a.out + " could not be written");
  std::printf("Editor %d x %d written to %s\n", width, height, a.out.c_str());
  return 0;
}
