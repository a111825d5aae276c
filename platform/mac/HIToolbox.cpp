// Stand-in Carbon HIToolbox: see HIToolbox.h.
#include "MacInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

const HIViewID kHIViewWindowContentID = {MacFourCC("wind"), 1};

namespace {

constexpr short kTitleBarHeight = 22;

// Process-wide registry and bookkeeping shared by every function below. The three sets hold the
// windows, controls and handlers that are still live, so a pointer can be checked before use and
// live objects can be counted. releaseLater and freeLater hold controls and handlers whose freeing
// waits until no dispatch or draw is running. hostEvents and hostStatus record and answer events
// that no handler consumed. dispatchDepth counts nested dispatches and draws.
struct Platform {
  std::set<WindowRef> windows;
  std::set<ControlRef> controls;
  std::set<EventHandlerRef> handlers;
  std::vector<ControlRef> releaseLater;
  std::vector<EventHandlerRef> freeLater;
  OpaqueEventTargetRef application;
  std::vector<MacHostEvent> hostEvents;
  OSStatus hostStatus = eventNotHandledErr;
  int dispatchDepth = 0;
  WindowRef userFocus = nullptr;
  std::vector<MacDrawRecord> drawLog;
  MacHelpTagState tag;
  ThemeCursor cursor = kThemeArrowCursor;
};

// Function-local static, so the registry is built on first use and shared by every caller.
Platform& P()
{
  static Platform platform;
  return platform;
}

// A handler matches only if one of its (class, kind) pairs equals the event's. A handler installed
// with an empty type list never matches.
bool Matches(EventHandlerRef h, EventRef e)
{
  for (const EventTypeSpec& t : h->types)
    if (t.eventClass == e->eventClass && t.eventKind == e->kind) return true;
  return false;
}

// Event propagation order for SendEventToEventTarget: control, then its parent controls, then its
// window, then the application. A control with neither parent nor window goes straight to the
// application. The application target has no parent, which ends the walk.
EventTargetRef ParentTarget(EventTargetRef target)
{
  if (target->control) {
    ControlRef c = target->control;
    if (c->parent) return &c->parent->target;
    return c->window ? &c->window->target : &P().application;
  }
  if (target->window) return &P().application;
  return nullptr;
}

// Frees a control and its whole subtree at once, along with every handler installed on each of
// them. Children have their parent cleared first, and no parent's child list is edited, so the
// loop over children stays valid while it frees them.
void FreeControlNow(ControlRef c)
{
  for (ControlRef child : c->children) {
    child->parent = nullptr;
    FreeControlNow(child);
  }
  for (EventHandlerRef h : c->target.handlers) {
    P().handlers.erase(h);
    delete h;
  }
  P().controls.erase(c);
  delete c;
}

// Runs only when no dispatch or draw is active. Otherwise a handler still on the stack could be
// freed, or a control still being walked. The pending list is swapped out before freeing, so it is
// left empty for later queuing. Controls are freed before the handlers that were queued on their
// own.
void FlushReleases()
{
  Platform& p = P();
  if (p.dispatchDepth > 0) return;
  std::vector<ControlRef> dead;
  dead.swap(p.releaseLater);
  for (ControlRef c : dead) FreeControlNow(c);
  for (EventHandlerRef h : p.freeLater) delete h;
  p.freeLater.clear();
}

// Removes the control from its parent's child list so later tree walks no longer reach it. A
// control with no parent is left as it is.
void Detach(ControlRef c)
{
  if (!c->parent) return;
  auto& siblings = c->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
  c->parent = nullptr;
}

// Clears the window focus if it points at this control or at any of its descendants, so focus
// never names a control that is about to be freed.
void ForgetFocus(ControlRef c)
{
  if (c->window && c->window->focus == c) c->window->focus = nullptr;
  for (ControlRef child : c->children) ForgetFocus(child);
}

// New controls start with no parent and no children, and are registered so that DisposeControl and
// the draw walks accept them. The control's own target points back at it, which is how
// ParentTarget and SendEventToEventTarget reach the control from its target.
ControlRef NewControl(MacControlKind kind, WindowRef window, const HIRect& frame)
{
  ControlRef c = new OpaqueControlRef;
  c->kind = kind;
  c->window = window;
  c->frame = frame;
  c->target.control = c;
  P().controls.insert(c);
  return c;
}

// Rect is top, left, bottom, right. The result has origin (left, top) and size (right minus left,
// bottom minus top).
HIRect RectToHIRect(const Rect& r) { return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Rounds outward to whole pixels. For example, origin (1.5, 2.25) with size (3, 4) gives top 2,
// left 1, bottom ceil(6.25) = 7 and right ceil(4.5) = 5.
Rect HIRectToRect(const HIRect& r)
{
  return Rect{static_cast<short>(std::floor(r.origin.y)), static_cast<short>(std::floor(r.origin.x)),
              static_cast<short>(std::ceil(r.origin.y + r.size.height)),
              static_cast<short>(std::ceil(r.origin.x + r.size.width))};
}

// Bounding box of both rectangles, not their exact union. For (0,0,10,10) and (20,20,5,5) it gives
// (0,0,25,25).
HIRect Union(const HIRect& a, const HIRect& b)
{
  const double l = std::min(a.origin.x, b.origin.x), t = std::min(a.origin.y, b.origin.y);
  const double r = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double bo = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, r - l, bo - t);
}

// Returns false, leaving *out unchanged, when the overlap has zero width or height. Rectangles
// that only touch at an edge therefore do not intersect.
bool Intersect(const HIRect& a, const HIRect& b, HIRect* out)
{
  const double l = std::max(a.origin.x, b.origin.x), t = std::max(a.origin.y, b.origin.y);
  const double r = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double bo = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (r <= l || bo <= t) return false;
  *out = CGRectMake(l, t, r - l, bo - t);
  return true;
}

// A control counts as shown only if it and every one of its ancestors are visible.
bool Shown(ControlRef c)
{
  for (; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

// Default editing of a one-line text field: the field's own handling of a
// key that its installed handlers passed on.
OSStatus EditTextDefault(ControlRef c, EventRef e)
{
  // Both locals default to 0, so an event missing either parameter is treated as character 0 or
  // key code 0.
  char ch = 0;
  UInt32 code = 0;
  GetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
  GetEventParameter(e, kEventParamKeyCode, typeUInt32, nullptr, sizeof code, nullptr, &code);
  std::u16string& t = c->text;
  // s and end are the selection ordered and clamped to the text, whichever order selStart and
  // selEnd are in. For example, a selection of (3, 1) on "abcd" gives s = 1 and end = 3.
  int s = std::clamp<int>(std::min(c->selStart, c->selEnd), 0, static_cast<int>(t.size()));
  int end = std::clamp<int>(std::max(c->selStart, c->selEnd), 0, static_cast<int>(t.size()));
  // Left collapses a range to its start, or moves the caret back one position and stops at 0.
  // Right collapses a range to its end, or moves forward one position and stops at the text
  // length.
  if (code == 123 || code == 124) {  // left, right
    int caret = code == 123 ? (s == end ? std::max(0, s - 1) : s)
                            : (s == end ? std::min(static_cast<int>(t.size()), end + 1) : end);
    c->selStart = c->selEnd = static_cast<SInt16>(caret);
    return noErr;
  }
  // These two key codes are consumed with no change to text or selection.
  if (code == 125 || code == 126) return noErr;
  // Character 8 deletes the range, or the character before the caret. Character 127 deletes the
  // range, or the character after it. For example, "abc" with the caret at 1 becomes "bc" with the
  // caret at 0 when given character 8, and "ac" with the caret at 1 when given character 127.
  if (ch == 8 || ch == 127) {
    if (s == end) {
      if (ch == 8 && s > 0) --s;
      else if (ch == 127 && end < static_cast<int>(t.size())) ++end;
    }
    t.erase(static_cast<size_t>(s), static_cast<size_t>(end - s));
  } else if (static_cast<unsigned char>(ch) >= 32 || ch == 9 || ch == 27) {
    if (ch == 9 || ch == 27) return eventNotHandledErr;  // no tabs or escapes in a one-line field
    // Typing replaces the selected range with one character and puts the caret after it. For
    // example, "abcd" with range 1..3 and 'x' becomes "axd" with the caret at 2.
    t.replace(static_cast<size_t>(s), static_cast<size_t>(end - s), 1, static_cast<char16_t>(ch));
    ++s;
  } else {
    // Other control characters are passed on to the rest of the chain.
    return eventNotHandledErr;
  }
  c->selStart = c->selEnd = static_cast<SInt16>(s);
  return noErr;
}

}  // namespace

// Dispatch state for one SendEventToEventTarget call. chain lists every step in propagation order,
// and next is the index of the next step to run. next is shared by RunChain and
// CallNextEventHandler, so a handler that calls the next handler advances the same cursor.
struct OpaqueEventHandlerCallRef {
  struct Step {
    EventHandlerRef handler;  // null: the edit field's default editing, or the host
    // Set, with a null handler, for the edit field's default editing step. Null in both fields
    // marks the final host step.
    ControlRef editField;
  };
  std::vector<Step> chain;
  size_t next = 0;
};

namespace {

OSStatus HostHandles(EventRef e)
{
  // Location is (-1, -1) when the event has no mouse location, because GetEventParameter leaves
  // the field untouched if the parameter is absent.
  MacHostEvent rec{e->eventClass, e->kind, HIPoint{-1, -1}};
  GetEventParameter(e, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof rec.location, nullptr,
                    &rec.location);
  P().hostEvents.push_back(rec);
  return P().hostStatus;
}

// Runs steps from the cursor until one returns something other than eventNotHandledErr, or until
// the chain is used up. Handlers removed and fields released after the chain was built are
// skipped. The host step always ends the run and returns hostStatus.
OSStatus RunChain(EventHandlerCallRef call, EventRef e)
{
  while (call->next < call->chain.size()) {
    // The step is copied and the cursor advanced before the call, because a handler may run the
    // rest of the chain through CallNextEventHandler, which moves next to the end.
    const OpaqueEventHandlerCallRef::Step step = call->chain[call->next++];
    OSStatus status;
    if (step.handler) {
      if (step.handler->removed) continue;
      status = step.handler->proc(call, e, step.handler->userData);
    } else if (step.editField) {
      if (step.editField->dead) continue;
      status = EditTextDefault(step.editField, e);
    } else {
      return HostHandles(e);
    }
    // When the last step has run, its status, even eventNotHandledErr, is what the sender gets
    // back.
    if (status != eventNotHandledErr || call->next >= call->chain.size()) return status;
  }
  return eventNotHandledErr;
}

}  // namespace

// Releasing twice is ignored through the dead flag. The control leaves the focus and its parent at
// once, so later lookups and draws no longer reach it. Its memory is freed now if no dispatch is
// active, or else by the FlushReleases of the outermost dispatch.
void MacReleaseControlLater(ControlRef control)
{
  if (control->dead) return;
  control->dead = true;
  ForgetFocus(control);
  Detach(control);
  P().releaseLater.push_back(control);
  FlushReleases();
}

// ---------------------------------------------------------------- events

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef)
{
  // A zero type count with a null list is accepted and produces a handler that never matches.
  if (!target || !handler || (numTypes && !list)) return paramErr;
  EventHandlerRef h = new OpaqueEventHandlerRef{target, handler, {list, list + numTypes}, userData};
  // New handlers go to the front, so on one target the most recently installed handler runs first.
  target->handlers.insert(target->handlers.begin(), h);
  P().handlers.insert(h);
  if (outRef) *outRef = h;
  return noErr;
}

// A handler not in the live set, including one already removed, is rejected. It is only flagged
// and queued, not deleted, because a chain built by an active dispatch may still hold it, and
// RunChain skips it through the removed flag.
OSStatus RemoveEventHandler(EventHandlerRef handler)
{
  Platform& p = P();
  if (!handler || !p.handlers.count(handler)) return paramErr;
  auto& list = handler->target->handlers;
  list.erase(std::remove(list.begin(), list.end(), handler), list.end());
  p.handlers.erase(handler);
  handler->removed = true;
  p.freeLater.push_back(handler);
  FlushReleases();
  return noErr;
}

// Runs the rest of the chain now, then moves the cursor to the end, so the outer RunChain stops
// once the calling handler returns instead of running those steps a second time.
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event)
{
  if (!callRef || !event) return paramErr;
  const OSStatus status = RunChain(callRef, event);
  callRef->next = callRef->chain.size();  // the rest has had its turn
  return status;
}

