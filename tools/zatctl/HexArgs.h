// SPDX-License-Identifier: Apache-2.0
#pragma once
// The data bytes of `zatctl raw` as the command line gives them: hexadecimal pairs, in one word
// or several, with ':', ',' or '-' between pairs where the user likes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zatctl {

// The bytes, or nothing when a word holds anything but hex pairs and separators. Stops reading
// once more than maxBytes were read (the caller refuses that many anyway).
std::optional<std::vector<std::uint8_t>> parseHex(const std::vector<std::string>& args, std::size_t maxBytes);

}  // namespace zatctl
