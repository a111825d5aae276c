// The editor inside a host's Carbon window: see IGraphicsCarbon.h.
#include "IGraphicsCarbon.h"

#include "IControl.h"
#include "IGraphicsMac.h"
#include "MacKeys.h"

#include "CoreFoundation.h"
#include "IParam.h"
#include "IPopupMenu.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Draw events come from the pane itself; mouse, key and deactivation events come from the whole
// window, so they arrive even outside the pane.
const EventTypeSpec controlEvents[] = {{kEventClassControl, kEventControlDraw}};
const EventTypeSpec windowEvents[] = {
    {kEventClassMouse, kEventMouseDown},          {kEventClassMouse, kEventMouseUp},
    {kEventClassMouse, kEventMouseMoved},         {kEventClassMouse, kEventMouseDragged},
    {kEventClassMouse, kEventMouseWheelMoved},    {kEventClassKeyboard, kEventRawKeyDown},
    {kEventClassWindow, kEventWindowDeactivated},
};

// Pane feature sets for composited and non-composited windows; the constructor picks one by the
// window's compositing attribute.
constexpr UInt32 kPaneFeaturesComposited = 0x12000026;
constexpr UInt32 kPaneFeatures = 0x26;
constexpr HMTagDisplaySide kTagSide = 19;

}  // namespace

// Creates the pane at the editor's size and hooks up its handlers and a redraw timer. It then
// embeds the pane under parent or, when there is none, under the window's content view
// (composited) or root control (created if missing).
IGraphicsCarbon::IGraphicsCarbon(IGraphicsMac* graphics, WindowRef window, ControlRef parent,
                                 short leftOffset, short topOffset)
  : mGraphicsMac(graphics), mWindow(window), mLeftOffset(leftOffset), mTopOffset(topOffset)
{
  WindowAttributes attributes = 0;
  GetWindowAttributes(window, &attributes);
  // Compositing decides the drawing path, the pane features and how the pane is embedded, for the
  // pane's whole life.
  mComposited = (attributes & kWindowCompositingAttribute) != 0;

  const int w = graphics->Width(), h = graphics->Height();
  // Carbon's Rect runs top, left, bottom, right, so height comes before width.
  const Rect bounds{0, 0, static_cast<short>(h), static_cast<short>(w)};
  CreateUserPaneControl(window, &bounds, mComposited ? kPaneFeaturesComposited : kPaneFeatures, &mPane);

  InstallEventHandler(GetControlEventTarget(mPane), NewEventHandlerUPP(MainEventHandler), 1, controlEvents,
                      this, &mPaneHandler);
  InstallEventHandler(GetWindowEventTarget(window), NewEventHandlerUPP(MainEventHandler),
                      sizeof windowEvents / sizeof windowEvents[0], windowEvents, this, &mWindowHandler);
  // One tick per frame: at 30 frames per second, the timer fires about every 33 milliseconds.
  InstallEventLoopTimer(GetMainEventLoop(), 0, kEventDurationSecond / graphics->FPS(),
                        NewEventLoopTimerUPP(TimerHandler), this, &mRedrawTimer);

  OSStatus status;
  if (mComposited) {
    if (!parent) HIViewFindByID(HIViewGetRoot(window), kHIViewWindowContentID, &parent);
    status = HIViewAddSubview(parent, mPane);
  } else {
    if (!parent && GetRootControl(window, &parent) != noErr) CreateRootControl(window, &parent);
    status = EmbedControl(mPane, parent);
  }
  // The pane is sized only once it is embedded; a failed embed leaves it unsized.
  if (status == noErr) SizeControl(mPane, static_cast<SInt16>(w), static_cast<SInt16>(h));
}

IGraphicsCarbon::~IGraphicsCarbon()
{
  // An open text field is removed without committing its text.
  if (mTextField) {
    RemoveEventHandler(mTextFieldHandler);
    mTextFieldHandler = nullptr;
    HIViewRemoveFromSuperview(mTextField);
    mTextField = nullptr;
    mEditedControl = nullptr;
    mEditedParam = nullptr;
  }
  mTooltipCountdown = 0;
  HideTag();
  // The timer and handlers are removed before the pane is disposed, so no callback reaches this
  // object after it is destroyed.
  RemoveEventLoopTimer(mRedrawTimer);
  RemoveEventHandler(mPaneHandler);
  RemoveEventHandler(mWindowHandler);
  mRedrawTimer = nullptr;
  mPaneHandler = mWindowHandler = nullptr;
  // Left in the window, every open and close would add an orphan pane.
  if (mPane) DisposeControl(mPane);
  mPane = nullptr;
}

