// A stream read as IN (a pipe, a FIFO, a socket, or standard input handed
// over part-read) can be read only once and never sought in, so it is first
// copied whole into an unnamed temporary file and then read as a regular
// file is: the host's header checks and libsndfile alike, so every container
// libsndfile reads from a file reads from a stream too. The copy is made in
// TMPDIR (else /tmp) with O_TMPFILE, so no exit, SIGKILL included, leaves it
// behind; where the file system refuses that, a file made there under a
// name is unlinked at once. It takes the stream's size there while it lives.
//
// Threading: the host's main thread; nothing is kept between calls.
#pragma once

#include <string>

// The folder the copy goes in: TMPDIR, else /tmp.
std::string SpoolFolder();

// What is left of source, read to its end, in an unnamed temporary file:
// its descriptor (closed on exec), at the file's start. A failed read of
// source ends the copy there and leaves its errno in *readError (0 when the
// stream ended). -1 when the copy cannot be made or written, with *fault
// the reason in one line, naming the folder.
int SpoolStream(int source, std::string* fault, int* readError);
