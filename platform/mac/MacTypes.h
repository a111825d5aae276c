// Stand-in for the Mac's basic types, records and result codes, as far as
// the window layer uses them. Part of the stand-in Mac platform of this
// folder: the Carbon, QuickDraw and CoreGraphics calls the editor's window
// layer makes, built thin over PIX surfaces so the layer runs on this
// machine. Nothing here is the platform's own code or headers.
//
// Threading: types and constants only.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t OSStatus;
typedef int16_t OSErr;
typedef uint8_t Boolean;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef uint32_t OSType;
typedef uint32_t FourCharCode;
typedef unsigned long ByteCount;
typedef uint16_t UniChar;
typedef void* URefCon;

// Four-character codes: the first character is the most significant byte.
constexpr OSType MacFourCC(const char (&code)[5])
{
  return (static_cast<OSType>(static_cast<unsigned char>(code[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(code[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(code[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(code[3]));
}

enum : OSStatus {
  noErr = 0,
  paramErr = -50,
  memFullErr = -108,
  errUnknownControl = -30584,
  eventNotHandledErr = -9874,
  eventParameterNotFoundErr = -9870,
  eventInternalErr = -9868,
  errControlIsNotEmbedder = -30590,
};

// Mac records (top, left, bottom, right; vertical, horizontal). The host
// library stand-in may define the same records; the guard keeps one.
#ifndef ZQ_MAC_BASIC_RECORDS
#define ZQ_MAC_BASIC_RECORDS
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
#endif
typedef GrafPtr CGrafPtr;

// CoreFoundation's string type, declared here so menus, help tags and text
// fields can pass strings; the strings themselves are CoreFoundation's.
typedef const struct __CFString* CFStringRef;

// Geometry of CoreGraphics and the HIView calls.
typedef double CGFloat;
struct CGPoint {
  CGFloat x;
  CGFloat y;
};
struct CGSize {
  CGFloat width;
  CGFloat height;
};
struct CGRect {
  CGPoint origin;
  CGSize size;
};
typedef CGPoint HIPoint;
typedef CGSize HISize;
typedef CGRect HIRect;

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat w, CGFloat h)
{
  return CGRect{CGPoint{x, y}, CGSize{w, h}};
}
