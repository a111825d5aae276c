// Stand-in Carbon HIToolbox, windows and views: windows with a title bar,
// a port and pixels; the view tree with user panes and edit-text fields,
// frames, visibility and focus; and drawing, which sends draw events to the
// views that need it. See HIToolbox.h.
#include "MacInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The ID given to each compositing window's content view, which HIViewFindByID looks for.
const HIViewID kHIViewWindowContentID = {MacFourCC("wind"), 1};

namespace {

// Title bar height in pixels; each window's pixel buffer and structure region include it above the
// content.
constexpr short kTitleBarHeight = 22;

// Only unlinks the view from its parent; the view keeps its own children and window.
void Detach(ControlRef c)
{
  if (!c->parent) return;
  auto& siblings = c->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
  c->parent = nullptr;
}

// Clears the window's focus if it is this view or any view below it, so focus never points at a
// released view.
void ForgetFocus(ControlRef c)
{
  if (c->window && c->window->focus == c) c->window->focus = nullptr;
  for (ControlRef child : c->children) ForgetFocus(child);
}

// Registering in the controls set is what later validity checks test, and the target's
// back-pointer lets ParentTarget walk from a target to its view.
ControlRef NewControl(MacControlKind kind, WindowRef window, const HIRect& frame)
{
  ControlRef c = new OpaqueControlRef;
  c->kind = kind;
  c->window = window;
  c->frame = frame;
  c->target.control = c;
  MacSystem().controls.insert(c);
  return c;
}

// QuickDraw rects hold top, left, bottom, right; for example Rect{10, 20, 50, 120} gives origin
// (20, 10) and size (100, 40).
HIRect RectToHIRect(const Rect& r) { return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Origins are floored and far edges ceiled, so the integer rect covers a fractional one: origin
// (1.5, 2.25) size (3, 1) gives left 1, top 2, right 5, bottom 4.
Rect HIRectToRect(const HIRect& r)
{
  return Rect{static_cast<short>(std::floor(r.origin.y)), static_cast<short>(std::floor(r.origin.x)),
              static_cast<short>(std::ceil(r.origin.y + r.size.height)),
              static_cast<short>(std::ceil(r.origin.x + r.size.width))};
}

HIRect Union(const HIRect& a, const HIRect& b)
{
  const double l = std::min(a.origin.x, b.origin.x), t = std::min(a.origin.y, b.origin.y);
  const double r = std::max(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double bo = std::max(a.origin.y + a.size.height, b.origin.y + b.size.height);
  return CGRectMake(l, t, r - l, bo - t);
}

// Rects that only touch count as disjoint, and out is left unchanged when they do not overlap.
bool Intersect(const HIRect& a, const HIRect& b, HIRect* out)
{
  const double l = std::max(a.origin.x, b.origin.x), t = std::max(a.origin.y, b.origin.y);
  const double r = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
  const double bo = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
  if (r <= l || bo <= t) return false;
  *out = CGRectMake(l, t, r - l, bo - t);
  return true;
}

// A view counts as shown only if it and each of its ancestors is visible.
bool Shown(ControlRef c)
{
  for (; c; c = c->parent)
    if (!c->visible) return false;
  return true;
}

}  // namespace

// The dead flag makes repeated calls do nothing; focus and parent links are cut at once so tree
// walks stop reaching the view, while freeing waits for a flush outside dispatching.
void MacReleaseControlLater(ControlRef control)
{
  if (control->dead) return;
  control->dead = true;
  ForgetFocus(control);
  Detach(control);
  MacSystem().releaseLater.push_back(control);
  MacFlushReleases();
}

// ---------------------------------------------------------------- windows

OSStatus CreateNewWindow(WindowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow)
{
  // Empty or inverted content bounds are rejected.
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
  // The port's bounds are local to the content: top and left 0, bottom the height, right the
  // width.
  w->port = OpaqueGrafPtr{w, Rect{0, 0, ch, cw}, nullptr};
  w->pixelWidth = cw;
  w->pixelHeight = ch + kTitleBarHeight;
  // The buffer is zeroed and sized width by content height plus title bar; content 200 by 100
  // gives 200 by 122, 24400 pixels.
  w->pixels.assign(static_cast<size_t>(w->pixelWidth) * w->pixelHeight, 0);
  // Only compositing windows get a root and content view here; other windows need
  // CreateRootControl before views can be drawn.
  if (attributes & kWindowCompositingAttribute) {
    w->root = NewControl(MacControlKind::Root, w, CGRectMake(0, 0, cw, ch));
    w->contentView = NewControl(MacControlKind::ContentView, w, CGRectMake(0, 0, cw, ch));
    w->contentView->id = kHIViewWindowContentID;
    w->contentView->parent = w->root;
    w->root->children.push_back(w->contentView);
  }
  MacSystem().windows.insert(w);
  *outWindow = w;
  return noErr;
}

// Only parentless live controls of the window are released directly, the root among them, and
// their descendants are freed with them; the window's handlers are flagged and queued, so a
// dispatch still running skips them until the final flush.
void DisposeWindow(WindowRef window)
{
  MacWindowSystem& p = MacSystem();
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
  MacFlushReleases();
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

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds)
{
  // Only the content region can be set; the title bar and structure regions are derived from it.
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

// Creates a root sized to the content only when there is none, so repeated calls return the same
// root.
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

// Preorder depth-first search; the first match wins, and on failure outView is left unchanged.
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
  MacSystem().userFocus = window;
  return noErr;
}
WindowRef GetUserFocusWindow() { return MacSystem().userFocus; }

OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode)
{
  // The control must belong to the window; a null control clears the window's focus.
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
  // window may be null; AddChild fills it in from the parent when the view is embedded.
  ControlRef c = NewControl(MacControlKind::UserPane, window, RectToHIRect(*bounds));
  c->features = features;
  *outControl = c;
  return noErr;
}

// The initial string and the Boolean argument are not used; only the frame and an optional font
// style are set.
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
  // Unregistered controls are ignored.
  if (control && MacSystem().controls.count(control)) MacReleaseControlLater(control);
}

