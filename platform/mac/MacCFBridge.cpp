// Where the window stand-in's UTF-16 texts meet CoreFoundation strings.
// Until the CoreFoundation stand-in exists no string crosses: reads fail and
// nothing is made.
#include "MacInternal.h"

bool MacCopyCFStringUtf16(CFStringRef, std::u16string*) { return false; }
CFStringRef MacCreateCFStringUtf16(const std::u16string&) { return nullptr; }
