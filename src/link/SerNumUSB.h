// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zat {

// The text an adapter is listed by, made from its 8-byte USB serial number b0..b7:
// (base + b2 - 1) "-" ((b3 & 0x7F) - 1) "-" and the nibbles of b5..b7 each plus 0x2F.
// A serial of any other length gives "000-00-0000".
std::string UsbSerialText(std::string_view serial, std::uint16_t base);

}  // namespace zat
