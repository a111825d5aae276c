// The process's standard streams and descriptors as the host needs them:
// none of 0, 1 and 2 left closed for an output to take its number, enough
// descriptors free for a command, and standard output checked at the end,
// since what goes there must arrive.
//
// Threading: the host's main thread, at start and at the end.
#pragma once

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null; false,
// with errno, when one cannot be.
bool OpenStandardDescriptors();
// Fails in one line, with the system's reason (too many open files), when
// fewer descriptors are free than a command holds at once.
void CheckFreeDescriptors();
// Flushes stdout; fails in one line when what was written there was lost.
void CheckStandardOutput();
