// Views of the plug-in library stand-in: the view base, custom views made by
// a registered factory, and the resource-less root view that holds them.
// The library owns every view it builds; a root view owns its subviews.
//
// Threading: the host's main thread only (view creation, drawing, ports).
#pragma once

#include "FicTypes.h"

#include <memory>
#include <string>
#include <vector>

class CPlugInView {
public:
  CPlugInView() = default;
  virtual ~CPlugInView() = default;
  CPlugInView(const CPlugInView&) = delete;
  CPlugInView& operator=(const CPlugInView&) = delete;

  virtual void DrawContents(Rect* area) { (void)area; }
  virtual void SetEnable(bool enable) { mEnabled = enable; }
  bool IsEnabled() const { return mEnabled; }

  void SetBounds(short left, short top, short width, short height);
  Rect GetBounds() const { return mBounds; }

private:
  bool mEnabled = true;
  Rect mBounds{0, 0, 0, 0};
};

class CCustomView : public CPlugInView {
public:
  typedef CPlugInView* (*ViewProc)();

  // Registers a view kind; a later registration of the same name replaces it.
  static void AddNewViewProc(const char* name, ViewProc proc);
  // Null when no kind of that name is registered.
  static CPlugInView* CreateView(const char* name);
  static void ClearViewProcs();
};

class CNoResourceView : public CPlugInView {
public:
  void SetSize(short width, short height);
  // Builds a subview from a descriptor "!Kind[...]" naming a registered kind,
  // places it and keeps it; null when the descriptor names no known kind.
  CPlugInView* AddView2(const char* descriptor, short left, short top, short width, short height, short flag);

  void DrawContents(Rect* area) override;
  void SetEnable(bool enable) override;
  int GetNumSubviews() const { return static_cast<int>(mSubviews.size()); }

private:
  std::vector<std::unique_ptr<CPlugInView>> mSubviews;
};
