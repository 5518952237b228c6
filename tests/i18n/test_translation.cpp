// SPDX-License-Identifier: Apache-2.0
// Translating windows: which entries win, every key form against an in-memory window, damaged
// class resources; and the language box's steps: listing, choosing, switching back and forth,
// a language file replaced while the program runs.
#include "LanguageFixture.h"
#include "base/TextConv.h"

#include "i18n/LcLanguages.h"
#include "settings/Utils.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>

namespace zat {
namespace {

using testing::collection;
using testing::fixture;
using testing::items;
using testing::LanguageTest;
using testing::makeMainWindow;

TEST(KeySyntax, SplitsComponentAndPath) {
  struct Case {
    std::u16string key;
    const char* comp;
    const char* path;
  } cases[] = {
      {u"cbxSelectLanguage-Hint", "cbxSelectLanguage", "Hint"},
      {u"frmMain-Caption", "frmMain", "Caption"},
      {u"sbrStatus-Panels<1>.Text-x", "sbrStatus", "Panels<1>.Text"},
      {u"a-b-c-d", "a", "b"},
      {u"-Caption", "", "Caption"},
      {u"Caption", "Caption", "Caption"},  // no "-": the whole key for both
      {u"lbl-", "lbl", ""},
      {u"lblЁ-Caption", "lblЁ", "Caption"},
  };
  for (const auto& c : cases) {
    const auto k = splitLcKey(c.key);
    EXPECT_EQ(k.sCompName, c.comp) << utf16ToUtf8(c.key);
    EXPECT_EQ(k.sPropName, c.path) << utf16ToUtf8(c.key);
  }
}

TEST(KeySyntax, ResolvesPathsAsTheTranslationDoes) {
  auto form = makeMainWindow();
  struct Case {
    const char* comp;
    const char* path;
    LcTargetKind kind;
    int line = -1;
  } cases[] = {
      {"frmMain", "Caption", LcTargetKind::TextProperty},
      {"FRMMAIN", "caption", LcTargetKind::TextProperty},
      {"nosuch", "Caption", LcTargetKind::NoComponent},
      {"sbrStatus", "Panels<1>.Text", LcTargetKind::TextProperty},
      {"sbrStatus", "Panels(1).Text", LcTargetKind::NotAList},
      {"sbrStatus", "Panels<4>.Text", LcTargetKind::NoItem},
      {"sbrStatus", "Panels<1>", LcTargetKind::NotText},
      {"sbrStatus", "Font.Name", LcTargetKind::TextProperty},
      {"sbrStatus", "Font<0>.Name", LcTargetKind::NoItem},  // a collection index on a plain object
      {"sbrStatus", "NullFont.Name", LcTargetKind::NoObject},
      {"sbrStatus", "Nothing.Name", LcTargetKind::NoProperty},
      {"cbxInterfaces", "Items.Strings(2)", LcTargetKind::ListLine, 2},
      {"cbxInterfaces", "Items(1).Caption", LcTargetKind::ListLine, 1},
      {"cbxInterfaces", "Items(0)", LcTargetKind::NotText},  // the last element is the list itself
      {"cbxInterfaces", "Items.Strings(3)", LcTargetKind::LineBeyondCount, 3},
      {"cbxInterfaces", "Items.Strings(x)", LcTargetKind::BadIndex},
      {"cbxInterfaces", "Items.Strings(-1)", LcTargetKind::BadIndex},
      {"cbxInterfaces", "Items.Strings()", LcTargetKind::BadIndex},
      {"cbxInterfaces", "Items.Strings(99999999999)", LcTargetKind::BadIndex},
      {"cbxInterfaces", "Items.Strings(2", LcTargetKind::ListLine, 2},      // the index ends the element
      {"lvwColumns", "Columns<2>(5).Caption", LcTargetKind::TextProperty},  // "<" wins over "("
      {"lblVersion", "Caption", LcTargetKind::ReadOnly},
      {"cbxUseParity", "Checked", LcTargetKind::NotText},
      {"cbxUseParity", "Tag.Caption", LcTargetKind::NotAnObject},
      {"frmMain", "", LcTargetKind::NoProperty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.comp) + "-" + c.path);
    const auto t = lcResolveKey(*form, c.comp, c.path);
    EXPECT_EQ(t.kind, c.kind);
    if (c.line >= 0) { EXPECT_EQ(t.line, c.line); }
  }
  // The collection form reaches the right item.
  const auto col = lcResolveKey(*form, "lvwColumns", "Columns<2>(5).Caption");
  EXPECT_EQ(col.object, collection(*form, "lvwColumns", "Columns").item(2));
}

// The texts main.lc3 writes into the main window, for each of its languages.
TEST_F(LanguageTest, TranslatesEveryKeyFormAndLetsTheRightEntryWin) {
  struct Lang {
    std::uint32_t lcid;
    std::u16string tag;
  } langs[] = {{1049, u" (ru)"}, {1033, u" (en)"}, {1058, u" (uk)"}};
  for (const auto& l : langs) {
    SCOPED_TRACE(l.lcid);
    auto form = makeMainWindow();
    ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), l.lcid, nullptr, nullptr), 1);
    ASSERT_TRUE(LcTranslateForm(*form));
    // Own class over its ancestors; within a resource the entry nearer the start.
    EXPECT_EQ(form->text("Caption"), u"own caption, first" + l.tag);
    // An own entry left untranslated (en) leaves the ancestor's text.
    EXPECT_EQ(form->text("Hint"), l.lcid == 1033 ? u"hint from TComponent (en)" : u"own hint" + l.tag);
    auto& panels = collection(*form, "sbrStatus", "Panels");
    // Panels(0).Text changes nothing: were it applied, it would come last and win.
    EXPECT_EQ(panels.at(0).text("Text"), u"panel 0" + l.tag);
    EXPECT_EQ(panels.at(1).text("Text"), u"panel 1" + l.tag);
    EXPECT_EQ(panels.at(2).text("Text"), u"panel 2" + l.tag);  // text after a second "-" ignored
    EXPECT_EQ(panels.at(3).text("Text"), u"p3");
    auto* font = dynamic_cast<TLcMemObject*>(form->owned("sbrStatus")->objectProperty("Font"));
    EXPECT_EQ(font->text("Name"), u"font" + l.tag);
    EXPECT_EQ(items(*form).lines(), (std::vector<std::u16string>{u"a", u"line 1" + l.tag, u"line 2" + l.tag}));
    auto& cols = collection(*form, "lvwColumns", "Columns");
    EXPECT_EQ(cols.at(2).text("Caption"), u"column 2" + l.tag);
    EXPECT_EQ(cols.at(0).text("Caption"), u"col");
    // Read-only, not a text, equal already: nothing written.
    EXPECT_EQ(form->owned("lblVersion")->text("Caption"), u"v1");
    EXPECT_EQ(form->owned("cbxUseParity")->text("Caption"), u"Use Parity");
    EXPECT_EQ(form->owned("btnWriteConfig")->writes("Caption"), 0);
    // ru: length 0, the empty text; en: a text; uk: none.
    const std::u16string hint = l.lcid == 1049   ? u""
                                : l.lcid == 1033 ? u"language hint (en)"
                                                 : u"Select application interface language";
    EXPECT_EQ(form->owned("cbxSelectLanguage")->text("Hint"), hint);

    // Translating again writes what one entry addresses no more: its value equals the text.
    const int panelWrites = panels.at(1).writes("Text");
    const int lineWrites = items(*form).writes();
    ASSERT_TRUE(LcTranslateForm(*form));
    EXPECT_EQ(panels.at(1).writes("Text"), panelWrites);
    EXPECT_EQ(items(*form).writes(), lineWrites);
  }
}

