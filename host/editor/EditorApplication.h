// The editor command's application object, a subclass of AppKit's: the
// first click on a fresh window counts, and a modal panel is never waited
// on, since the command runs in scripts and tests too, where no user may be
// there: what it says goes to stderr and it is answered at once, as
// aborted. It is made keeping the host's interrupt handlers.
//
// Threading: the host's main thread, which runs the application's loop.
#pragma once

#import <AppKit/AppKit.h>

@interface ZarquelHostApplication : NSApplication
@end

// Makes the application object (NSApp) if there is none yet.
void MakeApplication();

// The run loop modes the module's watches and its log's flush run in: the
// loop sleeps in the default mode, and a drag or a modal panel runs it in
// the others.
extern NSString* const kWatchModes[3];
