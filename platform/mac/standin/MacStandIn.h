// The stand-in Mac platform's own surface, which the platform itself does
// not have: what tests and the host set up, inject and look at. Only they
// include it (its folder is on the include path of the zq_mac_standin
// target alone); the window layer and the effect call only the platform's
// own calls, in Carbon.h and CoreFoundation.h.
//
// - Bookkeeping: a reset to a fresh platform, counts of live objects, what
//   reached the host at the end of every event chain, the draw log, the help
//   tag, the cursor, the popup menus and the alerts as they were shown.
// - Injectors: the events a user's mouse and keys would make, sent to a
//   window.
// - The virtual clock: timers fire and draw events are sent only when a test
//   or the host runs the event loop or updates a window.
// - Scripts: what the next popup menus and alerts answer, failures to make.
//
// Threading: as the calls they go with: main thread only, except the
// CoreFoundation hooks, which lock as the alert does.
#pragma once

#include "Carbon.h"
#include "CoreFoundation.h"

#include <string>
#include <vector>

// ---------------------------------------------------------------- HIToolbox

// Frees every window, view, handler, timer, menu and recording; the clock
// goes back to 0. Tests start from here.
void MacResetPlatform();

struct MacLiveObjects {
  int windows, controls, handlers, timers, menus;
};
MacLiveObjects MacCountLiveObjects();

// What reached the host's handler at the end of every chain.
struct MacHostEvent {
  UInt32 eventClass, kind;
  HIPoint location;  // window mouse location, when the event had one
};
std::vector<MacHostEvent>& MacHostEvents();
void MacSetHostStatus(OSStatus status);

// Injectors: each builds the event the platform would send to the window
// (keys: to its keyboard focus when a view has it) and returns the status
// the chain answered. A click count of 0 leaves the parameter out.
OSStatus MacInjectMouse(WindowRef window, UInt32 kind, float x, float y, EventMouseButton button = 1,
                        UInt32 modifiers = 0, UInt32 clickCount = 1);
OSStatus MacInjectWheel(WindowRef window, float x, float y, EventMouseWheelAxis axis, SInt32 delta,
                        UInt32 modifiers = 0);
OSStatus MacInjectKey(WindowRef window, char character, UInt32 keyCode, UInt32 kind = kEventRawKeyDown);
OSStatus MacInjectDeactivate(WindowRef window, bool withWindowParameter = true);
// Advances the virtual clock by ms, firing due timers in time order.
void MacRunEventLoop(int ms);
double MacNow();
// Sends the draw events due in the window; the number sent. With status,
// also the first status a draw handler answered other than noErr and
// eventNotHandledErr (noErr when none did), as a host sending the events
// itself would see it.
int MacUpdateWindow(WindowRef window, OSStatus* status = nullptr);

// The window's pixels (title bar and content), rows top to bottom.
const std::vector<uint32_t>& MacWindowPixels(WindowRef window, int* width, int* height);
// The area a view still needs drawn, in its coordinates; false when none.
bool MacViewNeedsDisplay(HIViewRef view, HIRect* area);
// The draw events the views of any window received, with their areas.
struct MacDrawRecord {
  HIViewRef view;
  Rect area;  // view coordinates; the whole view for port draws
  bool composited;
};
std::vector<MacDrawRecord>& MacDrawLog();

struct MacHelpTagState {
  bool shown = false;
  Rect hotRect{0, 0, 0, 0};
  HMTagDisplaySide side = 0;
  std::string text;  // UTF-8
  int displayCount = 0;
};
const MacHelpTagState& MacHelpTag();
ThemeCursor MacThemeCursor();

// What the next popup menus choose: item numbers (from 1), the first in the
// menu popped up, each next one in the submenu of the item before. A
// disabled, separator or header item, a missing item or an empty script
// closes the menu without a choice. The script is used up by one popup.
void MacScriptPopUpChoice(const std::vector<int>& path);
// The last menu popped up, as it was shown: one line per item, submenus
// indented by two spaces: "-" a separator, "[x] " checked, "(text)"
// disabled, "# " a section header, " >" an item with a submenu.
struct MacPopUpRecord {
  short top = 0, left = 0;
  std::vector<std::string> lines;
  int count = 0;
};
const MacPopUpRecord& MacLastPopUp();
std::vector<MenuID> MacMenuList();
void MacFailNextMenuCreation();
std::string MacFontFamilyName(ATSFontFamilyRef family);

// The UTF-8 text of an edit-text view.
std::string MacEditTextUtf8(ControlRef control);

// ---------------------------------------------------------------- CoreGraphics

// A context over a window's pixels, as the window stand-in makes them:
// device clip (left, top, right, bottom) and an initial transform.
CGContextRef MacCGCreateWindowContext(uint32_t* pixels, int width, int height, int rowSpan,
                                      CGAffineTransform ctm, int clipLeft, int clipTop, int clipRight,
                                      int clipBottom);
// Depth of the saved-state stack (a handler must leave it as it found it).
int MacCGSavedStateDepth(CGContextRef context);
// The main display: 1440 by 900 pixels, cursor at the top-left position
// given here (0, 0 at start), shown unless hidden. Failing calls return
// kCGErrorFailure and change nothing.
struct MacDisplayState {
  int cursorX = 0, cursorY = 0;
  bool cursorHidden = false;
  bool failCursorCalls = false;
};
MacDisplayState& MacMainDisplay();

// ---------------------------------------------------------------- CoreFoundation

// What every following alert answers: its status and, with status 0, the
// button pressed. Initially status 0 and the default button.
void CFStandInScriptAlert(SInt32 status, CFOptionFlags response);

// One alert as it was shown; a title that was null is absent (has* false).
struct CFStandInAlert {
  CFTimeInterval timeout = 0;
  CFOptionFlags flags = 0;
  bool hasIcon = false, hasSound = false, hasLocalization = false;
  bool hasHeader = false, hasMessage = false;
  bool hasDefaultButton = false, hasAlternateButton = false, hasOtherButton = false;
  std::string header, message, defaultButton, alternateButton, otherButton;  // UTF-8
};

// Alerts shown since the process started, and the latest of them.
int CFStandInAlertCount();
CFStandInAlert CFStandInLastAlert();

// Strings alive in the process, for tests that check every string is released.
CFIndex CFStandInLiveStrings();
