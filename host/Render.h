// The render command: an audio file through one plug-in instance into OUT.
// The steps: open IN and check every path before any work, make the instance
// for IN's channels and rate, restore the session state and apply the
// settings, stream the audio through the plug-in in host blocks of the
// quantum into a temporary file, verify it, save the state, and only then
// put OUT (and the state file) in place and report the peak and meter.
//
// Threading: the host's main thread, which is also the render thread.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

// The rates the effect serves: its impulse and filters are set up for these.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 768000;

int RunRender(HostModule& module, const RenderArgs& args);
