// zarquel-host info: the plug-in's identity, its effect types, its editor's
// size, and every host control with its range in its unit, its default and
// a few words on what its values do.
//
// Threading: the host's main thread.
#pragma once

#include "HostModule.h"

// Prints it all on stdout; 0 on success, failures thrown.
int RunInfo(HostModule& module);
