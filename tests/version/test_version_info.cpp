// SPDX-License-Identifier: Apache-2.0
// Version information: the version-block reader on blocks compiled by llvm-rc (in PE32 and PE32+
// files linked by lld-link, and damaged copies), the writer against llvm-rc's bytes, TVersionInfo
// with its fallbacks, translation key and path limit, and our own programs' embedded block.
#include "platform/PeResources.h"
#include "platform/VersionResource.h"
#include "platform/VersionResourceWriter.h"
#include "version/VerInf.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace zat {
namespace {

namespace fs = std::filesystem;
using platform::TVersionBlockContent;

// Joins the fixture folder, fixed at build time, with a file name. The file's existence is not
// checked: a missing fixture shows up later as empty bytes or an invalid TVersionInfo.
std::string fixture(const std::string& name) { return std::string(ZAT_VERSION_FIXTURES) + "/" + name; }

// Reads the whole file into bytes. A missing or unreadable file gives an empty vector instead of
// an error, so callers assert on emptiness where a silent empty result would hide a failure.
std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates and overwrites the file in binary mode; write errors are not reported, and the test's
// later checks are what catch them.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Owns a freshly made directory under the test framework's temporary folder and removes it with
// all its contents on destruction, so copies, links and rewritten files made by a test never touch
// the fixtures.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the trailing six X characters in place, so it needs the string's own
    // writable buffer. Throwing on failure stops the test instead of letting it write into an
    // unknown path.
    std::string tmpl = ::testing::TempDir() + "zat_version_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Returns a plain string joined with '/', which TVersionInfo, fs::copy_file and
  // fs::create_symlink accept alike.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The statement REFERENCE_RC of make_version_files.py, which llvm-rc compiled to
// llvm-rc-reference.bin.
TVersionBlockContent referenceContent() {
  // Each MS/LS pair packs two 16-bit words with the higher-order part in the high word: file
  // version 0x00010002 / 0x00030004 reads as 1.2.3.4. The remaining fields are only compared byte
  // for byte against the reference fixture.
  TVersionBlockContent s;
  s.fixed.dwFileVersionMS = 0x00010002;
  s.fixed.dwFileVersionLS = 0x00030004;
  s.fixed.dwProductVersionMS = 0x00050006;
  s.fixed.dwProductVersionLS = 0x00070008;
  s.fixed.dwFileFlagsMask = 0x3F;
  s.fixed.dwFileOS = 0x40004;
  s.fixed.dwFileType = 2;
  // The tables cover keys of one, two and three characters (so every padding case of a key
  // occurs), an empty value, quotes and a backslash, text outside ASCII including a character that
  // takes a surrogate pair in UTF-16, an empty table, and a second table in another language.
  s.stringTables = {
      {"040904E4",
       {{"CompanyName", "zatconfig developers"},
        {"A", ""},
        {"Ab", "x"},
        {"Abc", "xy"},
        {"Quoted", "say \"hi\" \\ back"},
        {"Unicode", "Считыватель © 𝄞"}}},
      {"0000", {}},
      {"041904E3", {{"ProductName", "second table"}}},
  };
  // Each pair is language then code page; the reader hands them out packed with the code page in
  // the high word, so {0x0409, 1252} comes back as 0x04E40409 because 1252 is 0x04E4.
  s.translations = {{0x0409, 1252}, {0x0419, 1251}};
  return s;
}

// A block with one US English table holding these values.
std::vector<std::uint8_t> usBlock(std::vector<std::pair<std::string, std::string>> values,
                                  std::vector<platform::TVersionTranslation> translations = {{0x0409, 1252}}) {
  TVersionBlockContent s;
  s.fixed.dwFileVersionMS = 0x00090008;
  s.fixed.dwFileVersionLS = 0x00070006;
  s.stringTables = {{"040904E4", std::move(values)}};
  s.translations = std::move(translations);
  return platform::writeVersionBlock(s);
}

// ---- the block: writer and reader -------------------------------------------------------------

TEST(VersionBlock, WriterMatchesLlvmRcByteForByte) {
  // Asserting non-empty first tells a missing fixture apart from a real mismatch.
  const auto theirs = readFile(fixture("llvm-rc-reference.bin"));
  ASSERT_FALSE(theirs.empty());
  // Comparing whole vectors means any difference in a length, padding or byte order fails the
  // test.
  EXPECT_EQ(platform::writeVersionBlock(referenceContent()), theirs);
}

TEST(VersionBlock, QueriesByPathWithoutRegardToCase) {
  const auto block = readFile(fixture("llvm-rc-reference.bin"));
  // Each case is a path and the text expected there; nullopt means no node at that path, while an
  // empty text means a node whose text is empty.
  const struct {
    std::u16string_view path;
    std::optional<std::u16string_view> text;
  } cases[] = {
      {u"\\StringFileInfo\\040904E4\\CompanyName", u"zatconfig developers"},
      {u"\\stringfileinfo\\040904e4\\COMPANYNAME", u"zatconfig developers"},
      {u"StringFileInfo\\\\040904E4\\Abc\\", u"xy"},  // empty keys are skipped
      {u"\\StringFileInfo\\040904E4\\Ab", u"x"},
      {u"\\StringFileInfo\\040904E4\\A", u""},
      {u"\\StringFileInfo\\040904E4\\Quoted", u"say \"hi\" \\ back"},
      {u"\\StringFileInfo\\040904E4\\Unicode", u"Считыватель © 𝄞"},
      {u"\\StringFileInfo\\041904E3\\ProductName", u"second table"},
      {u"\\StringFileInfo\\0000", u""},
      {u"\\StringFileInfo\\040904E4\\ProductName", std::nullopt},  // only in the other table
      {u"\\StringFileInfo\\040904E4\\Abcd", std::nullopt},
      {u"\\StringFileInfo\\040904E4\\Abc\\x", std::nullopt},
      {u"\\VarFileInfo\\Nothing", std::nullopt},
      {u"\\StringFileInfo\\040904E4\\A\\b\\c\\d\\e\\f\\g", std::nullopt},  // deeper than any tree
  };
  // Only the ASCII parts of the path survive this narrowing; it labels failures and is not
  // compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const auto text = platform::queryVersionText(block, c.path);
    // Presence is asserted first so the dereference below happens only when both sides hold a
    // text.
    ASSERT_EQ(text.has_value(), c.text.has_value());
    if (text) { EXPECT_EQ(*text, *c.text); }
  }
  // The root's value is the fixed part: its signature, chosen version words and OS field must
  // match what referenceContent set.
  const auto fixed = platform::versionFixedFileInfo(block);
  ASSERT_TRUE(fixed.has_value());
  EXPECT_EQ(fixed->dwSignature, platform::VsFixedFileInfoSignature);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00070008u);
  EXPECT_EQ(fixed->dwFileOS, 0x40004u);
  // Querying the root path as a narrow string shows the root value is exactly the fixed part's
  // size.
  EXPECT_EQ(platform::queryVersionValue(block, std::string_view("\\"))->value.size(), platform::VsFixedFileInfoSize);
  EXPECT_EQ(platform::versionTranslations(block), (std::vector<std::uint32_t>{0x04E40409, 0x04E30419}));
}

