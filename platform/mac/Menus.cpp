// Stand-in menu manager and font-family lookup: see HIToolbox.h.
#include "CoreFoundation.h"
#include "MacInternal.h"

#include <algorithm>
#include <set>

// Items are kept in display order and addressed 1-based through ItemOf. The count starts at 1 for
// the creator, and ReleaseMenu frees the record when it reaches 0.
struct OpaqueMenuRef {
  MenuID id;
  MenuAttributes attributes;
  struct Item {
    std::u16string text;
    MenuItemAttributes attributes;
    bool checked = false;
    MenuRef submenu = nullptr;  // a reference held
    URefCon refCon = nullptr;
  };
  std::vector<Item> items;
  URefCon refCon = nullptr;
  int retainCount = 1;
};

namespace {
// A menu counts as valid only while it is in live, and Live checks that, so a freed or foreign
// MenuRef is refused rather than used. The script is a path of 1-based item indexes that the next
// PopUpMenuSelect consumes. The position of a name in families is its ATSFontFamilyRef.
struct MenuManager {
  std::set<MenuRef> live;
  std::vector<MenuRef> list;  // the menu list, each with a reference held
  MenuID nextID = 128;
  bool failNextCreation = false;
  std::vector<int> script;
  MacPopUpRecord lastPopUp;
  std::vector<std::u16string> families;
};
MenuManager& M()
{
  static MenuManager manager;
  return manager;
}

bool Live(MenuRef menu) { return menu && M().live.count(menu); }

std::string Utf8(const std::u16string& text) { return MacEditTextUtf8Of(text); }

// Writes one line per item, indented two spaces per submenu level. Separators become "-", checked
// items get "[x] ", section headers get "# ", disabled titles go in parentheses and items with a
// submenu end in " >". Recursion stops at depth 8, which also ends a menu that reaches itself
// through its items.
void Describe(MenuRef menu, const std::string& indent, std::vector<std::string>* lines, int depth)
{
  for (const OpaqueMenuRef::Item& item : menu->items) {
    if (item.attributes & kMenuItemAttrSeparator) {
      lines->push_back(indent + "-");
      continue;
    }
    std::string line = indent;
    if (item.checked) line += "[x] ";
    if (item.attributes & kMenuItemAttrSectionHeader) line += "# ";
    line += (item.attributes & kMenuItemAttrDisabled) ? "(" + Utf8(item.text) + ")" : Utf8(item.text);
    if (item.submenu) line += " >";
    lines->push_back(line);
    if (item.submenu && depth < 8) Describe(item.submenu, indent + "  ", lines, depth + 1);
  }
}
}  // namespace

// Hands out IDs from 128 upward and skips any ID held by a live menu. If incrementing leaves the
// counter at zero or below, it restarts at 128. The ResType is ignored.
MenuID UniqueID(ResType)
{
  MenuManager& m = M();
  for (;;) {
    const MenuID id = m.nextID++;
    if (m.nextID <= 0) m.nextID = 128;
    const bool used = std::any_of(m.live.begin(), m.live.end(), [id](MenuRef r) { return r->id == id; });
    if (!used) return id;
  }
}

OSStatus CreateNewMenu(MenuID id, MenuAttributes attributes, MenuRef* outMenu)
{
  if (!outMenu) return paramErr;
  MenuManager& m = M();
  // The failure is one-shot: the flag is cleared here, so only this call returns memFullErr, and
  // *outMenu is left untouched.
  if (m.failNextCreation) {
    m.failNextCreation = false;
    return memFullErr;
  }
  // The given ID is not checked against other menus.
  MenuRef menu = new OpaqueMenuRef{id, attributes, {}, nullptr, 1};
  m.live.insert(menu);
  *outMenu = menu;
  return noErr;
}

OSStatus RetainMenu(MenuRef menu)
{
  if (!Live(menu)) return paramErr;
  ++menu->retainCount;
  return noErr;
}

OSStatus ReleaseMenu(MenuRef menu)
{
  if (!Live(menu)) return paramErr;
  if (--menu->retainCount > 0) return noErr;
  // The menu leaves live before its submenus are released, so a cycle that leads back here fails
  // Live instead of touching a record being freed.
  M().live.erase(menu);
  for (OpaqueMenuRef::Item& item : menu->items)
    if (item.submenu) ReleaseMenu(item.submenu);
  delete menu;
  return noErr;
}

MenuID GetMenuID(MenuRef menu) { return Live(menu) ? menu->id : 0; }

namespace {
// at is the number of items placed before the new one, clamped to the end: 0 inserts first,
// SIZE_MAX appends, and with 3 items at 1 makes it second. A null text gives an empty title.
OSStatus AddItem(MenuRef menu, CFStringRef text, size_t at, MenuItemAttributes attributes)
{
  if (!Live(menu)) return paramErr;
  OpaqueMenuRef::Item item;
  // A string that cannot be copied fails before anything is inserted.
  if (text && !MacCopyCFStringUtf16(text, &item.text)) return paramErr;
  item.attributes = attributes;
  menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(std::min(at, menu->items.size())),
                     item);
  return noErr;
}

OpaqueMenuRef::Item* ItemOf(MenuRef menu, MenuItemIndex item)
{
  if (!Live(menu) || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}
}  // namespace

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand, MenuItemIndex* outIndex)
{
  // The new count is the 1-based index of the appended item. The MenuCommand is ignored.
  const OSStatus status = AddItem(menu, text, SIZE_MAX, attributes);
  if (status == noErr && outIndex) *outIndex = static_cast<MenuItemIndex>(menu->items.size());
  return status;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand)
{
  return AddItem(menu, text, afterItem, attributes);
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked)
{
  if (OpaqueMenuRef::Item* i = ItemOf(menu, item)) i->checked = checked != 0;
}

