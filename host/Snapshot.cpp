#include "Snapshot.h"

#include "Carbon.h"
#include "HostError.h"
#include "MacStandIn.h"
#include "PIX.h"
#include "PlugInstance.h"
#include "RegularFile.h"
#include "SafeOutput.h"

#include <cstdio>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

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

// The plug-in's view in the host window, closed with a null port on every
// path, as a host closes it.
class OpenView {
public:
  OpenView(Instance& inst, WindowRef window) : mInst(inst)
  {
    const int32_t opened = mInst.R()->SetViewPort(mInst.Get(), GetWindowPort(window));
    if (opened != 0) Fail("the plug-in's view did not open (" + Describe(opened) + ")");
  }
  ~OpenView() { mInst.R()->SetViewPort(mInst.Get(), nullptr); }
  OpenView(const OpenView&) = delete;
  OpenView& operator=(const OpenView&) = delete;

private:
  Instance& mInst;
};

// The editor's area of the window once the editor has drawn; null when it
// did not draw, the one way drawing fails.
// *status: the first failure a draw handler answered, noErr when none did.
std::unique_ptr<PIX_MemBitmap> DrawEditor(Instance& inst, short width, short height, OSStatus* status)
{
  HostWindow window(width, height);
  const OpenView view(inst, window.Get());
  bool drawn = false;
  for (int waited = 0; !drawn && waited < kMaxWaitMs; waited += 40) {
    MacRunEventLoop(40);
    drawn = MacUpdateWindow(window.Get(), status) > 0;
  }
  if (!drawn) return nullptr;
  int w = 0, h = 0;
  const std::vector<uint32_t>& pixels = MacWindowPixels(window.Get(), &w, &h);
  auto shot = std::make_unique<PIX_MemBitmap>(width, height);
  Rect title{0, 0, 0, 0};
  GetWindowBounds(window.Get(), kWindowTitleBarRgn, &title);
  const int y0 = (title.bottom - title.top) + kViewTop;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      shot->setPixel(x, y, pixels[static_cast<size_t>(y0 + y) * w + kViewLeft + x]);
  return shot;
}

// The PNG as written, read back from the file through its descriptor (it
// may have no name yet): what replaces OUT must be the picture, pixel for
// pixel.
bool ReadsBack(int fd, const PIX_MemBitmap& shot)
{
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
  if (ReadFileAt(fd, 0, bytes.data(), bytes.size()) != bytes.size()) return false;
  const std::unique_ptr<PIX_MemBitmap> back(PIX_LoadPNGFromMemory(bytes.data(), bytes.size(), nullptr));
  if (!back || back->getWidth() != shot.getWidth() || back->getHeight() != shot.getHeight()) return false;
  for (int y = 0; y < shot.getHeight(); ++y)
    for (int x = 0; x < shot.getWidth(); ++x)
      if (back->getPixel(x, y) != shot.getPixel(x, y)) return false;
  return true;
}

}  // namespace

int RunSnapshot(HostModule& module, const CommandOptions& a)
{
  RefuseStateAsOutput(a.out, a.stateIn, "--state-in");
  // OUT's place is claimed first, so a bad path costs no drawing, and an
  // interrupt from here on leaves a previous OUT as it was.
  TempFile tmp(a.out);
  // The picture is a PNG, and its name must not say otherwise.
  const size_t dot = a.out.rfind('.'), slash = a.out.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      strcasecmp(a.out.c_str() + dot, ".png") != 0)
    Fail("cannot write " + a.out + ": snapshot writes a PNG, so OUT must end in .png");
  Instance inst(module, EffectTypeFor(module, 2), 44100);
  inst.StartSession(a);
  int16_t width = 0, height = 0;
  inst.EditorSize(&width, &height);

  OSStatus drawStatus = noErr;
  const std::unique_ptr<PIX_MemBitmap> shot = DrawEditor(inst, width, height, &drawStatus);
  if (!shot) Fail("the editor did not draw within " + std::to_string(kMaxWaitMs / 1000) + " s");
  // The plug-in has said which image, and why, on its own line.
  if (drawStatus != noErr)
    Fail("the editor drew with an image missing or damaged; " + a.out + " not written");
  std::vector<uint8_t> png;
  if (!PIX_WritePNGToMemory(shot.get(), png))
    Fail("cannot write " + a.out + ": the picture could not be encoded");
  tmp.Write(png.data(), png.size());
  if (!ReadsBack(tmp.Fd(), *shot))
    Fail("cannot write " + a.out + ": the written file does not read back whole");
  tmp.Commit();
  std::printf("Editor %d x %d written to %s\n", width, height, Printable(a.out).c_str());
  return 0;
}