void IGraphicsCarbon::HideTag()
{
  // HMHideTag is called only for a tag this object showed.
  if (!mTagShown) return;
  HMHideTag();
  mTagShown = false;
}

bool IGraphicsCarbon::InPane(int x, int y) const
{
  // Editor pixel bounds with the right and bottom edges excluded: with width 400, x 399 is inside
  // and 400 is not.
  return x >= 0 && y >= 0 && x < mGraphicsMac->Width() && y < mGraphicsMac->Height();
}

// A single entry point for the pane, window and text-free events; self is the object registered
// when each handler was installed.
OSStatus IGraphicsCarbon::MainEventHandler(EventHandlerCallRef callRef, EventRef event, void* self)
{
  IGraphicsCarbon* c = static_cast<IGraphicsCarbon*>(self);
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassControl && kind == kEventControlDraw) return c->HandleDraw(event);
  if (cls == kEventClassMouse) return c->HandleMouse(callRef, event, kind);
  if (cls == kEventClassKeyboard && kind == kEventRawKeyDown) return c->HandleKey(event);
  // Losing activation ends an open text entry without committing it. The result stays not-handled
  // so the window's other handlers still see the event.
  if (cls == kEventClassWindow && kind == kEventWindowDeactivated) {
    WindowRef window = nullptr;
    if (GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof window, nullptr,
                          &window) == noErr &&
        c->mTextField)
      c->EndUserInput(false);
  }
  // Every event not returned above is left to the next handler.
  return eventNotHandledErr;
}

OSStatus IGraphicsCarbon::HandleDraw(EventRef event)
{
  IGraphicsMac* g = mGraphicsMac;
  // The area to draw is the event's region bounds when the event carries a region, else the whole
  // editor.
  IRECT area(0, 0, g->Width(), g->Height());
  RgnHandle region = nullptr;
  if (GetEventParameter(event, kEventParamRgnHandle, typeQDRgnHandle, nullptr, sizeof region, nullptr,
                        &region) == noErr &&
      region) {
    Rect r;
    GetRegionBounds(region, &r);
    area = IRECT(r.left, r.top, r.right, r.bottom);
  }

  bool drawn = false;
  if (mComposited) {
    CGContextRef context = nullptr;
    GetEventParameter(event, kEventParamCGContextRef, typeCGContextRef, nullptr, sizeof context, nullptr,
                      &context);
    // The event's context belongs to the window: its transform goes back as
    // it came once the editor has drawn.
    CGContextSaveGState(context);
    // The window context's origin is bottom-left; moving it up by the editor height and flipping y
    // makes y grow downward while the editor draws.
    CGContextTranslateCTM(context, 0, g->Height());
    CGContextScaleCTM(context, 1, -1);
    // mDrawContext is set only for the length of the Draw call.
    mDrawContext = context;
    drawn = g->Draw(&area);
    mDrawContext = nullptr;
    CGContextRestoreGState(context);
  } else {
    CGrafPtr port = nullptr;
    GetEventParameter(event, kEventParamGrafPort, typeGrafPtr, nullptr, sizeof port, nullptr, &port);
    Rect bounds;
    GetPortBounds(port, &bounds);
    const int portWidth = bounds.right - bounds.left;
    // A port wider than the editor centres it: a port of 500 and an editor of 400 give an offset
    // of 50; a narrower port gets none.
    const int offset = portWidth >= g->Width() ? static_cast<int>((portWidth - g->Width()) * 0.5) : 0;
    QDBeginCGContext(port, &mDrawContext);
    CGContextTranslateCTM(mDrawContext, bounds.left + offset, -bounds.top);
    // This path always redraws the whole editor, whatever the region was.
    IRECT all(0, 0, g->Width(), g->Height());
    drawn = g->Draw(&all);
    QDEndCGContext(port, &mDrawContext);
    mDrawContext = nullptr;
  }
  // The platform ignores a draw handler's status; a host that sends the
  // event itself learns from it that the editor lacks an image.
  return drawn ? static_cast<OSStatus>(noErr) : resNotFound;
}

