// SPDX-License-Identifier: Apache-2.0
#include "platform/VersionResource.h"

#include "platform/Files.h"

#include "platform/PeResources.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zat::platform {

namespace {

// Every node begins with these six bytes, so readVersionNode rejects any stored length below this.
constexpr std::size_t NodeHeader = 6;  // wLength, wValueLength, wType

// Rounds up to a multiple of 4, so align4(22) is 24 and align4(24) stays 24. It works in 64 bits,
// so adding an offset and a 16-bit length cannot wrap.
constexpr std::uint64_t align4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }

// Little-endian. The span index is not range-checked, so callers must first check that both bytes
// lie inside b.
std::uint16_t u16At(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
         (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
}

// The low word comes first, as in u32At, so the result is little-endian.
std::uint64_t u64At(std::span<const std::uint8_t> b, std::size_t off) {
  return static_cast<std::uint64_t>(u32At(b, off)) | (static_cast<std::uint64_t>(u32At(b, off + 4)) << 32);
}

// Calls `f` for each child in order until it returns true or a child is damaged.
template <class F>
bool forEachChild(std::span<const std::uint8_t> children, F&& f) {
  std::uint64_t off = 0;
  while (off < children.size()) {
    const auto node = readVersionNode(children.subspan(static_cast<std::size_t>(off)));
    // A damaged child ends the walk. Siblings before it have already been passed to f.
    if (!node) return false;
    if (f(*node)) return true;
    // readVersionNode accepted this length only if it was at least NodeHeader, so off always
    // grows. Example: a child of length 22 at offset 0 puts the next child at 24. When that passes
    // the end of children, the loop stops.
    off = align4(off + u16At(children, static_cast<std::size_t>(off)));
  }
  return false;
}

// Sizes are compared first, so keys of different lengths skip the upper-casing done by
// upperResourceName.
bool sameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && upperResourceName(a) == upperResourceName(b);
}

}  // namespace

std::optional<TVersionNode> readVersionNode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < NodeHeader) return std::nullopt;
  const std::uint16_t length = u16At(bytes, 0);
  // The node is cut to its own length, so every later read stays inside it. A sibling's bytes are
  // never taken as this node's value.
  if (length < NodeHeader || length > bytes.size()) return std::nullopt;
  const auto node = bytes.first(length);

  TVersionNode out;
  out.valueLength = u16At(node, 2);
  out.type = u16At(node, 4);
  std::size_t off = NodeHeader;
  for (;;) {
    // The key is read in UTF-16 units up to its NUL. Without one before the node ends, the whole
    // node counts as damaged.
    if (off + 2 > node.size()) return std::nullopt;  // no terminator inside the node
    const char16_t c = u16At(node, off);
    off += 2;
    if (c == 0) break;
    out.key.push_back(c);
  }
  // Example: the key "VS_VERSION_INFO" is 15 units plus a NUL, or 32 bytes, so off is 38 and the
  // value starts at 40.
  const std::uint64_t valueStart = align4(off);
  // Text lengths are stored in characters, so a text valueLength of 5 spans 10 bytes. Binary
  // lengths are already in bytes.
  const std::uint64_t valueBytes = out.type == 1 ? 2ull * out.valueLength : out.valueLength;
  // A node that ends at or before the aligned value start has only a key. Its value and children
  // stay empty.
  if (valueStart >= node.size()) return out;
  const std::uint64_t valueEnd = std::min<std::uint64_t>(valueStart + valueBytes, node.size());
  out.value = node.subspan(static_cast<std::size_t>(valueStart), static_cast<std::size_t>(valueEnd - valueStart));
  // Children start after the value's full stored length, aligned, not after the part kept in
  // value. When that point is at or past the node's end, there are no children.
  const std::uint64_t childStart = align4(valueStart + valueBytes);
  if (childStart < node.size()) out.children = node.subspan(static_cast<std::size_t>(childStart));
  return out;
}

std::vector<TVersionNode> versionChildren(const TVersionNode& node) {
  std::vector<TVersionNode> out;
  // The callback always returns false, so every child up to the first damaged one is collected.
  forEachChild(node.children, [&](const TVersionNode& child) {
    out.push_back(child);
    return false;
  });
  return out;
}

