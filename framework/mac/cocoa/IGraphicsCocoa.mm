// The editor in an AppKit view, with its popup menus and text entry: see
// IGraphicsCocoa.h.
#import "IGraphicsCocoa.h"

#include "CocoaWindowBridge.h"
#include "IControl.h"
#include "IGraphicsMac.h"
#include "IParam.h"
#include "IPopupMenu.h"
#include "MacAppKit.h"
#include "MacFoundation.h"
#include "MacKeys.h"

#include <cstring>

#define IGraphicsMenuRcvr ZQ_COCOA_CLASS(IGraphicsMenuRcvr)
#define IGraphicsNSMenu ZQ_COCOA_CLASS(IGraphicsNSMenu)
#define CocoaFormatter ZQ_COCOA_CLASS(CocoaFormatter)

// The invisible view that receives the item chosen from a popup menu.
@interface IGraphicsMenuRcvr : NSView {
  NSMenuItem* nsMenuItem;
}
- (void)OnMenuSelection:(id)sender;
- (NSMenuItem*)MenuItem;
// The IPopupMenu the chosen item belongs to, with its chosen index set;
// null when nothing was chosen.
- (IPopupMenu*)chosenIPopupMenu;
@end

// An AppKit menu built from an IPopupMenu, one item for each of its items.
@interface IGraphicsNSMenu : NSMenu {
  IPopupMenu* mIPopupMenu;
}
// clang-format off
- (id)initWithIPopupMenuAndReciever:(IPopupMenu*)menu :(NSView*)receiver;
// clang-format on
- (IPopupMenu*)AssociatedIPopupMenu;
@end

// Limits what may be typed into a text entry: a set of characters, a
// length and a value (0: no limit).
@interface CocoaFormatter : NSFormatter {
  NSCharacterSet* filterCharacterSet;
  int maxLength;
  int maxValue;
}
- (void)setAcceptableCharacterSet:(NSCharacterSet*)characterSet;
- (void)setMaximumLength:(int)length;
- (void)setMaximumValue:(int)value;
// The same rules, for a whole text: AppKit here does not apply them while
// typing, so a commit checks the text again.
- (BOOL)isAcceptable:(NSString*)text;
@end

namespace {
enum : NSUInteger {
  kShiftBit = 1u << 17,
  kControlBit = 1u << 18,
  kOptionBit = 1u << 19,
  kCommandBit = 1u << 20,
};

IMouseMod ModifiersOf(NSEvent* event, bool left, bool right)
{
  const NSUInteger flags = [event modifierFlags];
  return IMouseMod(left, right, (flags & kShiftBit) != 0, (flags & kControlBit) != 0,
                   (flags & kOptionBit) != 0);
}

// The left-button record: Command stands for the right button.
IMouseMod LeftModifiersOf(NSEvent* event)
{
  return ModifiersOf(event, true, ([event modifierFlags] & kCommandBit) != 0);
}

}  // namespace

NSRect ToNSRect(const IRECT& r, int editorHeight)
{
  return NSMakeRect(r.left, editorHeight - 1 - r.bottom, r.right - r.left + 1, r.bottom - r.top + 1);
}

NSString* ToNSStringLossy(const char* text)
{
  if (!text) return @"";
  NSString* s = ToNSString(text);
  // Not UTF-8: every byte as Latin-1, which always decodes, rather than a
  // nil string that AppKit rejects.
  return s ? s : [NSString stringWithCString:text encoding:NSISOLatin1StringEncoding];
}

@implementation IGraphicsCocoa

- (id)init
{
  self = [super init];
  if (self) {
    mGraphics = nullptr;
    mTimer = nil;
  }
  return self;
}

- (id)initWithIGraphics:(IGraphicsMac*)graphics
{
  mGraphics = graphics;
  self = [super initWithFrame:NSMakeRect(0, 0, graphics->Width(), graphics->Height())];
  if (!self) return nil;
  mGraphics = graphics;
  mTimer = [NSTimer timerWithTimeInterval:1.0 / graphics->FPS()
                                   target:self
                                 selector:@selector(onTimer:)
                                 userInfo:nil
                                  repeats:YES];
  // Here a timer only in the common modes never fires: add it to the
  // default and event-tracking modes too.
  NSRunLoop* loop = [NSRunLoop currentRunLoop];
  [loop addTimer:mTimer forMode:NSRunLoopCommonModes];
  [loop addTimer:mTimer forMode:NSDefaultRunLoopMode];
  if (NSString* const* tracking =
          static_cast<NSString* const*>(MacAppKitSymbol("NSEventTrackingRunLoopMode")))
    [loop addTimer:mTimer forMode:*tracking];
  return self;
}

