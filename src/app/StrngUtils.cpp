#include "app/StrngUtils.h"

namespace zat {

std::string PadLeftZeros(std::string text, std::size_t minLength) {
  if (text.size() < minLength) text.insert(0, minLength - text.size(), '0');
  return text;
}

}  // namespace zat
