// SPDX-License-Identifier: Apache-2.0
// The resource-module reader on modules linked by lld-link (PE32, PE32+) and on damaged copies,
// and the locale data behind language names and code pages.
#include "platform/Locale.h"
#include "platform/PeResources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#include "CraftedPe.h"

namespace zat::platform {
namespace {

// Joins the fixture directory fixed at build time by ZAT_I18N_FIXTURES with the file name.
std::string fixture(const std::string& name) { return std::string(ZAT_I18N_FIXTURES) + "/" + name; }

// Turns at most n leading bytes of a resource into text; clamping to b.size() keeps a short
// resource from being read past its end, so a 4-byte resource yields 4 characters even when 8 are
// asked for.
std::string asText(std::span<const std::uint8_t> b, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(b.data()), std::min(n, b.size()));
}

// Every resource handed out must lie inside the module's own bytes.
void expectInside(const TPeModule& m) {
  const auto all = m.bytes();
  // Both lists the module hands out are walked, so a span built from damaged directory data in
  // either one fails here.
  for (const auto* list : {&m.rcDataResources(), &m.versionResources()}) {
    for (const auto& r : *list) {
      EXPECT_GE(r.data.data(), all.data());
      // The end may equal the end of the module, since one past the last byte is a valid end for a
      // resource stored at the very end of the file.
      EXPECT_LE(r.data.data() + r.data.size(), all.data() + all.size());
    }
  }
}

// Both fixtures must give the same header resource, so the walk from headers to sections to the
// resource directory is checked against both optional-header layouts.
TEST(PeModule, ReadsPe32AndPe32Plus) {
  struct Case {
    const char* file;
    bool plus;
    std::uint16_t machine;
  } cases[] = {{"main.lc3", false, 0x14C}, {"pe32plus.lc3", true, 0x8664}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PeOpenError err{};
    const auto m = TPeModule::open(fixture(c.file), &err);
    // The error code is printed as an integer so a failure shows which stage refused the fixture.
    ASSERT_NE(m, nullptr) << static_cast<int>(err);
    EXPECT_EQ(m->isPe32Plus(), c.plus);
    EXPECT_EQ(m->machine(), c.machine);
    // findRcData returns an optional span over the named RCDATA entry; the first 8 bytes of the
    // header resource must read LCHEADER.
    const auto header = m->findRcData("LCHEADE3");
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(asText(*header, 8), "LCHEADER");
    expectInside(*m);
  }
}

TEST(PeModule, FindsRcDataByNameWithoutRegardToCase) {
  const auto m = TPeModule::open(fixture("main.lc3"));
  ASSERT_NE(m, nullptr);
  const auto header = m->findRcData("LCHEADE3");
  const auto card = m->findRcData("TfrmCreateCard");  // stored in mixed case
  ASSERT_TRUE(header && card);
  for (const char* name : {"lcheade3", "LcHeade3"}) {
    const auto r = m->findRcData(name);
    ASSERT_TRUE(r.has_value()) << name;
    // Comparing data pointers rather than contents proves each spelling finds the very same entry
    // and not an equal copy.
    EXPECT_EQ(r->data(), header->data()) << name;
  }
  for (const char* name : {"TFRMCREATECARD", "tfrmcreatecard"}) {
    const auto r = m->findRcData(name);
    ASSERT_TRUE(r.has_value()) << name;
    EXPECT_EQ(r->data(), card->data()) << name;
  }
  // A name made of decimal digits finds an entry, so a numeric ID can be asked for as text; the
  // misses below show the match is exact apart from case: a leading zero, a digit or letter too
  // few or too many, a trailing space and the empty name all fail.
  EXPECT_TRUE(m->findRcData("65139").has_value());
  for (const char* name : {"065139", "6513", "LCHEADE", "LCHEADE33", "", "TFRMMAIN "})
    EXPECT_FALSE(m->findRcData(name).has_value()) << '"' << name << '"';
  // Upper-casing reaches past ASCII to Cyrillic letters, while the underscore stays as it is.
  EXPECT_EQ(upperResourceName(u"tfrmMain_ёж"), u"TFRMMAIN_ЁЖ");
}

TEST(PeModule, ListsRcDataAndVersionResources) {
  const auto m = TPeModule::open(fixture("main.lc3"));
  ASSERT_NE(m, nullptr);
  // The main fixture holds 18 RCDATA entries and exactly one version resource.
  EXPECT_EQ(m->rcDataResources().size(), 18u);
  ASSERT_EQ(m->versionResources().size(), 1u);
  const auto& v = m->versionResources().front();
  // The version resource carries the numeric ID 1, not a name.
  EXPECT_TRUE(v.name.isId);
  EXPECT_EQ(v.name.id, 1);
  // VS_VERSIONINFO: its own length first, then the key "VS_VERSION_INFO" in UTF-16 at byte 6.
  ASSERT_GE(v.data.size(), 40u);
  // The little-endian 16-bit length at the start must equal the span size, so the reader hands out
  // exactly the resource's own bytes, no more and no less.
  EXPECT_EQ(v.data[0] | (v.data[1] << 8), static_cast<int>(v.data.size()));
  std::u16string key;
  // Collects UTF-16LE code units from byte 6 while i + 1 < 36, so i runs 6, 8, …, 34: 15
  // characters, the length of VS_VERSION_INFO.
  for (std::size_t i = 6; i + 1 < 36; i += 2) key += static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
  EXPECT_EQ(key, u"VS_VERSION_INFO");
}

// Each buffer is refused before any resource is read; NotPe means no usable PE signature,
// BadHeaders means a signature is there but the headers after it cannot be used.
TEST(PeModule, RefusesWhatIsNoPeImage) {
  std::vector<std::uint8_t> dosOnly(64, 0);
  dosOnly[0] = 'M', dosOnly[1] = 'Z';
  // Builds an MZ buffer whose 32-bit little-endian e_lfanew at 0x3C holds lfanew, and writes PE
  // there only when the 4-byte signature fits; with 0xFFFFFFF0 nothing is written and the buffer
  // must still come back as NotPe.
  auto peAt = [](std::uint32_t lfanew, std::size_t size) {
    std::vector<std::uint8_t> b(size, 0);
    b[0] = 'M', b[1] = 'Z';
    for (int i = 0; i < 4; ++i) b[0x3C + i] = static_cast<std::uint8_t>(lfanew >> (8 * i));
    if (lfanew + 4 <= size) b[lfanew] = 'P', b[lfanew + 1] = 'E';
    return b;
  };
  // 64 + 4 + 20 = 88, so the buffer ends exactly after the signature and the COFF header.
  auto noOptional = peAt(64, 88);  // PE signature and COFF header, no optional header
  // 400 bytes leave room for the optional header, so the refusal has to come from the header
  // fields set below.
  auto badMagic = peAt(64, 400);
  badMagic[64 + 20] = 0x20;  // SizeOfOptionalHeader 32
  badMagic[64 + 24] = 0x0B;  // magic 0x010B
  badMagic[64 + 25] = 0x03;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    PeOpenError error;
  } cases[] = {
      {"empty", {}, PeOpenError::NotPe},
      {"text", {'h', 'e', 'l', 'l', 'o'}, PeOpenError::NotPe},
      {"MZ only", {'M', 'Z'}, PeOpenError::NotPe},
      {"DOS header without PE", dosOnly, PeOpenError::NotPe},
      {"PE header past the end", peAt(0xFFFFFFF0u, 64), PeOpenError::NotPe},
      {"no optional header", noOptional, PeOpenError::BadHeaders},
      {"unknown optional header", badMagic, PeOpenError::BadHeaders},
  };
  for (auto& c : cases) {
    // err is reset for every case so a code left from the previous case cannot make it pass.
    PeOpenError err{};
    EXPECT_EQ(TPeModule::fromBytes(c.bytes, &err), nullptr) << c.what;
    EXPECT_EQ(err, c.error) << c.what;
  }
  PeOpenError err{};
  // A missing path fails before any parsing, so its code is CannotRead rather than NotPe.
  EXPECT_EQ(TPeModule::open(fixture("no-such-file.lc3"), &err), nullptr);
  EXPECT_EQ(err, PeOpenError::CannotRead);
}

