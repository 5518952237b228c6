// SPDX-License-Identifier: Apache-2.0
#pragma once
// Version resources (VS_VERSIONINFO): a tree of nodes, each a length, a value length, a type, a
// UTF-16 key, a value and child nodes, every part aligned to 4 bytes. Read the way the system's
// version query reads it: by a path of keys compared without regard to case.
//
// Every length taken from the block is checked against the bytes that hold it: a damaged node
// ends the walk over its siblings (those before it stay readable), a value longer than its node
// is cut at the node's end, and nothing is ever read outside the block.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat::platform {

inline constexpr std::uint32_t VsFixedFileInfoSignature = 0xFEEF04BD;
inline constexpr std::size_t VsFixedFileInfoSize = 52;
// Paths with more keys than this are not followed (a version tree is four levels deep).
inline constexpr std::size_t MaxVersionPathDepth = 8;

// VS_FIXEDFILEINFO, read field by field from the block.
struct TVsFixedFileInfo {
  std::uint32_t dwSignature = 0;
  std::uint32_t dwStrucVersion = 0;
  std::uint32_t dwFileVersionMS = 0;
  std::uint32_t dwFileVersionLS = 0;
  std::uint32_t dwProductVersionMS = 0;
  std::uint32_t dwProductVersionLS = 0;
  std::uint32_t dwFileFlagsMask = 0;
  std::uint32_t dwFileFlags = 0;
  std::uint32_t dwFileOS = 0;
  std::uint32_t dwFileType = 0;
  std::uint32_t dwFileSubtype = 0;
  std::uint32_t dwFileDateMS = 0;
  std::uint32_t dwFileDateLS = 0;
  friend bool operator==(const TVsFixedFileInfo&, const TVsFixedFileInfo&) = default;
};

// One node: the version root, StringFileInfo, a string table, a String, VarFileInfo or a Var.
struct TVersionNode {
  std::u16string key;
  std::uint16_t type = 0;                  // 1: text, 0: binary
  std::uint16_t valueLength = 0;           // as stored: characters for text, bytes for binary
  std::span<const std::uint8_t> value;     // inside the node, cut at its end
  std::span<const std::uint8_t> children;  // from the aligned end of the value to the node's end
};

// The node at the start of `bytes`; nullopt when its length is below a header's or beyond
// `bytes`, or its key has no terminator inside the node.
std::optional<TVersionNode> readVersionNode(std::span<const std::uint8_t> bytes);
// The node's children in order, up to the first damaged one.
std::vector<TVersionNode> versionChildren(const TVersionNode& node);

// The node a path names: keys separated by backslashes, empty keys skipped, "\" is the root.
std::optional<TVersionNode> queryVersionValue(std::span<const std::uint8_t> block, std::u16string_view path);
std::optional<TVersionNode> queryVersionValue(std::span<const std::uint8_t> block, std::string_view asciiPath);
// A text value up to its first NUL (or the value's end).
std::optional<std::u16string> queryVersionText(std::span<const std::uint8_t> block, std::u16string_view path);
std::u16string versionText(const TVersionNode& node);

// The root's value; nullopt when it is shorter than the structure or lacks its signature.
std::optional<TVsFixedFileInfo> versionFixedFileInfo(std::span<const std::uint8_t> block);
// "\VarFileInfo\Translation": language identifier in the low word, code page in the high word.
std::vector<std::uint32_t> versionTranslations(std::span<const std::uint8_t> block);

// Our own programs are ELF files that carry their version block in this section.
inline constexpr std::string_view ElfVersionSection = ".zatver";
inline constexpr std::uint64_t MaxElfSectionSize = 1u << 20;

// Reads `size` bytes at `offset` of a file into `out`; false when they are not there.
using TReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::uint8_t* out)>;
// The bytes of the named section of a little-endian ELF file (32 or 64 bit) of `fileSize`
// bytes; nullopt when the file is no such ELF file, the section is missing, holds no file
// bytes, or is larger than MaxElfSectionSize.
std::optional<std::vector<std::uint8_t>> readElfSection(const TReadAt& read, std::uint64_t fileSize,
                                                        std::string_view name);
std::optional<std::vector<std::uint8_t>> readElfSection(std::span<const std::uint8_t> file, std::string_view name);
std::optional<std::vector<std::uint8_t>> readElfSection(const std::string& fileName, std::string_view name);

}  // namespace zat::platform
