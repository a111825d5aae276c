// The test module's view of AppKit, which it links without: the editor's
// AppKit classes, registered when the module loads, must find their AppKit
// superclasses once AppKit is loaded on first use.
#import "IGraphicsCocoa.h"
#include "MacAppKit.h"

#include <string>

#define ZQ_EXPORT extern "C" __attribute__((visibility("default")))

// The superclasses of the editor's view and child window, as "NSView
// NSWindow", after loading AppKit; "" when it does not load.
ZQ_EXPORT const char* ZqBundleModuleCocoaSuperclasses()
{
  static std::string names;
  names.clear();
  if (!MacLoadAppKit()) return "";
  names = class_getName([IGraphicsCocoa_vZarquel_rtas superclass]);
  names += " ";
  names += class_getName([CustomCocoaWindow_vZarquel_rtas superclass]);
  // A view made and read back: the instance layout over AppKit's is whole.
  IGraphicsCocoa_vZarquel_rtas* view =
      [[IGraphicsCocoa_vZarquel_rtas alloc] initWithFrame:NSMakeRect(0, 0, 7, 9)];
  if ([view frame].size.height != 9) names += " (bad frame)";
  [view release];
  return names.c_str();
}
