// SPDX-License-Identifier: Apache-2.0
#include "reader/ConfigEditor.h"
#include "reader/ReaderConfig.h"
#include "reader/WiegandSelect.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace zat;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Starts from a default record and sets only the listed offsets; the offsets are not checked
// against the record size.
TReaderConfig recordWith(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
  TReaderConfig cfg;
  for (auto [off, v] : bytes) cfg.Bytes[static_cast<std::size_t>(off)] = v;
  return cfg;
}

// A record after the editor loaded it and stored it again.
TReaderConfig roundTrip(const TReaderConfig& in) {
  // The editor loads the record and stores into a copy of it, so bytes the editor does not write
  // keep their input values.
  TConfigEditor e;
  e.ShowConfig(in);
  TReaderConfig out = in;
  e.CollectConfig(out);
  return out;
}

// Inclusive on both ends, as in the actions tests: from 74 to 109 is 36 bytes.
Bytes slice(const TReaderConfig& cfg, int from, int to) {
  return Bytes(cfg.Bytes.begin() + from, cfg.Bytes.begin() + to + 1);
}

}  // namespace

// A fresh editor's start values, collected into a default record, fill bytes 74..109 and the fixed
// tail 110..115. Bytes 0..73 and 116..119 stay 0, so CollectConfig writes only inside 74..115.
TEST(ReaderConfig, EditorStartValuesStoredIntoAZeroRecord) {
  TConfigEditor e;
  TReaderConfig cfg;
  e.CollectConfig(cfg);
  EXPECT_EQ(slice(cfg, 74, 109), (Bytes{0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x17, 0x01, 0x0C,
                                        0x01, 0x00, 0x00, 0x01, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x0A, 0x32, 0x00,
                                        0x01, 0x80, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x25}));
  EXPECT_EQ(slice(cfg, 110, 115), (Bytes{0xA5, 0x3C, 0x71, 0xE0, 0x58, 0x9B}));
  EXPECT_EQ(slice(cfg, 0, 73), Bytes(74, 0));  // identification, production block and name untouched
  EXPECT_EQ(slice(cfg, 116, 119), Bytes(4, 0));
}

// Each case stores 12 identification bytes and checks the exact serial text. The cases cover
// ordinary values, all 0xFF, and a value printed with a negative part.
TEST(ReaderConfig, SerialAndIdentTexts) {
  struct Case {
    Bytes ident;
    const char* serial;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x07, 0x15, 0x39, 0x30, 0x00, 0x00, 0x02, 0x03, 0x00}, "0721-23-12345"},
      {{0x00, 0x00, 0x00, 0x0C, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "125-00-00007"},
      {{0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, "255255-255255-000-1"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}, "000-00--2147483648"},
  };
  for (const auto& c : cases) {
    TReaderConfig cfg;
    cfg.StoreIdent(std::span<const std::uint8_t, 12>(c.ident.data(), 12));
    EXPECT_EQ(cfg.SerialText(), c.serial);
  }

  TReaderConfig cfg;
  // A default record has an empty name, so the ident text is just the serial with its " S/N "
  // prefix.
  EXPECT_EQ(cfg.IdentText(), " S/N 000-00-00000");
  // The name is the 20 bytes at 54..73. Byte 74 is outside it, and a zero byte ends it early:
  // zeroing byte 57 leaves "ABC".
  for (int i = 0; i < 20; ++i) cfg.Bytes[54 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('A' + i);
  cfg.Bytes[74] = 'Z';  // the byte after the name is not part of it
  EXPECT_EQ(cfg.ReaderName(), "ABCDEFGHIJKLMNOPQRST");
  cfg.Bytes[57] = 0;
  EXPECT_EQ(cfg.ReaderName(), "ABC");
  // One character per byte of the devices' code page, given as UTF-8.
  cfg.Bytes[54] = 0xE9;
  EXPECT_EQ(cfg.ReaderName(), "\u00E9BC");
  // Byte 0x80 is expected as U+20AC, so the code page differs from Latin-1 at that byte.
  cfg.Bytes[55] = 0x80;
  EXPECT_EQ(cfg.ReaderName(), "\u00E9\u20ACC");
}

