// Stand-in Carbon HIToolbox, events and handlers: event records and their
// parameters, handler chains from a target up to the application and the
// host, and the release of views and handlers deferred past dispatching.
// See HIToolbox.h.
#include "MacInternal.h"

#include <algorithm>
#include <cstring>

// A function-local static, built on first use, holds the state shared by events, windows and edit
// fields: handler and control registries, deferred releases, dispatch depth and the host's record
// of events.
MacWindowSystem& MacSystem()
{
  static MacWindowSystem system;
  return system;
}

namespace {

// A handler matches when any one of its type specs has both the event's class and kind.
bool Matches(EventHandlerRef h, EventRef e)
{
  for (const EventTypeSpec& t : h->types)
    if (t.eventClass == e->eventClass && t.eventKind == e->kind) return true;
  return false;
}

// Walks one step outward: a view goes to its parent view, or to its window when it has none, or to
// the application when it has no window; a window goes to the application; the application has
// neither and yields null, ending the walk.
EventTargetRef ParentTarget(EventTargetRef target)
{
  if (target->control) {
    ControlRef c = target->control;
    if (c->parent) return &c->parent->target;
    return c->window ? &c->window->target : &MacSystem().application;
  }
  if (target->window) return &MacSystem().application;
  return nullptr;
}

// Children are unlinked and freed first, depth first, and every handler installed on each control
// is dropped from the registry and deleted with it.
void FreeControlNow(ControlRef c)
{
  for (ControlRef child : c->children) {
    child->parent = nullptr;
    FreeControlNow(child);
  }
  for (EventHandlerRef h : c->target.handlers) {
    MacSystem().handlers.erase(h);
    delete h;
  }
  MacSystem().controls.erase(c);
  delete c;
}

}  // namespace

// While any dispatch is running this does nothing, so chain steps that point at released controls
// or handlers stay valid until the outermost dispatch ends; swapping the list out first means the
// loop walks a vector nothing else appends to.
void MacFlushReleases()
{
  MacWindowSystem& p = MacSystem();
  if (p.dispatchDepth > 0) return;
  std::vector<ControlRef> dead;
  dead.swap(p.releaseLater);
  for (ControlRef c : dead) FreeControlNow(c);
  for (EventHandlerRef h : p.freeLater) delete h;
  p.freeLater.clear();
}

// One dispatch's chain, built once by SendEventToEventTarget; next is the index of the step to
// run, shared by RunChain and any nested CallNextEventHandler.
struct OpaqueEventHandlerCallRef {
  struct Step {
    EventHandlerRef handler;  // null: the edit field's default editing, or the host
    ControlRef editField;
  };
  std::vector<Step> chain;
  size_t next = 0;
};

namespace {

// The location defaults to (-1, -1) and stays so when the event has no mouse location parameter;
// the configured hostStatus is returned whatever the event is.
OSStatus HostHandles(EventRef e)
{
  MacHostEvent rec{e->eventClass, e->kind, HIPoint{-1, -1}};
  GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof rec.location, nullptr,
                    &rec.location);
  MacSystem().hostEvents.push_back(rec);
  return MacSystem().hostStatus;
}

