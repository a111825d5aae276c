// The editor in an AppKit view: IGraphicsCocoa_vZarquel_rtas shows the
// editor's offscreen surface, redraws dirty controls on its timer, turns
// AppKit mouse, wheel and key events into the editor's input dispatch,
// answers tooltip requests, and hosts the editor's popup menus and one-line
// text entries (with the menu, receiver and formatter classes below).
//
// The view is not flipped: its origin is the bottom-left corner, and its
// coordinates are used as pixels, unscaled.
//
// Objective-C++ only. Threading: everything runs on the main thread; the
// timer runs in the run loop of the thread that made the view. Popup menus
// block in AppKit's menu-tracking loop until the menu closes.
#pragma once

#import <AppKit/AppKit.h>

class IControl;
class KIT_String;
class IGraphicsMac;
class IParam;
class IPopupMenu;
struct IRECT;
struct IText;

// Editor rectangle to view rectangle: one pixel wider and taller.
NSRect ToNSRect(const IRECT& r, int editorHeight);

// A string of UTF-8 text for menus and fields; text that is not UTF-8 is
// read byte by byte as Latin-1 instead of giving nil, which AppKit rejects.
// The empty string for null.
NSString* ToNSStringLossy(const char* text);

// The file prompt's folder: dir's text, or ~/Desktop when empty, with the
// tilde expanded.
NSString* MacPromptFolder(KIT_String* dir);
// The file types of a blank-separated extension list; nil (no filter) for
// no list.
NSArray* MacPromptFileTypes(const char* extensions);
// What OpenURL opens: a web address by its http or https scheme, any other
// text as a file path; nil for no text.
NSURL* MacURLForOpening(const char* url);

@interface IGraphicsCocoa_vZarquel_rtas : NSView <NSTextFieldDelegate> {
@public
  NSTimer* mTimer;
  NSTextField* mTextFieldView;
  IControl* mEdControl;
  IParam* mEdParam;
  int mPrevX;
  int mPrevY;
  IGraphicsMac* mGraphics;
}
- (id)initWithIGraphics:(IGraphicsMac*)graphics;
- (void)onTimer:(NSTimer*)timer;
- (void)getMouseXY:(NSEvent*)event x:(int*)x y:(int*)y;
- (void)killTimer;
- (void)registerToolTip:(IRECT*)rect;
- (NSString*)view:(NSView*)view
    stringForToolTip:(NSToolTipTag)tag
               point:(NSPoint)point
            userData:(void*)userData;
// clang-format off
- (IPopupMenu*)createIPopupMenu:(IPopupMenu*)menu :(NSRect)rect;
- (void)createTextEntry:(IControl*)control :(IParam*)param :(IText*)text :(const char*)str :(NSRect)rect;
// clang-format on
- (void)endUserInput;
// Takes the view out of its parent view; the editor's closing uses it, since
// removeFromSuperview only detaches the view from its editor.
- (void)detachFromSuperview;
@end

// The invisible view that receives the item chosen from a popup menu.
@interface IGraphicsMenuRcvr_vZarquel_rtas : NSView {
  NSMenuItem* nsMenuItem;
}
- (void)OnMenuSelection:(id)sender;
- (NSMenuItem*)MenuItem;
// The IPopupMenu the chosen item belongs to, with its chosen index set;
// null when nothing was chosen.
- (IPopupMenu*)chosenIPopupMenu;
@end

// An AppKit menu built from an IPopupMenu, one item for each of its items.
@interface IGraphicsNSMenu_vZarquel_rtas : NSMenu {
  IPopupMenu* mIPopupMenu;
}
// clang-format off
- (id)initWithIPopupMenuAndReciever:(IPopupMenu*)menu :(NSView*)receiver;
// clang-format on
- (IPopupMenu*)AssociatedIPopupMenu;
@end

// Limits what may be typed into a text entry: a set of characters, a
// length and a value (0: no limit).
@interface CocoaFormatter_vZarquel_rtas : NSFormatter {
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

// The borderless child window that AttachSubWindow puts the view in.
@interface CustomCocoaWindow_vZarquel_rtas : NSWindow
@end
