// The stand-in Mac platform's own records behind its opaque references,
// shared by its source files only.
#pragma once

#include "HIToolbox.h"

#include <map>
#include <memory>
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

// Controls are freed only when no event is being dispatched, so a handler
// may remove a view (its own field, say) while the chain still names it.
void MacReleaseControlLater(ControlRef control);
// The composited draw context of a view: origin at its top-left, y down,
// clipped to area (view coordinates) and to the window.
CGContextRef MacCreateViewContext(ControlRef view, const HIRect& area);
HIPoint MacViewOriginInContent(ControlRef view);

// Strings cross into CoreFoundation here (MacCFBridge.cpp).
bool MacCopyCFStringUtf16(CFStringRef string, std::u16string* out);
CFStringRef MacCreateCFStringUtf16(const std::u16string& text);

std::string MacEditTextUtf8Of(const std::u16string& text);

// The menu manager's bookkeeping (Menus.cpp).
int MacCountMenus();
void MacResetMenus();