// Each case sets some bytes, checks what the control shows, then round-trips and checks the stored
// bytes. The beeper cases show a unit of 10: 49 shows 4 and stores 40, 255 clamps to 25 and stores
// 250, and 5 shows the minimum 1 and stores 10. An unknown rate shows item 0 and stores 0x80 0x25
// 0 0.
TEST(ReaderConfig, FieldCodecs) {
  struct Case {
    const char* what;
    std::initializer_list<std::pair<int, std::uint8_t>> in;
    const char* control;
    int shown;
    std::vector<std::pair<int, std::uint8_t>> stored;
  } cases[] = {
      {"115200 bit/s",
       {{99, 0x00}, {100, 0xC2}, {101, 0x01}},
       "rgrCommSpeed",
       4,
       {{99, 0x00}, {100, 0xC2}, {101, 0x01}, {102, 0}}},
      {"unknown rate", {{99, 0xD2}, {100, 0x04}}, "rgrCommSpeed", 0, {{99, 0x80}, {100, 0x25}, {101, 0}, {102, 0}}},
      {"even-before 2 is off", {{86, 2}}, "cbxUseEvenBefore", 0, {{86, 0}}},
      {"even-after 1 is on", {{87, 1}}, "cbxUseEvenAfter", 1, {{87, 1}}},
      {"parity 2 is on", {{84, 2}}, "cbxUseParity", 1, {{84, 1}}},
      {"HID 9 is on", {{89, 9}}, "cbxHidAsInTheCard", 1, {{89, 1}}},
      {"open door 7 is beeper", {{94, 7}}, "rgrUseOpenDoorIndic", 1, {{94, 1}}},
      {"beeper time 255", {{95, 255}}, "sedBeeperTime", 25, {{95, 250}}},
      {"beeper time 5 shows the minimum", {{95, 5}}, "sedBeeperTime", 1, {{95, 10}}},
      {"beeper pause 49", {{96, 49}}, "sedBeeperPause", 4, {{96, 40}}},
      {"first bit 70", {{82, 70}}, "sedFirstBit", 58, {{82, 58}}},
      {"key wait 0", {{91, 0}}, "sedKeyWaitTime", 1, {{91, 1}}},
      {"address 0", {{98, 0}}, "sedReaderAdress", 1, {{98, 1}}},
      {"address 200", {{98, 200}}, "sedReaderAdress", 120, {{98, 120}}},
      {"key format 5", {{92, 5}}, "rgrKeyFormat", 2, {{92, 2}}},
      {"interface 9", {{103, 9}}, "rgrOutputInterface", 4, {{103, 4}}},
      {"Mifare mode 3", {{106, 0x03}}, "rgrMifareSecurMode", 2, {{106, 0x02}}},
      {"Mifare Plus security 2", {{106, 0x08}, {104, 0x80}}, "rgrMifPlusSecurMode", 1, {{106, 0x04}}},
      {"Mifare Plus security 3", {{106, 0x0C}, {104, 0x80}}, "rgrMifPlusSecurMode", 1, {{106, 0x04}}},
      {"Mifare Plus sector 15", {{106, 0xF0}}, "sedMifPlusSector", 15, {{106, 0xF0}}},
      {"colour 12 is white", {{108, 0xC1}}, "rgrIndicationActive", 7, {{108, 0x71}}},
      {"backlight idle", {{109, 0x23}}, "rgrBaclightIdle", 3, {{109, 0x23}}},
      {"rotate bytes; bits 2..7 cleared", {{88, 0xFE}}, "cbxRotateBytes", 1, {{88, 0x02}}},
      {"card type bit 8 cleared", {{104, 0x01}, {105, 0x81}}, "cbxReadQrCode", 1, {{104, 0x01}, {105, 0x80}}},
      {"hidden bank card and type B kept", {{104, 0x0C}}, "cbxReadBankCard", 1, {{104, 0x0C}, {105, 0}}},
  };
  for (const auto& c : cases) {
    const auto in = recordWith(c.in);
    TConfigEditor e;
    e.ShowConfig(in);
    EXPECT_EQ(e.Value(c.control), c.shown) << c.what;
    const auto out = roundTrip(in);
    // Only the listed offsets are checked; other bytes of the round-tripped record are not part of
    // the case.
    for (auto [off, v] : c.stored) EXPECT_EQ(out.Bytes[static_cast<std::size_t>(off)], v) << c.what << " @" << off;
  }
}

