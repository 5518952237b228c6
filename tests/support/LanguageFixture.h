// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shared by the localization tests: the language files made by tests/fixtures/i18n, a plain
// in-memory main window, and a clean message-lookup state around every test.
#include "base/TxtConst.h"
#include "i18n/LcComponentTree.h"
#include "i18n/LcUnitXE.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <unicode/uloc.h>

namespace zat::testing {

inline std::string fixture(const std::string& name) { return std::string(ZAT_I18N_FIXTURES) + "/" + name; }

// No language file current and the built-in lookup in place, before and after each test.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lcUnloadLanguage();
    ResStringLookup = &BuiltInResString;
    UErrorCode st = U_ZERO_ERROR;
    uloc_setDefault("en_US", &st);  // language names as an English user interface shows them
  }
  void TearDown() override {
    lcUnloadLanguage();
    EXPECT_EQ(CurrentLcf, nullptr);
    EXPECT_EQ(ResStringLookup, &BuiltInResString) << "the redirection was not removed";
    ResStringLookup = &BuiltInResString;
  }
};

// The main window's components that the fixtures' keys address, with their design texts.
inline std::unique_ptr<TLcMemComponent> makeMainWindow(std::vector<std::string> classChain = {"TfrmMain", "TForm",
                                                                                              "TComponent"}) {
  auto f = std::make_unique<TLcMemComponent>("frmMain", std::move(classChain));
  f->addText("Caption", u"User utility");
  f->addText("Hint", u"");
  auto& sbr = f->addComponent("sbrStatus", {"TStatusBar", "TComponent"});
  auto& panels = sbr.addCollection("Panels", 4);
  for (int i = 0; i < 4; ++i) panels.at(i).addText("Text", u"p" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
  sbr.addObject("Font").addText("Name", u"Tahoma");
  sbr.addNullObject("NullFont");
  auto& cbx = f->addComponent("cbxInterfaces", {"TComboBox", "TComponent"});
  cbx.addStrings("Items", {u"a", u"b", u"c"});
  cbx.addText("Text", u"<Select Interface>");
  auto& cols = f->addComponent("lvwColumns", {"TListView", "TComponent"}).addCollection("Columns", 3);
  for (int i = 0; i < 3; ++i) cols.at(i).addText("Caption", u"col");
  f->addComponent("lblVersion", {"TLabel", "TComponent"}).addText("Caption", u"v1", false);
  auto& parity = f->addComponent("cbxUseParity", {"TCheckBox", "TComponent"});
  parity.addText("Caption", u"Use Parity");
  parity.addOther("Checked");
  parity.addOther("Tag");
  f->addComponent("btnWriteConfig", {"TButton", "TComponent"}).addText("Caption", u"Write");
  f->addComponent("cbxSelectLanguage", {"TComboBox", "TComponent"})
      .addText("Hint", u"Select application interface language");
  return f;
}

inline TLcMemStringList& items(TLcMemComponent& form) {
  return *dynamic_cast<TLcMemStringList*>(form.owned("cbxInterfaces")->objectProperty("Items"));
}

inline TLcMemCollection& collection(TLcMemComponent& form, const char* component, const char* property) {
  return *dynamic_cast<TLcMemCollection*>(form.owned(component)->objectProperty(property));
}

}  // namespace zat::testing
