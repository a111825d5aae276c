// Stand-in Carbon HIToolbox, the main event loop's timers on a virtual
// clock that only MacRunEventLoop advances. See HIToolbox.h.
#include "MacInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

struct OpaqueEventLoopRef {};
// A timer on the virtual clock; fireAt is absolute time in microseconds, advanced by the interval
// after each firing of a repeating timer.
struct OpaqueEventLoopTimerRef {
  int64_t fireAt;    // microseconds
  int64_t interval;  // 0: once
  EventLoopTimerUPP proc;
  void* userData;
  bool removed = false;
};

namespace {
struct Clock {
  int64_t now = 0;
  std::vector<EventLoopTimerRef> timers;
  EventLoopTimerRef firing = nullptr;  // freed by the loop once its callback returns
};
Clock& TheClock()
{
  static Clock clock;
  return clock;
}
// Rounds to the nearest microsecond, so 0.0015 seconds gives 1500.
int64_t Micros(EventTimerInterval seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }
}  // namespace

EventLoopRef GetMainEventLoop()
{
  static OpaqueEventLoopRef loop;
  return &loop;
}

EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) { return proc; }

OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval delay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer)
{
  if (loop != GetMainEventLoop() || !proc || delay < 0 || interval < 0) return paramErr;
  Clock& c = TheClock();
  // The first firing is delay after the current virtual time; an interval of 0 makes the timer
  // fire only once.
  EventLoopTimerRef t = new OpaqueEventLoopTimerRef{c.now + Micros(delay), Micros(interval), proc, userData};
  c.timers.push_back(t);
  if (outTimer) *outTimer = t;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
  Clock& c = TheClock();
  auto it = std::find(c.timers.begin(), c.timers.end(), timer);
  // The timer must still be in the list and not flagged, so removing it twice, or after a one-shot
  // has fired, gives paramErr.
  if (!timer || it == c.timers.end() || timer->removed) return paramErr;
  // A timer removed from inside its own callback is only flagged, since the loop still holds it;
  // the loop's next sweep deletes it.
  if (timer == c.firing) {
    timer->removed = true;
    return noErr;
  }
  c.timers.erase(it);
  delete timer;
  return noErr;
}

// Fires due timers one at a time in order of fireAt up to ms after the current time; ties go to
// the earlier-installed timer, since only a strictly earlier time replaces the pick. Example: a
// timer installed with delay and interval 0.01 and a 25 ms run fires at 10 ms and 20 ms, and the
// clock ends at 25 ms.
void MacRunEventLoop(int ms)
{
  Clock& c = TheClock();
  const int64_t end = c.now + static_cast<int64_t>(ms) * 1000;
  for (;;) {
    // The sweep deletes timers flagged since the last pass, both fired one-shots and those removed
    // during callbacks.
    c.timers.erase(std::remove_if(c.timers.begin(), c.timers.end(),
                                  [](EventLoopTimerRef t) {
                                    if (!t->removed) return false;
                                    delete t;
                                    return true;
                                  }),
                   c.timers.end());
    EventLoopTimerRef due = nullptr;
    for (EventLoopTimerRef t : c.timers)
      if (t->fireAt <= end && (!due || t->fireAt < due->fireAt)) due = t;
    if (!due) break;
    // Taking the max keeps the virtual clock from going backwards.
    c.now = std::max(c.now, due->fireAt);
    // Rescheduling or flagging comes before the callback, so the callback may remove or re-add
    // timers without being fired twice for one due time.
    if (due->interval > 0) due->fireAt += due->interval;
    else due->removed = true;
    c.firing = due;
    due->proc(due, due->userData);
    c.firing = nullptr;
  }
  // The clock always ends at the requested end, even when no timer fired.
  c.now = end;
}

double MacNow() { return static_cast<double>(TheClock().now) / 1e6; }

int MacCountTimers()
{
  int timers = 0;
  // Flagged timers awaiting the sweep are not counted.
  for (EventLoopTimerRef t : TheClock().timers) timers += t->removed ? 0 : 1;
  return timers;
}

void MacResetTimers()
{
  for (EventLoopTimerRef t : TheClock().timers) delete t;
  // All timers are deleted and the clock goes back to zero with nothing firing.
  TheClock() = Clock{};
}
