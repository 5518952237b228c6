// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zat::platform {

// One value to write: section, key, value.
struct TIniValue {
  std::string_view section;
  std::string_view key;
  std::string value;
};

// A profile file of "[SECTION]" and "KEY=value" lines, read and written the way the Windows
// private-profile functions do: names compare without regard to ASCII case, the first of
// duplicate sections wins, a missing or unreadable file reads as empty. Every call goes to the
// file itself, so another program's changes are never lost by a write. The file is handled as
// bytes: anything that is not the written line stays exactly as it was.
class TIniFile {
 public:
  // A larger file is not a profile of ours: reads give the defaults and writes refuse it.
  static constexpr std::uint64_t MaxFileSize = 64u << 20;

  explicit TIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Decimal with an optional sign, or "0x" hex up to 32 bits; anything else gives def.
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  // Any non-zero integer is true.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // Throw std::runtime_error("Unable to write to " + FileName()) when the file cannot be
  // written; the file is then left as it was (unless only an in-place write was possible).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  // Writes all values with one replace of the file: a save stopped at any point leaves either
  // the old or the new file, never one with some of the values. Where no replace is possible
  // (a folder we cannot write, a dangling link) the file is rewritten in place instead, without
  // that promise. Temporary files that an earlier save of ours left behind (the process died
  // before its rename) are removed.
  void WriteValues(std::span<const TIniValue> values);

 private:
  std::string fileName_;
};

// The name of the temporary file a write of `target` by process `pid` uses first, and whether a
// file name is one of those of `target` (any process); the pid is returned.
std::string IniTempFileName(const std::string& target, long pid, unsigned serial);
bool IsIniTempFileOf(std::string_view fileName, std::string_view targetFileName, long& pid);

// The pure parts, for the tests and the fuzzer: the value found in a file's content (false when
// absent), the content after a write, and the integer rules of ReadInteger.
bool FindProfileValue(std::string_view content, std::string_view section, std::string_view key, std::string& value);
std::string ProfileWithValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value);
bool ParseProfileInteger(std::string_view text, std::int32_t& value);

}  // namespace zat::platform
