// The editor command: the plug-in's editor in an AppKit window of the host's
// own on the X display, as a host whose windows are AppKit's shows it. The
// knobs are live (the plug-in's control tokens come back as the host's
// control updates), and closing the window, or an interrupt, ends the command
// and writes the state file if one was asked for.
//
// Threading: the host's main thread runs the window's event loop; signals only
// set a flag that a timer on that loop reads.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

#include <string>

// The display the editor would open on, or a one-line failure saying why
// there is none; checked before anything else is done.
std::string EditorDisplay();

// Opens the editor on display (from EditorDisplay) and runs until its window closes.
int RunEditor(HostModule& module, const RenderArgs& args, const std::string& display);
