// SPDX-License-Identifier: Apache-2.0
// The language file and the message side of the service: what makes a file a language file,
// which entry answers for which language, the redirection of the message lookup and its
// fallbacks.
#include "LanguageFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zat {
namespace {

using testing::fixture;
using testing::LanguageTest;

constexpr std::uint32_t Ru = 1049, En = 1033, Uk = 1058;

TEST_F(LanguageTest, WhatMakesALanguageFile) {
  struct Case {
    const char* file;
    TLcFile::Status status;
    std::int32_t loadEn;  // LcLoadLanguage for 1033
  } cases[] = {
      {"main.lc3", TLcFile::Status::Ok, 1},
      {"pe32plus.lc3", TLcFile::Status::Ok, 1},
      {"opts1.lc3", TLcFile::Status::Ok, 1},
      {"empty.lc3", TLcFile::Status::Ok, 0},           // header of exactly 16 bytes, no language
      {"negative-count.lc3", TLcFile::Status::Ok, 0},  // a count below 0 offers nothing
      {"short-count.lc3", TLcFile::Status::Ok, 1},     // 1033 lies inside the resource
      {"no-header.lc3", TLcFile::Status::NoHeader, -1},
      {"wrong-type.lc3", TLcFile::Status::NoHeader, -1},  // LCHEADE3, but not RT_RCDATA
      {"short-header.lc3", TLcFile::Status::ShortHeader, -1},
      {"bad-sign.lc3", TLcFile::Status::BadSignature, -1},
      // Cut short, or a directory that loops: refused as a whole, not read in part.
      {"damaged-truncated-dir.lc3", TLcFile::Status::NotMappable, -1},
      {"damaged-truncated-data.lc3", TLcFile::Status::NotMappable, -1},
      {"damaged-loop-type.lc3", TLcFile::Status::NotMappable, -1},
      {"damaged-loop-name.lc3", TLcFile::Status::NotMappable, -1},
      {"damaged-sections.lc3", TLcFile::Status::NotMappable, -1},
      {"lcres.py", TLcFile::Status::NotMappable, -1},
      {"no-such-file.lc3", TLcFile::Status::NotMappable, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TLcFile::Status st{};
    const auto f = TLcFile::open(fixture(c.file), &st);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(f != nullptr, c.status == TLcFile::Status::Ok);
    EXPECT_EQ(LcLoadLanguage(fixture(c.file), En, nullptr, nullptr), c.loadEn);
    EXPECT_EQ(CurrentLcf != nullptr, c.loadEn == 1);
    EXPECT_EQ(ResStringLookup == &LcLoadResString, c.loadEn == 1);
    if (c.loadEn < 1) { EXPECT_EQ(ResString(txt::Code), "Code="); }
  }
}

TEST_F(LanguageTest, MessageTextsPerLanguage) {
  const std::optional<std::string> builtIn;  // the program's own text
  struct Case {
    const char* file;
    std::uint32_t lcid;
    int id;
    std::optional<std::string> text;
  } cases[] = {
      {"main.lc3", Ru, 65139, "Code (ru)"},
      {"main.lc3", En, 65139, "Code (en)"},
      {"main.lc3", Uk, 65139, "Code (uk)"},
      // The leading double quote is dropped, once; a closing one stays; a lone one reads empty.
      {"main.lc3", Ru, 65140, "Port opened (ru)"},
      {"main.lc3", En, 65140, "Port opened (en)\""},
      {"main.lc3", Uk, 65140, ""},
      // Length 0 is the empty text; -1 and an offset outside the resource give the built-in text.
      {"main.lc3", Ru, 65141, ""},
      {"main.lc3", En, 65141, builtIn},
      {"main.lc3", Uk, 65141, builtIn},
      // A table of one entry: the later languages' entries would lie in the text.
      {"main.lc3", Ru, 65142, std::string("\x10\0\x04\0en", 6)},
      {"main.lc3", En, 65142, builtIn},
      {"main.lc3", Uk, 65142, builtIn},
      // Negative offset, length past the end, odd length.
      {"main.lc3", Ru, 65143, builtIn},
      {"main.lc3", En, 65143, builtIn},
      {"main.lc3", Uk, 65143, "ab"},
      {"main.lc3", En, 65144, builtIn},  // no resource
      // Bit 0 of the options: the first language's text is entry 1.
      {"opts1.lc3", En, 65139, "Code (en)"},
      {"opts1.lc3", Ru, 65139, "Code (ru)"},
      // The first occurrence of an LCID gives its position.
      {"dup.lc3", En, 65139, "en first"},
      {"dup.lc3", Ru, 65139, "ru"},
      {"short-count.lc3", Ru, 65139, "Code (ru)"},
      {"pe32plus.lc3", Uk, 65139, "Code (uk, x64)"},
      {"damaged-data-rva.lc3", En, 65139, builtIn},
      {"damaged-data-rva.lc3", En, 65140, "Port opened (en)\""},
      {"damaged-count.lc3", En, 65139, "Code (en)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.lcid) + " " + std::to_string(c.id));
    ASSERT_EQ(LcLoadLanguage(fixture(c.file), c.lcid, nullptr, nullptr), 1);
    EXPECT_EQ(ResString(c.id), c.text.value_or(BuiltInResString(c.id)));
  }
}

std::string previousLookup(int id) { return "previous " + std::to_string(id); }

TEST_F(LanguageTest, ALanguageFileThatIsNoRegularFileIsRefusedAtOnce) {
  // The program reads its language file at start: a FIFO in its place must not make it wait
  // for a writer, and a folder is no file either. Both leave the built-in texts.
  const std::string dir = ::testing::TempDir() + "zat_lc_fifo_" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/folder.lc3");
  ASSERT_EQ(::mkfifo((dir + "/fifo.lc3").c_str(), 0600), 0);
  for (const char* name : {"/fifo.lc3", "/folder.lc3"}) {
    SCOPED_TRACE(name);
    TLcFile::Status st{};
    platform::PeOpenError pe{};
    EXPECT_EQ(TLcFile::open(dir + name, &st, &pe), nullptr);
    EXPECT_EQ(st, TLcFile::Status::NotMappable);
    EXPECT_EQ(pe, platform::PeOpenError::NotRegular);
    EXPECT_EQ(LcLoadLanguage(dir + name, En, nullptr, nullptr), -1);
    EXPECT_EQ(ResString(txt::Code), "Code=");
  }
  std::filesystem::remove_all(dir);
}

TEST_F(LanguageTest, IdentifiersOutsideTheCatalogueNeverReachTheFile) {
  // The file holds resources "65536" and "131072"; the lookup installed before answers them.
  ResStringLookup = &previousLookup;
  ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), En, nullptr, nullptr), 1);
  EXPECT_EQ(ResString(65139), "Code (en)");
  EXPECT_EQ(ResString(65536), "previous 65536");
  EXPECT_EQ(ResString(131072), "previous 131072");
  EXPECT_EQ(ResString(-1), "previous -1");
  EXPECT_EQ(ResString(65144), "previous 65144");  // no translation: the previous lookup's text
  lcUnloadLanguage();
  EXPECT_EQ(ResStringLookup, &previousLookup);
  ResStringLookup = &BuiltInResString;
}

