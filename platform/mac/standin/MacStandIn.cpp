// The stand-in Mac platform's own controls, injectors and bookkeeping: see
// MacStandIn.h.
#include "MacInternal.h"

#include <set>

// ---------------------------------------------------------------- injectors

std::vector<MacHostEvent>& MacHostEvents() { return MacSystem().hostEvents; }
// The status the host handler answers at the end of every chain; MacResetPlatform sets it back to
// eventNotHandledErr.
void MacSetHostStatus(OSStatus status) { MacSystem().hostStatus = status; }

namespace {
// Sends, then releases the event, so an injector must not touch its event after this call; the
// chain's status is passed through.
OSStatus Send(EventRef e, EventTargetRef target)
{
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// The part every mouse event shares: the location in window coordinates and the modifiers, stamped
// with the virtual clock's time.
EventRef MouseEvent(UInt32 kind, float x, float y, UInt32 modifiers)
{
  EventRef e;
  CreateEvent(nullptr, kEventClassMouse, kind, MacNow(), 0, &e);
  const HIPoint where{x, y};
  SetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, sizeof where, &where);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  return e;
}
}  // namespace

OSStatus MacInjectMouse(WindowRef window, UInt32 kind, float x, float y, EventMouseButton button,
                        UInt32 modifiers, UInt32 clickCount)
{
  if (!window) return paramErr;
  EventRef e = MouseEvent(kind, x, y, modifiers);
  SetEventParameter(e, kEventParamMouseButton, typeMouseButton, sizeof button, &button);
  // With no click count, a handler's GetEventParameter for it answers eventParameterNotFoundErr.
  if (clickCount) SetEventParameter(e, kEventParamClickCount, typeUInt32, sizeof clickCount, &clickCount);
  return Send(e, &window->target);
}

OSStatus MacInjectWheel(WindowRef window, float x, float y, EventMouseWheelAxis axis, SInt32 delta,
                        UInt32 modifiers)
{
  if (!window) return paramErr;
  EventRef e = MouseEvent(kEventMouseWheelMoved, x, y, modifiers);
  SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
  SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof delta, &delta);
  return Send(e, &window->target);
}

OSStatus MacInjectKey(WindowRef window, char character, UInt32 keyCode, UInt32 kind)
{
  if (!window) return paramErr;
  EventRef e;
  CreateEvent(nullptr, kEventClassKeyboard, kind, MacNow(), 0, &e);
  // One byte of character code; key events carry no modifiers here.
  SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &character);
  SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
  const UInt32 modifiers = 0;
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  // Keys start at the focused view's target and so pass up through its superviews to the window;
  // without focus they start at the window.
  return Send(e, window->focus ? &window->focus->target : &window->target);
}

OSStatus MacInjectDeactivate(WindowRef window, bool withWindowParameter)
{
  if (!window) return paramErr;
  EventRef e;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowDeactivated, MacNow(), 0, &e);
  // Without the window parameter the event carries no direct object at all.
  if (withWindowParameter)
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  return Send(e, &window->target);
}

// ---------------------------------------------------------------- bookkeeping

MacLiveObjects MacCountLiveObjects()
{
  MacWindowSystem& p = MacSystem();
  // Windows, controls and handlers are counted from the system's sets; timers and menus come from
  // their own modules.
  return MacLiveObjects{static_cast<int>(p.windows.size()), static_cast<int>(p.controls.size()),
                        static_cast<int>(p.handlers.size()), MacCountTimers(), MacCountMenus()};
}

void MacResetPlatform()
{
  MacWindowSystem& p = MacSystem();
  // Iterates a copy because DisposeWindow removes the window from p.windows.
  const std::set<WindowRef> windows = p.windows;
  for (WindowRef w : windows) DisposeWindow(w);
  const std::set<ControlRef> controls = p.controls;
  // Only views still without a superview are queued here; dead ones are skipped so none is queued
  // twice.
  for (ControlRef c : controls)
    if (!c->parent && !c->dead) MacReleaseControlLater(c);
  // Application handlers belong to no window, so they are deleted here and erased from the handler
  // set to bring its count to zero.
  for (EventHandlerRef h : p.application.handlers) {
    p.handlers.erase(h);
    delete h;
  }
  p.application.handlers.clear();
  // Frees the views queued above.
  MacFlushReleases();
  MacResetTimers();
  MacResetMenus();
  p.hostEvents.clear();
  p.hostStatus = eventNotHandledErr;
  p.userFocus = nullptr;
  p.drawLog.clear();
  MacResetHelpTags();
  MacMainDisplay() = MacDisplayState{};
}
