// zarquel-host snapshot: opens the plug-in's editor the way a host does and
// writes what it drew to a PNG.
//
// Threading: the host's main thread, which also runs the window's event loop.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

// Claims a.out's place (as render does: see SafeOutput.h), refuses a name
// that does not end in .png (in any case), makes an instance, restores
// --state-in and applies the --set values, asks the view's size, opens the
// view in a host window (title bar, a header above the editor), runs the
// event loop until the editor has drawn, closes the view with a null port,
// and writes the editor's area of the window as a PNG that replaces a.out
// once it reads back whole. 0 on success; failures are thrown, a drawing
// failure apart from a writing one.
int RunSnapshot(HostModule& module, const CommandOptions& a);