TEST(PeModule, DamagedFilesYieldLessNeverMore) {
  // A file cut short and a directory that loops are refused with their reason; other damage
  // costs the resources it touches.
  struct Case {
    const char* file;
    PeOpenError error;
    bool header;
    // Each flag says whether the named entry must still be found after the damage.
    bool message;  // 65139
    bool last;     // 65150, the last data in the file
  } cases[] = {
      {"damaged-truncated-dir.lc3", PeOpenError::Truncated, false, false, false},
      {"damaged-truncated-data.lc3", PeOpenError::Truncated, false, false, false},
      {"damaged-lfanew.lc3", PeOpenError::NotPe, false, false, false},
      {"damaged-sections.lc3", PeOpenError::BadHeaders, false, false, false},
      {"damaged-optsize.lc3", PeOpenError::BadHeaders, false, false, false},
      {"damaged-rsrc-rva.lc3", PeOpenError::None, false, false, false},
      {"damaged-rawptr.lc3", PeOpenError::Truncated, false, false, false},
      {"damaged-loop-type.lc3", PeOpenError::BadResources, false, false, false},
      {"damaged-loop-name.lc3", PeOpenError::BadResources, false, false, false},
      {"damaged-count.lc3", PeOpenError::None, true, true, true},
      {"damaged-name-length.lc3", PeOpenError::None, false, true, true},
      {"damaged-name-offset.lc3", PeOpenError::None, false, true, true},
      {"damaged-data-size.lc3", PeOpenError::None, false, true, true},
      {"damaged-data-rva.lc3", PeOpenError::None, true, false, true},
  };
  // damaged-rsrc-rva opens with None yet finds nothing: a bad resource directory address costs all
  // resources rather than the file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    PeOpenError err{};
    const auto m = TPeModule::open(fixture(c.file), &err);
    EXPECT_EQ(err, c.error);
    // A module comes back exactly when the error is None, so a refused file never yields a partial
    // module.
    ASSERT_EQ(m != nullptr, c.error == PeOpenError::None);
    if (!m) continue;
    EXPECT_EQ(m->findRcData("LCHEADE3").has_value(), c.header);
    EXPECT_EQ(m->findRcData("65139").has_value(), c.message);
    EXPECT_EQ(m->findRcData("65150").has_value(), c.last);
    // Even the damaged files that open must never hand out a span reaching outside the file.
    expectInside(*m);
  }
}