// Steps run from next onward; removed handlers and dead edit fields are skipped, the first status
// other than eventNotHandledErr ends the walk, and the host step always ends it.
OSStatus RunChain(EventHandlerCallRef call, EventRef e)
{
  while (call->next < call->chain.size()) {
    // next advances before the step runs, so a handler that calls CallNextEventHandler resumes at
    // the following step rather than at itself.
    const OpaqueEventHandlerCallRef::Step step = call->chain[call->next++];
    OSStatus status;
    if (step.handler) {
      if (step.handler->removed) continue;
      status = step.handler->proc(call, e, step.handler->userData);
    } else if (step.editField) {
      if (step.editField->dead) continue;
      status = MacEditTextDefault(step.editField, e);
    } else {
      return HostHandles(e);
    }
    if (status != eventNotHandledErr || call->next >= call->chain.size()) return status;
  }
  // Reached only when no steps remain, as when CallNextEventHandler is used after the chain has
  // already ended.
  return eventNotHandledErr;
}

}  // namespace

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
{
  if (!target || !handler || (numTypes && !list)) return paramErr;
  // The type list is copied, and the handler goes to the front, so the most recently installed
  // handler on a target runs first.
  EventHandlerRef h = new OpaqueEventHandlerRef{target, handler, {list, list + numTypes}, userData};
  target->handlers.insert(target->handlers.begin(), h);
  MacSystem().handlers.insert(h);
  if (outRef) *outRef = h;
  return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler)
{
  MacWindowSystem& p = MacSystem();
  // A handler already removed is gone from the registry, so removing it again gives paramErr.
  if (!handler || !p.handlers.count(handler)) return paramErr;
  auto& list = handler->target->handlers;
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
  p.handlers.erase(handler);
  // Chains already built still hold the handler; the flag makes RunChain skip it, and it is
  // deleted only at a flush outside dispatching.
  handler->removed = true;
  p.freeLater.push_back(handler);
  MacFlushReleases();
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event)
{
  if (!callRef || !event) return paramErr;
  const OSStatus status = RunChain(callRef, event);
  // Moving next to the end makes RunChain return as soon as the calling handler returns, so no
  // step runs twice.
  callRef->next = callRef->chain.size();  // the rest has had its turn
  return status;
}

OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
  if (!event || !target) return paramErr;
  OpaqueEventHandlerCallRef call;
  // The chain holds the matching handlers of each target from the given one out to the
  // application, in their installed order, and for keyboard events the edit field's own editing
  // comes after that field's handlers but before its parents'.
  for (EventTargetRef t = target; t; t = ParentTarget(t)) {
    for (EventHandlerRef h : t->handlers)
      if (Matches(h, event)) call.chain.push_back({h, nullptr});
    if (t->control && t->control->kind == MacControlKind::EditText &&
        event->eventClass == kEventClassKeyboard)
      call.chain.push_back({nullptr, t->control});
  }
  // The final host step makes every dispatch end with the host when nothing earlier handles it.
  call.chain.push_back({nullptr, nullptr});
  // Raising the depth defers every release made by handlers during the run until the flush after
  // it.
  ++MacSystem().dispatchDepth;
  const OSStatus status = RunChain(&call, event);
  --MacSystem().dispatchDepth;
  MacFlushReleases();
  return status;
}

EventTargetRef GetApplicationEventTarget() { return &MacSystem().application; }

// The event is heap-allocated and must be freed with ReleaseEvent; the time and attribute
// arguments are not stored.
OSStatus CreateEvent(void*, UInt32 eventClass, UInt32 kind, EventTime, UInt32, EventRef* outEvent)
{
  if (!outEvent) return paramErr;
  *outEvent = new OpaqueEventRef{eventClass, kind, {}};
  return noErr;
}

void ReleaseEvent(EventRef event) { delete event; }
UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->kind : 0; }

OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                           const void* data)
{
  if (!event || (size && !data)) return paramErr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  // The bytes are copied, and a second call with the same name replaces the earlier value and
  // type.
  event->params[name] = OpaqueEventRef::Param{type, {bytes, bytes + size}};
  return noErr;
}

// The requested type is not checked; the copy is the smaller of the buffer and the stored size,
// while actualSize always gets the full stored size.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType, EventParamType* actualType,
                           ByteCount bufferSize, ByteCount* actualSize, void* data)
{
  if (!event) return paramErr;
  auto it = event->params.find(name);
  if (it == event->params.end()) return eventParameterNotFoundErr;
  if (actualType) *actualType = it->second.type;
  const ByteCount n = std::min<ByteCount>(bufferSize, it->second.bytes.size());
  if (actualSize) *actualSize = it->second.bytes.size();
  if (data && n) std::memcpy(data, it->second.bytes.data(), n);
  return noErr;
}
