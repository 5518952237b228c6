// SPDX-License-Identifier: Apache-2.0
#include "platform/VersionResourceWriter.h"

#include <cstdio>
#include <stdexcept>

namespace zat::platform {

namespace {

// Invalid sequences become U+FFFD.
std::u16string fromUtf8(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // need is the number of continuation bytes the lead byte announces. 9 marks a byte that cannot
    // start a sequence, such as a stray continuation byte or 0xF8 and above.
    const std::size_t need = b < 0x80             ? 0
                             : (b & 0xE0) == 0xC0 ? 1
                             : (b & 0xF0) == 0xE0 ? 2
                             : (b & 0xF8) == 0xF0 ? 3
                                                  : 9;
    char32_t c = need == 0 ? b : need == 1 ? (b & 0x1F) : need == 2 ? (b & 0x0F) : (b & 0x07);
    // need < s.size() - i ensures all announced continuation bytes exist. Example: "\xE2\x82" at
    // the end has need 2 with only 1 byte after the lead, so it fails.
    bool ok = need <= 3 && need < s.size() - i;
    for (std::size_t k = 1; ok && k <= need; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      ok = (cb & 0xC0) == 0x80;
      c = (c << 6) | (cb & 0x3F);
    }
    constexpr char32_t minOf[] = {0, 0x80, 0x800, 0x10000};
    // !ok comes first, so minOf is never indexed with need 9. Overlong forms (C0 80 decodes to 0,
    // below 0x80), values above U+10FFFF and lone surrogates are replaced.
    if (!ok || c < minOf[need] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      // Only the lead byte is consumed, so the bytes after it are decoded again. Each bad lead
      // byte yields one U+FFFD.
      ++i;
      continue;
    }
    // Example: U+1F600 minus 0x10000 is 0xF600. Its high 10 bits, 0x3D, give 0xD83D, and its low
    // 10 bits, 0x200, give 0xDE00.
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += need + 1;
  }
  return out;
}

// Collects the block as little-endian bytes. Node lengths are patched in afterwards by end().
class Out {
 public:
  std::vector<std::uint8_t> b;
  void u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void text(std::u16string_view s) {
    for (const char16_t c : s) u16(c);
    u16(0);
  }
  void pad() {
    while (b.size() % 4 != 0) b.push_back(0);
  }
  // A node's header; its length is filled in by end().
  std::size_t begin(std::u16string_view key, std::uint16_t valueLength, std::uint16_t type) {
    // Padding before start makes every node begin on a 4-byte boundary. The length slot is written
    // as 0 until end().
    pad();
    const std::size_t start = b.size();
    u16(0);
    u16(valueLength);
    u16(type);
    text(key);
    return start;
  }
  // The length covers everything written since begin(), without padding after it.
  void end(std::size_t start) {
    // Measured before the next pad, so padding that follows a node is never counted in its length.
    const std::size_t length = b.size() - start;
    if (length > 0xFFFF) throw std::length_error("version resource node longer than 65535 bytes");
    b[start] = static_cast<std::uint8_t>(length);
    b[start + 1] = static_cast<std::uint8_t>(length >> 8);
  }
};

std::uint16_t checkedLength(std::size_t n) {
  if (n > 0xFFFF) throw std::length_error("version resource value longer than 65535 units");
  return static_cast<std::uint16_t>(n);
}

// Splits each 32-bit half into two 16-bit parts. Example: 0x00010002 and 0x00030004 print as
// "1,2,3,4".
void versionPart(std::string& out, const char* name, std::uint32_t ms, std::uint32_t ls) {
  char line[96];
  std::snprintf(line, sizeof line, "%s %u,%u,%u,%u\n", name, ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
  out += line;
}

void hexLine(std::string& out, const char* name, std::uint32_t v) {
  char line[64];
  std::snprintf(line, sizeof line, "%s 0x%X\n", name, v);
  out += line;
}

// Doubles quotes and doubles backslashes inside the quoted string.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"') out += "\"\"";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<std::uint8_t> writeVersionBlock(const TVersionBlockContent& content) {
  Out o;
  // The root holds the 52-byte binary fixed structure, so its type is 0.
  const auto root = o.begin(u"VS_VERSION_INFO", static_cast<std::uint16_t>(VsFixedFileInfoSize), 0);
  o.pad();
  const auto& f = content.fixed;
  // The signature and structure version 0x00010000 are always written. The two date words are
  // written as 0 whatever `fixed` holds.
  for (const std::uint32_t v :
       {VsFixedFileInfoSignature, 0x00010000u, f.dwFileVersionMS, f.dwFileVersionLS, f.dwProductVersionMS,
        f.dwProductVersionLS, f.dwFileFlagsMask, f.dwFileFlags, f.dwFileOS, f.dwFileType, f.dwFileSubtype, 0u, 0u})
    o.u32(v);
  if (!content.stringTables.empty()) {
    const auto sfi = o.begin(u"StringFileInfo", 0, 1);
    for (const auto& table : content.stringTables) {
      const auto t = o.begin(fromUtf8(table.key), 0, 1);
      for (const auto& [name, text] : table.values) {
        const auto value = fromUtf8(text);
        // A text valueLength counts UTF-16 units including the NUL, so "1.0" stores 4.
        const auto s = o.begin(fromUtf8(name), checkedLength(value.size() + 1), 1);
        // The padding after the key puts the value on a 4-byte boundary, where readVersionNode
        // looks for it.
        o.pad();
        o.text(value);
        o.end(s);
      }
      o.end(t);
    }
    o.end(sfi);
  }
  if (!content.translations.empty()) {
    const auto vfi = o.begin(u"VarFileInfo", 0, 1);
    // A binary value's length is in bytes: 4 per pair, so two translations store 8.
    const auto var = o.begin(u"Translation", checkedLength(4 * content.translations.size()), 0);
    o.pad();
    for (const auto& t : content.translations) {
      // The language is written first, so versionTranslations reads it as the low word.
      o.u16(t.language);
      o.u16(t.codePage);
    }
    o.end(var);
    o.end(vfi);
  }
  // The root is closed last, so its length covers all the child blocks.
  o.end(root);
  return o.b;
}

std::string versionInfoScript(const TVersionBlockContent& content) {
  const auto& f = content.fixed;
  std::string out = "1 VERSIONINFO\n";
  versionPart(out, "FILEVERSION", f.dwFileVersionMS, f.dwFileVersionLS);
  versionPart(out, "PRODUCTVERSION", f.dwProductVersionMS, f.dwProductVersionLS);
  hexLine(out, "FILEFLAGSMASK", f.dwFileFlagsMask);
  hexLine(out, "FILEFLAGS", f.dwFileFlags);
  hexLine(out, "FILEOS", f.dwFileOS);
  hexLine(out, "FILETYPE", f.dwFileType);
  hexLine(out, "FILESUBTYPE", f.dwFileSubtype);
  out += "BEGIN\n";
  if (!content.stringTables.empty()) {
    out += "  BLOCK \"StringFileInfo\"\n  BEGIN\n";
    for (const auto& table : content.stringTables) {
      out += "    BLOCK " + quoted(table.key) + "\n    BEGIN\n";
      for (const auto& [name, text] : table.values) out += "      VALUE " + quoted(name) + ", " + quoted(text) + "\n";
      out += "    END\n";
    }
    out += "  END\n";
  }
  if (!content.translations.empty()) {
    out += "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\"";
    for (const auto& t : content.translations) {
      char pair[32];
      // The language prints as four hex digits and the code page in decimal, e.g. ", 0x0409,
      // 1252".
      std::snprintf(pair, sizeof pair, ", 0x%04X, %u", t.language, t.codePage);
      out += pair;
    }
    out += "\n  END\n";
  }
  out += "END\n";
  return out;
}

}  // namespace zat::platform