// The chain is built once, up front. Handlers installed during the dispatch do not run, and
// removed ones are skipped. Each text field on the path gets its default editing for keyboard
// events after its own handlers and before its parent's. The host step is always last.
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target)
{
  if (!event || !target) return paramErr;
  OpaqueEventHandlerCallRef call;
  for (EventTargetRef t = target; t; t = ParentTarget(t)) {
    for (EventHandlerRef h : t->handlers)
      if (Matches(h, event)) call.chain.push_back({h, nullptr});
    if (t->control && t->control->kind == MacControlKind::EditText &&
        event->eventClass == kEventClassKeyboard)
      call.chain.push_back({nullptr, t->control});
  }
  call.chain.push_back({nullptr, nullptr});
  // The depth count defers frees requested by handlers until the outermost dispatch ends.
  ++P().dispatchDepth;
  const OSStatus status = RunChain(&call, event);
  --P().dispatchDepth;
  FlushReleases();
  return status;
}

EventTargetRef GetApplicationEventTarget() { return &P().application; }

OSStatus CreateEvent(void*, UInt32 eventClass, UInt32 kind, EventTime, UInt32, EventRef* outEvent)
{
  if (!outEvent) return paramErr;
  *outEvent = new OpaqueEventRef{eventClass, kind, {}};
  return noErr;
}

