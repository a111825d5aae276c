// Popup menus of text items that the editor hands to the window layer when it
// prompts for a list parameter. The window layer sets the chosen index on the
// (sub)menu the user chose from and returns that menu.
//
// Threading: editor thread only.
#pragma once

#include "KIT_Containers.h"

class IPopupMenu;

enum EMenuItemFlag {
  MenuItemFlagDisabled = 1,
  MenuItemFlagHeader = 2,
  MenuItemFlagChecked = 4,
  MenuItemFlagSeparator = 8
};

struct IPopupMenuItem {
  KIT_String text;
  IPopupMenu* submenu = nullptr;  // not owned
  int flags = 0;

  explicit IPopupMenuItem(const char* str, int itemFlags = 0) : text(str), flags(itemFlags) {}
  bool IsChecked() const { return (flags & MenuItemFlagChecked) != 0; }
};

class IPopupMenu {
public:
  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;

  int ItemCount() const { return mItems.GetSize(); }
  // Null outside the list.
  IPopupMenuItem* GetItem(int index) const { return mItems.Get(index); }
  // index -1 appends; any other index inserts there, clamped to 0..count.
  IPopupMenuItem* AddItem(IPopupMenuItem* item, int index = -1)
  {
    if (index == -1) return mItems.Add(item);
    return mItems.Insert(index, item);
  }

  int mNumberPrefix = 0;  // 0 none, 1 "%1d: ", 2 "%02d: ", 3 "%03d: "
  int mChosenIndex = -1;
  bool mMultiCheck = false;
  KIT_PtrList<IPopupMenuItem> mItems;  // owned
};