TEST_F(LanguageTest, RedirectionFollowsTheCurrentFile) {
  ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), Ru, nullptr, nullptr), 1);
  EXPECT_EQ(ResStringLookup, &LcLoadResString);
  EXPECT_EQ(ResString(txt::Code), "Code (ru)");
  // Another language: the old file is released first; the redirection is not stacked.
  ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), En, nullptr, nullptr), 1);
  EXPECT_EQ(ResString(txt::Code), "Code (en)");
  ASSERT_NE(CurrentLcf, nullptr);
  EXPECT_EQ(CurrentLcf->builtInLookup(), &BuiltInResString);
  // A language the file does not offer: nothing current, built-in texts.
  EXPECT_EQ(LcLoadLanguage(fixture("main.lc3"), 1040, nullptr, nullptr), 0);
  EXPECT_EQ(CurrentLcf, nullptr);
  EXPECT_EQ(ResStringLookup, &BuiltInResString);
  EXPECT_EQ(ResString(txt::Code), "Code=");
}

TEST_F(LanguageTest, LcidZeroMeansNoLanguage) {
  std::vector<std::int32_t> seen;
  auto record = [](std::int32_t lcid, void* ud) -> std::int32_t {
    static_cast<std::vector<std::int32_t>*>(ud)->push_back(lcid);
    return 1;
  };
  EXPECT_EQ(LcLoadLanguage(fixture("main.lc3"), 0, record, &seen), 0);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1049, 1033, 1058}));
  EXPECT_EQ(CurrentLcf, nullptr);
  EXPECT_EQ(ResString(txt::Code), "Code=");

  TLcf lcf;
  std::uint32_t cp = 0;
  EXPECT_FALSE(lcf.GetLangIndex(0, nullptr, nullptr, cp));  // nothing loaded: not position 0
  ASSERT_EQ(lcf.LoadLib(fixture("main.lc3"), En, nullptr, nullptr, nullptr), 1);
  EXPECT_FALSE(lcf.GetLangIndex(0, nullptr, nullptr, cp));
  auto form = testing::makeMainWindow();
  EXPECT_FALSE(lcf.TranslateComponent(*form, 0));
  EXPECT_EQ(form->text("Caption"), u"User utility");
}