void ReleaseEvent(EventRef event) { delete event; }
UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->kind : 0; }

// Stores a copy of the bytes and replaces any earlier parameter of the same name with its new
// type.
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                           const void* data)
{
  if (!event || (size && !data)) return paramErr;
  const auto* bytes = static_cast<const unsigned char*>(data);
  event->params[name] = OpaqueEventRef::Param{type, {bytes, bytes + size}};
  return noErr;
}

// The requested type is ignored. At most bufferSize bytes are copied, while actualSize always
// reports the full stored size. For example, an 8-byte parameter read into a 4-byte buffer copies
// 4 bytes and reports 8.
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

// ---------------------------------------------------------------- windows

OSStatus CreateNewWindow(WindowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow)
{
  // Empty or inverted content rectangles are rejected.
  if (!contentBounds || !outWindow || contentBounds->right <= contentBounds->left ||
      contentBounds->bottom <= contentBounds->top)
    return paramErr;
  WindowRef w = new OpaqueWindowPtr;
  w->attributes = attributes;
  w->content = *contentBounds;
  w->titleBarHeight = kTitleBarHeight;
  w->target.window = w;
  const short cw = static_cast<short>(contentBounds->right - contentBounds->left);
  const short ch = static_cast<short>(contentBounds->bottom - contentBounds->top);
  // The port bounds are local to the content: top 0, left 0, bottom = height, right = width.
  w->port = OpaqueGrafPtr{w, Rect{0, 0, ch, cw}, nullptr};
  w->pixelWidth = cw;
  // The pixel buffer covers the title bar above the content. A 100 by 50 content area gets a 100
  // by 72 buffer of 7200 zeroed pixels.
  w->pixelHeight = ch + kTitleBarHeight;
  w->pixels.assign(static_cast<size_t>(w->pixelWidth) * w->pixelHeight, 0);
  // Compositing windows get a root view and a content view of the same size at (0, 0). The content
  // view carries kHIViewWindowContentID so HIViewFindByID can find it. Other windows get a root
  // only through CreateRootControl.
  if (attributes & kWindowCompositingAttribute) {
    w->root = NewControl(MacControlKind::Root, w, CGRectMake(0, 0, cw, ch));
    w->contentView = NewControl(MacControlKind::ContentView, w, CGRectMake(0, 0, cw, ch));
    w->contentView->id = kHIViewWindowContentID;
    w->contentView->parent = w->root;
    w->root->children.push_back(w->contentView);
  }
  P().windows.insert(w);
  *outWindow = w;
  return noErr;
}

