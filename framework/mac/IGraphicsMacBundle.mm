#include "IGraphicsMacBundle.h"

#include "CoreFoundation.h"
#include "KIT_Containers.h"
#include "MacFoundation.h"
#include "PIX_PNG.h"

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Why the module's own bundle was not opened; empty when it was, or before
// the first lookup tried.
std::string sOwnBundleProblem;

// The module's path made absolute against the working folder: the loader
// gives the path as the host named it, and Foundation takes only absolute
// bundle paths. Links are kept: a bundle may be reached through one.
std::string AbsolutePath(const char* path)
{
  if (!path || path[0] == '/') return path ? path : "";
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return path;
  std::string absolute(cwd);
  if (absolute.back() != '/') absolute += '/';
  while (path[0] == '.' && path[1] == '/') path += 2;
  return absolute + path;
}

// A property list of the bundle's that is there but is no regular file; ""
// when there is none. Foundation reads whichever it picks as a file, and
// logs a line of its own each time it meets one that is not, for as long as
// it knows the bundle: so such a bundle is refused before Foundation sees
// it. Every place it may look is checked (the bundle, its resources, and
// their language folders).
std::string IrregularPropertyList(const std::string& folder)
{
  std::vector<std::string> places{folder, folder + "/Resources"};
  for (size_t i = 0, n = places.size(); i < n; ++i) {
    DIR* d = opendir(places[i].c_str());
    if (!d) continue;
    while (const dirent* entry = readdir(d)) {
      const size_t length = std::strlen(entry->d_name);
      if (length > 6 && std::strcmp(entry->d_name + length - 6, ".lproj") == 0)
        places.push_back(places[i] + "/" + entry->d_name);
    }
    closedir(d);
  }
  for (const std::string& place : places)
    for (const char* name : {"/Info-gnustep.plist", "/Info.plist"}) {
      const std::string path = place + name;
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return path;
    }
  return "";
}

}  // namespace

bool MacOpenModuleBundle(const char* modulePath, KIT_String* why)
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
  KIT_String ignored;
  if (!why) why = &ignored;
  const std::string path = AbsolutePath(modulePath);
  NSString* module = ToNSString(path.c_str());
  if (!module) {
    why->Set(("the module's path " + path + " is not UTF-8").c_str());
    return false;
  }
  NSString* folder = [module stringByDeletingLastPathComponent];
  if (![[folder pathExtension] isEqualToString:@"bundle"]) {
    why->Set(("the module " + path + " is not in a folder named *.bundle").c_str());
    return false;
  }
  const std::string irregular = IrregularPropertyList([folder fileSystemRepresentation]);
  if (!irregular.empty()) {
    why->Set(("the bundle's property list " + irregular + " is not a regular file").c_str());
    return false;
  }
  NSBundle* bundle = [NSBundle bundleWithPath:folder];
  if (!bundle || ![bundle bundleIdentifier]) {
    why->Set(("the bundle " + std::string([folder fileSystemRepresentation]) + " has no identifier").c_str());
    return false;
  }
  if (![opened containsObject:bundle]) [opened addObject:bundle];
  return true;
}

namespace {

void OpenOwnBundleOnce()
{
  static std::once_flag once;
  std::call_once(once, [] {
    Dl_info info;
    KIT_String why;
    if (!dladdr(reinterpret_cast<void*>(&MacOpenModuleBundle), &info) || !info.dli_fname)
      sOwnBundleProblem = "the loader does not say where the module is";
    else if (!MacOpenModuleBundle(info.dli_fname, &why)) sOwnBundleProblem = why.Get();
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
  return LoadImgFromResourceOSX(bundleID, fileName, nullptr);
}

PIX_IBitmap* LoadImgFromResourceOSX(const char* bundleID, const char* fileName, KIT_String* why)
{
  KIT_String ignored;
  if (!why) why = &ignored;
  if (!fileName) {
    why->Set("no file name");
    return nullptr;
  }
  MacAutoreleasePool pool;
  const char* dot = std::strrchr(fileName, '.');
  const char* extension = dot ? dot + 1 : fileName;
  if (strcasecmp(extension, "png") != 0) {
    why->Set("not a PNG name");
    return nullptr;
  }

  NSBundle* bundle = BundleWithID(bundleID);
  if (!bundle) {
    // The same words for every image, so that the editor says it once.
    why->Set("no bundle with the identifier \"");
    why->Append(bundleID ? bundleID : "");
    why->Append("\", so no editor image loads");
    // Read only after BundleWithID has run the opening (a non-empty identifier).
    if (bundleID && *bundleID && !sOwnBundleProblem.empty()) {
      why->Append(" (");
      why->Append(sOwnBundleProblem.c_str());
      why->Append(")");
    }
    return nullptr;
  }
  NSString* name = ToNSString(fileName);
  NSString* resource = name ? [[name lastPathComponent] stringByDeletingPathExtension] : nil;
  if (!resource) {
    why->Set("the name is not UTF-8");
    return nullptr;
  }
  NSString* file = [bundle pathForResource:resource ofType:@"png"];
  if (!file) {
    why->Set("no ");
    why->Append([[resource stringByAppendingPathExtension:@"png"] UTF8String]);
    why->Append(" in the resources of ");
    why->Append([[bundle bundlePath] fileSystemRepresentation]);
    return nullptr;
  }
  // Not the 8-bit default encoding: a non-ASCII install folder must load.
  const char* path = [file fileSystemRepresentation];
  if (!path || !*path) {
    why->Set("the resource has no file path");
    return nullptr;
  }
  // Pixels on first use: an instance that is only rendered never draws.
  PIX_PNGInfo info;
  PIX_IBitmap* bitmap = PIX_OpenPNG(path, &info);
  if (!bitmap) {
    why->Set(path);
    why->Append(": ");
    why->Append(info.error[0] ? info.error : "not a PNG");
  }
  return bitmap;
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
