// OUT's format for IN's. The container is the one OUT's extension names
// (case aside; libsndfile's own names and a few common others), else IN's.
// In it, IN's encoding and byte order where the container takes them, its
// samples read back as written (FormatProbe.h) and it holds the bits IN
// holds (what libsndfile keeps of IN's format, where the probe tells it);
// else the nearest encoding that does: the smallest that holds IN's
// samples, else the widest.
//
// Threading: the host's main thread.
#pragma once

#include <sndfile.h>

#include <string>

// *narrower is set when the format chosen holds fewer bits than IN's. Fails
// with one line when the container is headerless or has no encoding that
// reads back as written.
SF_INFO OutputFormat(const SF_INFO& in, const std::string& out, bool* narrower);
// Whether OutputFormat finds a format for IN's samples in the container
// out's name gives, rather than refusing it.
bool CanWrite(const SF_INFO& in, const std::string& out);
