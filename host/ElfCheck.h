// Whether a file can be handed to dlopen: the loader opens it with a
// blocking open (a FIFO would hang it) and maps every loadable segment whole,
// so a file cut short inside them dies of SIGBUS at the first touch of a page
// past its end. The file is opened without blocking, must be a regular file,
// an ELF file of this build's class, byte order and machine, and hold every
// PT_LOAD segment's bytes; what follows the last of them (debug data, which
// strip removes) is not needed. The PT_LOAD segments must also be in
// ascending address order without overlapping, as the format requires and
// the loader assumes (it stops on an assertion otherwise). The headers are
// outside input: every offset and count is checked against the file's size
// before it is used.
//
// Threading: no state of its own; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads n bytes at offset into to; false when they are not all there.
using ElfReadAt = std::function<bool(uint64_t offset, void* to, size_t n)>;

// Why an ELF image of size bytes, read through read, cannot be mapped
// whole; "" when it can. Reads only within size.
std::string ElfLoadFault(const ElfReadAt& read, uint64_t size);

// The same for the file at path, with the system's reason when it cannot be
// opened and "not a regular file" for anything but one (a folder: the
// system's "Is a directory").
std::string LoadableFileFault(const std::string& path);
