// The idle floor of any AppKit window here: an empty window of the editor's
// size and a timer at the editor's 25 redraws a second that does nothing,
// in GNUstep's event loop until the process is ended. scripts/bench-editor.sh
// measures its CPU time beside the idle editor's.
#import <AppKit/AppKit.h>

#include "ZarquelResource.h"

#include <cstdio>

@interface ZqFloorTimer : NSObject
- (void)tick:(NSTimer*)timer;
@end

@implementation ZqFloorTimer
- (void)tick:(NSTimer*)timer
{
  (void)timer;
}
@end

int main()
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [NSApplication sharedApplication];
  NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, GUI_WIDTH, GUI_HEIGHT)
                                                 styleMask:NSTitledWindowMask
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setTitle:@"AppKit floor"];
  [window makeKeyAndOrderFront:nil];
  ZqFloorTimer* target = [[ZqFloorTimer alloc] init];
  NSTimer* timer = [NSTimer timerWithTimeInterval:1.0 / 25
                                           target:target
                                         selector:@selector(tick:)
                                         userInfo:nil
                                          repeats:YES];
  [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
  std::printf("AppKit floor open\n");
  std::fflush(stdout);
  [NSApp run];
  [pool release];
  return 0;
}
