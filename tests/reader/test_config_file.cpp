// SPDX-License-Identifier: Apache-2.0
#include "reader/ConfigFile.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace zat;
using Json = nlohmann::ordered_json;

namespace {

// The record gets byte i = i * 3 truncated to 8 bits, so byte 100 is 300 - 256 = 44. The editor is
// loaded from that record, three fields are changed, and both are serialised into the JSON that
// the tests parse or edit.
struct Saved {
  TReaderConfig record;
  TConfigEditor editor;
  std::string json;
  Saved() {
    for (std::size_t i = 0; i < RecordSize; ++i) record.Bytes[i] = static_cast<std::uint8_t>(i * 3);
    record.Bytes[54] = 0xE9;  // a name byte that is not UTF-8 on its own
    // ShowConfig comes first so every other field takes the record's value; the three edits after
    // it then differ from the record.
    editor.ShowConfig(record);
    editor.SetValue("sedFirstBit", 3);
    editor.SetValue("rgrCardOrPin", 3);
    editor.SetChecked("cbxReadTypeBV", true);
    json = ConfigToJson(record, editor);
  }
};

// Builds a fresh Saved, applies the edit to its parsed JSON, serialises it again with dump and
// returns only the error list of ConfigFromJson.
std::vector<std::string> errorsOf(const std::function<void(Json&)>& edit) {
  Saved s;
  auto j = Json::parse(s.json);
  edit(j);
  return ConfigFromJson(j.dump()).errors;
}

}  // namespace

// Parsing the saved text must give back the record bytes and every field value. The record is
// stored as 240 hex digits, two for each of the 120 bytes. Radio item 3 of CardOrPin is written as
// its text, "PIN+card".
TEST(ConfigFile, RoundTripKeepsEveryFieldAndTheRecord) {
  Saved s;
  const auto parsed = ConfigFromJson(s.json);
  ASSERT_TRUE(parsed.data) << (parsed.errors.empty() ? "" : parsed.errors.front());
  EXPECT_EQ(parsed.data->record.Bytes, s.record.Bytes);
  for (const auto& f : ConfigFields())
    EXPECT_EQ(parsed.data->values[static_cast<std::size_t>(FieldIndex(f))], s.editor.Value(f)) << f.key;

  const auto j = Json::parse(s.json);
  EXPECT_EQ(j["fields"]["FirstBit"], 3);
  EXPECT_EQ(j["fields"]["CardOrPin"], "PIN+card");
  EXPECT_EQ(j["fields"]["CardTypes.ReadTypeB"], true);
  EXPECT_EQ(j["record"].get<std::string>().size(), 240u);
  // The name byte 0xE9 decodes to U+00E9, which takes two bytes in UTF-8, hence substr(0, 2).
  EXPECT_EQ(j["reader"]["name"].get<std::string>().substr(0, 2), "\u00E9");  // the name byte, decoded
}