- (IGraphicsMac*)graphics
{
  return mGraphics;
}

- (BOOL)detachGraphics
{
  if (!mGraphics) return NO;
  mGraphics = nullptr;
  return YES;
}

- (NSTimer*)timer
{
  return mTimer;
}

- (NSTextField*)textField
{
  return mTextFieldView;
}

- (IControl*)editedControl
{
  return mEdControl;
}

- (BOOL)isOpaque
{
  return mGraphics != nullptr;
}

- (BOOL)acceptsFirstResponder
{
  return YES;
}

- (BOOL)acceptsFirstMouse:(NSEvent*)event
{
  (void)event;
  return YES;
}

- (void)viewDidMoveToWindow
{
  NSWindow* window = [self window];
  if (!window) return;
  [window makeFirstResponder:self];
  [window setAcceptsMouseMovedEvents:YES];
}

- (void)drawRect:(NSRect)rect
{
  if (!mGraphics) return;
  const int x = static_cast<int>(rect.origin.x), y = static_cast<int>(rect.origin.y);
  const int w = static_cast<int>(rect.size.width), h = static_cast<int>(rect.size.height);
  const int H = mGraphics->Height();
  IRECT area(x, H - (y + h), x + w, H - y);
  mGraphics->Draw(&area);
}

- (void)onTimer:(NSTimer*)timer
{
  if (timer != mTimer || !mGraphics) return;
  IRECT area;
  if (!mGraphics->IsDirty(&area)) return;
  [self setNeedsDisplayInRect:ToNSRect(area, mGraphics->Height())];
}

- (void)getMouseXY:(NSEvent*)event x:(int*)x y:(int*)y
{
  if (!mGraphics) return;
  const NSPoint p = [self convertPoint:[event locationInWindow] fromView:nil];
  // The pixel drawn under the pointer: the surface's top row fills view
  // rows H-1 to H. (Subtracting 2 and 3 pixels, as a platform with another
  // view origin needs, misses by two pixels here.)
  *x = static_cast<int>(p.x);
  *y = mGraphics->Height() - 1 - static_cast<int>(p.y);
  mPrevX = *x;
  mPrevY = *y;
}

- (void)mouseDown:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = LeftModifiersOf(event);
  if (mod.rightButton && mod.control && mGraphics->GetParamIdxForPTAutomation(x, y) >= 0) {
    // The host sees the automation click itself, in its own window; with no
    // parent window (or one that stands for no host window) there is nobody
    // to tell, so the click goes on as an ordinary one.
    NSWindow* parent = [[self window] parentWindow];
    if (parent && MacCarbonWindowOfCocoaWindow(parent)) {
      const NSPoint inParent =
          [parent convertScreenToBase:[[self window] convertBaseToScreen:[event locationInWindow]]];
      const NSRect content = [parent contentRectForFrameRect:[parent frame]];
      MacSendMouseDownToCarbonWindow(parent, static_cast<float>(inParent.x),
                                     static_cast<float>(content.size.height - inParent.y),
                                     cmdKey | controlKey);
      return;
    }
  }
  if ([event clickCount] >= 2) mGraphics->OnMouseDblClick(x, y, &mod);
  else mGraphics->OnMouseDown(x, y, &mod);
}

- (void)mouseUp:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = LeftModifiersOf(event);
  mGraphics->OnMouseUp(x, y, &mod);
}

- (void)mouseDragged:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = LeftModifiersOf(event);
  if (!mTextFieldView) mGraphics->OnMouseDrag(x, y, &mod);
}

- (void)rightMouseDown:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = ModifiersOf(event, false, true);
  mGraphics->OnMouseDown(x, y, &mod);
}

- (void)rightMouseUp:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = ModifiersOf(event, false, true);
  mGraphics->OnMouseUp(x, y, &mod);
}

- (void)rightMouseDragged:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = ModifiersOf(event, false, true);
  if (!mTextFieldView) mGraphics->OnMouseDrag(x, y, &mod);
}

