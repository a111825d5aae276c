// A test program that reaches GNUstep's notification server (gdnc) and
// pasteboard server (gpbs), as AppKit does, so that GNUstep starts them when
// none runs for this session; it prints the session's TEMP and each server's
// process id, as registered in that session's name folder.
#import <AppKit/AppKit.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// GNUstep keeps local server names in TEMP, else in /tmp/GNUstepSecure<uid>;
// a name's file holds the server's port, then its process id.
long ServerPid(const char* base64Name)
{
  const char* temp = std::getenv("TEMP");
  const std::string folder =
      temp && *temp ? std::string(temp) : "/tmp/GNUstepSecure" + std::to_string(static_cast<long>(getuid()));
  std::ifstream in(folder + "/NSMessagePort/names/" + base64Name);
  std::string port;
  long pid = 0;
  if (!std::getline(in, port) || !(in >> pid)) return 0;
  return pid;
}

}  // namespace

// What GNUstep keeps for the process (the servers' proxies, the pasteboard)
// is no concern here; a leak report would also lose the printed lines.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

int main()
{
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  [[NSDistributedNotificationCenter defaultCenter] postNotificationName:@"ZqServersProbe" object:@"zq"];
  [[NSPasteboard generalPasteboard] types];
  const char* temp = std::getenv("TEMP");
  std::printf("TEMP=%s\n", temp ? temp : "");
  std::printf("gdnc %ld\n", ServerPid("R0ROQ1NlcnZlcg=="));                      // GDNCServer
  std::printf("gpbs %ld\n", ServerPid("R05Vc3RlcEdTUGFzdGVib2FyZFNlcnZlcg=="));  // GNUstepGSPasteboardServer
  std::fflush(stdout);
  [pool release];
  return 0;
}
