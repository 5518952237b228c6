// SPDX-License-Identifier: Apache-2.0
#pragma once
// Names derived from a program's path: the settings and language files share the program's base
// name and differ in their extension. Pure text work; asking the system for the program's path
// is the platform's job (platform/Files.h).
#include <string>
#include <string_view>

namespace zat {

// "dir/name.ext" -> "dir/name". Only the last path component has an extension, and a leading dot
// ("dir/.hidden") does not start one.
std::string withoutExtension(std::string_view path);
// withoutExtension(path) + ext (ext with its dot, e.g. ".set").
std::string withExtension(std::string_view path, std::string_view ext);
// The last path component.
std::string fileNameOf(std::string_view path);
// The path without its last component ("" for a bare name, "/" for a file in the root).
std::string folderOf(std::string_view path);

}  // namespace zat
