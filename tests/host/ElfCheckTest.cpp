// The check of a module's file before dlopen, on small made-up images: every
// header field that places something in the file is checked against its
// size, without reading past it or letting a sum wrap round, and only the
// loaded segments must lie within it.
#include "ElfCheck.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

namespace {

// Three segments, two of them loaded, ending 0x3000 bytes in, and debug
// data after them; each loaded at its offset in the file.
struct Image {
  ElfW(Ehdr) header{};
  ElfW(Phdr) segments[3]{};
  uint64_t size = 0x4000;

  Image()
  {
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = ThisMachine();
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 3;
    segments[0].p_type = PT_LOAD;
    segments[0].p_filesz = segments[0].p_memsz = 0x1000;
    segments[1].p_type = PT_LOAD;
    segments[1].p_offset = segments[1].p_vaddr = 0x2000;
    segments[1].p_filesz = segments[1].p_memsz = 0x1000;
    segments[2].p_type = PT_NOTE;
    segments[2].p_offset = 0x100;
    segments[2].p_filesz = 0x20;
  }

  // The machine of the program running this test, from its own file.
  static uint16_t ThisMachine()
  {
    ElfW(Ehdr) own{};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&own), sizeof own);
    return own.e_machine;
  }

  // The check's answer, failing the test on any read outside the file.
  std::string Fault() const
  {
    std::vector<unsigned char> bytes(sizeof header + sizeof segments);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, segments, sizeof segments);
    return ElfLoadFault(
        [&](uint64_t offset, void* to, size_t n) {
          if (offset > size || n > size - offset) {
            ADD_FAILURE() << "read of " << n << " bytes at " << offset << " in a file of " << size;
            return false;
          }
          // The bytes the image does not spell out are zeros.
          std::memset(to, 0, n);
          if (offset < bytes.size())
            std::memcpy(to, bytes.data() + offset, std::min<uint64_t>(n, bytes.size() - offset));
          return true;
        },
        size);
  }
};

// A change to the image and what the check says of the changed one.
struct ImageCase {
  const char* what;
  std::function<void(Image&)> change;
  const char* says;  // what the reason says; "" when it passes
};

template <size_t N>
void ExpectFaults(const ImageCase (&cases)[N])
{
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Image image;
    c.change(image);
    const std::string fault = image.Fault();
    if (!*c.says) EXPECT_EQ(fault, "");
    else EXPECT_NE(fault.find(c.says), std::string::npos) << fault;
  }
}

TEST(ElfCheck, OnlyAFileHoldingEveryLoadedSegmentOfThisMachinesKindPasses)
{
  const ImageCase cases[] = {
      {"whole", [](Image&) {}, ""},
      {"ending where its last loaded segment ends, debug data gone", [](Image& i) { i.size = 0x3000; }, ""},
      {"a segment that is not loaded past the end", [](Image& i) { i.segments[2].p_offset = 0x10000; }, ""},
      {"a byte short of its last loaded segment", [](Image& i) { i.size = 0x2FFF; }, "cut short: "},
      {"cut inside its program headers", [](Image& i) { i.size = sizeof i.header + 10; },
       "cut short inside its program headers"},
      {"program headers starting past the end", [](Image& i) { i.header.e_phoff = 0x5000; },
       "cut short inside its program headers"},
      {"program headers starting just short of 2^64", [](Image& i) { i.header.e_phoff = UINT64_MAX - 8; },
       "cut short inside its program headers"},
      {"more program headers than the file holds", [](Image& i) { i.header.e_phnum = 0xFFFF; },
       "cut short inside its program headers"},
      {"a loaded segment whose end wraps past 2^64",
       [](Image& i) {
         i.segments[1].p_offset = UINT64_MAX - 0x7FF;
         i.segments[1].p_filesz = 0x1000;
       },
       "an ELF file with a segment past any file's end"},
      {"a loaded segment of 2^64 - 1 bytes", [](Image& i) { i.segments[1].p_filesz = UINT64_MAX; },
       "an ELF file with a segment past any file's end"},
      {"program headers of another size", [](Image& i) { i.header.e_phentsize = 32; },
       "an ELF file with program headers of an unknown size"},
      {"no program headers", [](Image& i) { i.header.e_phnum = 0; }, "an ELF file with nothing to load"},
      {"four bytes", [](Image& i) { i.size = 4; }, "not an ELF file"},
      {"another magic number", [](Image& i) { i.header.e_ident[EI_MAG1] = 'e'; }, "not an ELF file"},
      {"cut inside its ELF header", [](Image& i) { i.size = 40; }, "cut short inside its ELF header"},
      {"of the other class",
       [](Image& i) { i.header.e_ident[EI_CLASS] = i.header.e_ident[EI_CLASS] == ELFCLASS64 ? 1 : 2; },
       "-bit ELF file; this host loads "},
      {"of no class", [](Image& i) { i.header.e_ident[EI_CLASS] = 7; }, "an ELF file of no known class"},
      {"of the other byte order", [](Image& i) { i.header.e_ident[EI_DATA] ^= 3; },
       "an ELF file of the other byte order"},
      {"for another machine", [](Image& i) { i.header.e_machine ^= 0x40; },
       "an ELF file for another machine"},
  };
  ExpectFaults(cases);
}

// The loader places each loaded segment after the one before it: segments
// out of address order, or overlapping, are refused before it sees them.
TEST(ElfCheck, LoadedSegmentsMustBeInAscendingAddressOrderWithoutOverlapping)
{
  constexpr uint64_t kLastAddress = sizeof(ElfW(Addr)) == 8 ? UINT64_MAX : UINT32_MAX;
  const ImageCase cases[] = {
      {"apart", [](Image&) {}, ""},
      {"the second starting where the first ends", [](Image& i) { i.segments[1].p_vaddr = 0x1000; }, ""},
      {"a segment that is not loaded inside a loaded one",
       [](Image& i) { i.segments[2].p_vaddr = 0x100, i.segments[2].p_memsz = 0x20; }, ""},
      {"two at the same address", [](Image& i) { i.segments[1].p_vaddr = 0; },
       "loaded segments overlap (0x0 inside 0x0..0x1000)"},
      {"the second starting a byte before the first ends", [](Image& i) { i.segments[1].p_vaddr = 0xFFF; },
       "loaded segments overlap (0xfff inside 0x0..0x1000)"},
      {"descending", [](Image& i) { i.segments[0].p_vaddr = 0x4000; },
       "loaded segments are not in address order (0x2000 after 0x4000)"},
      {"the second's end past the last address",
       [](Image& i) { i.segments[1].p_vaddr = kLastAddress - 0x7FF; },
       "an ELF file with a segment past the last address"},
  };
  ExpectFaults(cases);
  // The modules the host loads, as the linker laid them out.
  const std::string host = ZQ_HOST_PATH;
  for (const std::string& module :
       {std::string(ZQ_MODULE_PATH), host.substr(0, host.rfind('/') + 1) + "zarquel-host-editor.so"})
    EXPECT_EQ(LoadableFileFault(module), "") << module;
}

}  // namespace