OSStatus IGraphicsCarbon::HandleMouse(EventHandlerCallRef callRef, EventRef event, UInt32 kind)
{
  IGraphicsMac* g = mGraphicsMac;
  HIPoint where{0, 0};
  GetEventParameter(event, kEventParamWindowMouseLocation, typeHIPoint, nullptr, sizeof where, nullptr,
                    &where);
  Rect titleBar{0, 0, 0, 0};
  GetWindowBounds(mWindow, kWindowTitleBarRgn, &titleBar);
  // Window coordinates become editor pixels: with where.y 120, a top offset of 10 and a 22-pixel
  // title bar, y is 88.
  const float fx = static_cast<float>(where.x) - static_cast<float>(mLeftOffset);
  const float fy = static_cast<float>(where.y) - static_cast<float>(mTopOffset) -
                   static_cast<float>(titleBar.bottom - titleBar.top);
  const int x = static_cast<int>(fx), y = static_cast<int>(fy);

  UInt32 modifiers = 0;
  EventMouseButton button = kEventMouseButtonPrimary;
  GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers, nullptr,
                    &modifiers);
  GetEventParameter(event, kEventParamMouseButton, typeMouseButton, nullptr, sizeof button, nullptr, &button);
  // Command with the primary button counts as a secondary click.
  if (button == kEventMouseButtonPrimary && (modifiers & cmdKey)) button = kEventMouseButtonSecondary;
  IMouseMod mod(true, button == kEventMouseButtonSecondary, (modifiers & shiftKey) != 0,
                (modifiers & controlKey) != 0, (modifiers & optionKey) != 0);

  // Outside the pane, unless a press inside is being dragged, the event is
  // the host's: its own controls in this window need it.
  const OSStatus handled = (InPane(x, y) || mDragFromInside) ? OSStatus{noErr} : eventNotHandledErr;

  switch (kind) {
    case kEventMouseDown: {
      mTooltipCountdown = 0;
      HideTag();
      // While a text field is open, a click on the field goes to the field; a click anywhere else
      // commits the entry first.
      if (mTextField) {
        HIViewRef hit = nullptr;
        if (HIViewGetViewForMouseEvent(mPane, event, &hit) == noErr && hit == mTextField)
          return eventNotHandledErr;
        EndUserInput(true);
      }
      // A right-click with control at a point where GetParamIdxForPTAutomation finds a parameter
      // goes only to the next handler; the editor never sees it.
      if (mod.rightButton && mod.control && g->GetParamIdxForPTAutomation(x, y) >= 0)
        return CallNextEventHandler(callRef, event);
      // Other presses go to the next handler first, then to the editor, and always count as
      // handled.
      CallNextEventHandler(callRef, event);
      UInt32 clicks = 0;
      GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks);
      if (clicks >= 2) g->OnMouseDblClick(x, y, &mod);
      else g->OnMouseDown(x, y, &mod);
      // Set after dispatch, so later drags and the release of a press that started inside still
      // count as the editor's, even outside the pane.
      mDragFromInside = InPane(x, y);
      return noErr;
    }
    case kEventMouseUp:
      g->OnMouseUp(x, y, &mod);
      // handled was worked out before this reset, so the release that ends an inside drag still
      // counts as handled.
      mDragFromInside = false;
      return handled;
    case kEventMouseMoved: {
      // Key presses are dispatched at this last moved position.
      mLastMovedX = x;
      mLastMovedY = y;
      g->OnMouseOver(x, y, &mod);
      if (g->TooltipsEnabled()) {
        const int over = g->MouseOverIdx();
        // The tooltip restarts only when the hovered control changes: the old tag hides, and a
        // control with a non-empty tip starts a delay of one and a half seconds, 45 ticks at 30
        // frames per second.
        if (over != mTooltipControl) {
          mTooltipControl = over;
          mTooltipCountdown = 0;
          HideTag();
          if (over >= 0) {
            const char* tip = g->GetControl(over)->GetTooltip();
            if (tip && *tip) {
              mTooltipText = tip;
              mTooltipCountdown = g->FPS() * 3 / 2;
            }
          }
        }
      }
      return handled;
    }
    case kEventMouseDragged:
      if (!mTextField) g->OnMouseDrag(x, y, &mod);
      return handled;
    case kEventMouseWheelMoved: {
      EventMouseWheelAxis axis = kEventMouseWheelAxisX;
      GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr,
                        &axis);
      // Only the vertical wheel reaches the editor; horizontal scrolling stays with the host.
      if (axis != kEventMouseWheelAxisY) return eventNotHandledErr;
      SInt32 delta = 0;
      GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr,
                        &delta);
      // Scrolling ends an open entry without committing it.
      if (mTextField) EndUserInput(false);
      g->OnMouseWheel(x, y, &mod, delta);
      return handled;
    }
    default:
      return eventNotHandledErr;
  }
}

