// SPDX-License-Identifier: Apache-2.0
#pragma once
// Text conversion, all of it on ICU: UTF-8 and UTF-16, and the single-byte ANSI code pages
// (1250 to 1258, 874, ...) that names and serial texts of outside files and devices use.
// Conversion never fails: what cannot be represented becomes U+FFFD (to Unicode) or '?' (to a
// code page).
#include <cstdint>
#include <string>
#include <string_view>

namespace zat {

std::string utf16ToUtf8(std::u16string_view s);
std::u16string utf8ToUtf16(std::string_view s);

// UTF-8 text as the single-byte text of a Windows code page; a character the page lacks, and
// each malformed part of the UTF-8 input, becomes '?'. An unknown code page gives '?' for every
// non-ASCII character.
std::string utf8ToAnsi(std::string_view utf8, std::uint32_t codePage);
// Single-byte text of a Windows code page as UTF-8 (bytes the page leaves undefined: U+FFFD).
std::string ansiToUtf8(std::string_view bytes, std::uint32_t codePage);

}  // namespace zat
