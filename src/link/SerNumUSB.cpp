// SPDX-License-Identifier: Apache-2.0
#include "link/SerNumUSB.h"

#include "base/StrngUtils.h"

namespace zat {

std::string UsbSerialText(std::string_view serial, std::uint16_t base) {
  if (serial.size() != 8) return "000-00-0000";
  auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<unsigned char>(serial[i])); };
  std::string third;
  for (std::size_t i = 5; i < 8; ++i) {
    third += static_cast<char>((byte(i) >> 4) + 0x2F);
    third += static_cast<char>((byte(i) & 0x0F) + 0x2F);
  }
  return PadLeftZeros(std::to_string(base + byte(2) - 1), 3) + "-" +
         PadLeftZeros(std::to_string((byte(3) & 0x7F) - 1), 2) + "-" + third;
}

}  // namespace zat
