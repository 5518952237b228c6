#pragma once
#include <cstddef>
#include <string>

namespace zat {

// Puts "0" in front of text until it is at least minLength characters long.
std::string PadLeftZeros(std::string text, std::size_t minLength);

}  // namespace zat
