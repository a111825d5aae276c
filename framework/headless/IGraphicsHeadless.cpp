/*
 * Implements the windowless editor by logging each request in public members and replying from
 * scripted ones. OpenWindow closes any earlier window, marks the editor open and returns the
 * address of mWindowHandle; DrawScreen, PromptForFile and GetWindow all depend on that open flag.
 * Images are read as PNG files from the resource folder, and a failed load leaves the path and the
 * decoder's error in mLoadError.
 */
#include "IGraphicsHeadless.h"

#include "PIX_Bitmap.h"
#include "PIX_PNG.h"

#include <cstring>

IGraphicsHeadless::IGraphicsHeadless(IFxBase* plug, int width, int height, int fps, const char* resourceDir)
  : IGraphics(plug, width, height, fps), mResourceDir(resourceDir ? resourceDir : "")
{
}

IGraphicsHeadless::~IGraphicsHeadless() = default;

bool IGraphicsHeadless::Snapshot(const char* pngPath) const
{
  // False when no surface has been drawn yet or no path is given; the write is attempted only
  // after both checks pass.
  return mDrawBitmap && pngPath && PIX_WritePNG(pngPath, mDrawBitmap);
}

bool IGraphicsHeadless::DrawScreen(IRECT* area)
{
  ++mDrawScreenCount;
  if (area) mLastScreenArea = *area;
  // The call is counted either way, but it reports success only while a window is open.
  return mOpen;
}

void IGraphicsHeadless::ForceEndUserEdit() { mTextEntryOpen = false; }

int IGraphicsHeadless::ShowMessageBox(const char* text, const char* caption, int)
{
  mMessages.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  return mMessageBoxAnswer;
}

IPopupMenu* IGraphicsHeadless::CreateIPopupMenu(IPopupMenu* menu, IRECT*)
{
  ReleaseMouseCapture();  // as a real menu takes the mouse
  ++mMenuCount;
  // With no scripted answer, every menu counts as closed without a choice.
  return mMenuAnswer ? mMenuAnswer(menu) : nullptr;
}

void IGraphicsHeadless::CreateTextEntry(IControl* control, IText*, IRECT* area, const char* text,
                                        IParam* param)
{
  mTextEntryOpen = true;
  mLastTextEntry.control = control;
  mLastTextEntry.param = param;
  mLastTextEntry.area = area ? *area : IRECT();
  mLastTextEntry.text = text ? text : "";
}

void IGraphicsHeadless::PromptForFile(KIT_String* file, EFileAction, KIT_String*, const char*)
{
  // A closed editor always answers as a cancelled prompt.
  if (file) file->Set(mOpen ? mFileAnswer.c_str() : "");
}

bool IGraphicsHeadless::OpenURL(const char* url, const char*, const char*, const char*)
{
  mOpenedURLs.push_back(url ? url : "");
  return false;  // nothing here can open it
}

void* IGraphicsHeadless::OpenWindow(void*)
{
  CloseWindow();
  mOpen = true;
  return &mWindowHandle;
}

void* IGraphicsHeadless::OpenWindow(void*, void*, short, short)
{
  CloseWindow();
  mOpen = true;
  return &mWindowHandle;
}

PIX_IBitmap* IGraphicsHeadless::OSLoadBitmap(int, const char* name)
{
  if (!name) return nullptr;
  ++mLoadCount;
  mLoadedNames.push_back(name);
  // Only the text after the last slash is kept: "img/knob.png" with folder "res" reads
  // "res/knob.png".
  const char* slash = std::strrchr(name, '/');
  std::string path = mResourceDir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += slash ? slash + 1 : name;
  PIX_PNGInfo info;
  PIX_MemBitmap* bitmap = PIX_LoadPNG(path.c_str(), &info);
  if (!bitmap) {
    mLoadError.Set(path.c_str());
    mLoadError.Append(": ");
    mLoadError.Append(info.error);
  }
  return bitmap;
}
