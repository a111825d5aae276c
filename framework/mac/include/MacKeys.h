// The editor's key for a Mac virtual key code and the character it types,
// shared by the Carbon and Cocoa event paths: space and the four arrows by
// their key codes, digits and letters of either case by their characters.
//
// Threading: a pure function; called on the main thread with each key event.
#pragma once

#include "IGraphicsStructs.h"

// An EKeyCode value, or -1 for a key the editor does not take.
inline int MacEditorKey(unsigned keyCode, unsigned long ch)
{
  switch (keyCode) {
    case 49:
      return KeyCodeSpace;
    case 126:
      return KeyCodeUp;
    case 125:
      return KeyCodeDown;
    case 123:
      return KeyCodeLeft;
    case 124:
      return KeyCodeRight;
    default:
      break;
  }
  if (ch >= '0' && ch <= '9') return KeyCodeDigit0 + static_cast<int>(ch - '0');
  if (ch >= 'A' && ch <= 'Z') return KeyCodeA + static_cast<int>(ch - 'A');
  if (ch >= 'a' && ch <= 'z') return KeyCodeA + static_cast<int>(ch - 'a');
  return -1;
}
