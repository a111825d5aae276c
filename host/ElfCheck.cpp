/*
 * Decides whether an ELF image could be mapped whole by the loader. ElfLoadFault reads the
 * identification bytes, then the full header, then the program header table through a read
 * callback that is all-or-nothing, and returns a one-line reason or "". LoadableFileFault opens
 * the path as a regular file, gives ElfLoadFault a reader over that descriptor with the file's
 * size, and closes it. Class, byte order and machine are compared with this build's own.
 */
#include "ElfCheck.h"

#include "RegularFile.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The machine this build runs on, as its ELF files name it; 0 where it is
// not listed, and then not compared.
constexpr uint16_t kMachine =
#if defined(__x86_64__)
    EM_X86_64;
#elif defined(__i386__)
    EM_386;
#elif defined(__aarch64__)
    EM_AARCH64;
#elif defined(__arm__)
    EM_ARM;
#elif defined(__riscv)
    EM_RISCV;
#elif defined(__powerpc64__)
    EM_PPC64;
#elif defined(__powerpc__)
    EM_PPC;
#elif defined(__s390__)
    EM_S390;
#elif defined(__mips__)
    EM_MIPS;
#else
    // An unlisted machine gets 0, so the e_machine comparison is skipped rather than failing every
    // file.
    0;
#endif

constexpr unsigned char kClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

std::string Bits(unsigned char elfClass) { return elfClass == ELFCLASS64 ? "64-bit" : "32-bit"; }

// The last address of this build's class.
constexpr uint64_t kLastAddress = sizeof(ElfW(Addr)) == 8 ? UINT64_MAX : UINT32_MAX;

std::string Hex(uint64_t value)
{
  char text[24];
  // 24 bytes hold "0x", sixteen hex digits and the terminator.
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

std::string ElfLoadFault(const ElfReadAt& read, uint64_t size)
{
  ElfW(Ehdr) header;
  // The identification bytes are read alone first: the header's layout depends on the class and
  // byte order they give.
  if (size < EI_NIDENT || !read(0, header.e_ident, EI_NIDENT) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "not an ELF file";
  const unsigned char elfClass = header.e_ident[EI_CLASS];
  if (elfClass != kClass) {
    if (elfClass != ELFCLASS32 && elfClass != ELFCLASS64) return "an ELF file of no known class";
    return "a " + Bits(elfClass) + " ELF file; this host loads " + Bits(kClass) + " modules";
  }
  if (header.e_ident[EI_DATA] != kByteOrder) return "an ELF file of the other byte order";
  // ElfW(Ehdr) has this build's layout, so it is read only once class and byte order match.
  if (size < sizeof header || !read(0, &header, sizeof header)) return "cut short inside its ELF header";
  if (kMachine != 0 && header.e_machine != kMachine)
    return "an ELF file for another machine (ELF machine " + std::to_string(header.e_machine) + ")";
  if (header.e_phnum == 0) return "an ELF file with nothing to load";
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return "an ELF file with program headers of an unknown size";
  // e_phoff > size is tested first, so size - e_phoff cannot underflow. For example, size 4096,
  // offset 64 and 13 entries of 56 bytes need 728 ≤ 4032 bytes, and pass.
  const uint64_t tableBytes = uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || tableBytes > size - header.e_phoff)
    return "cut short inside its program headers";
  std::vector<ElfW(Phdr)> table(header.e_phnum);
  if (!read(header.e_phoff, table.data(), tableBytes)) return "cut short inside its program headers";
  uint64_t loadedEnd = 0;
  // The loader places each segment after the one before it, as the format
  // requires; segments out of that order trip its assertions (exit 127).
  const ElfW(Phdr)* previous = nullptr;
  for (const ElfW(Phdr) & segment : table) {
    if (segment.p_type != PT_LOAD) continue;
    // This guard comes before the sum. loadedEnd is the largest file end of any PT_LOAD, not that
    // of the last one.
    if (segment.p_offset > UINT64_MAX - segment.p_filesz)
      return "an ELF file with a segment past any file's end";
    if (segment.p_offset + segment.p_filesz > loadedEnd) loadedEnd = segment.p_offset + segment.p_filesz;
    // On a 32-bit build, vaddr 0xFFFFF000 with memsz 0x2000 fails, since 0x2000 > 0xFFF.
    if (segment.p_memsz > kLastAddress - segment.p_vaddr)
      return "an ELF file with a segment past the last address";
    if (previous) {
      const uint64_t previousEnd = uint64_t{previous->p_vaddr} + previous->p_memsz;
      if (segment.p_vaddr < previous->p_vaddr)
        return "an ELF file whose loaded segments are not in address order (" + Hex(segment.p_vaddr) +
               " after " + Hex(previous->p_vaddr) + ")";
      // Segments may touch: after 0x1000..0x1800, one at 0x1800 passes and one at 0x17ff fails.
      if (segment.p_vaddr < previousEnd)
        return "an ELF file whose loaded segments overlap (" + Hex(segment.p_vaddr) + " inside " +
               Hex(previous->p_vaddr) + ".." + Hex(previousEnd) + ")";
    }
    // Only PT_LOAD segments become previous; other types between them are skipped.
    previous = &segment;
  }
  // Bytes past loadedEnd are not required.
  if (loadedEnd > size)
    return "cut short: its loaded segments need " + std::to_string(loadedEnd) + " bytes, the file holds " +
           std::to_string(size);
  return "";
}

std::string LoadableFileFault(const std::string& path)
{
  std::string fault;
  struct stat st;
  const int fd = OpenRegularFile(path, &fault, &st);
  if (fd < 0) return fault;
  fault =
      ElfLoadFault([fd](uint64_t offset, void* to, size_t n) { return ReadFileAt(fd, offset, to, n) == n; },
                   static_cast<uint64_t>(st.st_size));
  close(fd);
  return fault;
}
