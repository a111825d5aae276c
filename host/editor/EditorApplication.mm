// The editor command's application object: see EditorApplication.h.
#include "EditorApplication.h"

#include "EditorLog.h"

#include <csignal>
#include <cstdio>
#include <string>

NSString* const kWatchModes[3] = {NSDefaultRunLoopMode, NSEventTrackingRunLoopMode, NSModalPanelRunLoopMode};

namespace {

// What a panel says: its title and its texts, in one line.
void CollectText(NSView* view, std::string& text)
{
  NSString* s = nil;
  if ([view isKindOfClass:[NSTextField class]]) s = [(NSTextField*)view stringValue];
  else if ([view isKindOfClass:[NSTextView class]]) s = [(NSTextView*)view string];
  if (s && [s length] > 0) text += (text.empty() ? "" : ": ") + OneLine(s);
  NSArray* subviews = [view subviews];
  for (NSUInteger i = 0; i < [subviews count]; ++i) CollectText([subviews objectAtIndex:i], text);
}

}  // namespace

@implementation ZarquelHostApplication
// Where no window manager hands out the keyboard focus, GNUstep hands the
// first click on a fresh window its button-up before its button-down, and a
// title-bar button, tracking from the down, misses the click. Put back in
// order, the click counts.
- (void)sendEvent:(NSEvent*)event
{
  if ([event type] == NSLeftMouseUp) {
    NSEvent* down = [self nextEventMatchingMask:NSLeftMouseDownMask
                                      untilDate:[NSDate distantPast]
                                         inMode:NSDefaultRunLoopMode
                                        dequeue:NO];
    if (down && [down timestamp] <= [event timestamp] && [down window] == [event window]) {
      [self nextEventMatchingMask:NSLeftMouseDownMask
                        untilDate:[NSDate distantPast]
                           inMode:NSDefaultRunLoopMode
                          dequeue:YES];
      [self postEvent:event atStart:YES];
      event = down;
    }
  }
  [super sendEvent:event];
}

- (NSInteger)runModalForWindow:(NSWindow*)panel
{
  std::string text = OneLine([panel title]);
  CollectText([panel contentView], text);
  std::fprintf(stderr, "zarquel-host: warning: a panel was not shown: %s\n", text.c_str());
  return NSRunAbortedResponse;
}
@end

void MakeApplication()
{
  // No application icon window: the host is a command, not an application;
  // and a title bar of GNUstep's own where no window manager draws one.
  [[NSUserDefaults standardUserDefaults]
      registerDefaults:[NSDictionary dictionaryWithObjectsAndKeys:@"YES", @"GSSuppressAppIcon", @"NO",
                                                                  @"GSX11HandlesWindowDecorations", nil]];
  // The application object puts in interrupt handlers that end the program
  // at once; the host's own stay.
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
  struct sigaction host[5];
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], nullptr, &host[i]);
  [ZarquelHostApplication sharedApplication];
  for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &host[i], nullptr);
}
