// zarquel-host info: the plug-in's identity, its effect types, its editor's
// size, and every host control with its range in its unit, its default and
// a few words on what its values do. The unit is also --set's, for its
// refusal of a value written with it.
//
// Threading: the host's main thread.
#pragma once

#include "HostModule.h"

#include <string>

// Prints it all on stdout; 0 on success, failures thrown.
int RunInfo(HostModule& module);
// The unit info writes a control's range in ("Hz", "dB", "x"), found by the
// control's name; "" for a control it gives none.
std::string ControlUnit(const std::string& name);
