// SPDX-License-Identifier: Apache-2.0
#pragma once
// Version information of a program file: the version resource of a PE file (its first
// RT_VERSION resource), or the version block that the build puts into our own programs (the
// running program's own, or the ".zatver" section of another of our ELF programs).
#include "platform/VersionResource.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

// A version as two halves, MS (major << 16 | minor) and LS (release << 16 | build), or as four
// words, low word of each half first: All = {minor, major, build, release}.
struct TLongVersion {
  std::array<std::uint16_t, 4> All{};

  std::int32_t MS() const { return join(All[1], All[0]); }
  std::int32_t LS() const { return join(All[3], All[2]); }
  void setMS(std::int32_t v) { split(v, All[0], All[1]); }
  void setLS(std::int32_t v) { split(v, All[2], All[3]); }
  static TLongVersion fromHalves(std::uint32_t ms, std::uint32_t ls) {
    TLongVersion r;
    r.setMS(static_cast<std::int32_t>(ms));
    r.setLS(static_cast<std::int32_t>(ls));
    return r;
  }
  friend bool operator==(const TLongVersion&, const TLongVersion&) = default;

 private:
  static std::int32_t join(std::uint16_t high, std::uint16_t low) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(high) << 16) | low);
  }
  static void split(std::int32_t v, std::uint16_t& low, std::uint16_t& high) {
    const auto u = static_cast<std::uint32_t>(v);
    low = static_cast<std::uint16_t>(u);
    high = static_cast<std::uint16_t>(u >> 16);
  }
};

enum class TVersionLanguage {
  // clang-format off
  vlArabic, vlBulgarian, vlCatalan, vlTraditionalChinese, vlCzech, vlDanish, vlGerman, vlGreek,
  vlUSEnglish, vlCastilianSpanish, vlFinnish, vlFrench, vlHebrew, vlHungarian, vlIcelandic, vlItalian,
  vlJapanese, vlKorean, vlDutch, vlNorwegianBokmel, vlPolish, vlBrazilianPortuguese, vlRhaetoRomanic,
  vlRomanian, vlRussian, vlCroatoSerbian, vlSlovak, vlAlbanian, vlSwedish, vlThai, vlTurkish, vlUrdu,
  vlBahasa, vlSimplifiedChinese, vlSwissGerman, vlUKEnglish, vlMexicanSpanish, vlBelgianFrench,
  vlSwissItalian, vlBelgianDutch, vlNorwegianNynorsk, vlPortuguese, vlSerboCroatian, vlCanadianFrench,
  vlSwissFrench, vlUnknown
  // clang-format on
};

enum class TVersionCharSet {
  // clang-format off
  vcsASCII, vcsJapan, vcsKorea, vcsTaiwan, vcsUnicode, vcsEasternEuropean, vcsCyrillic, vcsMultilingual,
  vcsGreek, vcsTurkish, vcsHebrew, vcsArabic, vcsUnknown
  // clang-format on
};

// The language identifier of every language member (vlUnknown: 0), in declaration order.
inline constexpr std::array<std::uint16_t, 46> VersionLanguageIds = {
    0x0401, 0x0402, 0x0403, 0x0404, 0x0405, 0x0406, 0x0407, 0x0408, 0x0409, 0x040A, 0x040B, 0x040C,
    0x040D, 0x040E, 0x040F, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418,
    0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0804, 0x0807, 0x0809,
    0x080A, 0x080C, 0x0810, 0x0813, 0x0814, 0x0816, 0x081A, 0x0C0C, 0x100C, 0x0000};
// The code page of every character-set member but vcsUnknown, in declaration order.
inline constexpr std::array<std::uint16_t, 12> VersionCharSetIds = {0,    932,  949,  950,  1200, 1250,
                                                                    1251, 1252, 1253, 1254, 1255, 1256};

// The first member whose identifier matches; vlUnknown / vcsUnknown when none does.
TVersionLanguage versionLanguageOf(std::uint32_t languageId);
TVersionCharSet versionCharSetOf(std::uint32_t codePage);