// Every byte differs from its neighbours, so any byte the editor rewrote would show up. Bytes 77,
// 81, 97, 107 and everything outside 74..115 pass through, while 110..115 always get the fixed
// values.
TEST(ReaderConfig, BytesTheEditorDoesNotKnowPassThrough) {
  TReaderConfig in;
  for (std::size_t i = 0; i < RecordSize; ++i) in.Bytes[i] = static_cast<std::uint8_t>(i * 13 + 7);
  const auto out = roundTrip(in);
  for (int off : {77, 81, 97, 107})
    EXPECT_EQ(out.Bytes[static_cast<std::size_t>(off)], in.Bytes[static_cast<std::size_t>(off)]) << off;
  EXPECT_EQ(slice(out, 0, 73), slice(in, 0, 73));        // identification, production block, name
  EXPECT_EQ(slice(out, 116, 119), slice(in, 116, 119));  // production tail
  EXPECT_EQ(slice(out, 110, 115), (Bytes{0xA5, 0x3C, 0x71, 0xE0, 0x58, 0x9B}));
}

// Byte i holds i + 1, so each copied byte reveals its source offset. The card image is record
// 74..119 followed by two zeros. The config image is 54..115. StoreConfig leaves bytes 53 and 116
// at 54 and 117, and StoreProduction replaces all 120 bytes.
TEST(ReaderConfig, ImagesAndStores) {
  TReaderConfig cfg;
  for (std::size_t i = 0; i < RecordSize; ++i) cfg.Bytes[i] = static_cast<std::uint8_t>(i + 1);
  const auto card = cfg.CardImage();
  EXPECT_EQ(Bytes(card.begin(), card.begin() + 46), slice(cfg, 74, 119));
  EXPECT_EQ(card[46], 0);
  EXPECT_EQ(card[47], 0);
  const auto image = cfg.ConfigImage();
  EXPECT_EQ(Bytes(image.begin(), image.end()), slice(cfg, 54, 115));

  std::array<std::uint8_t, 62> config;
  config.fill(0xEE);
  cfg.StoreConfig(config);
  EXPECT_EQ(slice(cfg, 54, 115), Bytes(62, 0xEE));
  EXPECT_EQ(cfg.Bytes[53], 54);
  EXPECT_EQ(cfg.Bytes[116], 117);
  std::array<std::uint8_t, 120> production;
  production.fill(0x11);
  cfg.StoreProduction(production);
  EXPECT_EQ(slice(cfg, 0, 119), Bytes(120, 0x11));
}

