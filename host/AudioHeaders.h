// What the host reads of audio headers itself, beside libsndfile: the frame
// count a header states (libsndfile reports what the file holds instead),
// whether an MPEG stream's length is stated or only estimated,
// headers libsndfile must not be given (an 8SVX chunk it would loop on); and
// the time stamps the host clears in a header libsndfile wrote. Every walk is bounded in chunks and offsets and reads through
// a ReadAt, so a file (a stream's copy among them) and bytes in memory are
// read alike.
//
// Threading: any thread; nothing is kept between calls.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The head of a file as the walks read it: up to n bytes at an offset, fewer
// at the end of what can be read.
using ReadAt = std::function<size_t(uint64_t offset, unsigned char* to, size_t n)>;
// A regular file's bytes, read at offsets, its position untouched.
ReadAt FileAt(int fd);
// Bytes in memory, which stay the caller's.
ReadAt MemoryAt(const void* data, size_t size);

// The frame count a header states, for WAV, WAVEX, RIFX, RF64, W64, AIFF,
// AIFC, AU and CAF with samples of a fixed size; -1 for other formats, when
// the header says the length is unknown or holds what a streaming writer
// leaves instead (0, all ones, or a 32-bit byte count in the last 16 MiB
// below 2 or 4 GiB), or for a count no file could hold.
sf_count_t StatedFrames(const ReadAt& at);
// The same from a file's path, from bytes in memory, and from a regular
// file's descriptor (read at offsets, its position untouched).
sf_count_t HeaderFrames(const std::string& path);
sf_count_t HeaderFrames(const void* data, size_t size);
sf_count_t HeaderFramesAt(int fd);

// Whether an MPEG audio stream states its length: a Xing, Info or VBRI
// header with a frame count in its first frame, which libsndfile then
// counts by. Without one, libsndfile's count is an estimate from the
// file's size, and promises nothing.
bool MpegLengthStated(const ReadAt& at);

// Why libsndfile must not be given a header: it would hang on it; "" if not.
std::string HeaderFault(const ReadAt& at);

// Clears the time libsndfile writes into a file it has written and closed
// (a WAV-family file's PEAK chunk, a MAT5 file's header text), so that
// renders of one input are the same bytes. False, with errno, when the
// file cannot be written.
bool ClearTimeStamps(int fd);