TEST_F(LanguageTest, TheWindowsOwnClassDecides) {
  struct Case {
    std::vector<std::string> chain;
    bool result;
    std::u16string caption;
  } cases[] = {
      {{"TfrmMain", "TForm", "TComponent"}, true, u"own caption, first (en)"},
      {{"TForm", "TComponent"}, true, u"caption from TForm (en)"},
      {{"TComponent"}, true, u"caption from TComponent (en)"},
      {{"TfrmMain"}, true, u"own caption, first (en)"},
      {{"TfrmMain", "TNoResource", "TComponent"}, true, u"own caption, first (en)"},
      // Ancestors with entries do not help a class without a resource.
      {{"TfrmWiegandStd", "TForm", "TComponent"}, false, u"User utility"},
      {{}, false, u"User utility"},
  };
  ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), 1033, nullptr, nullptr), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chain.empty() ? std::string("no class") : c.chain.front());
    auto form = makeMainWindow(c.chain);
    EXPECT_EQ(LcTranslateForm(*form), c.result);
    EXPECT_EQ(form->text("Caption"), c.caption);
  }
}

TEST_F(LanguageTest, DamagedClassResourcesTranslateWhatIsSound) {
  struct Case {
    const char* cls;
    std::uint32_t lcid;
    bool result;
    std::u16string caption;
  } cases[] = {
      {"TfrmCreateCard", 1033, true, u"card (en)"},  // stored in mixed case
      {"TBadLead", 1033, false, u"design"},          // negative leading length
      {"TLongLead", 1033, false, u"design"},         // leading text past the end
      {"TBigCount", 1033, true, u"counted (en)"},    // count past the end: the entries there
      {"TNoEntries", 1033, true, u"design"},         // count -1
      {"TShortEntry", 1049, true, u"short (ru)"},
      {"TShortEntry", 1033, true, u"design"},  // entry beyond the property's table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.lcid));
    ASSERT_EQ(LcLoadLanguage(fixture("main.lc3"), c.lcid, nullptr, nullptr), 1);
    TLcMemComponent form(c.cls == std::string("TfrmCreateCard") ? "frmCreateCard" : "frmBad", {c.cls});
    form.addText("Caption", u"design");
    form.addText("Hint", u"design");
    EXPECT_EQ(LcTranslateForm(form), c.result);
    EXPECT_EQ(form.text("Caption"), c.caption);
    EXPECT_EQ(form.text("Hint"), u"design");
  }
}