// Every value the reader hands out lies inside the block, whatever a length says.
void expectValuesInside(std::span<const std::uint8_t> block) {
  // The paths reach the root, strings in both tables and the translation list, so the value and
  // children spans of every node kind get checked.
  static const std::u16string_view paths[] = {
      u"\\", u"\\StringFileInfo\\040904E4\\CompanyName", u"\\StringFileInfo\\040904E4\\Unicode",
      u"\\StringFileInfo\\041904E3\\ProductName", u"\\VarFileInfo\\Translation"};
  for (const auto path : paths) {
    const auto node = platform::queryVersionValue(block, path);
    if (!node) continue;
    // Both the value span and the children span must start and end inside the block; empty spans
    // are skipped because their data pointer need not point anywhere.
    for (const auto part : {node->value, node->children}) {
      if (part.empty()) continue;
      ASSERT_GE(part.data(), block.data());
      ASSERT_LE(part.data() + part.size(), block.data() + block.size());
    }
    (void)platform::versionText(*node);
  }
  (void)platform::versionFixedFileInfo(block);
  (void)platform::versionTranslations(block);
}

// Each 16-bit field set to 0, 1, 0xFFFF and a shorter cut of the block: every read stays
// inside (ASan sees the copy as its own allocation).
TEST(VersionBlock, DamagedLengthsAndCutsStayInside) {
  const auto block = readFile(fixture("llvm-rc-reference.bin"));
  // Every even offset is overwritten as a little-endian 16-bit word; v = 1 writes 01 00 and v =
  // 0xFFFF writes FF FF. Each damage starts from a fresh copy, so exactly one field is wrong at a
  // time.
  for (std::size_t off = 0; off + 2 <= block.size(); off += 2) {
    for (const std::uint16_t v : {0x0000, 0x0001, 0xFFFF}) {
      auto damaged = block;
      damaged[off] = static_cast<std::uint8_t>(v);
      damaged[off + 1] = static_cast<std::uint8_t>(v >> 8);
      SCOPED_TRACE(off);
      expectValuesInside(damaged);
    }
  }
  // Every prefix from zero bytes up to one byte short is copied into its own vector, so the
  // sanitizer knows its exact end.
  for (std::size_t n = 0; n < block.size(); ++n) {
    const std::vector<std::uint8_t> cut(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
    // The root claims more than there is: nothing at all.
    EXPECT_FALSE(platform::queryVersionValue(cut, std::string_view("\\")).has_value()) << n;
    expectValuesInside(cut);
  }
}

// ---- TVersionInfo on PE fixtures -----------------------------------------------------------------

TEST(VersionInfo, ReadsFixtures) {
  using L = TVersionLanguage;
  using C = TVersionCharSet;
  // Expected results per fixture; the invalid cases include a file without version data, a missing
  // file and a file that is not a program at all.
  const struct {
    const char* file;
    bool valid;
    const char* fileVersion;
    const char* productVersion;
    const char* productName;
    const char* key;
    L language;
    C charSet;
  } cases[] = {
      // No "FileVersion" / "ProductVersion" texts: the fixed versions, words read unsigned.
      {"no-file-version.dll", true, "2.5.1.7", "65535.32768.1.0", "No version texts", "040904E4", L::vlUSEnglish,
       C::vcsMultilingual},
      {"pe32plus.dll", true, "2.5.1.7", "65535.32768.1.0", "No version texts", "040904E4", L::vlUSEnglish,
       C::vcsMultilingual},
      // German in 1252: its own table, not the English decoy nor the Unicode one.
      {"german.dll", true, "3.1 (deutsch)", "3.1.0.0", "Lesegerät-Konfiguration", "040704E4", L::vlGerman,
       C::vcsMultilingual},
      {"lang-0000.dll", true, "1.0.0.0", "1.0.0.0", "neutral", "000004B0", L::vlUnknown, C::vcsUnicode},
      {"lang-0419.dll", true, "1.0.0.0", "1.0.0.0", "Считыватель", "041904E3", L::vlRussian, C::vcsCyrillic},
      {"lang-0422.dll", true, "1.0.0.0", "1.0.0.0", "Зчитувач", "042204E3", L::vlUnknown, C::vcsCyrillic},
      {"full.dll", true, "1.2.3.4-text", "1.2.3.4", "Middle", "040904E4", L::vlUSEnglish, C::vcsMultilingual},
      {"no-version.dll", false, "", "", "", "", L::vlUnknown, C::vcsUnknown},
      {"no-such-file.dll", false, "", "", "", "", L::vlUnknown, C::vcsUnknown},
      {"make_version_files.py", false, "", "", "", "", L::vlUnknown, C::vcsUnknown},
  };
  // Values("ProductName") must agree with ProductName(), and Data() is empty exactly when the info
  // is not valid.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TVersionInfo vi(fixture(c.file));
    EXPECT_EQ(vi.FileName(), fixture(c.file));
    EXPECT_EQ(vi.Valid(), c.valid);
    EXPECT_EQ(vi.FileVersion(), c.fileVersion);
    EXPECT_EQ(vi.ProductVersion(), c.productVersion);
    EXPECT_EQ(vi.ProductName(), c.productName);
    EXPECT_EQ(vi.Values("ProductName"), c.productName);
    EXPECT_EQ(vi.TranslationKey(), c.key);
    EXPECT_EQ(vi.VersionLanguage(), c.language);
    EXPECT_EQ(vi.VersionCharSet(), c.charSet);
    EXPECT_EQ(vi.Data().empty(), !c.valid);
    // An invalid info answers every accessor with zero, nullopt or an empty text rather than
    // failing.
    if (!c.valid) {
      EXPECT_EQ(vi.VersionNum(), 0);
      EXPECT_FALSE(vi.FixedFileInfo().has_value());
      EXPECT_FALSE(vi.Translation().has_value());
      EXPECT_EQ(vi.FileLongVersion(), TLongVersion{});
      for (const auto& text :
           {vi.Comments(), vi.CompanyName(), vi.FileDescription(), vi.InternalName(), vi.LegalCopyright(),
            vi.LegalTrademarks(), vi.OriginalFilename(), vi.SpecialBuild(), vi.PrivateBuild()})
        EXPECT_EQ(text, "");
    }
  }
}