TEST_F(LanguageTest, LanguageCallbackSeesEveryLanguageAndMayStop) {
  struct Seen {
    std::vector<std::int32_t> lcids;
    std::size_t stopAt = 100;
  };
  auto record = [](std::int32_t lcid, void* ud) -> std::int32_t {
    auto* s = static_cast<Seen*>(ud);
    s->lcids.push_back(lcid);
    return s->lcids.size() >= s->stopAt ? 0 : 1;
  };
  struct Case {
    const char* file;
    std::uint32_t lcid;
    std::size_t stopAt;
    std::vector<std::int32_t> calls;
    std::int32_t result;
  } cases[] = {
      {"main.lc3", Uk, 100, {1049, 1033, 1058}, 1},
      {"main.lc3", Uk, 1, {1049}, 1},  // stopping the calls does not stop the load
      {"dup.lc3", Ru, 100, {1033, 1049, 1033}, 1},
      {"short-count.lc3", Ru, 100, {1033, 1049}, 1},  // count 5, two LCIDs in the resource
      {"empty.lc3", En, 100, {}, 0},
      {"no-header.lc3", En, 100, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Seen seen;
    seen.stopAt = c.stopAt;
    TLcf lcf;
    EXPECT_EQ(lcf.LoadLib(fixture(c.file), c.lcid, record, nullptr, &seen), c.result);
    EXPECT_EQ(seen.lcids, c.calls);
  }
}

TEST_F(LanguageTest, LanguageIndexesAndCodePages) {
  struct Case {
    const char* file;
    std::uint32_t lcid;
    std::int32_t langIndex;
    std::int32_t position;
    std::uint32_t codePage;
  } cases[] = {
      {"main.lc3", Ru, 0, 0, 1251},  // option bits 1 and 2 set, bit 0 clear
      {"main.lc3", En, 1, 1, 1252},  {"main.lc3", Uk, 2, 2, 1251}, {"opts1.lc3", En, 1, 0, 1252},
      {"opts1.lc3", Ru, 2, 1, 1251}, {"dup.lc3", En, 0, 0, 1252},  {"unknown-lcid.lc3", 12345, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.lcid));
    TLcf lcf;
    ASSERT_EQ(lcf.LoadLib(fixture(c.file), c.lcid, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(lcf.lcid(), c.lcid);
    EXPECT_EQ(lcf.langIndex(), c.langIndex);
    EXPECT_EQ(lcf.propLangIndex(), c.position);
    EXPECT_EQ(lcf.codePage(), c.codePage);
    std::int32_t li = -1;
    std::int32_t pi = -1;
    std::uint32_t cp = 7;
    EXPECT_TRUE(lcf.GetLangIndex(c.lcid, &li, &pi, cp));
    EXPECT_EQ(li, c.langIndex);
    EXPECT_EQ(pi, c.position);
    EXPECT_EQ(cp, c.codePage);
  }
}

TEST_F(LanguageTest, LoadLibExChecksTheRecord) {
  TLcLoadOpts opts;
  opts.iLCID = En;
  {
    TLcf lcf;
    EXPECT_EQ(lcf.LoadLibEx(fixture("main.lc3"), &opts), 1);
    EXPECT_EQ(lcf.GetResString(txt::Code), "Code (en)");
  }
  TLcf lcf;
  EXPECT_EQ(lcf.LoadLibEx(fixture("main.lc3"), nullptr), -1);
  opts.iSize = 31;
  EXPECT_EQ(lcf.LoadLibEx(fixture("main.lc3"), &opts), -1);
}

struct HookState {
  std::int32_t lcid = 0;  // what the hook answers
  std::int32_t strip = 0;
  int calls = 0;
};

std::int32_t hook(std::string_view builtIn, std::int32_t& lcid, std::int32_t& cpage, void* ud) {
  auto* s = static_cast<HookState*>(ud);
  ++s->calls;
  EXPECT_FALSE(builtIn.empty());
  lcid = s->lcid;
  cpage = 866;
  return s->strip;
}

TEST_F(LanguageTest, MessageHookMayChooseTheLanguageAndStrip) {
  struct Case {
    std::int32_t lcid;
    std::int32_t strip;
    int id;
    std::string text;
    int calls;
  } cases[] = {
      {static_cast<std::int32_t>(Ru), 0, txt::Code, "Code (ru)", 1},  // another language of the file
      {0, 2, txt::Code, "de=", 1},                                    // built-in, two characters off
      {0, 99, txt::Code, "", 1},
      {1040, 0, txt::PortClosed, "Port closed", 1},      // not offered: built-in
      {static_cast<std::int32_t>(Ru), 0, 40000, "", 0},  // no built-in text: no call
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    HookState s{c.lcid, c.strip, 0};
    TLcf lcf;
    ASSERT_EQ(lcf.LoadLib(fixture("main.lc3"), En, nullptr, &hook, &s), 1);
    EXPECT_EQ(lcf.GetResString(c.id), c.text);
    EXPECT_EQ(s.calls, c.calls);
  }
}

TEST_F(LanguageTest, TheCurrentFileIsTheLastOneCreated) {
  {
    TLcf a;
    EXPECT_EQ(CurrentLcf, &a);
    {
      TLcf b;
      EXPECT_EQ(CurrentLcf, &b);
    }
    EXPECT_EQ(CurrentLcf, nullptr);
  }
  EXPECT_EQ(CurrentLcf, nullptr);
  auto form = testing::makeMainWindow();
  EXPECT_FALSE(LcTranslateForm(*form));
}

}  // namespace
}  // namespace zat
