// The editor module's log capture and failure reports: see EditorLog.h.
#include "EditorLog.h"

#include "EditorApplication.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// The one window of the command, for the handlers that Xlib and Foundation
// call without a context.
const ZqEditorWindow* gHost = nullptr;
NSUncaughtExceptionHandler* gAppKitUncaught = nullptr;

std::mutex gLogLock;
std::vector<std::string> gHeldLog;
NSLog_printf_handler* gAppKitLog = nullptr;

void WriteLog(const std::string& line)
{
  if (!line.empty()) (void)!write(STDERR_FILENO, line.data(), line.size());
}

void ScheduleLogFlush();

void HoldLog(NSString* message)
{
  const std::string line = message ? [message UTF8String] : "";
  if (![NSThread isMainThread]) return WriteLog(line);
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    first = gHeldLog.empty();
    gHeldLog.push_back(line);
  }
  if (first) ScheduleLogFlush();
}

// Foundation's own handler would show AppKit's critical-error panel and wait
// for a click on Abort.
void Uncaught(NSException* e) { Fail(ExceptionText(e)); }

}  // namespace

@interface ZarquelHostLog : NSObject
+ (void)flush;
@end

@implementation ZarquelHostLog
+ (void)flush
{
  FlushLog("");
}
@end

namespace {
void ScheduleLogFlush()
{
  NSArray* modes = [NSArray arrayWithObjects:kWatchModes count:3];
  [ZarquelHostLog performSelector:@selector(flush) withObject:nil afterDelay:0 inModes:modes];
}
}  // namespace

void BeginLogCapture(const ZqEditorWindow* host)
{
  gHost = host;
  gAppKitLog = _NSLog_printf_handler;
  _NSLog_printf_handler = HoldLog;
}

void CatchUncaughtExceptions()
{
  gAppKitUncaught = NSGetUncaughtExceptionHandler();
  NSSetUncaughtExceptionHandler(Uncaught);
}

void EndLogCapture()
{
  NSSetUncaughtExceptionHandler(gAppKitUncaught);
  _NSLog_printf_handler = gAppKitLog;
  FlushLog("");
  gHost = nullptr;
}

void FlushLog(const std::string& failure)
{
  std::vector<std::string> held;
  {
    std::lock_guard<std::mutex> lock(gLogLock);
    held.swap(gHeldLog);
  }
  for (const std::string& line : held) {
    // GNUstep's lines open with the time and "name[pid:thread] ".
    const size_t text = line.find("] ");
    std::string said = line.substr(text == std::string::npos ? 0 : text + 2);
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    if (failure.empty() || said.empty() || failure.find(said) == std::string::npos) WriteLog(line);
  }
}

std::string OneLine(NSString* text)
{
  std::string line = text ? [text UTF8String] : "";
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return line;
}

std::string ExceptionText(NSException* e)
{
  return "the editor's window failed: " + OneLine([e name]) + ": " + OneLine([e reason]);
}

void Fail(const std::string& reason)
{
  FlushLog(reason);
  gHost->Failed(gHost->context, reason.c_str());
  std::abort();  // not reached: Failed ends the process
}

void ReportLost(const char* reason)
{
  FlushLog("");
  gHost->Lost(gHost->context, reason);
}
