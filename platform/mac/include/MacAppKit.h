// GNUstep's AppKit, loaded on first use. Code that uses AppKit links GNUstep
// Base only, so a process that never shows a Cocoa view (a host that only
// renders) never loads AppKit and the many libraries behind it. Every path
// into AppKit calls MacLoadAppKit first and gives up when it fails.
//
// Objective-C++ sources that use AppKit classes include this header: the
// compiler makes a link-time reference to each class a source names (the
// classes themselves are looked up by name at run time), and the list below
// makes those references weak, so the link needs no AppKit. A link error
// that names __objc_class_name_NSSomething means a class to add to it.
// AppKit's exported variables (NSApp, string constants) are read through
// MacAppKitSymbol for the same reason.
//
// Threading: MacLoadAppKit may run on any thread; the first call loads and
// any other waits for it. MacAppKitSymbol may run on any thread.
#pragma once

// True once AppKit is loaded (the first call loads it); false when it
// cannot be loaded, which the caller treats as no window system.
bool MacLoadAppKit();

// The address of one of AppKit's exported variables, by name, loading AppKit
// first; null when it cannot be loaded or does not export the name.
void* MacAppKitSymbol(const char* name);

#if defined(__OBJC__)
asm(".weak __objc_class_name_NSApplication\n"
    ".weak __objc_class_name_NSBitmapImageRep\n"
    ".weak __objc_class_name_NSColor\n"
    ".weak __objc_class_name_NSEvent\n"
    ".weak __objc_class_name_NSFont\n"
    ".weak __objc_class_name_NSGraphicsContext\n"
    ".weak __objc_class_name_NSMenu\n"
    ".weak __objc_class_name_NSMenuItem\n"
    ".weak __objc_class_name_NSOpenPanel\n"
    ".weak __objc_class_name_NSSavePanel\n"
    ".weak __objc_class_name_NSScreen\n"
    ".weak __objc_class_name_NSTextField\n"
    ".weak __objc_class_name_NSView\n"
    ".weak __objc_class_name_NSWindow\n"
    ".weak __objc_class_name_NSWorkspace\n");
#endif
