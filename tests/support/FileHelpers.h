// SPDX-License-Identifier: Apache-2.0
#pragma once
// Whole files in and out, byte for byte, for tests that compare file contents.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zat::testing {

inline void putFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string getFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zat::testing