TEST(ConfigEditor, MifareRuleWhenLoadingRecords) {
  // Plain mode shown; the record has Vortan mode, Mifare Plus off, security 1, sector 9.
  TConfigEditor e;
  // Byte 106 packs mode 1 in its low bits, Mifare Plus security 1 as 0x04 and sector 9 as 0x90.
  // The change from the shown mode runs the rule, which disables the Plus controls but keeps the
  // record's values.
  e.ShowConfig(recordWith({{106, 0x01 | 0x04 | 0x90}}));
  EXPECT_FALSE(e.Enabled("rgrMifPlusSecurMode"));
  EXPECT_FALSE(e.Enabled("sedMifPlusSector"));
  EXPECT_EQ(e.Value("rgrMifPlusSecurMode"), 1);  // the record's values, not the rule's zeros
  EXPECT_EQ(e.Value("sedMifPlusSector"), 9);

  // Same mode again, now with Mifare Plus on: the rule does not run, they stay disabled.
  e.ShowConfig(recordWith({{106, 0x01}, {104, 0x80}}));
  EXPECT_FALSE(e.Enabled("rgrMifPlusSecurMode"));
  // Selecting another mode and back re-evaluates them.
  e.SetValue("rgrMifareSecurMode", 0);
  e.SetValue("rgrMifareSecurMode", 1);
  EXPECT_TRUE(e.Enabled("rgrMifPlusSecurMode"));
  EXPECT_TRUE(e.Enabled("sedMifPlusSector"));
}

// Selecting mode 2 with Mifare Plus off resets the security and sector to 0 and disables them.
// Checking Mifare Plus does not run the rule; only a later mode change to 0 re-enables the sector.
TEST(ConfigEditor, MifareRuleOnAClick) {
  TConfigEditor e;
  e.SetValue("rgrMifPlusSecurMode", 1);
  e.SetValue("sedMifPlusSector", 6);
  e.SetValue("rgrMifareSecurMode", 2);  // Mifare Plus off: reset and disable
  EXPECT_EQ(e.Value("rgrMifPlusSecurMode"), 0);
  EXPECT_EQ(e.Value("sedMifPlusSector"), 0);
  EXPECT_FALSE(e.Enabled("sedMifPlusSector"));
  e.SetChecked("cbxReadMifPlus", true);  // does not run the rule
  EXPECT_FALSE(e.Enabled("sedMifPlusSector"));
  e.SetValue("rgrMifareSecurMode", 0);
  EXPECT_TRUE(e.Enabled("sedMifPlusSector"));
}

// Clearing parity disables both even flags and setting the door choice to 0 disables the beeper
// pair, yet CollectConfig still stores them. Both even flags are stored as 1, beeper time 7 as 70
// and the untouched pause as 50.
TEST(ConfigEditor, DisabledControlsAreStillStored) {
  TConfigEditor e;
  e.SetChecked("cbxUseEvenAfter", true);
  e.SetChecked("cbxUseParity", false);
  EXPECT_FALSE(e.Enabled("cbxUseEvenBefore"));
  EXPECT_FALSE(e.Enabled("cbxUseEvenAfter"));
  e.SetValue("sedBeeperTime", 7);
  e.SetValue("rgrUseOpenDoorIndic", 1);
  EXPECT_TRUE(e.Enabled("sedBeeperTime"));
  e.SetValue("rgrUseOpenDoorIndic", 0);
  EXPECT_FALSE(e.Enabled("sedBeeperTime"));
  EXPECT_FALSE(e.Enabled("sedBeeperPause"));
  TReaderConfig cfg;
  e.CollectConfig(cfg);
  EXPECT_EQ(cfg.Bytes[84], 0);
  EXPECT_EQ(cfg.Bytes[86], 1);
  EXPECT_EQ(cfg.Bytes[87], 1);
  EXPECT_EQ(cfg.Bytes[95], 70);
  EXPECT_EQ(cfg.Bytes[96], 50);
}

// Parity 1 equals the start value, so loading it does not run the rule and the manually disabled
// box stays disabled. Going to 0 and back to 1 runs it and re-enables the box.
TEST(ConfigEditor, RulesRunOnlyWhenTheGoverningValueChanges) {
  TConfigEditor e;
  e.SetEnabled("cbxUseEvenBefore", false);  // out of step with "Use Parity" (on)
  e.ShowConfig(recordWith({{84, 1}}));      // same value: no rule
  EXPECT_FALSE(e.Enabled("cbxUseEvenBefore"));
  e.ShowConfig(recordWith({{84, 0}}));
  e.ShowConfig(recordWith({{84, 1}}));
  EXPECT_TRUE(e.Enabled("cbxUseEvenBefore"));
  // Start values are all enabled; the open-door pair waits for the window's first showing.
  TConfigEditor fresh;
  EXPECT_TRUE(fresh.Enabled("sedBeeperTime"));
  fresh.rgrUseOpenDoorIndicClick();
  EXPECT_FALSE(fresh.Enabled("sedBeeperTime"));
}