// Unknown or already disposed windows are ignored. Only top-level controls are released, because
// each release takes its subtree with it. The window's handlers are queued the same way
// RemoveEventHandler queues them. The window itself is deleted immediately.
void DisposeWindow(WindowRef window)
{
  Platform& p = P();
  if (!window || !p.windows.count(window)) return;
  std::vector<ControlRef> owned;
  for (ControlRef c : p.controls)
    if (c->window == window && !c->parent && !c->dead) owned.push_back(c);
  for (ControlRef c : owned) MacReleaseControlLater(c);
  for (EventHandlerRef h : window->target.handlers) {
    p.handlers.erase(h);
    h->removed = true;
    p.freeLater.push_back(h);
  }
  if (p.userFocus == window) p.userFocus = nullptr;
  CGContextRelease(window->port.qdContext);
  p.windows.erase(window);
  delete window;
  FlushReleases();
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes)
{
  if (!window || !attributes) return paramErr;
  *attributes = window->attributes;
  return noErr;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds)
{
  if (!window || !bounds) return paramErr;
  const Rect& c = window->content;
  switch (region) {
    case kWindowContentRgn:
      *bounds = c;
      return noErr;
    // The title bar sits directly above the content and has the same width. Content with top 100
    // gives a title bar from 78 to 100.
    case kWindowTitleBarRgn:
      *bounds = Rect{static_cast<short>(c.top - window->titleBarHeight), c.left, c.top, c.right};
      return noErr;
    case kWindowStructureRgn:
      *bounds = Rect{static_cast<short>(c.top - window->titleBarHeight), c.left, c.bottom, c.right};
      return noErr;
    default:
      return paramErr;
  }
}

// Only the content rectangle is stored. The pixel buffer, port and views keep their sizes.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds)
{
  if (!window || !bounds || region != kWindowContentRgn) return paramErr;
  window->content = *bounds;
  return noErr;
}

EventTargetRef GetWindowEventTarget(WindowRef window) { return window ? &window->target : nullptr; }

OSStatus GetRootControl(WindowRef window, ControlRef* outControl)
{
  if (!window || !outControl) return paramErr;
  if (!window->root) return errUnknownControl;
  *outControl = window->root;
  return noErr;
}

// Returns the existing root if there is one, so repeated calls give the same control.
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl)
{
  if (!window || !outControl) return paramErr;
  if (!window->root) {
    const Rect& c = window->content;
    window->root =
        NewControl(MacControlKind::Root, window, CGRectMake(0, 0, c.right - c.left, c.bottom - c.top));
  }
  *outControl = window->root;
  return noErr;
}

HIViewRef HIViewGetRoot(WindowRef window) { return window ? window->root : nullptr; }

// Depth-first, preorder, with start included. The first match wins, so a view shadows any
// descendant with the same ID.
OSStatus HIViewFindByID(HIViewRef start, HIViewID id, HIViewRef* outView)
{
  if (!start || !outView) return paramErr;
  if (start->id.signature == id.signature && start->id.id == id.id) {
    *outView = start;
    return noErr;
  }
  for (ControlRef child : start->children)
    if (HIViewFindByID(child, id, outView) == noErr) return noErr;
  return errUnknownControl;
}

OSStatus SetUserFocusWindow(WindowRef window)
{
  P().userFocus = window;
  return noErr;
}
WindowRef GetUserFocusWindow() { return P().userFocus; }

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode)
{
  // A null control clears the focus. A control belonging to another window, or to none, is
  // rejected.
  if (!window || (control && control->window != window)) return paramErr;
  window->focus = control;
  return noErr;
}

OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl)
{
  if (!window || !outControl) return paramErr;
  *outControl = window->focus;
  return noErr;
}

// ---------------------------------------------------------------- views

OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl)
{
  if (!bounds || !outControl) return paramErr;
  // The window may be null. Such a control takes its window from the parent it is later embedded
  // in.
  ControlRef c = NewControl(MacControlKind::UserPane, window, RectToHIRect(*bounds));
  c->features = features;
  *outControl = c;
  return noErr;
}

OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef, Boolean,
                                      const ControlFontStyleRec* style, ControlRef* outControl)
{
  if (!bounds || !outControl) return paramErr;
  ControlRef c = NewControl(MacControlKind::EditText, window, RectToHIRect(*bounds));
  if (style) c->fontStyle = *style;
  *outControl = c;
  return noErr;
}

void DisposeControl(ControlRef control)
{
  // Pointers not in the live set are ignored, so a control already freed is not touched.
  if (control && P().controls.count(control)) MacReleaseControlLater(control);
}

EventTargetRef GetControlEventTarget(ControlRef control) { return control ? &control->target : nullptr; }

namespace {
// Rejects the control itself, a released child and any ancestor of the parent, which would form a
// cycle. A child from another window is rejected too. The child leaves its old parent and is
// appended last, so it is drawn after its siblings and wins hit tests over them.
OSStatus AddChild(ControlRef parent, ControlRef child)
{
  if (!parent || !child || parent == child || child->dead) return paramErr;
  for (ControlRef a = parent; a; a = a->parent)
    if (a == child) return paramErr;
  if (child->window && parent->window && child->window != parent->window) return paramErr;
  Detach(child);
  child->parent = parent;
  if (!child->window) child->window = parent->window;
  parent->children.push_back(child);
  return noErr;
}
}  // namespace

OSStatus EmbedControl(ControlRef control, ControlRef container) { return AddChild(container, control); }

void SizeControl(ControlRef control, SInt16 width, SInt16 height)
{
  if (!control) return;
  control->frame.size = CGSize{static_cast<CGFloat>(width), static_cast<CGFloat>(height)};
}

// The parent must belong to a compositing window. A null parent falls through to AddChild, which
// rejects it.
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child)
{
  if (parent && !(parent->window && parent->window->attributes & kWindowCompositingAttribute))
    return errControlIsNotEmbedder;
  return AddChild(parent, child);
}

// The view is released along with its subtree, not merely detached, so it cannot be added again.
OSStatus HIViewRemoveFromSuperview(HIViewRef view)
{
  if (!view || !view->parent) return paramErr;
  MacReleaseControlLater(view);
  return noErr;
}

