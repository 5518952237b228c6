// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a profile file: reads must not crash, and one write must change nothing but
// the written line: the value reads back, other keys read as before, and the bytes that differ
// are one old line's text at most on one side and the new lines at most on the other.
#include "FuzzSupport.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using zat::fuzz::check;

const zat::fuzz::ScratchFile scratch("fuzz_ini", ".ini");

std::string readBack(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Pair {
  const char* section;
  const char* key;
};

// Names that differ from each other even without regard to case.
constexpr Pair kWritten[] = {{"COMMON", "LANGUAGE"}, {"common", "language"}, {"S", " k "}, {"", "K"}};
constexpr Pair kOthers[] = {{"COMMON", "AUTOSAVE"}, {"INTERFACE", "COM_PORT"}, {"S", "K2"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;

  const auto& target = kWritten[data[0] % std::size(kWritten)];
  const std::string value = "v" + std::to_string(data[1]);
  const std::string before(reinterpret_cast<const char*>(data) + 2, size - 2);
  scratch.write(before);

  zat::platform::TIniFile ini(scratch.path());
  std::string others[std::size(kOthers)];
  for (std::size_t i = 0; i < std::size(kOthers); ++i) {
    others[i] = ini.ReadString(kOthers[i].section, kOthers[i].key, "\x01none");
  }
  const auto asInt = ini.ReadInteger(kOthers[0].section, kOthers[0].key, 12345);
  const auto asBool = ini.ReadBool(kOthers[1].section, kOthers[1].key, true);

  ini.WriteString(target.section, target.key, value);
  const auto after = readBack(scratch.path());
  check(after == zat::platform::ProfileWithValue(before, target.section, target.key, value));

  check(ini.ReadString(target.section, target.key, "\x01none") == value);
  for (std::size_t i = 0; i < std::size(kOthers); ++i) {
    check(ini.ReadString(kOthers[i].section, kOthers[i].key, "\x01none") == others[i]);
  }
  check(ini.ReadInteger(kOthers[0].section, kOthers[0].key, 12345) == asInt);
  check(ini.ReadBool(kOthers[1].section, kOthers[1].key, true) == asBool);

  // Strip what both files share at the start and at the end.
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view oldPart(before.data() + prefix, before.size() - prefix - suffix);
  const std::size_t newPart = after.size() - prefix - suffix;
  check(oldPart.find('\n') == std::string_view::npos);
  // At most: a line break, "[section]", the key line, and their breaks.
  const std::size_t most =
      2 + std::string_view(target.section).size() + 2 + 2 + std::string_view(target.key).size() + 1 + value.size() + 2;
  check(newPart <= most);
  scratch.remove();
  return 0;
}
