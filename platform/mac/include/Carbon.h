// The stand-in Mac platform in one include: HIToolbox (windows, views,
// events, timers, help tags, menus), QuickDraw ports and CoreGraphics.
#pragma once

#include "CoreGraphics.h"
#include "HIToolbox.h"
#include "CarbonTypes.h"
#include "QuickDraw.h"