TEST(PeModule, DirectoriesThatAskForMoreThanTheFileHoldsAreRefused) {
  // 1 MiB modules whose directory tables would be read over and over (quadratic work) if the
  // reader followed them; an ordinary module of the same size shows the builder itself is sound.
  using zat::testing::CraftedDirectory;
  struct Case {
    const char* what;
    CraftedDirectory kind;
    PeOpenError error;
  } cases[] = {
      {"one table as its own type, name and language level", CraftedDirectory::SelfLoop, PeOpenError::BadResources},
      {"full tables each one entry after the last", CraftedDirectory::Overlapping, PeOpenError::BadResources},
      {"ordinary", CraftedDirectory::Ordinary, PeOpenError::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PeOpenError err{};
    // fromBytes parses the crafted image from memory, with no file involved.
    const auto m = TPeModule::fromBytes(zat::testing::craftedResourceModule(c.kind), &err);
    EXPECT_EQ(err, c.error);
    ASSERT_EQ(m != nullptr, c.error == PeOpenError::None);
    if (!m) continue;
    // Only the ordinary module gets here; its one RCDATA entry is named a and begins with DATA.
    const auto data = m->findRcData("a");
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(asText(*data, 8), "DATA");
  }
}

TEST(PeModule, OpensOnlyRegularFilesOfBoundedSize) {
  // The process ID in the folder name keeps concurrent runs of the test apart.
  const std::string dir = ::testing::TempDir() + "zat_pe_open_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/fifo.lc3";
  // Opening a FIFO for reading would wait for a writer; the case below expects a refusal instead.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir + "/big.lc3";
  {
    std::ofstream out(big, std::ios::binary);
    out.seekp(static_cast<std::streamoff>(TPeModule::MaxFileSize));  // one byte over the cap
    out.put('\0');
  }
  struct Case {
    std::string path;
    PeOpenError error;
    // The system error reported through open's third out parameter, set even for refusals the
    // reader makes itself such as TooLarge.
    std::errc io;
  } cases[] = {
      {fifo, PeOpenError::NotRegular, std::errc::invalid_argument},  // refused, not waited on
      {dir, PeOpenError::NotRegular, std::errc::is_a_directory},
      {big, PeOpenError::TooLarge, std::errc::file_too_large},
      {dir + "/missing.lc3", PeOpenError::CannotRead, std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PeOpenError err{};
    std::error_code io;
    EXPECT_EQ(TPeModule::open(c.path, &err, &io), nullptr);
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(io, std::make_error_code(c.io));
    // Each refusal must have a description of its own, not the text used for NotPe.
    EXPECT_NE(std::string(describePeOpenError(err)), describePeOpenError(PeOpenError::NotPe));
  }
  // remove_all also deletes the FIFO and the large file inside the folder.
  std::filesystem::remove_all(dir);
}

TEST(PeModule, KeepsWhatItReadWhenTheFileIsReplaced) {
  const auto path = ::testing::TempDir() + "pe_replaced-" + std::to_string(getpid()) + ".lc3";
  std::filesystem::copy_file(fixture("main.lc3"), path, std::filesystem::copy_options::overwrite_existing);
  const auto m = TPeModule::open(path);
  ASSERT_NE(m, nullptr);
  const auto before = m->findRcData("65139");
  ASSERT_TRUE(before.has_value());
  // The bytes are copied now, because before is a span into the module's own memory.
  const std::vector<std::uint8_t> saved(before->begin(), before->end());
  {
    // Truncating the file and writing other text while the module is alive must not change what
    // the module returns.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "replaced";
  }
  const auto after = m->findRcData("65139");
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(std::vector<std::uint8_t>(after->begin(), after->end()), saved);
  std::filesystem::remove(path);
}

// Code page 0 stands for no ANSI code page, given both to Unicode-only languages and to LCIDs with
// no mapping.
TEST(Locale, NamesAndCodePagesByLcid) {
  struct Case {
    std::uint32_t lcid;
    const char* locale;
    const char* english;
    const char* native;
    std::uint32_t codePage;
  } cases[] = {
      {1033, "en_US", "English (United States)", "English (United States)", 1252},
      {1049, "ru_RU", "Russian (Russia)", "Русский (Россия)", 1251},
      {1058, "uk_UA", "Ukrainian (Ukraine)", "Українська (Україна)", 1251},
      {1031, "de_DE", "German (Germany)", "Deutsch (Deutschland)", 1252},
      {1045, "pl_PL", "Polish (Poland)", "Polski (Polska)", 1250},
      {0x0C1A, "sr_Cyrl_CS", "Serbian (Cyrillic, Serbia)", "Српски (ћирилица, Србија)", 1251},
      {0x081A, "sr_Latn_CS", "Serbian (Latin, Serbia)", "Srpski (latinica, Srbija)", 1250},
      {1032, "el_GR", "Greek (Greece)", "Ελληνικά (Ελλάδα)", 1253},
      {1041, "ja_JP", "Japanese (Japan)", "日本語 (日本)", 932},
      {2052, "zh_CN", "Chinese (China)", "中文（中国）", 936},
      {1081, "hi_IN", "Hindi (India)", "हिन्दी (भारत)", 0},  // Unicode only
      {0, "", "", "", 0},
      {12345, "", "", "", 0},  // ICU would fall back to the primary language
  };
  // An unknown LCID, 0 included, must give empty strings and code page 0 rather than a nearby
  // locale.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lcid);
    EXPECT_EQ(localeForLcid(c.lcid), c.locale);
    EXPECT_EQ(englishLanguageName(c.lcid), c.english);
    EXPECT_EQ(nativeLanguageName(c.lcid), c.native);
    EXPECT_EQ(defaultAnsiCodePage(c.lcid), c.codePage);
  }
}

// uloc_setDefault changes ICU's process-wide default locale, which languageName uses when no
// display locale is given; the test puts it back to en_US so later tests see English.
TEST(Locale, NamesInTheUserInterfaceLanguage) {
  UErrorCode st = U_ZERO_ERROR;
  uloc_setDefault("de_DE", &st);
  EXPECT_EQ(languageName(1049), "Russisch (Russland)");
  uloc_setDefault("en_US", &st);
  EXPECT_EQ(languageName(1049), "Russian (Russia)");
  // An explicit display locale wins over the default locale.
  EXPECT_EQ(languageName(1049, "uk"), "російська (Росія)");
}

}  // namespace
}  // namespace zat::platform