// Text that is empty, not a number or below the range gives the minimum, and a too-large number
// clamps to the maximum. Surrounding spaces and a leading "+" are accepted. A number too long to
// fit gives the minimum (address 1), not the maximum. A radio item of 17 clamps to 2, and an
// unknown control name throws.
TEST(ConfigEditor, SpinTextAndLimits) {
  struct Case {
    const char* control;
    const char* text;
    int value;
  } cases[] = {
      {"sedKeyWaitTime", "abc", 1}, {"sedKeyWaitTime", "", 1},   {"sedKeyWaitTime", "12", 12},
      {"sedKeyWaitTime", "99", 20}, {"sedKeyWaitTime", "-3", 1}, {"sedReaderAdress", " 77 ", 77},
      {"sedFirstBit", "3x", 0},     {"sedFirstBit", "+9", 9},    {"sedReaderAdress", "99999999999", 1},
  };
  for (const auto& c : cases) {
    TConfigEditor e;
    e.SetText(c.control, c.text);
    EXPECT_EQ(e.Value(c.control), c.value) << c.control << " '" << c.text << "'";
  }
  TConfigEditor e;
  e.SetValue("rgrKeyFormat", 17);
  EXPECT_EQ(e.Value("rgrKeyFormat"), 2);
  EXPECT_THROW(e.SetValue("sedNoSuchThing", 1), std::invalid_argument);
}

// Subscribers hear the changed field first, then each field whose state its rule touched. Setting
// the same value again announces nothing.
TEST(ConfigEditor, ChangesAreAnnouncedWithTheirConsequences) {
  TConfigEditor e;
  std::vector<std::string> seen;
  e.Subscribe([&](const FieldDef& f) { seen.emplace_back(f.control); });
  e.SetChecked("cbxUseParity", false);
  EXPECT_EQ(seen, (std::vector<std::string>{"cbxUseParity", "cbxUseEvenBefore", "cbxUseEvenAfter"}));
  seen.clear();
  e.SetChecked("cbxUseParity", false);  // no change, no news
  EXPECT_TRUE(seen.empty());
}

// Changed bytes are reported once per field: two name bytes give one "ReaderName", and two
// CommSpeed bytes give one "CommSpeed". Bits that belong to no field are named by their byte.
// Changes outside 54..115, such as bytes 3 and 119, are not reported.
TEST(ReaderConfig, BlockDifferencesAreNamed) {
  struct Case {
    const char* what;
    std::function<void(TReaderConfig&)> change;
    std::vector<std::string> parts;
  } cases[] = {
      {"nothing", [](TReaderConfig&) {}, {}},
      {"the name, twice", [](TReaderConfig& c) { c.Bytes[54] ^= 1, c.Bytes[60] ^= 1; }, {"ReaderName"}},
      {"a byte field", [](TReaderConfig& c) { c.Bytes[98] ^= 1; }, {"ReaderAddress"}},
      {"a 32-bit field in two bytes", [](TReaderConfig& c) { c.Bytes[99] ^= 1, c.Bytes[100] ^= 1; }, {"CommSpeed"}},
      {"one bit field of a shared byte", [](TReaderConfig& c) { c.Bytes[88] ^= 2; }, {"WiegandRotate.RotateBytes"}},
      {"bits of no field", [](TReaderConfig& c) { c.Bytes[88] ^= 0x80; }, {"byte 88"}},
      {"reserved, then a field", [](TReaderConfig& c) { c.Bytes[97] ^= 1, c.Bytes[82] ^= 1; }, {"FirstBit", "byte 97"}},
      {"outside the block", [](TReaderConfig& c) { c.Bytes[3] ^= 1, c.Bytes[119] ^= 1; }, {}},
  };
  for (const auto& c : cases) {
    TReaderConfig a;
    a.Bytes.fill(0x11);
    TReaderConfig b = a;
    c.change(b);
    EXPECT_EQ(ConfigBlockDifferences(a, b), c.parts) << c.what;
  }
}

