#include "IGraphicsMacBundle.h"

#include "CoreFoundation.h"
#include "KIT_Containers.h"
#include "MacFoundation.h"
#include "PIX_PNG.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <mutex>

bool MacOpenModuleBundle(const char* modulePath)
{
  // Foundation forgets a bundle once nothing holds it, and a loaded module
  // stays for the life of the process: so does its bundle. The lock covers
  // the opening too: Foundation's cache of bundles by path holds no
  // reference, so a bundle that one thread has just made and not yet kept
  // could be freed under another thread that found it there; for the same
  // reason the pool drains inside the lock.
  static std::mutex lock;
  static NSMutableArray* opened = [[NSMutableArray alloc] init];
  std::lock_guard<std::mutex> hold(lock);
  MacAutoreleasePool pool;
  NSString* folder = [ToNSString(modulePath) stringByDeletingLastPathComponent];
  if (![[folder pathExtension] isEqualToString:@"bundle"]) return false;
  NSBundle* bundle = [NSBundle bundleWithPath:folder];
  if (!bundle || ![bundle bundleIdentifier]) return false;
  if (![opened containsObject:bundle]) [opened addObject:bundle];
  return true;
}

namespace {

void OpenOwnBundleOnce()
{
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&MacOpenModuleBundle), &info) && info.dli_fname)
      MacOpenModuleBundle(info.dli_fname);
  });
}

// The bundle with the identifier, or nil; an empty identifier finds none.
NSBundle* BundleWithID(const char* bundleID)
{
  if (!bundleID || !*bundleID) return nil;
  OpenOwnBundleOnce();
  NSString* identifier = ToNSString(bundleID);
  return identifier ? [NSBundle bundleWithIdentifier:identifier] : nil;
}

// Writes a platform path whole, or leaves path alone when there is none.
void SetPath(KIT_String* path, NSString* value, const char* suffix = nullptr)
{
  if (!value) return;
  path->Set(FromNSString(value));
  path->Append(suffix);
}

}  // namespace

PIX_IBitmap* LoadImgFromResourceOSX(const char* bundleID, const char* fileName)
{
  if (!fileName) return nullptr;
  MacAutoreleasePool pool;
  const char* dot = std::strrchr(fileName, '.');
  const char* extension = dot ? dot + 1 : fileName;
  if (strcasecmp(extension, "png") != 0) return nullptr;

  NSBundle* bundle = BundleWithID(bundleID);
  NSString* name = ToNSString(fileName);
  NSString* resource = name ? [[name lastPathComponent] stringByDeletingPathExtension] : nil;
  if (!bundle || !resource) return nullptr;
  NSString* file = [bundle pathForResource:resource ofType:@"png"];
  if (!file) return nullptr;
  // Not the 8-bit default encoding: a non-ASCII install folder must load.
  const char* path = [file fileSystemRepresentation];
  if (!path || !*path) return nullptr;
  // Pixels on first use: an instance that is only rendered never draws.
  return PIX_OpenPNG(path, nullptr);
}

int MacShowMessageBox(const char* text, const char* caption, int type)
{
  // UTF-8 first; bytes that are not UTF-8 still show, read as Mac Roman,
  // which every byte sequence is.
  auto makeString = [](const char* s) {
    if (!s) s = "";
    CFStringRef r =
        CFStringCreateWithCStringNoCopy(kCFAllocatorDefault, s, kCFStringEncodingUTF8, kCFAllocatorNull);
    return r ? r
             : CFStringCreateWithCStringNoCopy(kCFAllocatorDefault, s, kCFStringEncodingMacRoman,
                                               kCFAllocatorNull);
  };
  const char* defaultTitle = nullptr;
  const char* alternateTitle = nullptr;
  const char* otherTitle = nullptr;
  switch (type) {
    case 4:
      defaultTitle = "Yes", alternateTitle = "No";
      break;
    case 3:
      defaultTitle = "Yes", alternateTitle = "No", otherTitle = "Cancel";
      break;
    case 1:
      alternateTitle = "Cancel";
      break;
    default:
      break;
  }
  CFStringRef message = makeString(text);
  CFStringRef header = makeString(caption);
  CFStringRef buttons[3] = {
      defaultTitle ? makeString(defaultTitle) : nullptr,
      alternateTitle ? makeString(alternateTitle) : nullptr,
      otherTitle ? makeString(otherTitle) : nullptr,
  };
  CFOptionFlags response = 0;
  const SInt32 status =
      CFUserNotificationDisplayAlert(0, kCFUserNotificationNoteAlertLevel, nullptr, nullptr, nullptr, header,
                                     message, buttons[0], buttons[1], buttons[2], &response);
  CFRelease(message);
  CFRelease(header);
  for (CFStringRef b : buttons)
    if (b) CFRelease(b);

  if (status != 0) return 0;  // no answer: neither Yes nor OK
  switch (response) {
    case kCFUserNotificationDefaultResponse:
      return 1;
    case kCFUserNotificationAlternateResponse:
      return type == 1 ? 2 : 7;  // the alternate button of type 1 is Cancel
    case kCFUserNotificationOtherResponse:
      return 2;
    default:
      return 0;
  }
}

void MacHostPath(const char* bundleID, KIT_String* path)
{
  MacAutoreleasePool pool;
  NSBundle* bundle = BundleWithID(bundleID);
  if (bundle) SetPath(path, [bundle executablePath]);
}

void MacPluginPath(const char* bundleID, KIT_String* path)
{
  MacAutoreleasePool pool;
  NSBundle* bundle = BundleWithID(bundleID);
  if (bundle) SetPath(path, [[bundle bundlePath] stringByDeletingLastPathComponent], "/");
}

void MacUserFolderPath(unsigned long directory, KIT_String* path)
{
  MacAutoreleasePool pool;
  NSArray* folders = NSSearchPathForDirectoriesInDomains(static_cast<NSSearchPathDirectory>(directory),
                                                         NSUserDomainMask, YES);
  if ([folders count] > 0) SetPath(path, [folders objectAtIndex:0]);
}

void MacDesktopPath(KIT_String* path) { MacUserFolderPath(NSDesktopDirectory, path); }

void MacAppSupportPath(KIT_String* path) { MacUserFolderPath(NSApplicationSupportDirectory, path); }

bool MacPromptForColor(IColor*, const char*) { return false; }
