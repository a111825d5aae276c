// Stand-in Carbon HIToolbox: windows, the control (view) tree with user
// panes and one-line edit-text fields, event targets and handler chains,
// event parameters, the main event loop's timers on a virtual clock, help
// tags, the menu manager and the theme cursor. Only what the editor's window
// layer calls, with the platform's names, constants and statuses, built thin:
//
// - A window has a title bar (22 pixels) above its content area, a root
//   control, a content view covering the content area, a port (QuickDraw.h)
//   and a pixel surface covering title bar and content, which draw events
//   paint into.
// - Events go to a target's handlers, most recently installed first, each
//   only for the event types it was installed for, then to the parent
//   target (a view's superview, a top view's window, a window's
//   application), and finally to a host handler that records the event and
//   answers eventNotHandledErr unless a test scripts another status.
//   CallNextEventHandler runs the rest of that chain at once.
// - Time is virtual: timers fire only inside MacRunEventLoop.
// - Drawing happens only in MacUpdateWindow: composited windows draw the
//   views that need display, others every view; UpdateControls draws at once.
//
// MacRunEventLoop, MacUpdateWindow, the injectors and the bookkeeping are the
// stand-in's own, for tests and the host: standin/MacStandIn.h. The sources
// are named for their job: HIToolboxWindows.cpp (windows, views, drawing),
// HIToolboxEvents.cpp, HIToolboxTimers.cpp, HIToolboxHelpTags.cpp,
// HIToolboxEditText.cpp and Menus.cpp.
//
// Threading: main thread only, as on the platform. Nothing here locks.
#pragma once

#include "CoreGraphics.h"
#include "CarbonTypes.h"
#include "QuickDraw.h"

// ---------------------------------------------------------------- events

typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef, EventRef, void*);
typedef EventHandlerProcPtr EventHandlerUPP;
typedef OSType EventParamName;
typedef OSType EventParamType;
typedef double EventTime;

struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};

enum : UInt32 {
  kEventClassMouse = MacFourCC("mous"),
  kEventClassKeyboard = MacFourCC("keyb"),
  kEventClassWindow = MacFourCC("wind"),
  kEventClassControl = MacFourCC("cntl"),
};
enum : UInt32 {
  kEventMouseDown = 1,
  kEventMouseUp = 2,
  kEventMouseMoved = 5,
  kEventMouseDragged = 6,
  kEventMouseWheelMoved = 10,
  kEventRawKeyDown = 1,
  kEventRawKeyRepeat = 2,
  kEventWindowDeactivated = 6,
  kEventControlDraw = 4,
};
enum : EventParamName {
  kEventParamDirectObject = MacFourCC("----"),
  kEventParamWindowMouseLocation = MacFourCC("wmou"),
  kEventParamKeyModifiers = MacFourCC("kmod"),
  kEventParamMouseButton = MacFourCC("mbtn"),
  kEventParamClickCount = MacFourCC("ccnt"),
  kEventParamMouseWheelAxis = MacFourCC("mwax"),
  kEventParamMouseWheelDelta = MacFourCC("mwdl"),
  kEventParamKeyMacCharCodes = MacFourCC("kchr"),
  kEventParamKeyCode = MacFourCC("kcod"),
  kEventParamRgnHandle = MacFourCC("rgnh"),
  kEventParamCGContextRef = MacFourCC("cntx"),
  kEventParamGrafPort = MacFourCC("graf"),
};
enum : EventParamType {
  typeHIPoint = MacFourCC("hipt"),
  typeUInt32 = MacFourCC("magn"),
  typeSInt32 = MacFourCC("long"),
  typeMouseButton = MacFourCC("mbtn"),
  typeMouseWheelAxis = MacFourCC("mwax"),
  typeChar = MacFourCC("TEXT"),
  typeWindowRef = MacFourCC("wind"),
  typeQDRgnHandle = MacFourCC("rgnh"),
  typeCGContextRef = MacFourCC("cntx"),
  typeGrafPtr = MacFourCC("graf"),
};
typedef UInt16 EventMouseButton;
typedef UInt16 EventMouseWheelAxis;
enum : EventMouseButton { kEventMouseButtonPrimary = 1, kEventMouseButtonSecondary = 2 };
enum : EventMouseWheelAxis { kEventMouseWheelAxisX = 0, kEventMouseWheelAxisY = 1 };
enum : UInt32 { cmdKey = 1 << 8, shiftKey = 1 << 9, optionKey = 1 << 11, controlKey = 1 << 12 };

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc);
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, UInt32 numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
OSStatus CallNextEventHandler(EventHandlerCallRef callRef, EventRef event);
OSStatus SendEventToEventTarget(EventRef event, EventTargetRef target);
EventTargetRef GetApplicationEventTarget();