TEST_F(LanguageTest, OptionBitZeroLeavesComponentEntriesAlone) {
  for (const auto& [lcid, caption] : {std::pair{1033u, u"Main (en)"}, std::pair{1049u, u"Main (ru)"}}) {
    ASSERT_EQ(LcLoadLanguage(fixture("opts1.lc3"), lcid, nullptr, nullptr), 1);
    auto form = makeMainWindow();
    EXPECT_TRUE(LcTranslateForm(*form));
    EXPECT_EQ(form->text("Caption"), caption);
  }
  ASSERT_EQ(LcLoadLanguage(fixture("dup.lc3"), 1033, nullptr, nullptr), 1);
  auto form = makeMainWindow();
  EXPECT_TRUE(LcTranslateForm(*form));
  EXPECT_EQ(form->text("Caption"), u"en first");
}

TEST(LanguageSelection, FileNameBesideTheProgram) {
  struct Case {
    const char* program;
    const char* file;
  } cases[] = {
      {"/opt/zat/bin/zatconfig", "/opt/zat/bin/zatconfig.lc3"},
      {"/opt/zat/zatconfig.exe", "/opt/zat/zatconfig.lc3"},
      {"/opt/zat.d/zatconfig", "/opt/zat.d/zatconfig.lc3"},
      {"/opt/x.tar.gz", "/opt/x.tar.lc3"},
      {"/opt/.hidden", "/opt/.hidden.lc3"},
      {"zatconfig", "zatconfig.lc3"},
  };
  for (const auto& c : cases) EXPECT_EQ(languageFileNameFor(c.program), c.file) << c.program;
  const auto own = languageFileName();
  EXPECT_EQ(own.substr(own.size() - 4), ".lc3");
}

TEST_F(LanguageTest, StartListsEveryLanguageAndSelectsTheStoredOne) {
  const std::string ru = "Russian (Russia)", en = "English (United States)", uk = "Ukrainian (Ukraine)";
  struct Case {
    const char* file;
    std::int32_t stored;
    std::int32_t result;
    std::vector<std::string> names;
    int selected;
  } cases[] = {
      {"main.lc3", 1033, 1, {ru, en, uk}, 1},
      {"main.lc3", 0, 0, {ru, en, uk}, -1},  // nothing chosen yet
      {"main.lc3", 1040, 0, {ru, en, uk}, -1},
      {"dup.lc3", 1033, 1, {en, ru, en}, 0},
      {"unknown-lcid.lc3", 1033, 1, {"<unknown>", en}, 1},
      {"empty.lc3", 1033, 0, {}, -1},
      {"bad-sign.lc3", 1033, -1, {}, -1},
      {"no-such-file.lc3", 1033, -1, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.stored));
    const auto s = loadStartLanguage(fixture(c.file), c.stored);
    EXPECT_EQ(s.iResult, c.result);
    std::vector<std::string> names;
    for (const auto& i : s.aItems) names.push_back(i.sName);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(s.iSelected, c.selected);
    EXPECT_EQ(CurrentLcf != nullptr, c.result == 1);
    if (c.result == 1) {
      EXPECT_EQ(s.aItems[static_cast<std::size_t>(s.iSelected)].iLCID, static_cast<std::uint32_t>(c.stored));
    } else {
      EXPECT_EQ(ResString(txt::Code), "Code=");
    }
  }
}

// What the main window shows around a change of language.
struct FakeWindow {
  std::vector<std::pair<std::int32_t, std::string>> results;  // code, the "Code=" text then
  std::vector<int> selected;
  int interfaces = 2;

  TLanguageWindow hooks(ILcComponent* form) {
    return {form, [this](std::int32_t code) { results.emplace_back(code, ResString(txt::Code)); },
            [this] { return interfaces; }, [this](int i) { selected.push_back(i); }};
  }
};

