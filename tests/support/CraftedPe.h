// SPDX-License-Identifier: Apache-2.0
#pragma once
// Resource modules made by hand with hostile resource directories, the kind no linker writes:
// shared by the reader's tests and its benchmark.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zat::testing {

enum class CraftedDirectory {
  SelfLoop,     // the root table is its own type, name and language level
  Overlapping,  // every table starts one entry after the one that points at it, all of them full
  Ordinary,     // one RT_RCDATA resource named "A": type, name, language tables, one data entry
};

// A PE32 image of about `size` bytes whose only section is the resource section.
inline std::vector<std::uint8_t> craftedResourceModule(CraftedDirectory kind, std::size_t size = 1u << 20) {
  constexpr std::size_t Headers = 0x200;
  constexpr std::uint32_t SectionRva = 0x1000;
  const std::size_t rsrcSize = size - Headers;
  std::vector<std::uint8_t> b(size, 0);
  auto put16 = [&](std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  b[0] = 'M';
  b[1] = 'Z';
  put32(0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  constexpr std::size_t Coff = 0x44;
  constexpr std::size_t Opt = Coff + 20;
  constexpr std::size_t OptSize = 224;
  put16(Coff, 0x14C);
  put16(Coff + 2, 1);
  put16(Coff + 16, OptSize);
  put16(Opt, 0x10B);
  put32(Opt + 92, 16);  // data directories
  put32(Opt + 96 + 16, SectionRva);
  put32(Opt + 96 + 20, static_cast<std::uint32_t>(rsrcSize));
  const std::size_t section = Opt + OptSize;
  put32(section + 8, static_cast<std::uint32_t>(rsrcSize));
  put32(section + 12, SectionRva);
  put32(section + 16, static_cast<std::uint32_t>(rsrcSize));
  put32(section + 20, Headers);

  const std::size_t r = Headers;
  // A table at `off` with as many id entries as the count fields allow and the bytes hold.
  auto fullTable = [&](std::size_t off, auto name, auto target) {
    const std::size_t entries = std::min<std::size_t>(0xFFFF, (rsrcSize - off - 16) / 8);
    put16(r + off + 14, static_cast<std::uint32_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
      put32(r + off + 16 + 8 * i, name(i));
      put32(r + off + 20 + 8 * i, target(i));
    }
  };
  // A name string "X" at the end of the section, for entries that need a string name.
  const std::size_t nameAt = rsrcSize - 8;
  put16(r + nameAt, 1);
  put16(r + nameAt + 2, 'X');
  switch (kind) {
    case CraftedDirectory::SelfLoop:
      // Every entry leads back to the root. The first is the type RT_RCDATA (10); the others
      // are named, so that as the name level each of them leads on to the language level,
      // which is the whole table once more.
      fullTable(
          0, [&](std::size_t i) { return i == 0 ? 10u : 0x80000000u | static_cast<std::uint32_t>(nameAt); },
          [](std::size_t) { return 0x80000000u; });
      break;
    case CraftedDirectory::Overlapping:
      // Entry i leads to the table at 8(i + 1): each next table is the same bytes read one entry
      // further on. The first entry is the type RT_RCDATA; the others are named, so that the
      // reader walks down to the language level from every one of them.
      fullTable(
          0, [&](std::size_t i) { return i == 0 ? 10u : 0x80000000u | static_cast<std::uint32_t>(nameAt); },
          [](std::size_t i) { return 0x80000000u | static_cast<std::uint32_t>(8 * (i + 1)); });
      break;
    case CraftedDirectory::Ordinary: {
      put16(r + 14, 1);  // root: RT_RCDATA
      put32(r + 16, 10);
      put32(r + 20, 0x80000000u | 24);
      put16(r + 24 + 12, 1);  // names: "A"
      put32(r + 24 + 16, 0x80000000u | 96);
      put32(r + 24 + 20, 0x80000000u | 48);
      put16(r + 48 + 14, 1);  // languages: neutral
      put32(r + 48 + 16, 0);
      put32(r + 48 + 20, 72);
      put32(r + 72, SectionRva + 128);  // data entry: 4 bytes at 128
      put32(r + 76, 4);
      put16(r + 96, 1);
      put16(r + 98, 'A');
      b[r + 128] = 'D', b[r + 129] = 'A', b[r + 130] = 'T', b[r + 131] = 'A';
      break;
    }
  }
  return b;
}

}  // namespace zat::testing
