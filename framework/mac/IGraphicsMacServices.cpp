// The Mac editor's operations that reach outside the window: images from
// the plug-in bundle, the message box, paths and prompts. Each forwards to
// the bundle services with this editor's bundle identifier.
#include "IGraphicsMac.h"
#include "IGraphicsMacBundle.h"

int IGraphicsMac::ShowMessageBox(const char* text, const char* caption, int type)
{
  return MacShowMessageBox(text, caption, type);
}
void IGraphicsMac::HostPath(KIT_String* path) { MacHostPath(mBundleID.Get(), path); }
void IGraphicsMac::PluginPath(KIT_String* path) { MacPluginPath(mBundleID.Get(), path); }
void IGraphicsMac::DesktopPath(KIT_String* path) { MacDesktopPath(path); }
void IGraphicsMac::AppSupportPath(KIT_String* path) { MacAppSupportPath(path); }
bool IGraphicsMac::PromptForColor(IColor* color, const char* prompt)
{
  return MacPromptForColor(color, prompt);
}
PIX_IBitmap* IGraphicsMac::OSLoadBitmap(int, const char* name)
{
  return LoadImgFromResourceOSX(mBundleID.Get(), name, &mLoadError);
}