HIViewRef HIViewGetSuperview(HIViewRef view) { return view ? view->parent : nullptr; }

OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame)
{
  if (!view || !frame || frame->size.width < 0 || frame->size.height < 0) return paramErr;
  view->frame = *frame;
  return noErr;
}

OSStatus HIViewGetFrame(HIViewRef view, HIRect* frame)
{
  if (!view || !frame) return paramErr;
  *frame = view->frame;
  return noErr;
}

OSStatus HIViewSetVisible(HIViewRef view, Boolean visible)
{
  if (!view) return paramErr;
  view->visible = visible != 0;
  return noErr;
}

Boolean HIViewIsVisible(HIViewRef view) { return view && Shown(view); }

// The rectangle is in the view's own coordinates and is clipped to its bounds. Dirty areas
// accumulate as a bounding box. For a 100 by 50 view, (90, 40, 20, 20) clips to (90, 40, 10, 10),
// and adding (0, 0, 10, 10) widens the dirty area to (0, 0, 100, 50). Passing false clears all
// dirtiness, whatever the rectangle.
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay)
{
  if (!view || !rect) return paramErr;
  if (!needsDisplay) {
    view->hasDirty = false;
    return noErr;
  }
  HIRect area;
  // A rectangle entirely outside the view adds nothing.
  if (!Intersect(*rect, CGRectMake(0, 0, view->frame.size.width, view->frame.size.height), &area))
    return noErr;
  view->dirty = view->hasDirty ? Union(view->dirty, area) : area;
  view->hasDirty = true;
  return noErr;
}

OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay)
{
  if (!view) return paramErr;
  const HIRect all = CGRectMake(0, 0, view->frame.size.width, view->frame.size.height);
  return HIViewSetNeedsDisplayInRect(view, &all, needsDisplay);
}

// Sums the frame origins of the view and every ancestor, root included, to place the view in
// content coordinates.
HIPoint MacViewOriginInContent(ControlRef view)
{
  HIPoint p{0, 0};
  for (ControlRef c = view; c; c = c->parent) {
    p.x += c->frame.origin.x;
    p.y += c->frame.origin.y;
  }
  return p;
}

namespace {
// Children are checked from last to first, so later siblings win. Hidden children are skipped
// along with their subtrees. Bounds are half-open. If no child contains the point, the view itself
// is returned.
ControlRef DeepestAt(ControlRef view, double x, double y)  // x, y in view's coordinates
{
  for (auto it = view->children.rbegin(); it != view->children.rend(); ++it) {
    ControlRef c = *it;
    if (!c->visible) continue;
    const double cx = x - c->frame.origin.x, cy = y - c->frame.origin.y;
    if (cx >= 0 && cy >= 0 && cx < c->frame.size.width && cy < c->frame.size.height)
      return DeepestAt(c, cx, cy);
  }
  return view;
}
}  // namespace

OSStatus HIViewGetViewForMouseEvent(HIViewRef start, EventRef event, HIViewRef* outView)
{
  if (!start || !event || !outView || !start->window) return paramErr;
  HIPoint where;
  if (GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                        &where) != noErr)
    return eventParameterNotFoundErr;
  const HIPoint origin = MacViewOriginInContent(start);
  // The mouse location includes the title bar, so its height is taken off. A point (30, 40) over a
  // start view at content origin (0, 0) becomes (30, 18).
  const double x = where.x - origin.x, y = where.y - start->window->titleBarHeight - origin.y;
  // Points outside the start view give paramErr instead of a view.
  if (x < 0 || y < 0 || x >= start->frame.size.width || y >= start->frame.size.height) return paramErr;
  *outView = DeepestAt(start, x, y);
  return noErr;
}

OSStatus HIViewAdvanceFocus(HIViewRef root, UInt32)
{
  if (!root || !root->window) return paramErr;
  // The next view that takes keys: in this stand-in, the first text field.
  std::vector<ControlRef> stack{root};
  while (!stack.empty()) {
    ControlRef c = stack.back();
    stack.pop_back();
    if (c->kind == MacControlKind::EditText && c != root->window->focus) {
      root->window->focus = c;
      return noErr;
    }
    stack.insert(stack.end(), c->children.rbegin(), c->children.rend());
  }
  // No other text field found: the focus is left as it is.
  return noErr;
}

OSStatus HIRectConvert(HIRect* rect, HICoordinateSpace source, void* sourceObject, HICoordinateSpace dest,
                       void* destObject)
{
  if (!rect) return paramErr;
  // Through screen pixels: a view's origin on screen is its window's
  // content origin plus its offset in the content.
  auto toScreen = [](HICoordinateSpace space, void* object, HIPoint* origin) {
    if (space == kHICoordSpaceScreenPixel) {
      *origin = HIPoint{0, 0};
      return true;
    }
    if (space == kHICoordSpaceView && object) {
      ControlRef v = static_cast<ControlRef>(object);
      if (!v->window) return false;
      const HIPoint o = MacViewOriginInContent(v);
      *origin = HIPoint{v->window->content.left + o.x, v->window->content.top + o.y};
      return true;
    }
    if (space == kHICoordSpaceWindow && object) {
      WindowRef w = static_cast<WindowRef>(object);
      *origin = HIPoint{static_cast<CGFloat>(w->content.left),
                        static_cast<CGFloat>(w->content.top - w->titleBarHeight)};
      return true;
    }
    return false;
  };
  HIPoint from, to;
  if (!toScreen(source, sourceObject, &from) || !toScreen(dest, destObject, &to)) return paramErr;
  // Only the origin moves and the size is kept. For example, a view at content offset (10, 20), in
  // a window whose content starts at (100, 200), maps (5, 5) to screen (115, 225).
  rect->origin.x += from.x - to.x;
  rect->origin.y += from.y - to.y;
  return noErr;
}

