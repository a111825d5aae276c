// The stand-in Mac platform's own records behind its opaque references,
// shared by its source files only.
#pragma once

#include "HIToolbox.h"
#include "MacStandIn.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct OpaqueEventHandlerRef {
  EventTargetRef target;
  EventHandlerUPP proc;
  std::vector<EventTypeSpec> types;
  void* userData;
  bool removed = false;
};

struct OpaqueEventTargetRef {
  // Most recently installed first: that is the order of the chain.
  std::vector<EventHandlerRef> handlers;
  ControlRef control = nullptr;
  WindowRef window = nullptr;
};

struct OpaqueEventRef {
  UInt32 eventClass;
  UInt32 kind;
  struct Param {
    EventParamType type;
    std::vector<unsigned char> bytes;
  };
  std::map<EventParamName, Param> params;
};

struct OpaqueRgnHandle {
  Rect bounds{0, 0, 0, 0};
};

struct OpaqueGrafPtr {
  WindowRef window;
  Rect bounds;
  CGContextRef qdContext = nullptr;
};

enum class MacControlKind { Root, ContentView, UserPane, EditText };

struct OpaqueControlRef {
  MacControlKind kind;
  WindowRef window = nullptr;
  ControlRef parent = nullptr;
  std::vector<ControlRef> children;
  HIRect frame{};  // in the parent's coordinates
  bool visible = true;
  UInt32 features = 0;
  bool hasDirty = false;
  HIRect dirty{};  // needs-display area, view coordinates
  OpaqueEventTargetRef target;
  HIViewID id{0, 0};
  // Edit text.
  std::u16string text;
  SInt16 selStart = 0, selEnd = 0;
  bool singleLine = false;
  ControlFontStyleRec fontStyle{};
  bool dead = false;
};

struct OpaqueWindowPtr {
  WindowAttributes attributes;
  Rect content;  // screen coordinates
  short titleBarHeight;
  OpaqueEventTargetRef target;
  OpaqueGrafPtr port;
  ControlRef root = nullptr;
  ControlRef contentView = nullptr;
  ControlRef focus = nullptr;
  std::vector<uint32_t> pixels;  // title bar and content, rows top to bottom
  int pixelWidth = 0, pixelHeight = 0;
};

// What the window system keeps alive and records: windows, views, handlers,
// the application's target, the host at the end of every chain, the draw log.
struct MacWindowSystem {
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
};
MacWindowSystem& MacSystem();  // HIToolboxEvents.cpp

// Controls are freed only when no event is being dispatched, so a handler
// may remove a view (its own field, say) while the chain still names it.
void MacReleaseControlLater(ControlRef control);
// Frees what waits for the end of dispatching, when none is in progress.
void MacFlushReleases();
// The composited draw context of a view: origin at its top-left, y down,
// clipped to area (view coordinates) and to the window.
CGContextRef MacCreateViewContext(ControlRef view, const HIRect& area);
HIPoint MacViewOriginInContent(ControlRef view);

// Strings cross into CoreFoundation here (MacCFBridge.cpp).
bool MacCopyCFStringUtf16(CFStringRef string, std::u16string* out);
CFStringRef MacCreateCFStringUtf16(const std::u16string& text);

std::string MacEditTextUtf8Of(const std::u16string& text);
// A one-line text field's own editing of a key its handlers passed on
// (HIToolboxEditText.cpp).
OSStatus MacEditTextDefault(ControlRef field, EventRef event);

// The event loop's timers (HIToolboxTimers.cpp): those not removed, and
// all of them freed with the clock back at 0.
int MacCountTimers();
void MacResetTimers();

// The help tag and the theme cursor back to none and the arrow
// (HIToolboxHelpTags.cpp).
void MacResetHelpTags();

// The menu manager's bookkeeping (Menus.cpp).
int MacCountMenus();
void MacResetMenus();