OSStatus CreateEvent(void* allocator, UInt32 eventClass, UInt32 kind, EventTime when, UInt32 flags,
                     EventRef* outEvent);
void ReleaseEvent(EventRef event);
UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
OSStatus SetEventParameter(EventRef event, EventParamName name, EventParamType type, ByteCount size,
                           const void* data);
// eventParameterNotFoundErr when absent; the data is copied up to bufferSize.
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* actualType, ByteCount bufferSize, ByteCount* actualSize,
                           void* data);

// ---------------------------------------------------------------- windows and views

typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef HIViewRef;
typedef UInt32 WindowAttributes;
typedef UInt32 WindowClass;
typedef UInt16 WindowRegionCode;
typedef SInt16 ControlPartCode;
typedef OSType ResType;
typedef SInt32 Size;

enum : WindowAttributes { kWindowNoAttributes = 0, kWindowCompositingAttribute = 1u << 19 };
enum : WindowClass { kDocumentWindowClass = 6 };
enum : WindowRegionCode { kWindowTitleBarRgn = 0, kWindowStructureRgn = 32, kWindowContentRgn = 33 };
enum : ControlPartCode { kControlEntireControl = 0, kControlEditTextPart = 5 };

struct HIViewID {
  OSType signature;
  SInt32 id;
};
extern const HIViewID kHIViewWindowContentID;

struct RGBColor {
  UInt16 red, green, blue;
};
struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
};
static_assert(sizeof(ControlFontStyleRec) == 24, "font style record");
enum : SInt16 { kControlUseFontMask = 0x01, kControlUseSizeMask = 0x04, kControlUseJustMask = 0x40 };
struct ControlEditTextSelectionRec {
  SInt16 selStart;
  SInt16 selEnd;
};
enum : ResType {
  kControlEditTextCFStringTag = MacFourCC("cfst"),
  kControlEditTextSelectionTag = MacFourCC("sele"),
  kControlEditTextTextTag = MacFourCC("text"),
  kControlFontStyleTag = MacFourCC("font"),
  kControlEditTextSingleLineTag = MacFourCC("sglc"),
};

// The window's content rectangle in screen coordinates.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow);
void DisposeWindow(WindowRef window);
OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes);
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds);
// Only the content region can be set; the surface keeps its size.
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect* bounds);
EventTargetRef GetWindowEventTarget(WindowRef window);
// Without an explicit root control (non-composited windows) errUnknownControl.
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
HIViewRef HIViewGetRoot(WindowRef window);
OSStatus HIViewFindByID(HIViewRef start, HIViewID id, HIViewRef* outView);
OSStatus SetUserFocusWindow(WindowRef window);
WindowRef GetUserFocusWindow();
#define kUserFocusAuto (reinterpret_cast<WindowRef>(-1))
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* outControl);
// Draws every visible view of a window at once (draw events with its port).
void UpdateControls(WindowRef window, RgnHandle region);

// A view made with a window belongs to it but has no superview yet: add or
// embed it. Removing a view from its superview releases it.
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                      Boolean isPassword, const ControlFontStyleRec* style,
                                      ControlRef* outControl);
void DisposeControl(ControlRef control);
EventTargetRef GetControlEventTarget(ControlRef control);
OSStatus EmbedControl(ControlRef control, ControlRef container);
void SizeControl(ControlRef control, SInt16 width, SInt16 height);
OSStatus HIViewAddSubview(HIViewRef parent, HIViewRef child);
OSStatus HIViewRemoveFromSuperview(HIViewRef view);
HIViewRef HIViewGetSuperview(HIViewRef view);
OSStatus HIViewSetFrame(HIViewRef view, const HIRect* frame);
OSStatus HIViewGetFrame(HIViewRef view, HIRect* frame);
OSStatus HIViewSetVisible(HIViewRef view, Boolean visible);
Boolean HIViewIsVisible(HIViewRef view);
OSStatus HIViewSetNeedsDisplay(HIViewRef view, Boolean needsDisplay);
OSStatus HIViewSetNeedsDisplayInRect(HIViewRef view, const HIRect* rect, Boolean needsDisplay);
// The deepest visible view at or below start under the event's window mouse
// location; start itself when no subview is there; paramErr off start.
OSStatus HIViewGetViewForMouseEvent(HIViewRef start, EventRef event, HIViewRef* outView);
OSStatus HIViewAdvanceFocus(HIViewRef root, UInt32 modifiers);