TEST(VersionInfo, ReadsTheFirstVersionResourceAsItIs) {
  // The raw first version resource from the module must equal TVersionInfo's data; std::equal with
  // both ranges also requires the same length.
  const auto module = platform::TPeModule::open(fixture("german.dll"));
  ASSERT_NE(module, nullptr);
  ASSERT_FALSE(module->versionResources().empty());
  const auto data = module->versionResources().front().data;
  const TVersionInfo vi(fixture("german.dll"));
  EXPECT_TRUE(std::equal(vi.Data().begin(), vi.Data().end(), data.begin(), data.end()));
}

TEST(VersionInfo, LongVersionsAndTheirViews) {
  const TVersionInfo vi(fixture("no-file-version.dll"));
  ASSERT_TRUE(vi.Valid());
  const auto file = vi.FileLongVersion();  // 2.5.1.7
  EXPECT_EQ(file.All, (std::array<std::uint16_t, 4>{5, 2, 7, 1}));
  EXPECT_EQ(file.MS(), 0x00020005);
  EXPECT_EQ(file.LS(), 0x00010007);
  EXPECT_EQ(vi.VersionNum(), 0x00020005);
  // 65535.32768 packs to 0xFFFF8000, which MS() returns as a negative signed 32-bit value, while
  // the version text reads the words unsigned.
  const auto product = vi.ProductLongVersion();  // 65535.32768.1.0
  EXPECT_EQ(product.All, (std::array<std::uint16_t, 4>{32768, 65535, 0, 1}));
  EXPECT_EQ(product.MS(), static_cast<std::int32_t>(0xFFFF8000u));
  EXPECT_LT(product.MS(), 0);
  ASSERT_TRUE(vi.FixedFileInfo().has_value());
  EXPECT_EQ(vi.FixedFileInfo()->dwFileVersionLS, 0x00010007u);

  // setMS(-2) stores 0xFFFFFFFE: low word 0xFFFE into All[0], high word 0xFFFF into All[1];
  // setLS(0x00030004) stores 4 then 3.
  TLongVersion v;
  v.setMS(-2);
  v.setLS(0x00030004);
  EXPECT_EQ(v.All, (std::array<std::uint16_t, 4>{0xFFFE, 0xFFFF, 4, 3}));
  EXPECT_EQ(v.MS(), -2);
  // fromHalves(MS, LS) fills All with the same layout as the setters.
  EXPECT_EQ(TLongVersion::fromHalves(0x00010002, 0x00030004).All, (std::array<std::uint16_t, 4>{2, 1, 4, 3}));
}

