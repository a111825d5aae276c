// The editor in an AppKit view: IGraphicsCocoa shows the editor's offscreen
// surface, redraws dirty controls on its timer, turns AppKit mouse, wheel and
// key events into the editor's input dispatch, answers tooltip requests, and
// hosts the editor's popup menus and one-line text entries (with menu,
// receiver and formatter classes private to IGraphicsCocoa.mm).
//
// Objective-C classes share one name space in a process, so each Cocoa
// class's name carries the suffix (product and host interface) that the
// plug-in's build gives in ZQ_COCOA_SUFFIX (effect/CMakeLists.txt): two
// plug-ins on this framework then load side by side in one host. In code the
// classes go by their names without it.
//
// The view is not flipped: its origin is the bottom-left corner, and its
// coordinates are used as pixels, unscaled.
//
// Objective-C++ only. Threading: everything runs on the main thread; the
// timer runs in the run loop of the thread that made the view. Popup menus
// block in AppKit's menu-tracking loop until the menu closes.
#pragma once

#import <AppKit/AppKit.h>

#ifndef ZQ_COCOA_SUFFIX
#error "ZQ_COCOA_SUFFIX, the Cocoa class-name suffix, is set by the plug-in's build"
#endif
#define ZQ_COCOA_JOIN2(a, b) a##b
#define ZQ_COCOA_JOIN(a, b) ZQ_COCOA_JOIN2(a, b)
#define ZQ_COCOA_QUOTE2(x) #x
#define ZQ_COCOA_QUOTE(x) ZQ_COCOA_QUOTE2(x)
// A Cocoa class's full name from its bare name, as a name and as a C string
// (the string also from a bare name that is already an alias below).
#define ZQ_COCOA_CLASS(name) ZQ_COCOA_JOIN(name, ZQ_COCOA_SUFFIX)
#define ZQ_COCOA_CLASS_NAME(name) #name ZQ_COCOA_QUOTE(ZQ_COCOA_SUFFIX)

#define IGraphicsCocoa ZQ_COCOA_CLASS(IGraphicsCocoa)

class IControl;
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

// The fields stay in the interface, where this Objective-C runtime needs them
// to lay out instances; other classes reach them only through the methods.
@interface IGraphicsCocoa : NSView <NSTextFieldDelegate> {
@private
  NSTimer* mTimer;
  NSTextField* mTextFieldView;
  IControl* mEdControl;
  IParam* mEdParam;
  int mPrevX;
  int mPrevY;
  IGraphicsMac* mGraphics;
}
- (id)initWithIGraphics:(IGraphicsMac*)graphics;
// The editor shown; null once the editor or the view has begun closing.
- (IGraphicsMac*)graphics;
// The editor's side of closing: cuts the view's link to its editor; YES when
// the link was still there.
- (BOOL)detachGraphics;
// The redraw timer, nil once killed.
- (NSTimer*)timer;
// The one-line text entry in progress and the control it edits; nil and null
// when none is open.
- (NSTextField*)textField;
- (IControl*)editedControl;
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