OSStatus IGraphicsCarbon::HandleKey(EventRef event)
{
  // While a text field is open, every key is left to the field.
  if (mTextField) return eventNotHandledErr;
  UInt32 keyCode = 0;
  char c = 0;
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &c);
  const int key = MacEditorKey(keyCode, static_cast<unsigned char>(c));
  // Keys that MacEditorKey maps to a negative value go to the host.
  if (key < 0) return eventNotHandledErr;
  // A key the editor does not take is also returned unhandled, so the host can use it.
  return mGraphicsMac->OnKeyDown(mLastMovedX, mLastMovedY, key) ? OSStatus{noErr} : eventNotHandledErr;
}

// Runs once per frame on the main event loop: redraw requests first, then the tooltip countdown.
void IGraphicsCarbon::TimerHandler(EventLoopTimerRef, void* self)
{
  IGraphicsCarbon* c = static_cast<IGraphicsCarbon*>(self);
  IGraphicsMac* g = c->mGraphicsMac;
  IRECT dirty;
  // For dirty controls, a composited pane invalidates just the dirty rectangle, while a
  // non-composited window redraws its controls at once.
  if (g->IsDirty(&dirty)) {
    if (c->mComposited) {
      const HIRect r = CGRectMake(dirty.left, dirty.top, dirty.Width(), dirty.Height());
      HIViewSetNeedsDisplayInRect(c->mPane, &r, true);
    } else {
      UpdateControls(c->mWindow, nullptr);
    }
  }
  // mTooltipCountdown is 0 when idle. Otherwise each tick counts it down, and the tag work below
  // runs only on the tick where it reaches 0.
  if (c->mTooltipCountdown == 0 || --c->mTooltipCountdown != 0) return;
  // An expired countdown on a shown tag means its display time is over.
  if (c->mTagShown) {
    c->HideTag();
    return;
  }
  // The tag's hot spot is a one-pixel rectangle offset down from the last mouse position,
  // converted from pane coordinates to screen pixels.
  HIRect hot = CGRectMake(g->LastMouseX(), g->LastMouseY() + 23, 1, 1);
  HIRectConvert(&hot, kHICoordSpaceView, c->mPane, kHICoordSpaceScreenPixel, nullptr);
  HMHelpContentRec help{};
  help.version = kMacHelpVersion;
  help.absHotRect = Rect{static_cast<short>(hot.origin.y), static_cast<short>(hot.origin.x),
                         static_cast<short>(hot.origin.y + hot.size.height),
                         static_cast<short>(hot.origin.x + hot.size.width)};
  help.tagSide = kTagSide;
  help.content[0].contentType = kHMCFStringLocalizedContent;
  CFStringRef text = CFStringCreateWithCString(nullptr, c->mTooltipText, kCFStringEncodingUTF8);
  help.content[0].u.tagCFString = text;
  help.content[1].contentType = kHMNoContent;
  HMDisplayTag(&help);
  if (text) CFRelease(text);
  c->mTagShown = true;
  // The tag stays ten seconds, 300 ticks at 30 frames per second, and then the countdown hides it.
  c->mTooltipCountdown = g->FPS() * 10;
}

bool IGraphicsCarbon::Resize(int width, int height)
{
  // Without a window or a pane, nothing is resized and the call fails.
  if (!mWindow || !mPane) return false;
  Rect content;
  // The content region keeps its top-left corner and only its size changes; the result is whether
  // the pane's frame was set.
  GetWindowBounds(mWindow, kWindowContentRgn, &content);
  content.right = static_cast<short>(content.left + width);
  content.bottom = static_cast<short>(content.top + height);
  SetWindowBounds(mWindow, kWindowContentRgn, &content);
  const HIRect frame = CGRectMake(0, 0, width, height);
  return HIViewSetFrame(mPane, &frame) == noErr;
}

// ---------------------------------------------------------------- menus and text entry

