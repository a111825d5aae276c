// The render command: an audio file through one plug-in instance into OUT.
// The steps: check every path, open IN (a stream is read whole first; a
// default OUT in a container the host does not write is named .wav instead,
// and checked again), make the instance for IN's channels and rate, restore
// the session state and apply the settings, stream the audio through the
// plug-in in host blocks of the quantum into a temporary file, verify it,
// save the state, and only then put the state file and OUT in place,
// together, and report the peak and meter.
//
// Threading: the host's main thread, which is also the render thread.
#pragma once

#include "HostArgs.h"
#include "HostModule.h"

#include <string>

// The rates the effect serves: its impulse and filters are set up for these.
constexpr int kMinRate = 8000;
constexpr int kMaxRate = 768000;

struct RenderReport {
  long long frames = 0;
  double peak = 0.0;   // of what is written: after clipping to an integer format's range
  double meter = 0.0;  // the host's output meter: the plug-in meter's envelope over each block's peak
  std::string format;  // rate and channels, for the report
  size_t stateBytes = 0;
};

// The render itself; prints nothing but warnings.
RenderReport Render(HostModule& module, const CommandOptions& options);
// The render command: Render, then the report on stdout unless quiet.
int RunRender(HostModule& module, const CommandOptions& options);