std::optional<TVersionNode> queryVersionValue(std::span<const std::uint8_t> block, std::u16string_view path) {
  std::vector<std::u16string_view> keys;
  std::size_t pos = 0;
  while (pos < path.size()) {
    // Example: "\VarFileInfo\Translation" gives the keys "VarFileInfo" and "Translation". Empty
    // segments, from leading, doubled or trailing backslashes, add no key, so "\" yields no keys
    // and the root itself.
    const auto next = std::min(path.find(u'\\', pos), path.size());
    if (next > pos) {
      if (keys.size() == MaxVersionPathDepth) return std::nullopt;
      keys.push_back(path.substr(pos, next - pos));
    }
    // When no backslash is left, next is path.size(), so pos moves past the end and the loop
    // stops.
    pos = next + 1;
  }
  // The first key is matched against the root's children, never against the root's own key.
  auto node = readVersionNode(block);
  for (const auto key : keys) {
    // Once a key is not found, node stays nullopt for the remaining keys and is returned as
    // nullopt.
    if (!node) break;
    std::optional<TVersionNode> found;
    forEachChild(node->children, [&](const TVersionNode& child) {
      if (!sameKey(child.key, key)) return false;
      found = child;
      // The first child whose key matches wins. Later siblings with the same key are never
      // reached.
      return true;
    });
    node = std::move(found);
  }
  return node;
}

std::optional<TVersionNode> queryVersionValue(std::span<const std::uint8_t> block, std::string_view asciiPath) {
  std::u16string path;
  path.reserve(asciiPath.size());
  // Each byte is widened as unsigned, so bytes 0x80 to 0xFF become U+0080 to U+00FF rather than
  // negative values.
  for (const char c : asciiPath) path.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return queryVersionValue(block, std::u16string_view(path));
}