// The version block the build generated for this program (also kept in its ".zatver" section).
std::span<const std::uint8_t> ProgramVersionBlock();

class TVersionInfo {
 public:
  // Reads the version data of the file (see the header comment); an empty or missing file, or
  // one without version data, gives an object that is not valid.
  explicit TVersionInfo(std::string AFileName);
  // Version data given as bytes (a VS_VERSIONINFO block), not tied to a file.
  static TVersionInfo fromVersionData(std::vector<std::uint8_t> data);

  // The text of one string value in the table of the first translation; empty when not valid,
  // when there is no such value, or when the query path would exceed MaxVerValuePath.
  std::string GetVerValue(std::string_view VerName) const;

  // Query paths are built in a buffer of 256 UTF-16 units: 255 and the terminator.
  static constexpr std::size_t MaxVerValuePath = 255;
  // The first translation as 8 upper-case hex digits, language first ("040904E4"); empty
  // without a translation.
  std::string TranslationKey() const;
  // "\StringFileInfo\<key>\<VerName>", or nullopt when it exceeds MaxVerValuePath.
  std::optional<std::u16string> VerValuePath(std::string_view VerName) const;

  const std::string& FileName() const { return FFileName; }
  // Releases the data, takes the new name and reads the version data again.
  void setFileName(std::string AFileName);
  bool Valid() const { return FValid; }
  std::string Values(std::string_view VerName) const { return GetVerValue(VerName); }
  // The version data as read (FSize bytes).
  std::span<const std::uint8_t> Data() const { return {FBuffer.data(), FSize}; }

  // Not valid, or a root block without a proper fixed part: nullopt, zero versions.
  std::optional<platform::TVsFixedFileInfo> FixedFileInfo() const;
  TLongVersion FileLongVersion() const;
  TLongVersion ProductLongVersion() const;
  // The first translation entry: language in the low word, code page in the high word.
  std::optional<std::uint32_t> Translation() const;
  // Without a translation: vlUnknown, vcsUnknown.
  TVersionLanguage VersionLanguage() const;
  TVersionCharSet VersionCharSet() const;
  // FileLongVersion().MS(); 0 when not valid.
  std::int32_t VersionNum() const;

  std::string Comments() const { return GetVerValue("Comments"); }
  std::string CompanyName() const { return GetVerValue("CompanyName"); }
  std::string FileDescription() const { return GetVerValue("FileDescription"); }
  // Without a "FileVersion" text: FileLongVersion as major.minor.release.build (when valid).
  std::string FileVersion() const;
  std::string InternalName() const { return GetVerValue("InternalName"); }
  std::string LegalCopyright() const { return GetVerValue("LegalCopyright"); }
  std::string LegalTrademarks() const { return GetVerValue("LegalTrademarks"); }
  std::string OriginalFilename() const { return GetVerValue("OriginalFilename"); }
  // Without a "ProductVersion" text: ProductLongVersion, as for FileVersion.
  std::string ProductVersion() const;
  std::string ProductName() const { return GetVerValue("ProductName"); }
  std::string SpecialBuild() const { return GetVerValue("SpecialBuild"); }
  std::string PrivateBuild() const { return GetVerValue("PrivateBuild"); }

  // The file's last modification time; the zero time point when the file does not exist.
  std::chrono::system_clock::time_point VerFileDate() const;

 private:
  TVersionInfo() = default;
  void ReadVersionData();
  void takeData(std::vector<std::uint8_t> data);

  std::string FFileName;
  bool FValid = false;
  std::uint32_t FSize = 0;
  std::vector<std::uint8_t> FBuffer;
  std::uint32_t FHandle = 0;  // kept for the system's version query; always 0 here
};

// The version information of the running program, read from its own file name.
TVersionInfo OwnVersionInfo();
// The running program's full path (/proc/self/exe resolved).
std::string ProgramFileName();

}  // namespace zat
