// SPDX-License-Identifier: Apache-2.0
#include "base/Paths.h"

namespace zat {

std::string withoutExtension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || dot <= nameStart) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string withExtension(std::string_view path, std::string_view ext) {
  return withoutExtension(path) + std::string(ext);
}

std::string fileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

}  // namespace zat
