// SPDX-License-Identifier: Apache-2.0
#include "platform/Locale.h"

#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <array>
#include <utility>

namespace zat::platform {

namespace {

std::string toUtf8(const UChar* s, std::int32_t n) {
  std::string out(static_cast<std::size_t>(n) * 3 + 1, '\0');
  std::int32_t len = 0;
  UErrorCode st = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &len, s, n, 0xFFFD, nullptr, &st);
  if (U_FAILURE(st)) return {};
  out.resize(static_cast<std::size_t>(len));
  return out;
}

std::string displayName(const std::string& locale, const char* displayLocale, bool capitalise) {
  std::array<UChar, 256> buf{};
  UErrorCode st = U_ZERO_ERROR;
  const auto n =
      uloc_getDisplayName(locale.c_str(), displayLocale, buf.data(), static_cast<std::int32_t>(buf.size()), &st);
  if (U_FAILURE(st) || n <= 0 || n > static_cast<std::int32_t>(buf.size())) return {};
  if (capitalise && !U16_IS_SURROGATE(buf[0])) {
    const UChar32 up = u_totitle(buf[0]);
    if (up <= 0xFFFF) buf[0] = static_cast<UChar>(up);
  }
  return toUtf8(buf.data(), n);
}

// Code pages that differ within one primary language (script or country).
constexpr std::pair<std::uint16_t, std::uint16_t> ByLcid[] = {
    {0x0C1A, 1251}, {0x1C1A, 1251}, {0x281A, 1251}, {0x301A, 1251},  // Serbian, Cyrillic
    {0x201A, 1251},                                                  // Bosnian, Cyrillic
    {0x082C, 1251}, {0x0843, 1251},                                  // Azerbaijani, Uzbek: Cyrillic
    {0x0804, 936},  {0x1004, 936},                                   // Chinese, simplified
    {0x0404, 950},  {0x0C04, 950},  {0x1404, 950},                   // Chinese, traditional
    {0x0850, 0},                                                     // Mongolian, traditional script
};

// By primary language (the low 10 bits of the LCID).
constexpr std::pair<std::uint16_t, std::uint16_t> ByLanguage[] = {
    // Central European
    // clang-format off
    {0x05, 1250}, {0x0E, 1250}, {0x15, 1250}, {0x18, 1250}, {0x1B, 1250}, {0x24, 1250}, {0x1C, 1250},
    // clang-format on
    {0x1A, 1250},
    // Cyrillic
    // clang-format off
    {0x02, 1251}, {0x19, 1251}, {0x22, 1251}, {0x23, 1251}, {0x2F, 1251}, {0x3F, 1251}, {0x40, 1251},
    {0x44, 1251}, {0x28, 1251}, {0x6D, 1251}, {0x85, 1251}, {0x50, 1251},
    // clang-format on
    // Western European
    // clang-format off
    {0x03, 1252}, {0x06, 1252}, {0x07, 1252}, {0x09, 1252}, {0x0A, 1252}, {0x0B, 1252}, {0x0C, 1252},
    {0x0F, 1252}, {0x10, 1252}, {0x13, 1252}, {0x14, 1252}, {0x16, 1252}, {0x1D, 1252}, {0x21, 1252},
    {0x2D, 1252}, {0x2E, 1252}, {0x32, 1252}, {0x34, 1252}, {0x35, 1252}, {0x36, 1252}, {0x38, 1252},
    {0x3B, 1252}, {0x3C, 1252}, {0x3E, 1252}, {0x41, 1252}, {0x52, 1252}, {0x56, 1252}, {0x62, 1252},
    {0x64, 1252}, {0x6C, 1252}, {0x6E, 1252}, {0x7E, 1252}, {0x83, 1252}, {0x87, 1252}, {0x88, 1252},
    {0x08, 1253},                              // Greek
    {0x1F, 1254}, {0x2C, 1254}, {0x43, 1254},  // Turkish; Azerbaijani and Uzbek, Latin
    {0x0D, 1255},                              // Hebrew
    {0x01, 1256}, {0x20, 1256}, {0x29, 1256}, {0x8C, 1256},  // Arabic, Urdu, Persian, Dari
    {0x25, 1257}, {0x26, 1257}, {0x27, 1257},  // Baltic
    {0x2A, 1258},                              // Vietnamese
    {0x1E, 874}, {0x11, 932}, {0x04, 936}, {0x12, 949},
    // clang-format on
};

}  // namespace

std::string localeForLcid(std::uint32_t lcid) {
  if (lcid == 0 || lcid > 0xFFFFF) return {};
  std::array<char, 96> buf{};
  UErrorCode st = U_ZERO_ERROR;
  const auto n = uloc_getLocaleForLCID(lcid, buf.data(), static_cast<std::int32_t>(buf.size()), &st);
  if (U_FAILURE(st) || n <= 0 || n >= static_cast<std::int32_t>(buf.size())) return {};
  std::string locale(buf.data(), static_cast<std::size_t>(n));
  // ICU falls back to the primary language for numbers it does not know (12345 gives Hindi);
  // only a locale that maps back to the same LCID is a locale of the system's list.
  if (uloc_getLCID(locale.c_str()) != lcid) return {};
  return locale;
}

std::string languageName(std::uint32_t lcid, std::string_view displayLocale) {
  const auto locale = localeForLcid(lcid);
  if (locale.empty()) return {};
  const std::string display = displayLocale.empty() ? std::string(uloc_getDefault()) : std::string(displayLocale);
  return displayName(locale, display.c_str(), false);
}

std::string englishLanguageName(std::uint32_t lcid) { return languageName(lcid, "en"); }

std::string nativeLanguageName(std::uint32_t lcid) {
  const auto locale = localeForLcid(lcid);
  return locale.empty() ? std::string() : displayName(locale, locale.c_str(), true);
}

std::uint32_t defaultAnsiCodePage(std::uint32_t lcid) {
  if (localeForLcid(lcid).empty()) return 0;
  for (const auto& [id, cp] : ByLcid)
    if (id == lcid) return cp;
  const auto primary = lcid & 0x3FF;
  for (const auto& [lang, cp] : ByLanguage)
    if (lang == primary) return cp;
  return 0;
}

}  // namespace zat::platform