TEST(VersionInfo, GermanQueriesItsOwnTablePath) {
  const TVersionInfo vi(fixture("german.dll"));
  ASSERT_TRUE(vi.Valid());
  // 0x04E40407 is code page 1252 in the high word and language 0x0407 in the low word; the path
  // key puts the language first, both as four hex digits, giving 040704E4.
  EXPECT_EQ(vi.Translation(), 0x04E40407u);
  const auto path = vi.VerValuePath("ProductName");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, u"\\StringFileInfo\\040704E4\\ProductName");
  EXPECT_EQ(platform::queryVersionText(vi.Data(), *path), u"Lesegerät-Konfiguration");
  EXPECT_EQ(vi.GetVerValue("ProductName"), "Lesegerät-Konfiguration");
  // The value name is matched without regard to case, as the block reader does for paths.
  EXPECT_EQ(vi.GetVerValue("productname"), "Lesegerät-Konfiguration");
}

TEST(VersionInfo, WithoutTranslationTheKeyIsEmpty) {
  // With no translation the key is empty and the path gets an empty segment; the reader skips
  // empty keys, so the path names no table and ProductName finds nothing, while FileVersion falls
  // back to the fixed 9.8.7.6.
  const auto vi = TVersionInfo::fromVersionData(usBlock({{"ProductName", "in a table"}}, {}));
  ASSERT_TRUE(vi.Valid());
  EXPECT_FALSE(vi.Translation().has_value());
  EXPECT_EQ(vi.TranslationKey(), "");
  EXPECT_EQ(vi.VerValuePath("ProductName"), u"\\StringFileInfo\\\\ProductName");
  EXPECT_EQ(vi.ProductName(), "");
  EXPECT_EQ(vi.FileVersion(), "9.8.7.6");
  EXPECT_EQ(vi.VersionLanguage(), TVersionLanguage::vlUnknown);
  EXPECT_EQ(vi.VersionCharSet(), TVersionCharSet::vcsUnknown);
}

