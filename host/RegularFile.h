// The files the host reads in its own hand (a module before it is loaded, a
// state file, an audio file's header): opened without blocking, so that a
// FIFO or a device in a file's place is refused rather than waited on, and
// read at offsets, the file's position untouched.
//
// Threading: no state of its own; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

// A regular file opened for reading (closed on exec), its status in *st when
// given; -1 with *fault set otherwise: the system's reason, a folder's
// "Is a directory", or "not a regular file".
int OpenRegularFile(const std::string& path, std::string* fault, struct stat* st = nullptr);

// Up to n bytes at offset into to, fewer only at the end of the file or on
// an error.
size_t ReadFileAt(int fd, uint64_t offset, void* to, size_t n);