// Edits count against the values last loaded or marked, not against the start values. Returning a
// field to the loaded value clears its edit, and MarkUnedited makes the current values the new
// reference while telling subscribers about every field.
TEST(ConfigEditor, EditsCountAgainstWhatWasLastLoaded) {
  TConfigEditor e;
  EXPECT_FALSE(e.AnyEdited());
  TReaderConfig cfg;
  e.CollectConfig(cfg);
  cfg.Bytes[98] = 7;
  e.ShowConfig(cfg);
  EXPECT_FALSE(e.AnyEdited());  // what was read is not an edit
  const FieldDef& address = *FindField("ReaderAddress");
  std::vector<const FieldDef*> told;
  e.Subscribe([&](const FieldDef& f) { told.push_back(&f); });
  e.SetValue(address, 9);
  EXPECT_TRUE(e.Edited(address));
  EXPECT_TRUE(e.AnyEdited());
  e.SetValue(address, 7);  // back to the value read
  EXPECT_FALSE(e.AnyEdited());
  e.SetValue(address, 9);
  told.clear();
  e.MarkUnedited();  // written, say
  EXPECT_FALSE(e.Edited(address));
  EXPECT_EQ(told.size(), ConfigFields().size());  // every view hears of it
  // The fields that differ from other values, in the table's order.
  std::vector<int> values;
  for (const auto& f : ConfigFields()) values.push_back(e.Value(f));
  EXPECT_TRUE(e.DifferentFrom(values).empty());
  values[static_cast<std::size_t>(FieldIndex(address))] = 3;
  // Flipping the first value and changing the address gives exactly those two fields, in table
  // order: index 0 first.
  values[0] ^= 1;
  EXPECT_EQ(e.DifferentFrom(values), (std::vector<const FieldDef*>{&ConfigFields()[0], &address}));
}

// Checks the table's invariants. Controls and keys are unique, and each start lies within
// min..max. Every field lies inside 74..109. A radio group has max + 1 items, no two single-bit
// check boxes share a bit, and there are 47 controls in all.
TEST(FieldTable, EveryControlOnceWithSaneLimits) {
  std::set<std::string_view> controls, keys;
  std::set<std::pair<int, int>> bits;  // (offset, bit) of single-bit check boxes
  for (const auto& f : ConfigFields()) {
    EXPECT_TRUE(controls.insert(f.control).second) << f.control;
    EXPECT_TRUE(keys.insert(f.key).second) << f.key;
    EXPECT_LE(f.min, f.start) << f.control;
    EXPECT_LE(f.start, f.max) << f.control;
    EXPECT_GE(f.offset, 74) << f.control;
    EXPECT_LE(f.offset + f.width, 110) << f.control;
    if (f.kind == ControlKind::RadioGroup) { EXPECT_EQ(static_cast<int>(f.items.size()), f.max + 1) << f.control; }
    if (f.codec == Codec::Bits && f.kind == ControlKind::CheckBox) {
      EXPECT_TRUE(bits.insert({f.offset, f.shift}).second) << f.control;
    }
    EXPECT_EQ(FindField(f.control), &f);
    EXPECT_EQ(FindField(f.key), &f);
  }
  EXPECT_EQ(controls.size(), 47u);
}

