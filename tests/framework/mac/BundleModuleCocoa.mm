// The test module's view of AppKit, which it links without: the editor's
// AppKit classes, registered when the module loads, must find their AppKit
// superclasses once AppKit is loaded on first use.
#import "IGraphicsCocoa.h"
#import "IGraphicsMacCocoa.h"
#include "MacAppKit.h"

#include <string>

#define ZQ_EXPORT extern "C" __attribute__((visibility("default")))

// The child window's class comes with the editor's Cocoa half
// (IGraphicsMacCocoa.mm): naming one of its functions links that half into
// the module, as the plug-in's editor does.
__attribute__((used)) static NSURL* (*const gCocoaHalf)(const char*) = MacURLForOpening;

// The superclasses of the editor's view and child window, as "NSView
// NSWindow", after loading AppKit; "" when it does not load.
ZQ_EXPORT const char* ZqBundleModuleCocoaSuperclasses()
{
  static std::string names;
  names.clear();
  if (!MacLoadAppKit()) return "";
  names = class_getName([IGraphicsCocoa superclass]);
  names += " ";
  names += class_getName([objc_getClass(ZQ_COCOA_CLASS_NAME(CustomCocoaWindow)) superclass]);
  // A view made and read back: the instance layout over AppKit's is whole.
  IGraphicsCocoa* view = [[IGraphicsCocoa alloc] initWithFrame:NSMakeRect(0, 0, 7, 9)];
  if ([view frame].size.height != 9) names += " (bad frame)";
  [view release];
  return names.c_str();
}