TEST(VersionInfo, EveryStringProperty) {
  // The got array lists the twelve properties in the same order as values, so index i pairs each
  // accessor with the value it must return.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Comments", "c"},        {"CompanyName", "co"},    {"FileDescription", "fd"}, {"FileVersion", "fv"},
      {"InternalName", "in"},   {"LegalCopyright", "lc"}, {"LegalTrademarks", "lt"}, {"OriginalFilename", "of"},
      {"ProductVersion", "pv"}, {"ProductName", "pn"},    {"SpecialBuild", "sb"},    {"PrivateBuild", "pb"}};
  const auto vi = TVersionInfo::fromVersionData(usBlock(values));
  const std::string got[] = {vi.Comments(),       vi.CompanyName(),    vi.FileDescription(), vi.FileVersion(),
                             vi.InternalName(),   vi.LegalCopyright(), vi.LegalTrademarks(), vi.OriginalFilename(),
                             vi.ProductVersion(), vi.ProductName(),    vi.SpecialBuild(),    vi.PrivateBuild()};
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(got[i], values[i].second) << values[i].first;
  // An empty text falls back like a missing one.
  EXPECT_EQ(TVersionInfo::fromVersionData(usBlock({{"FileVersion", ""}})).FileVersion(), "9.8.7.6");
}

TEST(VersionInfo, ValueNamesUpTo230CharactersFit) {
  const std::string fits(230, 'N');
  const std::string tooLong(231, 'N');
  // 229 ASCII characters and one that takes two bytes in UTF-8 but one unit in the path.
  const std::string fitsWide = std::string(229, 'W') + "é";
  // All three names sit in the same table, so only their lengths decide the outcome.
  const auto vi = TVersionInfo::fromVersionData(usBlock({{fits, "fits"}, {tooLong, "too long"}, {fitsWide, "wide"}}));
  ASSERT_TRUE(vi.Valid());
  EXPECT_EQ(vi.VerValuePath(fits)->size(), TVersionInfo::MaxVerValuePath);
  EXPECT_EQ(vi.GetVerValue(fits), "fits");
  EXPECT_EQ(vi.GetVerValue(fitsWide), "wide");
  // Past the limit VerValuePath gives nullopt and GetVerValue returns an empty text.
  EXPECT_FALSE(vi.VerValuePath(tooLong).has_value());
  EXPECT_EQ(vi.GetVerValue(tooLong), "");
  // The value is there: only the path limit keeps it from GetVerValue.
  const std::u16string longPath = u"\\StringFileInfo\\040904E4\\" + std::u16string(231, u'N');
  // A direct query has no length limit and still finds the 231-character name.
  EXPECT_EQ(platform::queryVersionText(vi.Data(), longPath), u"too long");
}