namespace {

const EventTypeSpec events[] = {{kEventClassKeyboard, kEventRawKeyDown},
                                {kEventClassKeyboard, kEventRawKeyRepeat}};

constexpr MenuItemAttributes kItemAttributes = kMenuItemAttrIgnoreMeta;
constexpr SInt16 kFontStyleFlags = kControlUseFontMask | kControlUseSizeMask | kControlUseJustMask;

}  // namespace

// Builds a Carbon menu, recursing into submenus, and registers each one in the menu list so
// CreateIPopupMenu can find any of them by ID. An empty IPopupMenu gives no menu.
MenuRef IGraphicsCarbon::CreateMenu(IPopupMenu* menu)
{
  const MenuID id = UniqueID(MacFourCC("MENU"));
  const int n = menu->ItemCount();
  if (n == 0) return nullptr;
  MenuRef menuRef = nullptr;
  if (CreateNewMenu(id, kMenuAttrExcludesMarkColumn, &menuRef) != noErr) return nullptr;
  for (int i = 0; i < n; ++i) {
    IPopupMenuItem* item = menu->GetItem(i);
    // A separator still takes its position in the list, so Carbon item numbers keep matching
    // IPopupMenu indices.
    if (item->flags & MenuItemFlagSeparator) {
      CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
      AppendMenuItemTextWithCFString(menuRef, empty, kMenuItemAttrSeparator, 0, nullptr);
      CFRelease(empty);
      continue;
    }
    const char* text = item->text.Get();
    std::string shown;
    // Prefixes number items from 1: with mNumberPrefix 2, the fifth item shows "05: " before its
    // text; other values add nothing.
    if (menu->mNumberPrefix >= 1 && menu->mNumberPrefix <= 3) {
      static const char* const formats[] = {"%1d: ", "%02d: ", "%03d: "};
      char prefix[16];
      std::snprintf(prefix, sizeof prefix, formats[menu->mNumberPrefix - 1], i + 1);
      shown = prefix;
    }
    shown += text;
    CFStringRef itemString = CFStringCreateWithCString(nullptr, shown.c_str(), kCFStringEncodingUTF8);
    MenuItemAttributes attributes = kItemAttributes;
    if (item->flags & MenuItemFlagDisabled) attributes |= kMenuItemAttrDisabled;
    if (item->flags & MenuItemFlagHeader) attributes |= kMenuItemAttrSectionHeader;
    // Inserting after position i puts item i at Carbon's 1-based position i + 1, which is the
    // position the check mark and submenu use.
    InsertMenuItemTextWithCFString(menuRef, itemString, static_cast<MenuItemIndex>(i), attributes, 0);
    if (item->flags & MenuItemFlagChecked) CheckMenuItem(menuRef, static_cast<MenuItemIndex>(i + 1), true);
    if (item->submenu) {
      // A submenu with no items gets no hierarchical menu, so its item shows as a plain one.
      MenuRef sub = CreateMenu(item->submenu);
      if (sub) {
        SetMenuItemHierarchicalMenu(menuRef, static_cast<MenuItemIndex>(i + 1), sub);
        ReleaseMenu(sub);
      }
    }
    if (itemString) CFRelease(itemString);
  }
  // Item 0's reference value holds the IPopupMenu itself; it is read back when a choice names this
  // menu by ID.
  SetMenuItemRefCon(menuRef, 0, menu);
  InsertMenu(menuRef, kInsertHierarchicalMenu);
  return menuRef;
}

// Returns the IPopupMenu the choice came from, which may be a submenu, with mChosenIndex set, or
// null when nothing was chosen.
IPopupMenu* IGraphicsCarbon::CreateIPopupMenu(IPopupMenu* menu, IRECT* rect)
{
  Rect content{0, 0, 0, 0};
  GetWindowBounds(mWindow, kWindowContentRgn, &content);
  // The menu position in screen terms is the offsets plus the window content origin plus the
  // rectangle, with the top 5 pixels below the rectangle's bottom.
  const short left = static_cast<short>(mLeftOffset + content.left + rect->left);
  const short top = static_cast<short>(mTopOffset + content.top + rect->bottom + 5);
  MenuRef menuRef = CreateMenu(menu);
  if (!menuRef) return nullptr;
  // PopUpMenuSelect blocks until the menu closes; the code below reads the menu ID from the high
  // 16 bits of the result and the 1-based item from the low 16.
  const SInt32 result = PopUpMenuSelect(menuRef, top, left, 1);
  IPopupMenu* chosen = nullptr;
  // A result under 0x10000 is taken as no choice. For 0x00050003, the menu with ID 5 gets
  // mChosenIndex 2.
  if (result >= 0x10000) {
    MenuRef from = GetMenuHandle(static_cast<MenuID>(result >> 16));
    URefCon refCon = nullptr;
    if (from && GetMenuItemRefCon(from, 0, &refCon) == noErr && refCon) {
      chosen = static_cast<IPopupMenu*>(refCon);
      chosen->mChosenIndex = (result & 0xFFFF) - 1;
    }
  }
  // Left in the menu list, every popup would leave its menus behind.
  DeleteMenuTree(menuRef);
  ReleaseMenu(menuRef);
  return chosen;
}