// Each case breaks the saved JSON in one way and expects the exact message list; two bad fields
// give two messages, LastBit first and then ReaderAddress.
TEST(ConfigFile, EveryBadFieldIsNamed) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    std::vector<std::string> errors;
  } cases[] = {
      {"spin out of range", [](Json& j) { j["fields"]["FirstBit"] = 70; }, {"FirstBit: 70 is outside 0..58"}},
      {"spin not a number",
       [](Json& j) { j["fields"]["KeyWaitTime"] = "ten"; },
       {"KeyWaitTime: must be a whole number in 1..20"}},
      {"flag not a boolean", [](Json& j) { j["fields"]["UseParity"] = "yes"; }, {"UseParity: must be true or false"}},
      {"unknown item",
       [](Json& j) { j["fields"]["KeyFormat"] = "Wiegand"; },
       {"KeyFormat: must be one of \"Indala\", \"HID\", \"4-bits\" (or its number 0..2)"}},
      {"item number too big",
       [](Json& j) { j["fields"]["KeyFormat"] = 3; },
       {"KeyFormat: must be one of \"Indala\", \"HID\", \"4-bits\" (or its number 0..2)"}},
      {"missing field", [](Json& j) { j["fields"].erase("BeeperPause"); }, {"BeeperPause: missing"}},
      {"unknown field", [](Json& j) { j["fields"]["Colour"] = 1; }, {"Colour: unknown field"}},
      {"short record",
       [](Json& j) { j["record"] = std::string(238, '0'); },
       {"record: must be 240 hexadecimal digits"}},
      {"record not hex",
       [](Json& j) { j["record"] = std::string(240, 'G'); },
       {"record: must be 240 hexadecimal digits"}},
      {"wrong format", [](Json& j) { j["format"] = "other"; }, {"format: must be \"zatconfig-configuration\""}},
      {"two at once",
       [](Json& j) {
         j["fields"]["LastBit"] = -1;
         j["fields"]["ReaderAddress"] = 121;
       },
       {"LastBit: -1 is outside 0..58", "ReaderAddress: 121 is outside 1..120"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorsOf(c.edit), c.errors) << c.what;
}

// A radio field may be given by its item number instead of its text; CommSpeed 4 gives no errors.
TEST(ConfigFile, ItemNumbersAreAcceptedToo) {
  auto errors = errorsOf([](Json& j) { j["fields"]["CommSpeed"] = 4; });
  EXPECT_TRUE(errors.empty());
}

// The inputs are empty, truncated, an array, a bare string, an object with only the format, and
// bytes that are not UTF-8. Each must give no data and at least one error.
TEST(ConfigFile, TextsThatAreNotConfigurations) {
  for (const char* text : {"", "{", "[1,2]", "\"x\"", "{\"format\": \"zatconfig-configuration\"}", "\xFF\xFE"}) {
    const auto r = ConfigFromJson(text);
    EXPECT_FALSE(r.data) << text;
    EXPECT_FALSE(r.errors.empty()) << text;
  }
}

// The fields always come from the file; the record's block only as far as asked: a reader keeps
// its name and unknown bytes, a clone takes the name, a card from a file alone takes everything.
TEST(ConfigFile, ApplyingTakesTheFieldsAndAsMuchOfTheBlockAsAsked) {
  Saved s;
  auto parsed = ConfigFromJson(s.json);
  ASSERT_TRUE(parsed.data);
  // Each case gives the half-open range of record bytes taken from the file: WithName takes the 20
  // name bytes 54..73, and WholeBlock takes 54..115.
  struct Case {
    TFileRecord take;
    std::size_t fromFileBegin, fromFileEnd;  // the part of bytes 54..115 taken from the file
  } cases[] = {
      {TFileRecord::FieldsOnly, 54, 54},
      {TFileRecord::WithName, 54, 74},
      {TFileRecord::WholeBlock, 54, 116},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.take));
    TReaderConfig target;
    // Filling the target with 0x77 makes any byte not taken from the file show up, because the
    // saved record has different values there.
    target.Bytes.fill(0x77);
    TConfigEditor editor;
    ApplyConfigFile(*parsed.data, target, editor, c.take);
    for (std::size_t i = 0; i < RecordSize; ++i) {
      const bool fromFile = i >= c.fromFileBegin && i < c.fromFileEnd;
      EXPECT_EQ(target.Bytes[i], fromFile ? s.record.Bytes[i] : 0x77) << "byte " << i;
    }
    // Whatever part of the block is taken, every editor field ends with the file's value.
    for (const auto& f : ConfigFields()) EXPECT_EQ(editor.Value(f), s.editor.Value(f)) << f.key;
    // The Mifare Plus fields keep the file's values even when the Mifare rule reset them on the way.
    EXPECT_EQ(editor.Value("sedMifPlusSector"), s.editor.Value("sedMifPlusSector"));
  }
}
