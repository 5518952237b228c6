// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the hex words of `zatctl raw` (a zero byte ends a word, as it does on a
// command line). The parser must take exactly the words that are hex pairs with ':', ',' or '-'
// anywhere, give the bytes they spell, stop early only once there are too many, and read its own
// output back, split into words and separated as a user might, as the same bytes.
#include "FuzzSupport.h"
#include "HexArgs.h"
#include "reader/ReaderCommands.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using zat::fuzz::check;

int nibble(char c) {
  static const std::string lower = "0123456789abcdef", upper = "0123456789ABCDEF";
  if (const auto i = lower.find(c); i != std::string::npos) return static_cast<int>(i);
  if (const auto i = upper.find(c); i != std::string::npos) return static_cast<int>(i);
  return -1;
}

// What the words mean, worked out the slow way: each word on its own, all of it read.
struct Expected {
  std::vector<std::uint8_t> bytes;
  bool wordsValid = true;           // every word is hex pairs and separators
  std::size_t bytesAtFirstBad = 0;  // bytes of the words before the first bad one
};

Expected expected(const std::vector<std::string>& words) {
  Expected e;
  for (const auto& w : words) {
    std::string digits;
    bool ok = true;
    for (const char c : w) {
      if (c == ':' || c == ',' || c == '-') continue;
      if (nibble(c) < 0) ok = false;
      digits += c;
    }
    if (digits.size() % 2 != 0) ok = false;
    if (!ok) {
      if (e.wordsValid) e.bytesAtFirstBad = e.bytes.size();
      e.wordsValid = false;
      continue;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2)
      e.bytes.push_back(static_cast<std::uint8_t>(nibble(digits[i]) * 16 + nibble(digits[i + 1])));
  }
  return e;
}

std::string hexOf(std::uint8_t b, bool upper) {
  const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return {d[b >> 4], d[b & 0xF]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) words.emplace_back();
    else words.back() += static_cast<char>(data[i]);
  }
  constexpr std::size_t most = zat::PacketDataSize;
  const auto got = zatctl::parseHex(words, most);
  const auto want = expected(words);
  if (want.wordsValid) {
    check(got.has_value());
    // Stopping early happens only once there are too many; then what was read is a prefix.
    if (got->size() > most) {
      check(want.bytes.size() >= got->size());
      check(std::equal(got->begin(), got->end(), want.bytes.begin()));
    } else {
      check(*got == want.bytes);
    }
  } else if (want.bytesAtFirstBad > most) {
    // The words before the bad one were too many already: stopped there, never reached it.
    check(got.has_value() && got->size() > most);
  } else {
    check(!got.has_value());
  }
  if (!got || got->size() > most) return 0;

  // Written out again, split and separated by the input's own choice, it reads the same.
  const std::uint8_t style = size > 0 ? data[0] : 0;
  const char sep[] = {':', ',', '-', '\0'};
  std::vector<std::string> again(1);
  for (std::size_t i = 0; i < got->size(); ++i) {
    if (i > 0 && (style & 0x10) != 0 && i % (1 + (style >> 5)) == 0) again.emplace_back();
    if (!again.back().empty() && sep[style & 3] != '\0') again.back() += sep[style & 3];
    again.back() += hexOf((*got)[i], (style & 4) != 0);
  }
  const auto back = zatctl::parseHex(again, most);
  check(back.has_value() && *back == *got);
  return 0;
}
