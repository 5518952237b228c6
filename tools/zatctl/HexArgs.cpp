// SPDX-License-Identifier: Apache-2.0
#include "HexArgs.h"

#include <charconv>

namespace zatctl {

std::optional<std::vector<std::uint8_t>> parseHex(const std::vector<std::string>& args, std::size_t maxBytes) {
  std::vector<std::uint8_t> out;
  for (const auto& arg : args) {
    std::string digits;
    for (char c : arg)
      if (c != ':' && c != ',' && c != '-') digits += c;
    if (digits.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      unsigned v = 0;
      auto [ptr, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
      if (ec != std::errc() || ptr != digits.data() + i + 2) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(v));
    }
    if (out.size() > maxBytes) return out;  // too many already: no need to read on
  }
  return out;
}

}  // namespace zatctl