// Removal from the menu list goes down every submenu, since CreateMenu inserted each one.
void IGraphicsCarbon::DeleteMenuTree(MenuRef menu)
{
  DeleteMenu(GetMenuID(menu));
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
    MenuRef sub = nullptr;
    if (GetMenuItemHierarchicalMenu(menu, i, &sub) == noErr && sub) DeleteMenuTree(sub);
  }
}

void IGraphicsCarbon::CreateTextEntry(IControl* control, IText* style, IRECT* rect, const char* text,
                                      IParam* param)
{
  // Only one entry at a time, and only in composited windows; otherwise the call does nothing.
  if (!control || mTextField || !mComposited) return;
  const Rect bounds{static_cast<short>(rect->top), static_cast<short>(rect->left),
                    static_cast<short>(rect->bottom), static_cast<short>(rect->right)};
  ControlRef field = nullptr;
  if (CreateEditUnicodeTextControl(nullptr, &bounds, nullptr, false, nullptr, &field) != noErr || !field)
    return;
  HIViewAddSubview(mPane, field);
  // Keys in the field pass through TextEntryHandler first, which filters them and commits on the
  // ending keys.
  InstallEventHandler(GetControlEventTarget(field), NewEventHandlerUPP(TextEntryHandler),
                      sizeof events / sizeof events[0], events, this, &mTextFieldHandler);
  mTextField = field;

  // The initial text is selected whole, so the first key typed replaces it.
  if (text && *text) {
    CFStringRef string = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
    if (string) {
      SetControlData(field, kControlEditTextPart, kControlEditTextCFStringTag, sizeof string, &string);
      // Selection ends are UTF-16 positions, not bytes.
      const ControlEditTextSelectionRec all{0, static_cast<SInt16>(CFStringGetLength(string))};
      SetControlData(field, kControlEditTextPart, kControlEditTextSelectionTag, sizeof all, &all);
      CFRelease(string);
    }
  }

  ControlFontStyleRec font{};
  font.flags = kFontStyleFlags;
  CFStringRef fontName =
      CFStringCreateWithCString(nullptr, style ? style->fontName : "", kCFStringEncodingUTF8);
  // The font family is looked up by the style's name. With no style, every font setting falls to
  // its empty or zero value and alignment is centred.
  font.font = static_cast<SInt16>(ATSFontFamilyFindFromName(fontName, 0));
  if (fontName) CFRelease(fontName);
  font.size = static_cast<SInt16>(style ? style->size : 0);
  const int align = style ? style->align : TextAlignCenter;
  // Near maps to 0, far to -1, and anything else, centre included, to 1.
  font.just = static_cast<SInt16>(align == TextAlignNear ? 0 : align == TextAlignFar ? -1 : 1);
  SetControlData(field, kControlEditTextPart, kControlFontStyleTag, sizeof font, &font);

  const Boolean singleLine = true;
  SetControlData(field, kControlEditTextPart, kControlEditTextSingleLineTag, sizeof singleLine, &singleLine);
  HIViewSetVisible(field, true);
  // Focus moves into the pane, then to the field, then to this window, so keys reach the field.
  HIViewAdvanceFocus(mPane, 0);
  SetKeyboardFocus(mWindow, field, kControlEditTextPart);
  SetUserFocusWindow(mWindow);
  // Recorded last: TextEntryHandler and EndUserInput read these for the param kind, the length
  // limit and where a committed text goes.
  mEditedControl = control;
  mEditedParam = param;
}

