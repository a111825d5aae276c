// Stand-in for the few CoreFoundation calls the Mac window layer makes:
// reference-counted immutable strings with the UTF-8, Mac Roman and ASCII
// encodings, and the modal alert, which answers from a script that tests set
// (standin/MacStandIn.h).
//
// A stand-in, not the platform: strings hold UTF-16 text and always copy what
// they are made from; only the calls and constants below exist. Conversions
// are honest both ways: bytes that are not valid in the named encoding make
// no string, and text the encoding cannot hold is not converted.
//
// Threading: strings are immutable and their counts atomic, so they may be
// shared between threads; the alert and its script are guarded by a mutex.
// CFUserNotificationDisplayAlert stands for a modal call but never blocks.
#pragma once

#include "MacTypes.h"

#include <atomic>
#include <string>

typedef long CFIndex;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;
typedef double CFTimeInterval;

// Base of every stand-in object that CFRetain and CFRelease count. Other
// stand-ins may derive from it to be released with CFRelease.
struct CFStandInObject {
  CFStandInObject() = default;
  CFStandInObject(const CFStandInObject&) = delete;
  CFStandInObject& operator=(const CFStandInObject&) = delete;
  virtual ~CFStandInObject();
  mutable std::atomic<CFIndex> mRetainCount{1};
};

struct CFStandInString;
struct CFStandInAllocator;
struct CFStandInURL;

typedef const void* CFTypeRef;
typedef const CFStandInString* CFStringRef;
typedef const CFStandInAllocator* CFAllocatorRef;
typedef const CFStandInURL* CFURLRef;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum : CFIndex { kCFNotFound = -1 };

enum : CFStringEncoding {
  kCFStringEncodingMacRoman = 0,
  kCFStringEncodingASCII = 0x0600,
  kCFStringEncodingUTF8 = 0x08000100,
};

// The default allocator is null, as on the platform; kCFAllocatorNull, as a
// contents deallocator, says the caller keeps the bytes.
extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFAllocatorRef kCFAllocatorNull;

CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the last one destroys the object. Null is a caller
// fault and aborts, as it crashes on the platform.
void CFRelease(CFTypeRef object);
CFIndex CFGetRetainCount(CFTypeRef object);

// Null when the bytes are not valid in the encoding or the encoding is not
// one of the three above.
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
// The stand-in copies the bytes too. A contents deallocator other than
// kCFAllocatorNull takes ownership of them: they are freed with free().
CFStringRef CFStringCreateWithCStringNoCopy(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding,
                                            CFAllocatorRef contentsDeallocator);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);

// Length in UTF-16 units.
CFIndex CFStringGetLength(CFStringRef string);
// Copies the UTF-16 units of the range, which must lie inside the string.
void CFStringGetCharacters(CFStringRef string, CFRange range, UniChar* buffer);
// The text, zero-terminated, in bufferSize bytes; false, with the buffer
// unspecified, when it does not fit or the encoding cannot hold it.
Boolean CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
// Bytes that length UTF-16 units may need in the encoding, terminator not
// included; kCFNotFound for an unknown encoding.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// The modal alert.
enum : CFOptionFlags {
  kCFUserNotificationStopAlertLevel = 0,
  kCFUserNotificationNoteAlertLevel = 1,
  kCFUserNotificationCautionAlertLevel = 2,
  kCFUserNotificationPlainAlertLevel = 3,
};
enum : CFOptionFlags {
  kCFUserNotificationDefaultResponse = 0,
  kCFUserNotificationAlternateResponse = 1,
  kCFUserNotificationOtherResponse = 2,
  kCFUserNotificationCancelResponse = 3,
};

// Records the alert and answers from the script: the scripted status is
// returned, and only with status 0 is the scripted response written.
SInt32 CFUserNotificationDisplayAlert(CFTimeInterval timeout, CFOptionFlags flags, CFURLRef iconURL,
                                      CFURLRef soundURL, CFURLRef localizationURL, CFStringRef alertHeader,
                                      CFStringRef alertMessage, CFStringRef defaultButtonTitle,
                                      CFStringRef alternateButtonTitle, CFStringRef otherButtonTitle,
                                      CFOptionFlags* responseFlags);