std::u16string versionText(const TVersionNode& node) {
  std::u16string out;
  // A trailing odd byte is ignored, and the text stops at the first NUL unit.
  for (std::size_t off = 0; off + 2 <= node.value.size(); off += 2) {
    const char16_t c = u16At(node.value, off);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::optional<std::u16string> queryVersionText(std::span<const std::uint8_t> block, std::u16string_view path) {
  const auto node = queryVersionValue(block, path);
  if (!node) return std::nullopt;
  return versionText(*node);
}

std::optional<TVsFixedFileInfo> versionFixedFileInfo(std::span<const std::uint8_t> block) {
  const auto root = readVersionNode(block);
  // The fixed information is the root's own value. Its 52 bytes are 13 fields of 4 bytes each.
  if (!root || root->value.size() < VsFixedFileInfoSize) return std::nullopt;
  const auto v = root->value;
  TVsFixedFileInfo f;
  std::uint32_t* fields[] = {&f.dwSignature,        &f.dwStrucVersion,     &f.dwFileVersionMS, &f.dwFileVersionLS,
                             &f.dwProductVersionMS, &f.dwProductVersionLS, &f.dwFileFlagsMask, &f.dwFileFlags,
                             &f.dwFileOS,           &f.dwFileType,         &f.dwFileSubtype,   &f.dwFileDateMS,
                             &f.dwFileDateLS};
  // Fields are filled in declaration order from offsets 0, 4, ... 48. The signature is checked
  // only after all of them are read.
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = u32At(v, 4 * i);
  if (f.dwSignature != VsFixedFileInfoSignature) return std::nullopt;
  return f;
}

std::vector<std::uint32_t> versionTranslations(std::span<const std::uint8_t> block) {
  std::vector<std::uint32_t> out;
  const auto node = queryVersionValue(block, std::u16string_view(u"\\VarFileInfo\\Translation"));
  if (!node) return out;
  // Each entry's first u16 becomes the low word, so the language lands in the low half. A trailing
  // partial entry is skipped.
  for (std::size_t off = 0; off + 4 <= node->value.size(); off += 4) out.push_back(u32At(node->value, off));
  return out;
}

// ---- ELF sections ------------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> readElfSection(const TReadAt& read, std::uint64_t fileSize,
                                                        std::string_view name) {
  auto readVec = [&](std::uint64_t off, std::uint64_t size) -> std::optional<std::vector<std::uint8_t>> {
    // The check is written as off > fileSize, then size > fileSize - off, so off + size can never
    // overflow.
    if (off > fileSize || size > fileSize - off) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    if (size > 0 && !read(off, out.size(), out.data())) return std::nullopt;
    return out;
  };
  // 64 bytes cover the 64-bit ELF header, and the 32-bit fields read below also lie inside them. A
  // file shorter than 64 bytes is refused.
  const auto ident = readVec(0, 64);
  if (!ident) return std::nullopt;
  const auto& h = *ident;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[5] != 1) return std::nullopt;  // LE only
  // Byte 4 is the ELF class: 1 for 32-bit and 2 for 64-bit. Any other value is refused on the next
  // line.
  const bool is64 = h[4] == 2;
  if (!is64 && h[4] != 1) return std::nullopt;
  // These are the standard ELF header offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx for
  // each class.
  const std::uint64_t shoff = is64 ? u64At(h, 0x28) : u32At(h, 0x20);
  const std::uint16_t entSize = u16At(h, is64 ? 0x3A : 0x2E);
  const std::uint16_t count = u16At(h, is64 ? 0x3C : 0x30);
  const std::uint16_t strIndex = u16At(h, is64 ? 0x3E : 0x32);
  const std::uint16_t minEnt = is64 ? 64 : 40;
  // Extended numbering (count 0, index 0xFFFF) never occurs in our programs: not followed.
  if (entSize < minEnt || entSize > 2 * minEnt || count == 0 || strIndex >= count) return std::nullopt;
  // At most 128 × 65535 bytes, which cannot overflow in 64 bits. readVec still checks that the
  // table lies inside the file.
  const auto table = readVec(shoff, static_cast<std::uint64_t>(entSize) * count);
  if (!table) return std::nullopt;

  struct Sh {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  auto section = [&](std::uint16_t i) {
    const std::span<const std::uint8_t> e(table->data() + static_cast<std::size_t>(i) * entSize, entSize);
    Sh s;
    s.name = u32At(e, 0);
    s.type = u32At(e, 4);
    s.offset = is64 ? u64At(e, 0x18) : u32At(e, 0x10);
    s.size = is64 ? u64At(e, 0x20) : u32At(e, 0x14);
    return s;
  };
  // SHT_NOBITS marks a section that holds no bytes in the file, so its offset cannot be read as
  // data.
  constexpr std::uint32_t ShtNobits = 8;
  const Sh strtab = section(strIndex);
  if (strtab.type == ShtNobits) return std::nullopt;
  for (std::uint16_t i = 0; i < count; ++i) {
    const Sh s = section(i);
    // The name with its terminator must lie inside the string table.
    if (s.name >= strtab.size || name.size() + 1 > strtab.size - s.name) continue;
    const auto stored = readVec(strtab.offset + s.name, name.size() + 1);
    // A stored byte other than NUL after the compared bytes means a longer name that only starts
    // with `name`, so it does not match.
    if (!stored || stored->back() != 0 || std::memcmp(stored->data(), name.data(), name.size()) != 0) continue;
    // The first section whose name matches decides the result. A NOBITS or oversized match ends
    // the search with nullopt instead of looking further.
    if (s.type == ShtNobits || s.size > MaxElfSectionSize) return std::nullopt;
    return readVec(s.offset, s.size);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> readElfSection(std::span<const std::uint8_t> file, std::string_view name) {
  return readElfSection(
      [file](std::uint64_t off, std::size_t size, std::uint8_t* out) {
        // Refuses any range outside the span, using the same overflow-free test as readVec.
        if (off > file.size() || size > file.size() - off) return false;
        std::memcpy(out, file.data() + off, size);
        return true;
      },
      file.size(), name);
}

std::optional<std::vector<std::uint8_t>> readElfSection(const std::string& fileName, std::string_view name) {
  // Only the headers and the one section are read, so a large program costs nothing; what is not
  // a regular file (a FIFO) is refused instead of waited on.
  TInputFile in;
  // A non-zero result from Open ends with nullopt. The limit passed is the largest std::int64_t.
  if (in.Open(fileName, std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  try {
    return readElfSection(
        [&in](std::uint64_t off, std::size_t size, std::uint8_t* out) {
          // A short read counts as failure, so readVec returns nullopt.
          return in.ReadAt(off, std::span<std::uint8_t>(out, size)) == size;
        },
        in.Size(), name);
  } catch (const std::system_error&) { return std::nullopt; }
}

}  // namespace zat::platform
