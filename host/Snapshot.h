// zarquel-host snapshot: opens the plug-in's editor the way a host does and
// writes what it drew to a PNG.
//
// Threading: the host's main thread, which also runs the window's event loop.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

// Makes an instance, restores --state-in and applies the --set values, asks
// the view's size, opens the view in a host window (title bar, a header
// above the editor), runs the event loop until the editor has drawn, writes
// the editor's area of the window to a.out and closes the view with a null
// port. 0 on success; failures are thrown.
int RunSnapshot(HostModule& module, const RenderArgs& a);
