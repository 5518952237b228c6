// SPDX-License-Identifier: Apache-2.0
#pragma once
// Small text helpers shared by the whole program. Names, keys and device names are compared in
// ASCII without regard to case, as the profile, resource and component lookups do.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

// A caption without its mnemonic mark: "Wiegand For&mat" -> "Wiegand Format", "&&" -> "&".
std::string WithoutMnemonic(std::string_view caption);

// Puts "0" in front of text until it is at least minLength characters long.
std::string PadLeftZeros(std::string text, std::size_t minLength);

constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
std::string LowerAscii(std::string_view s);
bool SameTextNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);
// The value of one hexadecimal digit, -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// The parts with separator between each two.
std::string Join(const std::vector<std::string>& parts, std::string_view separator);
// Bytes as upper-case hex pairs with a blank between them: "FC 01 0A".
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace zat
