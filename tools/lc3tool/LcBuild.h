// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writing a language file: the resources from the sources, and the resource-only module that
// carries them.
#include "LcSource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zat::lc3 {

// One RT_RCDATA resource with a string name.
struct RcData {
  std::u16string name;  // as stored: upper case
  std::vector<std::uint8_t> data;
};

// Named resources one directory table can list.
inline constexpr std::size_t MaxResources = 0xFFFF;
// The longest resource name (a class name, in UTF-16 units) the program reads from a language
// file; a longer one would be written and then never found.
inline constexpr std::size_t MaxClassName = 256;

// The header, message and component resources for these languages, in that order (messages by
// identifier, classes in order of first appearance). Errors (a language given twice) and
// warnings (a text that a language lacks) are "file:line: message".
bool buildResources(const std::vector<SourceLanguage>& languages, std::vector<RcData>& out,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings);

// A PE32 DLL image for i386 that holds only a .rsrc section with these resources, in language
// neutral (0). No code, no imports, no relocations; the checksum is set.
std::vector<std::uint8_t> writeResourceModule(const std::vector<RcData>& resources);

}  // namespace zat::lc3