// The table is in the order the window shows the fields: every field names a group of the group
// table, the groups' fields come in one run each, and the runs follow the groups' order, which
// goes column by column. Anything else would make the keyboard jump around the window.
TEST(FieldTable, OrderIsTheWindowsOrder) {
  const auto groups = ConfigGroups();
  auto indexOf = [&](std::string_view name) {
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (groups[i].name == name) return static_cast<int>(i);
    return -1;
  };
  for (std::size_t i = 1; i < groups.size(); ++i) EXPECT_LE(groups[i - 1].column, groups[i].column) << groups[i].name;
  int last = 0;
  for (const auto& f : ConfigFields()) {
    const int g = indexOf(f.group);
    ASSERT_GE(g, 0) << f.control << " names no group";
    // Group indices never decrease along the table, so each group's fields form one run in group
    // order.
    EXPECT_GE(g, last) << f.control << " comes after a field of a later group";
    EXPECT_EQ(&GroupOf(f), &groups[static_cast<std::size_t>(g)]);
    last = g;
  }
  std::set<std::string_view> used;
  for (const auto& f : ConfigFields()) used.insert(f.group);
  // Each group named by the table must own at least one field.
  EXPECT_EQ(used.size(), groups.size()) << "a group without fields";
}

// Every preset sets the bit range and parity, clears rotate code and HID, sets rotate bytes, and
// leaves the even flags enabled exactly when parity is on. In each row the divider is half the bit
// count, so for item 0, (23 + 1) / 2 = 12.
TEST(WiegandPresets, ApplyToTheEditor) {
  struct Case {
    int item;
    int first, last, divider;
    bool parity, before, after;
  } cases[] = {
      {0, 0, 23, 12, true, true, false},   {1, 0, 31, 16, false, false, false}, {2, 0, 31, 16, true, true, false},
      {3, 0, 39, 20, false, false, false}, {4, 0, 39, 20, true, true, false},   {5, 0, 55, 28, false, false, false},
      {6, 0, 55, 28, true, true, false},
  };
  for (const auto& c : cases) {
    TConfigEditor e;
    e.SetChecked("cbxRotateCode", true);
    e.SetChecked("cbxRotateBytes", true);
    e.SetChecked("cbxHidAsInTheCard", false);
    e.SetChecked("cbxUseEvenAfter", true);
    e.SetValue("sedFirstBit", 5);
    ApplyWiegandPreset(e, c.item);
    EXPECT_EQ(e.Value("sedFirstBit"), c.first) << c.item;
    EXPECT_EQ(e.Value("sedLastBit"), c.last) << c.item;
    EXPECT_EQ(e.Value("sedDividerBit"), c.divider) << c.item;
    EXPECT_EQ(e.Checked("cbxUseParity"), c.parity) << c.item;
    EXPECT_EQ(e.Checked("cbxUseEvenBefore"), c.before) << c.item;
    EXPECT_EQ(e.Checked("cbxUseEvenAfter"), c.after) << c.item;
    EXPECT_FALSE(e.Checked("cbxRotateCode")) << c.item;
    EXPECT_TRUE(e.Checked("cbxRotateBytes")) << c.item;
    EXPECT_FALSE(e.Checked("cbxHidAsInTheCard")) << c.item;
    EXPECT_EQ(e.Enabled("cbxUseEvenBefore"), c.parity) << c.item;
    EXPECT_EQ(e.Enabled("cbxUseEvenAfter"), c.parity) << c.item;
  }
}

// Item 7 is not a preset. Last bit 40 stays, but the parity rule still runs and re-enables the
// even-before box.
TEST(WiegandPresets, UnknownItemOnlyRunsTheParityRule) {
  TConfigEditor e;
  e.SetValue("sedLastBit", 40);
  e.SetEnabled("cbxUseEvenBefore", false);
  ApplyWiegandPreset(e, 7);
  EXPECT_EQ(e.Value("sedLastBit"), 40);
  EXPECT_TRUE(e.Enabled("cbxUseEvenBefore"));
}
