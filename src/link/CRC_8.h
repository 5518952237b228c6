// SPDX-License-Identifier: Apache-2.0
#pragma once
// CRC-8 of the reader protocol: the reflected 1-Wire polynomial (0x31, table form 0x8C)
// started from 0x5A instead of 0, no final XOR. A packet followed by its own CRC gives 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zat {

inline constexpr std::uint8_t Crc8Init = 0x5A;

namespace detail {
constexpr std::array<std::uint8_t, 256> makeCrc8Table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int b = 0; b < 8; ++b) c = (c & 1u) ? (c >> 1) ^ 0x8Cu : c >> 1;
    t[i] = static_cast<std::uint8_t>(c);
  }
  return t;
}
}  // namespace detail

inline constexpr std::array<std::uint8_t, 256> Crc8Table = detail::makeCrc8Table();

inline void UpdateCrc8(std::uint8_t& crc, std::uint8_t b) { crc = Crc8Table[crc ^ b]; }

inline std::uint8_t Crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = Crc8Init) {
  for (std::uint8_t b : bytes) UpdateCrc8(crc, b);
  return crc;
}

}  // namespace zat
