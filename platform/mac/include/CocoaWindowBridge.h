// The bridge from a stand-in Carbon window to an AppKit window: the Cocoa
// editor attaches its borderless child window to the NSWindow made here
// around a host's Carbon window, and a click the host must see (the
// automation click) goes back to the Carbon window through it. AppKit's own
// window-reference initialiser has no stand-in window to wrap here.
//
// Objective-C++ callers pass and get NSWindow pointers as void*, so plain
// C++ may include this header. Threading: main thread only; the bridge keeps
// a table of the windows it made, unlocked.
#pragma once

#include "Carbon.h"

// A new retained, released-when-closed NSWindow on the Carbon window's
// content area (screen coordinates, origin bottom-left); null for a null
// window or when AppKit cannot be loaded (MacAppKit.h). The bridge remembers which Carbon window it stands for.
void* MacCreateCocoaHostWindow(WindowRef window);

// The Carbon window that a bridged NSWindow stands for; null for any other
// window, for nil, and once the window is forgotten.
WindowRef MacCarbonWindowOfCocoaWindow(void* nsWindow);

// Forgets the window and gives up the bridge's reference (call after close).
void MacReleaseCocoaHostWindow(void* nsWindow);

// Sends a Carbon mouse-down at the window position to the bridged Carbon
// window's event target; the chain's status, or eventNotHandledErr (-9874)
// for a window the bridge did not make.
OSStatus MacSendMouseDownToCarbonWindow(void* nsWindow, float x, float y, UInt32 modifiers);