EventTargetRef GetControlEventTarget(ControlRef control) { return control ? &control->target : nullptr; }

namespace {
// Rejects embedding a view in itself, embedding a dead view, cycles where the parent lies below
// the child, and mixing windows; the child is appended last, so it is drawn after its siblings and
// hit-tested before them.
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

OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child)
{
  // A non-null parent must be in a compositing window; a null parent goes on to AddChild, which
  // gives paramErr.
  if (parent && !(parent->window && parent->window->attributes & kWindowCompositingAttribute))
    return errControlIsNotEmbedder;
  return AddChild(parent, child);
}

OSStatus HIViewRemoveFromSuperview(HIViewRef view)
{
  if (!view || !view->parent) return paramErr;
  // Removing a view from its superview releases it, not just detaches it.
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

// The rect is clipped to the view's own bounds and merged with any earlier dirty area; passing
// false drops the whole dirty area whatever the rect. Example: in a 100 by 50 view, rect (80, 40,
// 50, 50) marks (80, 40, 20, 10).
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay)
{
  if (!view || !rect) return paramErr;
  if (!needsDisplay) {
    view->hasDirty = false;
    return noErr;
  }
  HIRect area;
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

// Sums frame origins from the view up through its parents, the root's included, giving the view's
// origin in content coordinates.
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
// Children are searched last first, so the topmost one wins; hidden children are skipped with
// their subtrees, and the view itself is returned when no child contains the point.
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
  // The mouse location includes the title bar, so its height is taken off: location (30, 40) over
  // a start view at content origin (0, 0) gives (30, 18).
  const double x = where.x - origin.x, y = where.y - start->window->titleBarHeight - origin.y;
  if (x < 0 || y < 0 || x >= start->frame.size.width || y >= start->frame.size.height) return paramErr;
  *outView = DeepestAt(start, x, y);
  return noErr;
}

