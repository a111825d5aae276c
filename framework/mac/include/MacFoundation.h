// Foundation helpers shared by the Mac window layer's Objective-C++ sources:
// a scoped autorelease pool and the UTF-8 string conversions.
//
// Objective-C++ only. Threading: a pool belongs to the thread that made it and
// must be destroyed on that thread, innermost first; the conversions are safe
// on any thread that has a pool.
#pragma once

#import <Foundation/Foundation.h>

// An autorelease pool for the length of a scope, so every return path
// releases it. Calls from the Carbon side into Foundation run inside one.
class MacAutoreleasePool {
public:
  MacAutoreleasePool() : mPool([[NSAutoreleasePool alloc] init]) {}
  ~MacAutoreleasePool() { [mPool release]; }
  MacAutoreleasePool(const MacAutoreleasePool&) = delete;
  MacAutoreleasePool& operator=(const MacAutoreleasePool&) = delete;

private:
  NSAutoreleasePool* mPool;
};

// A new autoreleased string from zero-terminated UTF-8; nil for a null text
// or for bytes that are not UTF-8.
NSString* ToNSString(const char* text);

// The string's UTF-8 text, or "" for nil; valid while the current pool lives.
const char* FromNSString(NSString* text);
