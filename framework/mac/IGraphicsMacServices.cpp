// The Mac editor's operations that reach outside the window: images from
// the plug-in bundle, the message box, paths and prompts.
#include "IGraphicsMac.h"

int IGraphicsMac::ShowMessageBox(const char*, const char*, int) { return 0; }
void IGraphicsMac::HostPath(KIT_String*) {}
void IGraphicsMac::PluginPath(KIT_String*) {}
void IGraphicsMac::DesktopPath(KIT_String*) {}
void IGraphicsMac::AppSupportPath(KIT_String*) {}

bool IGraphicsMac::PromptForColor(IColor*, const char*) { return false; }
PIX_IBitmap* IGraphicsMac::OSLoadBitmap(int, const char*) { return nullptr; }
