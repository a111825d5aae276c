// Stand-in for the Mac platform's basic scalar types, shared by the
// platform/mac stand-ins, the Mac window layer and the host library, whose
// users see this header's folder and nothing else of the platform's.
//
// Types only; safe from any thread.
#pragma once

#include <cstdint>

typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef unsigned char Boolean;
typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint16_t UniChar;
typedef uint32_t FourCharCode;
typedef uint32_t OSType;

enum { noErr = 0 };

// Rectangles (top, left, bottom, right) and points (vertical, horizontal), as
// the window calls and the host library's view calls pass them.
struct Rect {
  short top;
  short left;
  short bottom;
  short right;
};
struct Point {
  short v;
  short h;
};
typedef struct OpaqueGrafPtr* GrafPtr;