// Preorder search from root, children pushed in reverse so the first child comes first; it takes
// the first edit field that is not already focused, so with two fields repeated calls alternate,
// and with one focused field focus stays put.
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
  return noErr;
}

// Only the origin moves; the size is unchanged.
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
    // Window coordinates start at the top of the title bar. Example: content at left 100, top 200,
    // a view at content offset (10, 5) is at screen (110, 205) and the window origin at (100,
    // 178), so view to window adds (10, 27).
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
  rect->origin.x += from.x - to.x;
  rect->origin.y += from.y - to.y;
  return noErr;
}

// ---------------------------------------------------------------- drawing

namespace {

void LogDraw(ControlRef view, const HIRect& area, bool composited)
{
  // The area is stored as an integer Rect, widened outward by HIRectToRect.
  MacSystem().drawLog.push_back(MacDrawRecord{view, HIRectToRect(area), composited});
}

// The first draw status worth reporting: a handler's failure.
void KeepStatus(OSStatus* first, OSStatus status)
{
  // Only the first failure is kept, and an unhandled draw does not count as one.
  if (*first == noErr && status != noErr && status != eventNotHandledErr) *first = status;
}

// Only dirty views get a draw event, with a context and region limited to the dirty area; the flag
// is cleared before sending so a handler may mark the view dirty again. A hidden view skips its
// whole subtree, and the return is the number of draw events sent.
int DrawComposited(ControlRef view, OSStatus* status)
{
  int sent = 0;
  if (!view->visible) return 0;
  if (view->hasDirty) {
    const HIRect area = view->dirty;
    view->hasDirty = false;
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
  // The children are copied because draw handlers may change the tree; each one is checked against
  // the registry and the dead flag before it is drawn.
  const std::vector<ControlRef> children = view->children;
  for (ControlRef c : children)
    if (MacSystem().controls.count(c) && !c->dead) sent += DrawComposited(c, status);
  return sent;
}

// Every visible view except the root gets a draw event, dirty or not, with the window's port, and
// the log records its whole bounds.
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
    if (MacSystem().controls.count(c) && !c->dead) sent += DrawWithPort(c, port, status);
  return sent;
}

}  // namespace

// The transform shifts drawing by the view's content origin plus the title bar, and the clip
// covers the area in window pixels, widened outward. Example: a view at content (10, 5) with area
// (0, 0, 3.5, 2) gets a shift of (10, 27) and a clip from x 10 to 14, y 27 to 29.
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

// Always takes the port path whatever the window's attributes, ignores the region, and discards
// handler statuses.
void UpdateControls(WindowRef window, RgnHandle)
{
  if (!window || !window->root) return;
  ++MacSystem().dispatchDepth;
  OSStatus ignored = noErr;
  DrawWithPort(window->root, &window->port, &ignored);
  --MacSystem().dispatchDepth;
  MacFlushReleases();
}

int MacUpdateWindow(WindowRef window, OSStatus* status)
{
  OSStatus first = noErr;
  if (status) *status = noErr;
  if (!window || !window->root) return 0;
  ++MacSystem().dispatchDepth;
  // Compositing windows draw only dirty views; others redraw every visible view through the port.
  const int sent = (window->attributes & kWindowCompositingAttribute)
                       ? DrawComposited(window->root, &first)
                       : DrawWithPort(window->root, &window->port, &first);
  if (status) *status = first;
  --MacSystem().dispatchDepth;
  MacFlushReleases();
  return sent;
}

const std::vector<uint32_t>& MacWindowPixels(WindowRef window, int* width, int* height)
{
  if (width) *width = window->pixelWidth;
  if (height) *height = window->pixelHeight;
  // The reference is into the window's own vector, valid only until DisposeWindow deletes the
  // window.
  return window->pixels;
}

// Reports the pending dirty area without clearing it.
bool MacViewNeedsDisplay(HIViewRef view, HIRect* area)
{
  if (!view || !view->hasDirty) return false;
  if (area) *area = view->dirty;
  return true;
}

std::vector<MacDrawRecord>& MacDrawLog() { return MacSystem().drawLog; }