// The new submenu is retained before the old one is released. Setting the submenu an item already
// holds therefore never drops its count to 0 between the two calls.
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef submenu)
{
  OpaqueMenuRef::Item* i = ItemOf(menu, item);
  if (!i || (submenu && !Live(submenu))) return paramErr;
  if (submenu) RetainMenu(submenu);
  if (i->submenu) ReleaseMenu(i->submenu);
  i->submenu = submenu;
  return noErr;
}

UInt16 CountMenuItems(MenuRef menu) { return Live(menu) ? static_cast<UInt16>(menu->items.size()) : 0; }

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outSubmenu)
{
  OpaqueMenuRef::Item* i = ItemOf(menu, item);
  if (!i || !outSubmenu) return paramErr;
  *outSubmenu = i->submenu;
  return noErr;
}

OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon)
{
  // Item 0 addresses the menu's own refCon, here and in GetMenuItemRefCon.
  if (item == 0 && Live(menu)) {
    menu->refCon = refCon;
    return noErr;
  }
  OpaqueMenuRef::Item* i = ItemOf(menu, item);
  if (!i) return paramErr;
  i->refCon = refCon;
  return noErr;
}

OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon)
{
  if (!refCon) return paramErr;
  if (item == 0 && Live(menu)) {
    *refCon = menu->refCon;
    return noErr;
  }
  OpaqueMenuRef::Item* i = ItemOf(menu, item);
  if (!i) return paramErr;
  *refCon = i->refCon;
  return noErr;
}

// A menu is appended to the list at most once, and the list holds one reference to it. The MenuID
// argument is ignored.
void InsertMenu(MenuRef menu, MenuID)
{
  MenuManager& m = M();
  if (!Live(menu) || std::count(m.list.begin(), m.list.end(), menu)) return;
  RetainMenu(menu);
  m.list.push_back(menu);
}

// Removes the first listed menu with the ID and drops the list's reference. The menu survives if
// other references remain.
void DeleteMenu(MenuID id)
{
  MenuManager& m = M();
  auto it = std::find_if(m.list.begin(), m.list.end(), [id](MenuRef r) { return r->id == id; });
  if (it == m.list.end()) return;
  MenuRef menu = *it;
  m.list.erase(it);
  ReleaseMenu(menu);
}

// Only menus in the list are searched, and no reference is added.
MenuRef GetMenuHandle(MenuID id)
{
  for (MenuRef menu : M().list)
    if (menu->id == id) return menu;
  return nullptr;
}

// Records the position, a description and a count, then answers from the script. The script is
// swapped out, so a second pop-up without a new script returns 0. For example, script {2,1} on
// menu 130, whose item 2 leads to menu 131, returns 131<<16|1 = 8585217.
SInt32 PopUpMenuSelect(MenuRef menu, short top, short left, short)
{
  MenuManager& m = M();
  if (!Live(menu)) return 0;
  m.lastPopUp.top = top;
  m.lastPopUp.left = left;
  m.lastPopUp.lines.clear();
  Describe(menu, "", &m.lastPopUp.lines, 0);
  ++m.lastPopUp.count;
  std::vector<int> path;
  path.swap(m.script);
  MenuRef at = menu;
  for (size_t k = 0; k < path.size(); ++k) {
    OpaqueMenuRef::Item* item = ItemOf(at, static_cast<MenuItemIndex>(path[k]));
    // A disabled, separator or header item anywhere on the path cancels the choice.
    if (!item ||
        (item->attributes & (kMenuItemAttrDisabled | kMenuItemAttrSeparator | kMenuItemAttrSectionHeader)))
      return 0;
    // The ID goes through UInt16 so a negative ID cannot sign-extend into the item bits.
    if (k + 1 == path.size()) return static_cast<SInt32>(static_cast<UInt16>(at->id)) << 16 | path[k];
    if (!item->submenu) return 0;
    at = item->submenu;
  }
  return 0;
}

void MacScriptPopUpChoice(const std::vector<int>& path) { M().script = path; }
const MacPopUpRecord& MacLastPopUp() { return M().lastPopUp; }
void MacFailNextMenuCreation() { M().failNextCreation = true; }

std::vector<MenuID> MacMenuList()
{
  std::vector<MenuID> ids;
  for (MenuRef menu : M().list) ids.push_back(menu->id);
  return ids;
}

// Names are interned: a new name is appended, and the same name always gets the same index. An
// empty or uncopyable name gives kInvalidFontFamily.
ATSFontFamilyRef ATSFontFamilyFindFromName(CFStringRef name, UInt32)
{
  std::u16string text;
  if (!MacCopyCFStringUtf16(name, &text) || text.empty()) return kInvalidFontFamily;
  std::vector<std::u16string>& f = M().families;
  auto it = std::find(f.begin(), f.end(), text);
  if (it == f.end()) it = f.insert(f.end(), text);
  return static_cast<ATSFontFamilyRef>(it - f.begin());
}

std::string MacFontFamilyName(ATSFontFamilyRef family)
{
  const std::vector<std::u16string>& f = M().families;
  // An unknown family gives an empty string.
  return family < f.size() ? Utf8(f[family]) : std::string();
}

int MacCountMenus() { return static_cast<int>(M().live.size()); }

// Deletes every live menu directly, whatever its count, so all MenuRefs held anywhere become
// invalid. Family references restart from 0.
void MacResetMenus()
{
  MenuManager& m = M();
  for (MenuRef menu : m.live) delete menu;
  m.live.clear();
  m.list.clear();
  m.nextID = 128;
  m.failNextCreation = false;
  m.script.clear();
  m.lastPopUp = MacPopUpRecord{};
  m.families.clear();
}