class LanguageSwitch : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    // ctest runs tests of this file in parallel processes: each needs a file of its own.
    file = ::testing::TempDir() + "zat_switch-" + std::to_string(getpid()) + ".lc3";
    replaceWith("main.lc3");
  }
  void TearDown() override {
    std::filesystem::remove(file);
    LanguageTest::TearDown();
  }
  // Overwrites the file in place, as a copy over a running program's file does.
  void replaceWith(const char* name) {
    std::ifstream in(fixture(name), std::ios::binary);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
  }
  std::string file;
  TSettings settings;
};

TEST_F(LanguageSwitch, BackAndForth) {
  auto form = makeMainWindow();
  FakeWindow w;
  const auto start = loadStartLanguage(file, 1049);
  ASSERT_EQ(start.iResult, 1);
  ASSERT_EQ(start.iSelected, 0);
  ASSERT_TRUE(LcTranslateForm(*form));
  EXPECT_EQ(form->text("Caption"), u"own caption, first (ru)");

  struct Step {
    int item;
    std::uint32_t lcid;
    std::u16string caption;
    std::string code;
  } steps[] = {
      {1, 1033, u"own caption, first (en)", "Code (en)"},
      {0, 1049, u"own caption, first (ru)", "Code (ru)"},
      {2, 1058, u"own caption, first (uk)", "Code (uk)"},
      {2, 1058, u"own caption, first (uk)", "Code (uk)"},  // the same language again
      {1, 1033, u"own caption, first (en)", "Code (en)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.lcid);
    auto& panel = collection(*form, "sbrStatus", "Panels").at(1);
    const int writes = panel.writes("Text");
    w.results.clear();
    w.selected.clear();
    ASSERT_TRUE(changeLanguage(start.aItems, s.item, file, settings, w.hooks(form.get())));
    EXPECT_EQ(settings.SettingLanguage, static_cast<std::int32_t>(s.lcid));
    EXPECT_EQ(form->text("Caption"), s.caption);
    if (&s == &steps[3]) {
      EXPECT_EQ(panel.writes("Text"), writes);  // nothing new to write
    }
    EXPECT_EQ(w.results, (std::vector<std::pair<std::int32_t, std::string>>{{0, s.code}}));
    EXPECT_EQ(w.selected, std::vector<int>{0});
  }

  // A change that selects no item is ignored.
  w.results.clear();
  for (const int none : {-1, 3}) EXPECT_FALSE(changeLanguage(start.aItems, none, file, settings, w.hooks(form.get())));
  EXPECT_TRUE(w.results.empty());
  EXPECT_EQ(settings.SettingLanguage, 1033);
  EXPECT_EQ(ResString(txt::Code), "Code (en)");

  // Without interfaces nothing is selected.
  w.interfaces = 0;
  w.selected.clear();
  ASSERT_TRUE(changeLanguage(start.aItems, 0, file, settings, w.hooks(form.get())));
  EXPECT_TRUE(w.selected.empty());
}

TEST_F(LanguageSwitch, FileReplacedWhileTheProgramRuns) {
  auto form = makeMainWindow();
  FakeWindow w;
  const auto start = loadStartLanguage(file, 1033);  // main.lc3: ru, en, uk
  ASSERT_EQ(start.iResult, 1);

  // The loaded file stays as it was read.
  replaceWith("opts1.lc3");  // en, ru
  EXPECT_EQ(ResString(txt::Code), "Code (en)");
  ASSERT_TRUE(LcTranslateForm(*form));
  EXPECT_EQ(form->text("Caption"), u"own caption, first (en)");

  // The next change reads the new file.
  ASSERT_TRUE(changeLanguage(start.aItems, 0, file, settings, w.hooks(form.get())));  // ru
  EXPECT_EQ(ResString(txt::Code), "Code (ru)");
  EXPECT_EQ(form->text("Caption"), u"Main (ru)");

  // A file that no longer offers the language: none current, component texts stay.
  replaceWith("empty.lc3");
  ASSERT_TRUE(changeLanguage(start.aItems, 1, file, settings, w.hooks(form.get())));  // en
  EXPECT_EQ(CurrentLcf, nullptr);
  EXPECT_EQ(ResString(txt::Code), "Code=");
  EXPECT_EQ(form->text("Caption"), u"Main (ru)");
  EXPECT_EQ(w.results.back(), (std::pair<std::int32_t, std::string>{0, "Code="}));

  // A file that is no longer a language file.
  replaceWith("damaged-truncated-dir.lc3");
  ASSERT_TRUE(changeLanguage(start.aItems, 0, file, settings, w.hooks(form.get())));
  EXPECT_EQ(CurrentLcf, nullptr);
  EXPECT_EQ(form->text("Caption"), u"Main (ru)");
}

}  // namespace
}  // namespace zat