// ---------------------------------------------------------------- control data

namespace {
std::string Utf8Of(const std::u16string& text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    // A high surrogate followed by a low one is combined into a single code point, for example
    // D83D DE00 into 1F600. An unpaired surrogate falls through and is encoded on its own as three
    // bytes.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // The branches write 1, 2, 3 or 4 bytes according to the code point's range. For example, E9
      // becomes C3 A9.
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}
}  // namespace

std::string MacEditTextUtf8(ControlRef control) { return control ? Utf8Of(control->text) : std::string(); }
std::string MacEditTextUtf8Of(const std::u16string& text) { return Utf8Of(text); }

// Only text fields take data, and each tag requires its exact record size.
OSStatus SetControlData(ControlRef control, ControlPartCode, ResType tag, Size size, const void* data)
{
  if (!control || !data) return paramErr;
  if (control->kind != MacControlKind::EditText) return errUnknownControl;
  switch (tag) {
    case kControlEditTextSelectionTag: {
      if (size != sizeof(ControlEditTextSelectionRec)) return paramErr;
      ControlEditTextSelectionRec sel;
      std::memcpy(&sel, data, sizeof sel);
      const SInt16 n = static_cast<SInt16>(control->text.size());
      // Both ends are clamped, and the end is never below the start. On a 5-character text, (7,
      // -1) becomes (5, 5) and (3, 1) becomes (3, 3).
      control->selStart = std::clamp<SInt16>(sel.selStart, 0, n);
      control->selEnd = std::clamp<SInt16>(sel.selEnd, control->selStart, n);
      return noErr;
    }
    case kControlFontStyleTag:
      if (size != sizeof(ControlFontStyleRec)) return paramErr;
      std::memcpy(&control->fontStyle, data, sizeof control->fontStyle);
      return noErr;
    case kControlEditTextSingleLineTag:
      if (size != sizeof(Boolean)) return paramErr;
      control->singleLine = *static_cast<const Boolean*>(data) != 0;
      return noErr;
    case kControlEditTextCFStringTag: {
      if (size != sizeof(CFStringRef)) return paramErr;
      CFStringRef s;
      std::memcpy(&s, data, sizeof s);
      if (!MacCopyCFStringUtf16(s, &control->text)) return paramErr;
      // New text puts the caret at its end.
      control->selStart = control->selEnd = static_cast<SInt16>(control->text.size());
      return noErr;
    }
    default:
      return errUnknownControl;
  }
}

OSStatus GetControlData(ControlRef control, ControlPartCode, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize)
{
  if (!control) return paramErr;
  if (control->kind != MacControlKind::EditText) return errUnknownControl;
  // actualSize always gets the full length. A null buffer makes the call a size query, and a short
  // buffer receives a truncated copy.
  auto give = [&](const void* src, Size n) {
    if (actualSize) *actualSize = n;
    if (buffer) std::memcpy(buffer, src, static_cast<size_t>(std::min(n, bufferSize)));
    return noErr;
  };
  switch (tag) {
    case kControlEditTextSelectionTag: {
      const ControlEditTextSelectionRec sel{control->selStart, control->selEnd};
      return give(&sel, sizeof sel);
    }
    case kControlFontStyleTag:
      return give(&control->fontStyle, sizeof control->fontStyle);
    case kControlEditTextSingleLineTag: {
      const Boolean b = control->singleLine;
      return give(&b, sizeof b);
    }
    case kControlEditTextTextTag: {
      const std::string utf8 = Utf8Of(control->text);
      return give(utf8.data(), static_cast<Size>(utf8.size()));
    }
    case kControlEditTextCFStringTag: {
      // The buffer size is checked before the string is made, so a zero-size query is refused
      // here. GetControlDataSize handles this tag itself for that reason.
      if (bufferSize < static_cast<Size>(sizeof(CFStringRef))) return paramErr;
      CFStringRef s = MacCreateCFStringUtf16(control->text);
      if (!s) return memFullErr;
      return give(&s, sizeof s);
    }
    default:
      return errUnknownControl;
  }
}

// Other tags are sized by a GetControlData call with no buffer. For the text tag, the size is the
// UTF-8 byte count.
OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size)
{
  if (!size) return paramErr;
  if (tag == kControlEditTextCFStringTag) {
    *size = sizeof(CFStringRef);
    return control && control->kind == MacControlKind::EditText ? OSStatus{noErr} : errUnknownControl;
  }
  return GetControlData(control, part, tag, 0, nullptr, size);
}

// ---------------------------------------------------------------- drawing