void IGraphicsCarbon::EndUserInput(bool commit)
{
  // The handler is removed first, so no key reaches the field while it is torn down; the cleanup
  // below runs with or without a field.
  if (mTextFieldHandler) RemoveEventHandler(mTextFieldHandler);
  mTextFieldHandler = nullptr;
  if (mTextField) {
    if (commit) {
      CFStringRef string = nullptr;
      if (GetControlData(mTextField, kControlEditTextPart, kControlEditTextCFStringTag, sizeof string,
                         &string, nullptr) == noErr &&
          string) {
        // Sized from the text: long or multibyte text arrives whole.
        const CFIndex size =
            CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
        // At least one byte, so the buffer always has room for a terminator.
        std::vector<char> utf8(static_cast<size_t>(size > 1 ? size : 1));
        const bool read = CFStringGetCString(string, utf8.data(), size, kCFStringEncodingUTF8);
        CFRelease(string);
        // A failed conversion commits nothing. Otherwise a parameter takes the text through
        // SetFromStringAfterPrompt, and a plain control takes it through its own
        // TextFromTextEntry.
        if (read) {
          if (mEditedParam) mGraphicsMac->SetFromStringAfterPrompt(mEditedControl, mEditedParam, utf8.data());
          else mEditedControl->TextFromTextEntry(utf8.data());
        }
      }
    }
    HIViewSetVisible(mTextField, false);
    HIViewRemoveFromSuperview(mTextField);
  }
  // A composited pane is redrawn to clear the area where the field was.
  if (mComposited) HIViewSetNeedsDisplay(mPane, true);
  // The cursor and user focus are handed back whether or not anything was committed.
  SetThemeCursor(kThemeArrowCursor);
  SetUserFocusWindow(kUserFocusAuto);
  mTextField = nullptr;
  mEditedControl = nullptr;
  mEditedParam = nullptr;
}

// Every key typed in the field arrives here before the field handles it.
OSStatus IGraphicsCarbon::TextEntryHandler(EventHandlerCallRef, EventRef event, void* self)
{
  IGraphicsCarbon* c = static_cast<IGraphicsCarbon*>(self);
  if (GetEventClass(event) != kEventClassKeyboard ||
      (GetEventKind(event) != kEventRawKeyDown && GetEventKind(event) != kEventRawKeyRepeat))
    return eventNotHandledErr;
  char ch = 0;
  UInt32 keyCode = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, 1, nullptr, &ch);
  GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr, &keyCode);
  // These two character codes end the entry and commit it.
  if (ch == 3 || ch == 13) {
    c->EndUserInput(true);
    return noErr;
  }
  // Key codes 123 to 126 and character codes 8 and 127 reach the field without passing the filters
  // below.
  if ((keyCode >= 123 && keyCode <= 126) || ch == 8 || ch == 127) return eventNotHandledErr;

  const int kind = c->mEditedParam ? c->mEditedParam->Kind() : ParamKindNone;
  const bool digitOrSign = (ch >= '0' && ch <= '9') || ch == '+' || ch == '-';
  // Returning noErr swallows a key, so the field never sees it. Double parameters take digits,
  // signs and '.', kinds from ParamKindList to ParamKindEnum take digits and signs only, and other
  // kinds take anything.
  if (kind == ParamKindDouble && !(digitOrSign || ch == '.')) return noErr;
  if (kind >= ParamKindList && kind <= ParamKindEnum && !digitOrSign) return noErr;

  // The length the text will have once the key replaces the selection, in
  // UTF-16 units: a selected text can always be typed over.
  CFIndex length = 0;
  CFStringRef string = nullptr;
  if (GetControlData(c->mTextField, kControlEditTextPart, kControlEditTextCFStringTag, sizeof string, &string,
                     nullptr) == noErr &&
      string) {
    length = CFStringGetLength(string);
    CFRelease(string);
  }
  ControlEditTextSelectionRec sel{0, 0};
  GetControlData(c->mTextField, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel,
                 nullptr);
  // kept is the length minus the selection: with a limit of 4, "1234" with 2 characters selected
  // gives 2 and the key is allowed; with nothing selected it gives 4 and the key is swallowed.
  const CFIndex kept = length - std::abs(sel.selEnd - sel.selStart);
  if (kept >= c->mEditedControl->GetTextEntryLength()) return noErr;
  // An allowed key is returned unhandled so the field inserts it.
  return eventNotHandledErr;
}