TEST(VersionInfo, EnumerationsMapEveryIdentifier) {
  using L = TVersionLanguage;
  // Identifiers without a member map to vlUnknown; 0x10409 shows the whole value is used, not just
  // its low 16 bits, since it does not map to US English.
  const std::pair<std::uint32_t, L> languages[] = {
      // clang-format off
      {0x0401, L::vlArabic},           {0x0402, L::vlBulgarian},        {0x0403, L::vlCatalan},
      {0x0404, L::vlTraditionalChinese}, {0x0405, L::vlCzech},          {0x0406, L::vlDanish},
      {0x0407, L::vlGerman},           {0x0408, L::vlGreek},            {0x0409, L::vlUSEnglish},
      {0x040A, L::vlCastilianSpanish}, {0x040B, L::vlFinnish},          {0x040C, L::vlFrench},
      {0x040D, L::vlHebrew},           {0x040E, L::vlHungarian},        {0x040F, L::vlIcelandic},
      {0x0410, L::vlItalian},          {0x0411, L::vlJapanese},         {0x0412, L::vlKorean},
      {0x0413, L::vlDutch},            {0x0414, L::vlNorwegianBokmel},  {0x0415, L::vlPolish},
      {0x0416, L::vlBrazilianPortuguese}, {0x0417, L::vlRhaetoRomanic}, {0x0418, L::vlRomanian},
      {0x0419, L::vlRussian},          {0x041A, L::vlCroatoSerbian},    {0x041B, L::vlSlovak},
      {0x041C, L::vlAlbanian},         {0x041D, L::vlSwedish},          {0x041E, L::vlThai},
      {0x041F, L::vlTurkish},          {0x0420, L::vlUrdu},             {0x0421, L::vlBahasa},
      {0x0804, L::vlSimplifiedChinese}, {0x0807, L::vlSwissGerman},     {0x0809, L::vlUKEnglish},
      {0x080A, L::vlMexicanSpanish},   {0x080C, L::vlBelgianFrench},    {0x0810, L::vlSwissItalian},
      {0x0813, L::vlBelgianDutch},     {0x0814, L::vlNorwegianNynorsk}, {0x0816, L::vlPortuguese},
      {0x081A, L::vlSerboCroatian},    {0x0C0C, L::vlCanadianFrench},   {0x100C, L::vlSwissFrench},
      {0x0000, L::vlUnknown},          {0x0422, L::vlUnknown},          {0x0C0A, L::vlUnknown},
      {0x0019, L::vlUnknown},          {0xFFFF, L::vlUnknown},          {0x10409, L::vlUnknown},
      // clang-format on
  };
  for (const auto& [id, member] : languages) EXPECT_EQ(versionLanguageOf(id), member) << std::hex << id;

  using C = TVersionCharSet;
  // Code page 0 maps to ASCII; code pages not listed, such as 65001 and 437, map to vcsUnknown.
  const std::pair<std::uint32_t, C> charSets[] = {
      {0, C::vcsASCII},       {932, C::vcsJapan},         {949, C::vcsKorea},
      {950, C::vcsTaiwan},    {1200, C::vcsUnicode},      {1250, C::vcsEasternEuropean},
      {1251, C::vcsCyrillic}, {1252, C::vcsMultilingual}, {1253, C::vcsGreek},
      {1254, C::vcsTurkish},  {1255, C::vcsHebrew},       {1256, C::vcsArabic},
      {1257, C::vcsUnknown},  {65001, C::vcsUnknown},     {437, C::vcsUnknown},
  };
  for (const auto& [id, member] : charSets) EXPECT_EQ(versionCharSetOf(id), member) << id;

  // Through a translation: language in the low word, code page in the high word.
  const auto vi = TVersionInfo::fromVersionData(usBlock({}, {{0x0C0C, 1250}}));
  // 0x0C0C in the low word gives Canadian French and code page 1250 in the high word gives Eastern
  // European.
  EXPECT_EQ(vi.VersionLanguage(), L::vlCanadianFrench);
  EXPECT_EQ(vi.VersionCharSet(), C::vcsEasternEuropean);
}