- (void)mouseMoved:(NSEvent*)event
{
  if (!mGraphics) return;
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  IMouseMod mod = LeftModifiersOf(event);
  mGraphics->OnMouseOver(x, y, &mod);
}

- (void)keyDown:(NSEvent*)event
{
  if (!mGraphics) return;
  NSString* chars = [event charactersIgnoringModifiers];
  if (!chars || [chars length] != 1) return;
  const int key = MacEditorKey([event keyCode], [chars characterAtIndex:0]);
  if (key >= 0 && mGraphics->OnKeyDown(mPrevX, mPrevY, key)) return;
  // Passed on to the host's window; re-posting to this view's own window
  // would bring the key straight back here, so then it goes up the
  // responder chain instead.
  NSApplication* app = [NSApplication sharedApplication];
  NSWindow* main = [app mainWindow];
  if (main && main != [self window]) {
    [main makeKeyWindow];
    [app postEvent:event atStart:YES];
  } else {
    [super keyDown:event];
  }
}

- (void)scrollWheel:(NSEvent*)event
{
  if (!mGraphics) return;
  [self endUserInput];
  int x = 0, y = 0;
  [self getMouseXY:event x:&x y:&y];
  const int delta = static_cast<int>([event deltaY]);
  IMouseMod mod = LeftModifiersOf(event);
  mGraphics->OnMouseWheel(x, y, &mod, delta);
}

- (void)killTimer
{
  [mTimer invalidate];
  mTimer = nil;
}

- (void)removeFromSuperview
{
  // This AppKit sends it also to a view that has no parent yet, as the view
  // is being added to one: that is no removal.
  if (![self superview]) return;
  [self endUserInput];
  if (mGraphics) {
    // The editor's closing gives up its reference to this view: keep it
    // alive until the caller's pool drains.
    [[self retain] autorelease];
    IGraphicsMac* graphics = mGraphics;
    mGraphics = nullptr;
    graphics->CloseWindow();
  }
}

- (void)detachFromSuperview
{
  [super removeFromSuperview];
}

- (NSString*)view:(NSView*)view
    stringForToolTip:(NSToolTipTag)tag
               point:(NSPoint)point
            userData:(void*)userData
{
  (void)view;
  (void)tag;
  (void)point;
  (void)userData;
  if (!mGraphics) return @"";
  const int i = mGraphics->MouseOverIdx();
  if (i < 0 || i >= mGraphics->NControls()) return @"";
  const char* tip = mGraphics->GetControl(i)->GetTooltip();
  if (!tip || !*tip) return @"";
  return ToNSStringLossy(tip);
}

- (void)registerToolTip:(IRECT*)rect
{
  [self addToolTipRect:ToNSRect(*rect, mGraphics ? mGraphics->Height() : 0) owner:self userData:nullptr];
}

// ---- Popup menus and text entry ----

// clang-format off
- (IPopupMenu*)createIPopupMenu:(IPopupMenu*)menu :(NSRect)rect
// clang-format on
{
  IGraphicsMenuRcvr* receiver = [[[IGraphicsMenuRcvr alloc] initWithFrame:rect] autorelease];
  IGraphicsNSMenu* nsMenu =
      [[[IGraphicsNSMenu alloc] initWithIPopupMenuAndReciever:(menu):(receiver)] autorelease];
  const NSPoint location = [self convertPoint:NSMakePoint(rect.origin.x, rect.origin.y - 4) toView:nil];
  NSEvent* event = [NSEvent otherEventWithType:NSApplicationDefined
                                      location:location
                                 modifierFlags:0
                                     timestamp:0
                                  windowNumber:[[self window] windowNumber]
                                       context:[NSGraphicsContext currentContext]
                                       subtype:0
                                         data1:0
                                         data2:0];
  [NSMenu popUpContextMenu:nsMenu withEvent:event forView:receiver];
  return [receiver chosenIPopupMenu];
}

