// SPDX-License-Identifier: Apache-2.0
#pragma once
// Locale data by Windows locale identifier (LCID): the language's names and its default ANSI
// code page. Backed by ICU's locale data plus our own code-page table.
#include <cstdint>
#include <string>
#include <string_view>

namespace zat::platform {

// The ICU locale of an LCID ("ru_RU" for 1049), or empty when the LCID names no specific locale
// that the system knows (0, a bare primary language such as 0x19, an unassigned number).
std::string localeForLcid(std::uint32_t lcid);

// The locale's name ("Russian (Russia)") in the language of `displayLocale`; an empty
// `displayLocale` means the user interface's own language (ICU's default locale, which follows
// LANG/LC_* of the environment). Empty for an LCID that localeForLcid does not know.
std::string languageName(std::uint32_t lcid, std::string_view displayLocale = {});
std::string englishLanguageName(std::uint32_t lcid);
// In the language itself, first letter capitalised ("Русский (Россия)").
std::string nativeLanguageName(std::uint32_t lcid);

// The language's default ANSI code page (1251 for 1049, 1252 for 1033); 0 for an unknown LCID
// and for languages that have no ANSI code page (those written in Unicode only).
std::uint32_t defaultAnsiCodePage(std::uint32_t lcid);

}  // namespace zat::platform
