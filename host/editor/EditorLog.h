// What the editor module says, and how it ends. GNUstep's log lines from the
// event loop's thread are held until the loop's next turn, so that a
// failure GNUstep logs and then raises is told once, in the failure's own
// line. A failure (an uncaught exception among them, which Foundation would
// show in a panel that waits for a click) and the X connection lost go to
// the host in one line, and the host ends the process.
//
// Threading: log lines come on any thread (those of other threads are
// written at once) and are flushed on the loop's thread; Fail and ReportLost
// run on whichever thread met the failure.
#pragma once

#include "EditorWindow.h"

#import <Foundation/Foundation.h>

#include <string>

// From here to EndLogCapture, GNUstep's log lines are held and the module's
// failures go to host.
void BeginLogCapture(const ZqEditorWindow* host);
// Uncaught exceptions end as failures, until EndLogCapture. After the
// application object is made, which puts in a handler of its own.
void CatchUncaughtExceptions();
// Puts GNUstep's and Foundation's handlers back and writes what is held.
void EndLogCapture();

// Writes what is held, but for what the failure's line says anyway.
void FlushLog(const std::string& failure);

// One line of text, however many the source had.
std::string OneLine(NSString* text);
std::string ExceptionText(NSException* e);

// The host says reason in one line and ends the process.
[[noreturn]] void Fail(const std::string& reason);
// The host saves what it was asked to, says reason and ends the process.
void ReportLost(const char* reason);
