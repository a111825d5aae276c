#include "MacFoundation.h"

NSString* ToNSString(const char* text)
{
  if (!text) return nil;
  return [NSString stringWithCString:text encoding:NSUTF8StringEncoding];
}

const char* FromNSString(NSString* text)
{
  const char* utf8 = text ? [text UTF8String] : nullptr;
  return utf8 ? utf8 : "";
}
