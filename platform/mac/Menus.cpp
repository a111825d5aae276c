// Stand-in menu manager: see HIToolbox.h.
#include "MacInternal.h"

int MacCountMenus() { return 0; }
void MacResetMenus() {}
