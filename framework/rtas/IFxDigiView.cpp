/*
 * Hands each area the library asks this view to draw to the editor interface, once one is set.
 */
#include "IFxDigiView.h"

#include "EditorInterface.h"

void IFxDigiView::DrawContents(Rect* area)
{
  if (mCustomUI && area) mCustomUI->Draw(area->left, area->top, area->right, area->bottom);
}

CPlugInView* CreateIFxDigiView() { return new IFxDigiView(); }
