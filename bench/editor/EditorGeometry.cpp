// Where scripts/bench-editor.sh points in the live editor, taken from the
// effect's layout table and artwork rather than written again in the
// script: prints "editor_height=H drive_x=X drive_y=Y", the editor's height
// and the centre of the Drive knob in editor pixels, for the script to eval.
#include "IGraphicsHeadless.h"
#include "ZarquelLayout.h"

#include <cstdio>

int main()
{
  IGraphicsHeadless g(nullptr, GUI_WIDTH, GUI_HEIGHT, 0, ZQ_ARTWORK_DIR);
  ZarquelLayout layout;
  layout.Build(&g);
  for (int i = 0; i < g.NControls(); ++i) {
    const IRECT r = g.GetControl(i)->GetRECT();
    if (g.GetControl(i)->ParamIdx() != ZarquelLayout::kDrive || r.Width() <= 0 || r.Height() <= 0) continue;
    std::printf("editor_height=%d drive_x=%d drive_y=%d\n", GUI_HEIGHT, (r.left + r.right) / 2,
                (r.top + r.bottom) / 2);
    return 0;
  }
  std::fprintf(stderr, "editor_geometry: no Drive knob with an image in %s\n", ZQ_ARTWORK_DIR);
  return 1;
}
