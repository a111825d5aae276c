// The editor as the process object and its view see it: open and close in a
// host window or an AppKit host's view, redraw, size, highlight, automation pick. Its one
// implementation (the editor bridge) is made per process object.
//
// Threading: the host's main thread only.
#pragma once

class EditorInterface {
public:
  virtual ~EditorInterface() {}
  virtual long Open(void* window, short left, short top) = 0;
  virtual long Close() = 0;
  virtual void Draw(long left, long top, long right, long bottom) = 0;
  virtual void GetRect(short* left, short* top, short* right, short* bottom) = 0;
  virtual void SetRect(short, short, short, short) {}
  virtual void SetControlHighlight(long index, short isHighlighted, short color) = 0;
  virtual void GetControlIndexFromPoint(long x, long y, long* controlIndex) = 0;
  // Opens the editor as an AppKit view inside the host's parentView; Close
  // closes it as it closes a window. Nothing by default.
  virtual long OpenView(void* parentView)
  {
    (void)parentView;
    return 0;
  }
};
