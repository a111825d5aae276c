// PIX: the kit's raster graphics, all of it (bitmaps, blits, lines, PNG,
// fonts). See each header for its threading contract.
#pragma once

#include "PIX_Bitmap.h"
#include "PIX_Font.h"
#include "PIX_PNG.h"
