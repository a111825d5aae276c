// What IGraphicsMac's Cocoa half (IGraphicsMacCocoa.mm) makes of its
// arguments before it hands them to AppKit, for the file prompt and URL
// opening; declared for that source and the mode's tests.
//
// Objective-C++ only. Threading: called where the prompt and OpenURL run,
// on the main thread; the objects returned are autoreleased.
#pragma once

#import <Foundation/Foundation.h>

class KIT_String;

// The file prompt's folder: dir's text, or ~/Desktop when empty, with the
// tilde expanded.
NSString* MacPromptFolder(KIT_String* dir);
// The file types of a blank-separated extension list; nil (no filter) for
// no list.
NSArray* MacPromptFileTypes(const char* extensions);
// What OpenURL opens: a web address by its http or https scheme, any other
// text as a file path; nil for no text.
NSURL* MacURLForOpening(const char* url);
