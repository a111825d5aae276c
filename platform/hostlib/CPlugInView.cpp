/*
 * Keeps one process-wide table of view factories by name and builds a root view's subviews through
 * it. AddNewViewProc fills the table, AddView2 reads the kind from a descriptor and CreateView
 * calls that kind's factory. The root view owns each view it builds and forwards drawing and
 * enable state to its subviews in the order they were added.
 */
#include "CPlugInView.h"

#include <cstring>
#include <map>

namespace {
std::map<std::string, CCustomView::ViewProc>& ViewProcs()
{
  // A function-local static is built on first use, so registrations made during other files'
  // static initialisation find it ready.
  static std::map<std::string, CCustomView::ViewProc> procs;
  return procs;
}
}  // namespace

void CPlugInView::SetBounds(short left, short top, short width, short height)
{
  mBounds.left = left;
  mBounds.top = top;
  mBounds.right = static_cast<short>(left + width);
  mBounds.bottom = static_cast<short>(top + height);
}

void CCustomView::AddNewViewProc(const char* name, ViewProc proc)
{
  if (name && proc) ViewProcs()[name] = proc;
}

CPlugInView* CCustomView::CreateView(const char* name)
{
  if (!name) return nullptr;
  auto it = ViewProcs().find(name);
  return it == ViewProcs().end() ? nullptr : it->second();
}

void CCustomView::ClearViewProcs() { ViewProcs().clear(); }

void CNoResourceView::SetSize(short width, short height) { SetBounds(0, 0, width, height); }

CPlugInView* CNoResourceView::AddView2(const char* descriptor, short left, short top, short width,
                                       short height, short flag)
{
  (void)flag;
  if (!descriptor || descriptor[0] != '!') return nullptr;
  const char* name = descriptor + 1;
  const char* end = std::strchr(name, '[');
  // "!Knob[3]" gives the kind "Knob"; with no '[' the whole rest of the descriptor is the kind.
  const std::string kind(name, end ? static_cast<size_t>(end - name) : std::strlen(name));
  CPlugInView* view = CCustomView::CreateView(kind.c_str());
  // An unknown kind adds nothing to the root view.
  if (!view) return nullptr;
  view->SetBounds(left, top, width, height);
  mSubviews.emplace_back(view);
  return view;
}

void CNoResourceView::DrawContents(Rect* area)
{
  for (auto& v : mSubviews) v->DrawContents(area);
}

void CNoResourceView::SetEnable(bool enable)
{
  CPlugInView::SetEnable(enable);
  for (auto& v : mSubviews) v->SetEnable(enable);
}
