// SPDX-License-Identifier: Apache-2.0
#include "base/TextConv.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <memory>

namespace zat {

namespace {

struct ConverterClose {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// ICU knows the Windows code pages as "windows-<n>"; 874 (Thai) and the others that it keeps
// under another name are found through its alias table.
Converter openCodePage(std::uint32_t codePage) {
  UErrorCode st = U_ZERO_ERROR;
  const std::string name = "windows-" + std::to_string(codePage);
  Converter c(ucnv_open(name.c_str(), &st));
  if (U_FAILURE(st)) {
    st = U_ZERO_ERROR;
    c.reset(ucnv_open(("cp" + std::to_string(codePage)).c_str(), &st));
    if (U_FAILURE(st)) c.reset();
  }
  return c;
}

// Every character the page lacks becomes the substitute. ICU's own substitution leaves out the
// "default ignorable" ones (U+200B, U+061C, the tag characters) without a trace, and a firmware
// name that silently loses a character names another file.
void substituteEveryCharacter(const void*, UConverterFromUnicodeArgs* args, const UChar*, std::int32_t, UChar32,
                              UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *err = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, err);
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view s) {
  if (s.empty()) return {};
  std::string out(s.size() * 3, '\0');
  std::int32_t len = 0;
  UErrorCode st = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &len, s.data(),
                     static_cast<std::int32_t>(s.size()), 0xFFFD, nullptr, &st);
  if (U_FAILURE(st)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
  if (s.empty()) return {};
  std::u16string out(s.size(), u'\0');
  std::int32_t len = 0;
  UErrorCode st = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &len, s.data(),
                       static_cast<std::int32_t>(s.size()), 0xFFFD, nullptr, &st);
  if (U_FAILURE(st)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string utf8ToAnsi(std::string_view utf8, std::uint32_t codePage) {
  const std::u16string wide = utf8ToUtf16(utf8);
  const Converter c = openCodePage(codePage);
  std::string out;
  if (!c) {
    for (const char16_t ch : wide) out += ch < 0x80 ? static_cast<char>(ch) : '?';
    return out;
  }
  UErrorCode st = U_ZERO_ERROR;
  ucnv_setSubstChars(c.get(), "?", 1, &st);
  ucnv_setFromUCallBack(c.get(), substituteEveryCharacter, nullptr, nullptr, nullptr, &st);
  out.resize(wide.size() * 2 + 1);
  st = U_ZERO_ERROR;
  const auto n = ucnv_fromUChars(c.get(), out.data(), static_cast<std::int32_t>(out.size()), wide.data(),
                                 static_cast<std::int32_t>(wide.size()), &st);
  if (U_FAILURE(st)) return {};
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string ansiToUtf8(std::string_view bytes, std::uint32_t codePage) {
  const Converter c = openCodePage(codePage);
  if (!c) {
    std::u16string wide;
    for (const char b : bytes) wide += static_cast<unsigned char>(b) < 0x80 ? static_cast<char16_t>(b) : u'\uFFFD';
    return utf16ToUtf8(wide);
  }
  std::u16string wide(bytes.size() + 1, u'\0');
  UErrorCode st = U_ZERO_ERROR;
  const auto n = ucnv_toUChars(c.get(), wide.data(), static_cast<std::int32_t>(wide.size()), bytes.data(),
                               static_cast<std::int32_t>(bytes.size()), &st);
  if (U_FAILURE(st)) return {};
  wide.resize(static_cast<std::size_t>(n));
  return utf16ToUtf8(wide);
}

}  // namespace zat