typedef UInt32 HICoordinateSpace;
enum : HICoordinateSpace { kHICoordSpaceScreenPixel = 2, kHICoordSpaceWindow = 3, kHICoordSpaceView = 4 };
OSStatus HIRectConvert(HIRect* rect, HICoordinateSpace source, void* sourceObject, HICoordinateSpace dest,
                       void* destObject);

OSStatus SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
OSStatus GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                        Size* actualSize);
OSStatus GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size);

// ---------------------------------------------------------------- timers

typedef struct OpaqueEventLoopRef* EventLoopRef;
typedef struct OpaqueEventLoopTimerRef* EventLoopTimerRef;
typedef double EventTimerInterval;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef, void*);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
constexpr EventTimerInterval kEventDurationSecond = 1.0;
constexpr EventTimerInterval kEventDurationMillisecond = 0.001;

EventLoopRef GetMainEventLoop();
EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc);
OSStatus InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval delay, EventTimerInterval interval,
                               EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
OSStatus RemoveEventLoopTimer(EventLoopTimerRef timer);

// ---------------------------------------------------------------- help tags

typedef OSType HMContentType;
enum : HMContentType { kHMCFStringLocalizedContent = MacFourCC("cfsl"), kHMNoContent = MacFourCC("enon") };
enum : SInt32 { kMacHelpVersion = 3 };
typedef SInt16 HMTagDisplaySide;
struct HMHelpContent {
  HMContentType contentType;
  union {
    CFStringRef tagCFString;
  } u;
};
struct HMHelpContentRec {
  SInt32 version;
  Rect absHotRect;
  HMTagDisplaySide tagSide;
  HMHelpContent content[2];
};
OSStatus HMDisplayTag(const HMHelpContentRec* content);
OSStatus HMHideTag();

// ---------------------------------------------------------------- menus

typedef struct OpaqueMenuRef* MenuRef;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuCommand;
enum : MenuAttributes { kMenuAttrExcludesMarkColumn = 32 };
enum : MenuItemAttributes {
  kMenuItemAttrDisabled = 0x01,
  kMenuItemAttrSeparator = 0x40,
  kMenuItemAttrSectionHeader = 0x80,
  kMenuItemAttrIgnoreMeta = 0x100,
};
constexpr MenuID kInsertHierarchicalMenu = -1;

// A menu ID no live menu has.
MenuID UniqueID(ResType type);
OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* outMenu);
OSStatus RetainMenu(MenuRef menu);
// The last release frees the menu and releases its submenus.
OSStatus ReleaseMenu(MenuRef menu);
MenuID GetMenuID(MenuRef menu);
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand command, MenuItemIndex* outIndex);
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand command);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
// The item holds a reference to the submenu.
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu);
UInt16 CountMenuItems(MenuRef menu);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu);
// Item 0 is the menu itself.
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon);
// The menu list holds a reference to each menu in it.
void InsertMenu(MenuRef menu, MenuID beforeID);
void DeleteMenu(MenuID id);
// Only menus in the menu list are found.
MenuRef GetMenuHandle(MenuID id);
// Modal: the menu ID in the high 16 bits and the item number in the low 16
// of what the user chose (see MacScriptPopUpChoice), or 0.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// The font family of a name, or kInvalidFontFamily; any non-empty name is a
// family in this stand-in, the same name always the same family.
typedef UInt32 ATSFontFamilyRef;
constexpr ATSFontFamilyRef kInvalidFontFamily = 0xFFFFFFFFu;
ATSFontFamilyRef ATSFontFamilyFindFromName(CFStringRef name, UInt32 options);

// ---------------------------------------------------------------- cursor

typedef UInt32 ThemeCursor;
enum : ThemeCursor { kThemeArrowCursor = 0, kThemeIBeamCursor = 4 };
OSStatus SetThemeCursor(ThemeCursor cursor);