// Damaged copies of full.dll (CompanyName, FileVersion, ProductName "Middle", Comments, in that
// order): what stays readable, and nothing read outside.
TEST(VersionInfo, DamagedResources) {
  // Each damaged copy lists the four texts that must still read and whether the fixed part
  // survives.
  const struct {
    const char* file;
    bool valid;
    const char* company;
    const char* fileVersion;
    const char* product;
    const char* comments;
    bool fixed;
  } cases[] = {
      {"full.dll", true, "First", "1.2.3.4-text", "Middle", "Last", true},
      {"damaged-root-length.dll", false, "", "", "", "", false},
      {"damaged-root-short.dll", false, "", "", "", "", false},
      {"damaged-resource-size.dll", false, "", "", "", "", false},
      // A damaged String ends its table: the ones before it stay.
      {"damaged-string-length.dll", true, "First", "1.2.3.4-text", "", "", true},
      {"damaged-string-zero.dll", true, "First", "1.2.3.4-text", "", "", true},
      // A value longer than its node is cut at the node's end.
      {"damaged-value-past-node.dll", true, "First", "1.2.3.4-text", "MiddleX", "Last", true},
      // No translation: no key, no text; the fixed version still answers.
      {"damaged-unterminated-key.dll", true, "", "1.2.3.4", "", "", true},
      {"damaged-fixed-signature.dll", true, "First", "1.2.3.4-text", "Middle", "Last", false},
      // The root's value claims 8 bytes: no fixed part, and its children are read from inside it.
      {"damaged-fixed-short.dll", true, "", "0.0.0.0", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TVersionInfo vi(fixture(c.file));
    EXPECT_EQ(vi.Valid(), c.valid);
    EXPECT_EQ(vi.CompanyName(), c.company);
    EXPECT_EQ(vi.FileVersion(), c.fileVersion);
    EXPECT_EQ(vi.ProductName(), c.product);
    EXPECT_EQ(vi.Comments(), c.comments);
    EXPECT_EQ(vi.FixedFileInfo().has_value(), c.fixed);
    // A valid info without a fixed part reports version number zero.
    if (c.valid && !c.fixed) { EXPECT_EQ(vi.VersionNum(), 0); }
  }
}

TEST(VersionInfo, VerFileDateIsTheFileTime) {
  // The fixture is copied so that setting its time changes only the copy.
  TempDir dir;
  const auto copy = dir / "copy.dll";
  fs::copy_file(fixture("no-version.dll"), copy);
  const auto when = std::chrono::sys_days(std::chrono::year(2021) / 3 / 4) + std::chrono::hours(5) +
                    std::chrono::minutes(6) + std::chrono::seconds(7);
  // from_sys converts the system time to the file clock; VerFileDate must give back the same
  // system time point.
  fs::last_write_time(copy, std::chrono::file_clock::from_sys(when));
  const TVersionInfo vi(copy);
  EXPECT_FALSE(vi.Valid());  // no version data, yet a date
  EXPECT_EQ(vi.VerFileDate(), when);
  // A missing file and an info built only from data both report a default time point.
  EXPECT_EQ(TVersionInfo(dir / "missing.dll").VerFileDate(), std::chrono::system_clock::time_point{});
  EXPECT_EQ(TVersionInfo::fromVersionData(usBlock({})).VerFileDate(), std::chrono::system_clock::time_point{});
}

TEST(VersionInfo, SettingFileNameReadsAgain) {
  // Each setFileName replaces all state: a file without version data clears the data and texts,
  // and the next file is read afresh, including its language.
  TVersionInfo vi(fixture("german.dll"));
  ASSERT_EQ(vi.ProductName(), "Lesegerät-Konfiguration");
  vi.setFileName(fixture("no-version.dll"));
  EXPECT_EQ(vi.FileName(), fixture("no-version.dll"));
  EXPECT_FALSE(vi.Valid());
  EXPECT_TRUE(vi.Data().empty());
  EXPECT_EQ(vi.ProductName(), "");
  EXPECT_EQ(vi.FileVersion(), "");
  vi.setFileName(fixture("lang-0419.dll"));
  EXPECT_TRUE(vi.Valid());
  EXPECT_EQ(vi.ProductName(), "Считыватель");
  EXPECT_EQ(vi.VersionLanguage(), TVersionLanguage::vlRussian);
  vi.setFileName(fixture("no-file-version.dll"));
  EXPECT_EQ(vi.FileVersion(), "2.5.1.7");
  EXPECT_EQ(vi.VersionLanguage(), TVersionLanguage::vlUSEnglish);
}

// ---- our own programs ------------------------------------------------------------------------

constexpr std::uint16_t OwnWords[4] = {ZAT_VERSION_WORDS};  // major, minor, release, build

// Checks an info against the build's version macros and the fixed texts embedded in our programs,
// plus the raw embedded block.
void expectOwnValues(const TVersionInfo& vi) {
  ASSERT_TRUE(vi.Valid());
  EXPECT_EQ(vi.ProductName(), "ZAT-xx reader configuration utility");
  EXPECT_EQ(vi.FileVersion(), ZAT_VERSION_TEXT);
  EXPECT_EQ(vi.ProductVersion(), ZAT_VERSION_TEXT);
  EXPECT_EQ(vi.CompanyName(), "zatconfig developers");
  EXPECT_EQ(vi.LegalCopyright(), "Copyright (C) 2026 zatconfig developers");
  EXPECT_EQ(vi.FileDescription(), "Configuration utility for ZAT-xx access-control card readers");
  EXPECT_EQ(vi.InternalName(), "zatconfig");
  EXPECT_EQ(vi.OriginalFilename(), "zatconfig");
  EXPECT_FALSE(vi.Comments().empty());
  // The major word is shifted into the high half of MS with minor below it, and release and build
  // likewise form LS.
  const auto expected = TLongVersion::fromHalves(static_cast<std::uint32_t>(OwnWords[0] << 16 | OwnWords[1]),
                                                 static_cast<std::uint32_t>(OwnWords[2] << 16 | OwnWords[3]));
  EXPECT_EQ(vi.FileLongVersion(), expected);
  EXPECT_EQ(vi.ProductLongVersion(), expected);
  // US English with code page 1252, packed with the code page high: 0x04E40409.
  EXPECT_EQ(vi.Translation(), 0x04E40409u);
  EXPECT_EQ(vi.VersionLanguage(), TVersionLanguage::vlUSEnglish);
  EXPECT_EQ(vi.VersionCharSet(), TVersionCharSet::vcsMultilingual);
  // The block itself; a section may carry padding after it.
  const auto own = ProgramVersionBlock();
  // Only the prefix is compared, since the data read from the file may be longer than the block.
  ASSERT_GE(vi.Data().size(), own.size());
  EXPECT_TRUE(std::equal(own.begin(), own.end(), vi.Data().begin()));
}

TEST(OwnVersion, TheRunningProgramReadsItsEmbeddedBlock) {
  // The running program is read from its own file, so the file time is set and the name ends in
  // this test's name.
  const auto own = OwnVersionInfo();
  EXPECT_EQ(own.FileName(), ProgramFileName());
  EXPECT_EQ(fs::path(own.FileName()).filename(), "test_version_info");
  EXPECT_NE(own.VerFileDate(), std::chrono::system_clock::time_point{});
  expectOwnValues(own);
  // The same values must come from /proc/self/exe, a symlink to the program and the raw block
  // alone.
  expectOwnValues(TVersionInfo("/proc/self/exe"));
  // The same file under another name is still the running program.
  TempDir dir;
  fs::create_symlink(ProgramFileName(), dir / "link");
  expectOwnValues(TVersionInfo(dir / "link"));
  const auto block = ProgramVersionBlock();
  expectOwnValues(TVersionInfo::fromVersionData({block.begin(), block.end()}));
}

// Another of our program files (here: a copy of this one) carries its block in ".zatver".
TEST(OwnVersion, ProgramFilesCarryTheBlockInTheirSection) {
  // A copy of the executable, not the running program, is read through its section.
  TempDir dir;
  const auto copy = dir / "copy";
  fs::copy_file(ProgramFileName(), copy);
  expectOwnValues(TVersionInfo(copy));

  // The search includes the terminator so only the exact name matches; the character just before
  // the terminator is overwritten, and each search resumes from the changed spot, which no longer
  // matches.
  auto bytes = readFile(copy);
  const char name[] = ".zatver";  // with its terminator
  std::size_t renamed = 0;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), name, name + sizeof name)) != bytes.end(); ++renamed)
    *(it + sizeof name - 2) = 'X';
  ASSERT_GT(renamed, 0u);
  writeFile(dir / "renamed", bytes);
  // Without a section under exactly that name the copy has no version data.
  EXPECT_FALSE(TVersionInfo(dir / "renamed").Valid());

  bytes.resize(4096);  // the section headers lie at the end
  writeFile(dir / "cut", bytes);
  EXPECT_FALSE(TVersionInfo(dir / "cut").Valid());
}

TEST(OwnVersion, SectionOfElf32AndElf64) {
  // Both object files carry the reference block in the version section, one of each ELF class.
  const auto block = readFile(fixture("llvm-rc-reference.bin"));
  for (const char* file : {"elf64-section.o", "elf32-section.o"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(platform::readElfSection(readFile(fixture(file)), platform::ElfVersionSection), block);
    // A name that is only a prefix of the section's name must not match.
    EXPECT_FALSE(platform::readElfSection(readFile(fixture(file)), ".zatve").has_value());
    const TVersionInfo vi(fixture(file));
    EXPECT_EQ(vi.CompanyName(), "zatconfig developers");
    EXPECT_EQ(vi.FileVersion(), "1.2.3.4");
  }
}

}  // namespace
}  // namespace zat