// clang-format off
- (void)createTextEntry:(IControl*)control :(IParam*)param :(IText*)text :(const char*)str :(NSRect)rect
// clang-format on
{
  if (!control || mTextFieldView) return;
  mTextFieldView = [[NSTextField alloc] initWithFrame:rect];
  const int size = static_cast<int>(text->size * 0.9);
  NSFont* font = [NSFont fontWithName:ToNSStringLossy(text->fontName) size:size];
  // A face this machine lacks still gets the style's size.
  if (!font) font = [NSFont userFontOfSize:size];
  if (font) [mTextFieldView setFont:font];
  switch (text->align) {
    case TextAlignNear:
      [mTextFieldView setAlignment:NSLeftTextAlignment];
      break;
    case TextAlignCenter:
      [mTextFieldView setAlignment:NSCenterTextAlignment];
      break;
    case TextAlignFar:
      [mTextFieldView setAlignment:NSRightTextAlignment];
      break;
    default:
      break;
  }
  if (param) {
    NSMutableCharacterSet* chars = [[NSMutableCharacterSet alloc] init];
    switch (param->Kind()) {
      case ParamKindDouble:
        [chars addCharactersInString:@"0123456789.-+"];
        break;
      case ParamKindList:
      case ParamKindInt:
      case ParamKindEnum:
        [chars addCharactersInString:@"0123456789-+"];
        break;
      default:
        break;
    }
    CocoaFormatter* formatter = [[[CocoaFormatter alloc] init] autorelease];
    [mTextFieldView setFormatter:formatter];
    [formatter setAcceptableCharacterSet:chars];
    [formatter setMaximumLength:control->GetTextEntryLength()];
    [chars release];
  }
  [[mTextFieldView cell] setLineBreakMode:NSLineBreakByTruncatingTail];
  [mTextFieldView setAllowsEditingTextAttributes:NO];
  const IColor& fg = text->entryForeground;
  const IColor& bg = text->entryBackground;
  [mTextFieldView setTextColor:[NSColor colorWithCalibratedRed:fg.red / 255.0
                                                         green:fg.green / 255.0
                                                          blue:fg.blue / 255.0
                                                         alpha:fg.alpha / 255.0]];
  [mTextFieldView setBackgroundColor:[NSColor colorWithCalibratedRed:bg.red / 255.0
                                                               green:bg.green / 255.0
                                                                blue:bg.blue / 255.0
                                                               alpha:bg.alpha / 255.0]];
  [mTextFieldView setStringValue:ToNSStringLossy(str)];
  [mTextFieldView setBordered:NO];
  [mTextFieldView setFocusRingType:NSFocusRingTypeNone];
  [mTextFieldView setDelegate:self];
  [self addSubview:mTextFieldView];
  [[self window] makeKeyAndOrderFront:nil];
  [[self window] makeFirstResponder:mTextFieldView];
  mEdParam = param;
  mEdControl = control;
}

- (void)controlTextDidEndEditing:(NSNotification*)notification
{
  (void)notification;
  if (!mTextFieldView) return;
  NSString* value = [mTextFieldView stringValue];
  // AppKit here does not hold typing to the formatter: check the whole text
  // again, and an unacceptable one changes nothing.
  CocoaFormatter* formatter = [mTextFieldView formatter];
  const bool acceptable = !formatter || [formatter isAcceptable:value];
  if (acceptable && mGraphics) {
    const char* utf8 = FromNSString(value);
    if (mEdParam) mGraphics->SetFromStringAfterPrompt(mEdControl, mEdParam, utf8);
    else mEdControl->TextFromTextEntry(utf8);
  }
  [self endUserInput];
  [self setNeedsDisplay:YES];
}

- (void)endUserInput
{
  if (mTextFieldView) {
    [mTextFieldView setDelegate:nil];
    [mTextFieldView removeFromSuperview];
  }
  [[self window] makeFirstResponder:self];
  // Released later: releasing the field inside its own end-of-editing
  // callback pulls it from under AppKit.
  [mTextFieldView autorelease];
  mTextFieldView = nil;
  mEdControl = nullptr;
  mEdParam = nullptr;
}

@end

@implementation IGraphicsMenuRcvr

- (void)OnMenuSelection:(id)sender
{
  nsMenuItem = sender;
}

- (NSMenuItem*)MenuItem
{
  return nsMenuItem;
}

