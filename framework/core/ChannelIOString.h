// The channel-I/O string ("1-1 2-2"): pairs of an input and an output count,
// one blank between pairs, one pair per supported configuration. The plug-in
// base reads it for its channel objects and the host binding for its effect
// types; each decides what an unreadable pair means.
//
// Threading: a pure function of its arguments.
#pragma once

#include <cstdio>
#include <cstring>

// Calls onPair(readable, nIn, nOut) for each pair in order; readable is false
// where the text there does not give two integers (an empty pair after a
// trailing blank included). A null string has no pairs.
template <typename OnPair>
void ForEachChannelIOPair(const char* channelIOStr, OnPair onPair)
{
  for (const char* p = channelIOStr; p;) {
    int nIn = 0, nOut = 0;
    const bool readable = std::sscanf(p, "%d-%d", &nIn, &nOut) == 2;
    onPair(readable, nIn, nOut);
    p = std::strchr(p, ' ');
    if (p) ++p;
  }
}
