// SPDX-License-Identifier: Apache-2.0
#pragma once
// Writes version blocks (VS_VERSIONINFO) byte for byte as llvm-rc compiles the equivalent
// VERSIONINFO statement, and that statement itself, so that llvm-rc can check the writer. The
// build uses it to make our programs' own version block; it needs nothing but the standard
// library, because that generator runs before the core library exists.
#include "platform/VersionResource.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zat::platform {

struct TVersionStringTable {
  std::string key;                                          // "040904E4": language, code page
  std::vector<std::pair<std::string, std::string>> values;  // name, text (UTF-8, no control characters)
};

struct TVersionTranslation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
};

struct TVersionBlockContent {
  // Signature, structure version and date are the ones every resource compiler writes.
  TVsFixedFileInfo fixed;
  std::vector<TVersionStringTable> stringTables;  // StringFileInfo when there are any
  std::vector<TVersionTranslation> translations;  // VarFileInfo when there are any
};

// Throws std::length_error when a node outgrows its 16-bit length.
std::vector<std::uint8_t> writeVersionBlock(const TVersionBlockContent& content);

// "1 VERSIONINFO ..." in UTF-8; llvm-rc reads it with /C 65001.
std::string versionInfoScript(const TVersionBlockContent& content);

}  // namespace zat::platform