- (IPopupMenu*)chosenIPopupMenu
{
  NSMenuItem* item = [self MenuItem];
  if (!item) return nullptr;
  NSMenu* menu = [item menu];
  if (![menu isKindOfClass:[IGraphicsNSMenu class]]) return nullptr;
  IPopupMenu* result = [static_cast<IGraphicsNSMenu*>(menu) AssociatedIPopupMenu];
  const NSInteger index = [menu indexOfItem:item];
  if (index < 0 || !result) return nullptr;
  result->mChosenIndex = static_cast<int>(index);
  return result;
}

@end

@implementation IGraphicsNSMenu

// clang-format off
- (id)initWithIPopupMenuAndReciever:(IPopupMenu*)menu :(NSView*)receiver
// clang-format on
{
  self = [super initWithTitle:@""];
  if (!self) return nil;
  [self setAutoenablesItems:NO];
  const int n = menu->ItemCount();
  for (int i = 0; i < n; ++i) {
    IPopupMenuItem* item = menu->GetItem(i);
    NSMutableString* title =
        [[[NSMutableString alloc] initWithString:ToNSStringLossy(item->text.Get())] autorelease];
    switch (menu->mNumberPrefix) {
      case 1:
        [title insertString:[NSString stringWithFormat:@"%1d: ", i + 1] atIndex:0];
        break;
      case 2:
        [title insertString:[NSString stringWithFormat:@"%02d: ", i + 1] atIndex:0];
        break;
      case 3:
        [title insertString:[NSString stringWithFormat:@"%03d: ", i + 1] atIndex:0];
        break;
      default:
        break;
    }
    if (item->submenu) {
      NSMenuItem* parent = (NSMenuItem*)[self addItemWithTitle:title
                                                        action:static_cast<SEL>(nullptr)
                                                 keyEquivalent:@""];
      IPopupMenu* submenu = item->submenu;
      IGraphicsNSMenu* sub = [[IGraphicsNSMenu alloc] initWithIPopupMenuAndReciever:(submenu):(receiver)];
      [self setSubmenu:sub forItem:parent];
      [sub release];
    } else if (item->flags & MenuItemFlagSeparator) {
      [self addItem:[NSMenuItem separatorItem]];
    } else {
      NSMenuItem* entry = (NSMenuItem*)[self addItemWithTitle:title
                                                       action:@selector(OnMenuSelection:)
                                                keyEquivalent:@""];
      // Without an explicit target the choice never reaches the receiver here.
      [entry setTarget:receiver];
      if (item->flags & MenuItemFlagHeader) [entry setIndentationLevel:1];
      [entry setState:(item->flags & MenuItemFlagChecked) ? NSOnState : NSOffState];
      [entry setEnabled:(item->flags & MenuItemFlagDisabled) ? NO : YES];
    }
  }
  mIPopupMenu = menu;
  return self;
}

- (IPopupMenu*)AssociatedIPopupMenu
{
  return mIPopupMenu;
}

@end

@implementation CocoaFormatter

- (void)dealloc
{
  [filterCharacterSet release];
  [super dealloc];
}

- (void)setAcceptableCharacterSet:(NSCharacterSet*)characterSet
{
  [characterSet retain];
  [filterCharacterSet release];
  filterCharacterSet = characterSet;
}

- (void)setMaximumLength:(int)length
{
  maxLength = length;
}

- (void)setMaximumValue:(int)value
{
  maxValue = value;
}

- (BOOL)isAcceptable:(NSString*)text
{
  if (!text) return YES;
  if (filterCharacterSet) {
    const NSUInteger n = [text length];
    for (NSUInteger i = 0; i < n; ++i)
      if (![filterCharacterSet characterIsMember:[text characterAtIndex:i]]) return NO;
  }
  if (maxLength != 0 && [text length] > static_cast<NSUInteger>(static_cast<unsigned>(maxLength))) return NO;
  if (maxValue != 0 && [text intValue] > maxValue) return NO;
  return YES;
}

- (BOOL)isPartialStringValid:(NSString*)partialString
            newEditingString:(NSString**)newString
            errorDescription:(NSString**)error
{
  (void)newString;
  (void)error;
  return [self isAcceptable:partialString];
}

- (NSString*)stringForObjectValue:(id)object
{
  return [object isKindOfClass:[NSString class]] ? object : nil;
}

- (BOOL)getObjectValue:(id*)object forString:(NSString*)string errorDescription:(NSString**)error
{
  (void)error;
  if (object && string) *object = [NSString stringWithString:string];
  return YES;
}

@end
