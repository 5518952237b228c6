// SPDX-License-Identifier: Apache-2.0
#include "version/VerInf.h"

#include "base/TextConv.h"
#include "platform/Files.h"
#include "platform/PeResources.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace zat {

namespace {

constexpr std::u16string_view RootKey = u"VS_VERSION_INFO";

bool isRunningProgram(const std::string& fileName) {
  std::error_code ec;
  // Any error, including a file that does not exist, counts as not the running program.
  return std::filesystem::equivalent(fileName, "/proc/self/exe", ec) && !ec;
}

// The version data of a file: our own block for the running program, the first RT_VERSION
// resource of a PE file, the version section of one of our ELF programs.
std::optional<std::vector<std::uint8_t>> loadVersionData(const std::string& fileName) {
  if (fileName.empty()) return std::nullopt;
  // The running program answers with its own embedded block without reading the file.
  if (isRunningProgram(fileName)) {
    const auto own = ProgramVersionBlock();
    return std::vector<std::uint8_t>(own.begin(), own.end());
  }
  std::array<std::uint8_t, 4> magic{};
  {
    platform::TInputFile in;
    try {
      // A file that cannot be opened, holds fewer than four bytes, or throws while reading gives
      // no data.
      if (in.Open(fileName, std::numeric_limits<std::int64_t>::max()) || in.Read(magic) != magic.size())
        return std::nullopt;
    } catch (const std::system_error&) { return std::nullopt; }
  }
  // The first magic bytes choose the format: MZ for a PE file, 0x7F followed by ELF for an ELF
  // file; anything else has no version data.
  if (magic[0] == 'M' && magic[1] == 'Z') {
    const auto module = platform::TPeModule::open(fileName);
    // Only the first version resource of the PE file is used.
    if (!module || module->versionResources().empty()) return std::nullopt;
    const auto data = module->versionResources().front().data;
    return std::vector<std::uint8_t>(data.begin(), data.end());
  }
  if (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F')
    return platform::readElfSection(fileName, platform::ElfVersionSection);
  return std::nullopt;
}

// major.minor.release.build: the high and low words of MS, then of LS.
std::string longVersionText(const TLongVersion& v) {
  char text[32];
  // The four parts are printed in the order All[1], All[0], All[3], All[2].
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", v.All[1], v.All[0], v.All[3], v.All[2]);
  return text;
}

}  // namespace

TVersionLanguage versionLanguageOf(std::uint32_t languageId) {
  // The table's index is the enum's value, so the enum must list its members in the table's order;
  // an id not in the table gives vlUnknown.
  for (std::size_t i = 0; i < VersionLanguageIds.size(); ++i)
    if (VersionLanguageIds[i] == languageId) return static_cast<TVersionLanguage>(i);
  return TVersionLanguage::vlUnknown;
}

TVersionCharSet versionCharSetOf(std::uint32_t codePage) {
  // Same index-to-enum mapping as for languages; an unknown code page gives vcsUnknown.
  for (std::size_t i = 0; i < VersionCharSetIds.size(); ++i)
    if (VersionCharSetIds[i] == codePage) return static_cast<TVersionCharSet>(i);
  return TVersionCharSet::vcsUnknown;
}

// Reads the data at construction; Valid stays false when nothing usable is found.
TVersionInfo::TVersionInfo(std::string AFileName) : FFileName(std::move(AFileName)) { ReadVersionData(); }

// Built from data alone, with no file name, so VerFileDate gives the clock's epoch.
TVersionInfo TVersionInfo::fromVersionData(std::vector<std::uint8_t> data) {
  TVersionInfo v;
  v.takeData(std::move(data));
  return v;
}

void TVersionInfo::setFileName(std::string AFileName) {
  FBuffer.clear();
  // Releases the old buffer's memory before the new file is read.
  FBuffer.shrink_to_fit();
  FFileName = std::move(AFileName);
  ReadVersionData();
}

void TVersionInfo::ReadVersionData() {
  FValid = false;
  FSize = 0;
  FHandle = 0;
  FBuffer.clear();
  if (auto data = loadVersionData(FFileName)) takeData(std::move(*data));
}

// Valid when the data starts with a whole root node of the right name.
void TVersionInfo::takeData(std::vector<std::uint8_t> data) {
  FValid = false;
  FSize = 0;
  FBuffer.clear();
  // Sizes above UINT32_MAX are refused because FSize is 32 bits wide.
  if (data.empty() || data.size() > UINT32_MAX) return;
  const auto root = platform::readVersionNode(data);
  // Data is kept only when it begins with a readable root node named VS_VERSION_INFO; otherwise
  // the object stays invalid and empty.
  if (!root || root->key != RootKey) return;
  FSize = static_cast<std::uint32_t>(data.size());
  FBuffer = std::move(data);
  FValid = true;
}

std::optional<std::uint32_t> TVersionInfo::Translation() const {
  if (!FValid) return std::nullopt;
  const auto all = platform::versionTranslations(Data());
  if (all.empty()) return std::nullopt;
  // Only the first translation is used for the string lookups, language and character set.
  return all.front();
}

std::string TVersionInfo::TranslationKey() const {
  const auto t = Translation();
  if (!t) return {};
  char key[9];
  // The low word comes first, then the high word, each as four hex digits; 0x12345678 gives
  // "56781234". The ninth byte holds snprintf's terminator.
  std::snprintf(key, sizeof key, "%04X%04X", *t & 0xFFFFu, *t >> 16);
  return key;
}

std::optional<std::u16string> TVersionInfo::VerValuePath(std::string_view VerName) const {
  // With key 56781234 and name FileVersion the path is \StringFileInfo\56781234\FileVersion;
  // without a translation the key part is empty. Paths longer than MaxVerValuePath give nothing.
  std::u16string path = u"\\StringFileInfo\\" + utf8ToUtf16(TranslationKey()) + u"\\" + utf8ToUtf16(VerName);
  if (path.size() > MaxVerValuePath) return std::nullopt;
  return path;
}

std::string TVersionInfo::GetVerValue(std::string_view VerName) const {
  if (!FValid) return {};
  const auto path = VerValuePath(VerName);
  if (!path) return {};
  const auto text = platform::queryVersionText(Data(), *path);
  // A missing value and an empty one both give an empty string.
  return text ? utf16ToUtf8(*text) : std::string();
}

std::optional<platform::TVsFixedFileInfo> TVersionInfo::FixedFileInfo() const {
  if (!FValid) return std::nullopt;
  return platform::versionFixedFileInfo(Data());
}

TLongVersion TVersionInfo::FileLongVersion() const {
  const auto f = FixedFileInfo();
  return f ? TLongVersion::fromHalves(f->dwFileVersionMS, f->dwFileVersionLS) : TLongVersion{};
}

TLongVersion TVersionInfo::ProductLongVersion() const {
  const auto f = FixedFileInfo();
  return f ? TLongVersion::fromHalves(f->dwProductVersionMS, f->dwProductVersionLS) : TLongVersion{};
}

TVersionLanguage TVersionInfo::VersionLanguage() const {
  const auto t = Translation();
  // The language comes from the translation's low word, the character set below from its high
  // word.
  return t ? versionLanguageOf(*t & 0xFFFFu) : TVersionLanguage::vlUnknown;
}

TVersionCharSet TVersionInfo::VersionCharSet() const {
  const auto t = Translation();
  return t ? versionCharSetOf(*t >> 16) : TVersionCharSet::vcsUnknown;
}

// The file version's MS part; 0 when the data is invalid.
std::int32_t TVersionInfo::VersionNum() const { return FValid ? FileLongVersion().MS() : 0; }

std::string TVersionInfo::FileVersion() const {
  auto s = GetVerValue("FileVersion");
  // Falls back to the fixed-info numbers when no FileVersion string is found, but only for valid
  // data.
  if (s.empty() && FValid) s = longVersionText(FileLongVersion());
  return s;
}

std::string TVersionInfo::ProductVersion() const {
  auto s = GetVerValue("ProductVersion");
  if (s.empty() && FValid) s = longVersionText(ProductLongVersion());
  return s;
}

std::chrono::system_clock::time_point TVersionInfo::VerFileDate() const {
  if (FFileName.empty()) return {};
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(FFileName, ec);
  if (ec) return {};
  // Converts the file's last write time from file_clock to system_clock; no file name or any error
  // gives the epoch.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(t));
}

std::string ProgramFileName() {
  std::error_code ec;
  const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If the link cannot be resolved, the link path itself is returned, which still names the
  // running program.
  return ec ? std::string("/proc/self/exe") : p.string();
}

TVersionInfo OwnVersionInfo() { return TVersionInfo(ProgramFileName()); }

}  // namespace zat
