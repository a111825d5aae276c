// Stand-in for the Mac's records, result codes and geometry, as far as the
// window layer uses them: part of the stand-in Mac platform, platform/mac
// (Carbon, QuickDraw and CoreGraphics calls built thin over PIX-format
// pixels so the layer runs on this machine).
//
// Threading: types and constants only.
#pragma once

#include "MacTypes.h"

#include <cstddef>
#include <cstdint>

typedef unsigned long ByteCount;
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
  paramErr = -50,
  memFullErr = -108,
  resNotFound = -192,
  errUnknownControl = -30584,
  eventNotHandledErr = -9874,
  eventParameterNotFoundErr = -9870,
  eventInternalErr = -9868,
  errControlIsNotEmbedder = -30590,
};

typedef GrafPtr CGrafPtr;

// CoreFoundation's string type, declared here so menus, help tags and text
// fields can pass strings; the strings themselves are CoreFoundation's.
struct CFStandInString;
typedef const CFStandInString* CFStringRef;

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