namespace {

// The logged rectangle is rounded outward to whole pixels.
void LogDraw(ControlRef view, const HIRect& area, bool composited)
{
  P().drawLog.push_back(MacDrawRecord{view, HIRectToRect(area), composited});
}

// The first draw status worth reporting: a handler's failure.
void KeepStatus(OSStatus* first, OSStatus status)
{
  if (*first == noErr && status != noErr && status != eventNotHandledErr) *first = status;
}

// Only dirty views get a draw event. Dirtiness is cleared before sending, so a handler that
// invalidates again keeps its view dirty for the next pass. A hidden view skips its whole subtree.
// Returns the number of draw events sent.
int DrawComposited(ControlRef view, OSStatus* status)
{
  int sent = 0;
  if (!view->visible) return 0;
  if (view->hasDirty) {
    const HIRect area = view->dirty;
    view->hasDirty = false;
    // The context is clipped to the dirty area in window pixels, while the region stays in view
    // coordinates.
    CGContextRef context = MacCreateViewContext(view, area);
    RgnHandle region = NewRgn();
    Rect r = HIRectToRect(area);
    RectRgn(region, &r);
    EventRef e;
    CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
    SetEventParameter(e, kEventParamCGContextRef, typeCGContextRef, sizeof context, &context);
    SetEventParameter(e, kEventParamRgnHandle, typeQDRgnHandle, sizeof region, &region);
    LogDraw(view, area, true);
    KeepStatus(status, SendEventToEventTarget(e, &view->target));
    ReleaseEvent(e);
    DisposeRgn(region);
    CGContextRelease(context);
    ++sent;
  }
  // Children are copied and rechecked, because a handler may add, remove or release views while
  // the walk runs.
  const std::vector<ControlRef> children = view->children;
  for (ControlRef c : children)
    if (P().controls.count(c) && !c->dead) sent += DrawComposited(c, status);
  return sent;
}

// Every visible view except the root gets a draw event on every pass, dirty or not, and dirtiness
// is left alone. The root is skipped, but its children are still drawn.
int DrawWithPort(ControlRef view, CGrafPtr port, OSStatus* status)
{
  if (!view->visible) return 0;
  int sent = 0;
  if (view->kind != MacControlKind::Root) {
    EventRef e;
    CreateEvent(nullptr, kEventClassControl, kEventControlDraw, 0, 0, &e);
    SetEventParameter(e, kEventParamGrafPort, typeGrafPtr, sizeof port, &port);
    LogDraw(view, CGRectMake(0, 0, view->frame.size.width, view->frame.size.height), false);
    KeepStatus(status, SendEventToEventTarget(e, &view->target));
    ReleaseEvent(e);
    ++sent;
  }
  const std::vector<ControlRef> children = view->children;
  for (ControlRef c : children)
    if (P().controls.count(c) && !c->dead) sent += DrawWithPort(c, port, status);
  return sent;
}

}  // namespace

// Translates view coordinates into window pixels, title bar included, and clips outward to the
// area. A view at content (10, 5) under a 22-pixel title bar, with area (0, 0, 20.5, 10), gets
// offset (10, 27) and clip x from 10 to 31 and y from 27 to 37.
CGContextRef MacCreateViewContext(ControlRef view, const HIRect& area)
{
  WindowRef w = view->window;
  const HIPoint o = MacViewOriginInContent(view);
  const double x = o.x, y = o.y + w->titleBarHeight;
  const CGAffineTransform ctm{1, 0, 0, 1, x, y};
  return MacCGCreateWindowContext(w->pixels.data(), w->pixelWidth, w->pixelHeight, w->pixelWidth, ctm,
                                  static_cast<int>(std::floor(x + area.origin.x)),
                                  static_cast<int>(std::floor(y + area.origin.y)),
                                  static_cast<int>(std::ceil(x + area.origin.x + area.size.width)),
                                  static_cast<int>(std::ceil(y + area.origin.y + area.size.height)));
}

// The region argument is ignored. Every visible view is drawn through the window port, even in a
// compositing window, and handler statuses are discarded.
void UpdateControls(WindowRef window, RgnHandle)
{
  if (!window || !window->root) return;
  ++P().dispatchDepth;
  OSStatus ignored = noErr;
  DrawWithPort(window->root, &window->port, &ignored);
  --P().dispatchDepth;
  FlushReleases();
}

// Compositing windows draw only dirty views, and other windows draw all views. The depth count
// keeps releases requested by draw handlers from freeing views during the walk. status gets the
// first handler failure.
int MacUpdateWindow(WindowRef window, OSStatus* status)
{
  OSStatus first = noErr;
  if (status) *status = noErr;
  if (!window || !window->root) return 0;
  ++P().dispatchDepth;
  const int sent = (window->attributes & kWindowCompositingAttribute)
                       ? DrawComposited(window->root, &first)
                       : DrawWithPort(window->root, &window->port, &first);
  if (status) *status = first;
  --P().dispatchDepth;
  FlushReleases();
  return sent;
}

// The reference stays valid only while the window exists.
const std::vector<uint32_t>& MacWindowPixels(WindowRef window, int* width, int* height)
{
  if (width) *width = window->pixelWidth;
  if (height) *height = window->pixelHeight;
  return window->pixels;
}

bool MacViewNeedsDisplay(HIViewRef view, HIRect* area)
{
  if (!view || !view->hasDirty) return false;
  if (area) *area = view->dirty;
  return true;
}

std::vector<MacDrawRecord>& MacDrawLog() { return P().drawLog; }

// ---------------------------------------------------------------- timers

struct OpaqueEventLoopRef {};
// Times are simulated microseconds on the Clock below, not wall time. removed marks a timer whose
// deletion is left to MacRunEventLoop.
struct OpaqueEventLoopTimerRef {
  int64_t fireAt;    // microseconds
  int64_t interval;  // 0: once
  EventLoopTimerUPP proc;
  void* userData;
  bool removed = false;
};

namespace {
// Simulated time, which only MacRunEventLoop advances, and the timers waiting on it.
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
// Seconds to rounded microseconds: 0.0015 gives 1500.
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
  // Only the main loop is accepted. A delay of 0 fires on the next run of the loop.
  if (loop != GetMainEventLoop() || !proc || delay < 0 || interval < 0) return paramErr;
  Clock& c = TheClock();
  EventLoopTimerRef t = new OpaqueEventLoopTimerRef{c.now + Micros(delay), Micros(interval), proc, userData};
  c.timers.push_back(t);
  if (outTimer) *outTimer = t;
  return noErr;
}

OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer)
{
  Clock& c = TheClock();
  auto it = std::find(c.timers.begin(), c.timers.end(), timer);
  // Removed timers are refused. A one-shot timer is already flagged removed when its callback
  // runs, so removing it from inside that callback returns paramErr.
  if (!timer || it == c.timers.end() || timer->removed) return paramErr;
  // The firing timer is only flagged, because its callback is still running. The loop deletes it
  // on its next sweep.
  if (timer == c.firing) {
    timer->removed = true;
    return noErr;
  }
  c.timers.erase(it);
  delete timer;
  return noErr;
}

void MacRunEventLoop(int ms)
{
  Clock& c = TheClock();
  // Runs every timer due up to now plus ms, in fireAt order, then sets the clock to that end time.
  const int64_t end = c.now + static_cast<int64_t>(ms) * 1000;
  for (;;) {
    // First deletes flagged timers, so a callback can remove itself or others safely.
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
    // Time never goes backwards, even for a timer that was overdue.
    c.now = std::max(c.now, due->fireAt);
    // A repeating timer is rescheduled before its callback runs, so the callback may remove it. A
    // 10 ms timer installed with no delay and run for 25 ms fires at 0, 10 and 20, leaving fireAt
    // at 30 ms.
    if (due->interval > 0) due->fireAt += due->interval;
    else due->removed = true;
    c.firing = due;
    due->proc(due, due->userData);
    c.firing = nullptr;
  }
  c.now = end;
}

// Simulated seconds.
double MacNow() { return static_cast<double>(TheClock().now) / 1e6; }

// ---------------------------------------------------------------- help tags and cursor

OSStatus HMDisplayTag(const HMHelpContentRec* content)
{
  // Only the first content entry is read. The text is left empty if that entry is not a localized
  // CFString or cannot be converted. displayCount goes up on every accepted call.
  if (!content || content->version != kMacHelpVersion) return paramErr;
  MacHelpTagState& t = P().tag;
  t.shown = true;
  t.hotRect = content->absHotRect;
  t.side = content->tagSide;
  t.text.clear();
  if (content->content[0].contentType == kHMCFStringLocalizedContent) {
    std::u16string text;
    if (MacCopyCFStringUtf16(content->content[0].u.tagCFString, &text)) t.text = Utf8Of(text);
  }
  ++t.displayCount;
  return noErr;
}

OSStatus HMHideTag()
{
  P().tag.shown = false;
  return noErr;
}

const MacHelpTagState& MacHelpTag() { return P().tag; }

OSStatus SetThemeCursor(ThemeCursor cursor)
{
  P().cursor = cursor;
  return noErr;
}
ThemeCursor MacThemeCursor() { return P().cursor; }

// ---------------------------------------------------------------- injectors

std::vector<MacHostEvent>& MacHostEvents() { return P().hostEvents; }
void MacSetHostStatus(OSStatus status) { P().hostStatus = status; }

namespace {
// Takes ownership: the event is released after dispatch.
OSStatus Send(EventRef e, EventTargetRef target)
{
  const OSStatus status = SendEventToEventTarget(e, target);
  ReleaseEvent(e);
  return status;
}

// The location is in window coordinates with the title bar included, as HIViewGetViewForMouseEvent
// expects.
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
  // A click count of 0 leaves the parameter out.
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
  SetEventParameter(e, kEventParamKeyMacCharCodes, typeChar, 1, &character);
  SetEventParameter(e, kEventParamKeyCode, typeUInt32, sizeof keyCode, &keyCode);
  const UInt32 modifiers = 0;
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof modifiers, &modifiers);
  // Keys go to the focused control when there is one, so a text field's default editing only runs
  // when it has focus. Otherwise they go to the window.
  return Send(e, window->focus ? &window->focus->target : &window->target);
}

OSStatus MacInjectDeactivate(WindowRef window, bool withWindowParameter)
{
  if (!window) return paramErr;
  EventRef e;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowDeactivated, MacNow(), 0, &e);
  // The direct-object window parameter is optional, so handlers can be tested both with it and
  // without it.
  if (withWindowParameter)
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
  return Send(e, &window->target);
}

// ---------------------------------------------------------------- bookkeeping

MacLiveObjects MacCountLiveObjects()
{
  Platform& p = P();
  int timers = 0;
  // Timers flagged removed but not yet deleted do not count.
  for (EventLoopTimerRef t : TheClock().timers) timers += t->removed ? 0 : 1;
  return MacLiveObjects{static_cast<int>(p.windows.size()), static_cast<int>(p.controls.size()),
                        static_cast<int>(p.handlers.size()), timers, MacCountMenus()};
}

// Disposes windows first, which also releases their views. Then free-floating top-level views are
// released, and application handlers are deleted at once. One flush frees everything queued.
// Timers are deleted and the clock is rebuilt, putting simulated time back to 0. The recorded
// state then returns to its defaults.
void MacResetPlatform()
{
  Platform& p = P();
  // The sets are copied because disposing and releasing erase from them during the loop.
  const std::set<WindowRef> windows = p.windows;
  for (WindowRef w : windows) DisposeWindow(w);
  const std::set<ControlRef> controls = p.controls;
  for (ControlRef c : controls)
    if (!c->parent && !c->dead) MacReleaseControlLater(c);
  for (EventHandlerRef h : p.application.handlers) {
    p.handlers.erase(h);
    delete h;
  }
  p.application.handlers.clear();
  FlushReleases();
  for (EventLoopTimerRef t : TheClock().timers) delete t;
  TheClock() = Clock{};
  MacResetMenus();
  p.hostEvents.clear();
  p.hostStatus = eventNotHandledErr;
  p.userFocus = nullptr;
  p.drawLog.clear();
  p.tag = MacHelpTagState{};
  p.cursor = kThemeArrowCursor;
  MacMainDisplay() = MacDisplayState{};
}
