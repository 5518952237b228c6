// SPDX-License-Identifier: Apache-2.0
#include "reader/ConfigFile.h"

#include "base/StrngUtils.h"
#include "platform/Files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace zat {

using Json = nlohmann::ordered_json;

namespace {

std::string hexOf(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string s;
  for (auto b : bytes) {
    // Two uppercase digits per byte, high nibble first: 0x3A becomes "3A".
    s += digits[b >> 4];
    s += digits[b & 0xF];
  }
  return s;
}

std::optional<TReaderConfig> recordFromHex(const std::string& hex) {
  // The text must be exactly two digits per record byte, with no separators. Any character that
  // HexDigitValue rejects (a negative result) discards the whole record.
  if (hex.size() != 2 * RecordSize) return std::nullopt;
  TReaderConfig cfg;
  for (std::size_t i = 0; i < RecordSize; ++i) {
    const int hi = HexDigitValue(hex[2 * i]), lo = HexDigitValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    cfg.Bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return cfg;
}

Json jsonValue(const FieldDef& f, int value) {
  switch (f.kind) {
    case ControlKind::CheckBox: return value != 0;
    // Check boxes are written as JSON booleans, radio groups as their item's text, and spin edits
    // as numbers. This is the form that fieldValue accepts back.
    case ControlKind::RadioGroup: return std::string(f.items[static_cast<std::size_t>(value)]);
    case ControlKind::SpinEdit: break;
  }
  return value;
}

// The field's value from a file, or the reason it is not acceptable.
std::optional<int> fieldValue(const FieldDef& f, const Json& v, std::string& why) {
  // The range text is used only in error messages. The value is read as long long and checked
  // against min..max before the cast to int, so a huge number cannot wrap into range. FirstBit 70
  // gives "70 is outside 0..58"; "x" gives "must be a whole number in 0..58". A radio group
  // accepts either its item text or its index.
  const std::string range = std::to_string(f.min) + ".." + std::to_string(f.max);
  switch (f.kind) {
    case ControlKind::CheckBox:
      if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
      why = "must be true or false";
      return std::nullopt;
    case ControlKind::RadioGroup:
      if (v.is_string()) {
        const auto s = v.get<std::string>();
        const auto it = std::find(f.items.begin(), f.items.end(), s);
        if (it != f.items.end()) return static_cast<int>(it - f.items.begin());
      } else if (v.is_number_integer() && v.get<long long>() >= f.min && v.get<long long>() <= f.max) {
        return static_cast<int>(v.get<long long>());
      }
      why = "must be one of";
      for (std::size_t i = 0; i < f.items.size(); ++i) why += (i ? ", \"" : " \"") + std::string(f.items[i]) + "\"";
      why += " (or its number " + range + ")";
      return std::nullopt;
    case ControlKind::SpinEdit:
      if (v.is_number_integer() && v.get<long long>() >= f.min && v.get<long long>() <= f.max)
        return static_cast<int>(v.get<long long>());
      why = v.is_number_integer() ? v.dump() + " is outside " + range : "must be a whole number in " + range;
      return std::nullopt;
  }
  return std::nullopt;
}

// How deep arrays and objects nest, counted outside strings; stops counting past limit.
std::size_t nestingDepth(std::string_view text, std::size_t limit) {
  // The text is scanned before parsing. Brackets inside strings are skipped, and a backslash hides
  // the next character, so an escaped quote does not end the string. A stray closing bracket never
  // takes the depth below zero. The scan stops once the depth passes the limit, so a very deep
  // input is rejected without being read to its end.
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') deepest = std::max(deepest, ++depth);
    else if ((c == ']' || c == '}') && depth > 0) --depth;
    if (deepest > limit) break;
  }
  return deepest;
}

}  // namespace

std::string FieldValueText(const FieldDef& f, int value) {
  switch (f.kind) {
    case ControlKind::CheckBox: return value ? "on" : "off";
    case ControlKind::RadioGroup:
      // A radio value outside the item list is shown as its number instead of indexing past the
      // list.
      return value >= 0 && value < static_cast<int>(f.items.size())
                 ? std::string(f.items[static_cast<std::size_t>(value)])
                 : std::to_string(value);
    case ControlKind::SpinEdit: break;
  }
  return std::to_string(value);
}

std::string ConfigToJson(const TReaderConfig& record, const TConfigEditor& editor) {
  Json j;
  // ordered_json keeps insertion order, so a file reads format, version, reader, fields (in table
  // order) and then record. ConfigFromJson does not read the "reader" block.
  j["format"] = std::string(ConfigFileFormat);
  j["version"] = ConfigFileVersion;
  j["reader"] = {{"name", record.ReaderName()}, {"serial", record.SerialText()}};
  Json fields = Json::object();
  for (const auto& f : ConfigFields()) fields[std::string(f.key)] = jsonValue(f, editor.Value(f));
  j["fields"] = std::move(fields);
  j["record"] = hexOf(record.Bytes);
  // Reader names are single-byte text of any code: keep bytes that are not UTF-8 readable.
  return j.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ConfigFileResult ConfigFromJson(std::string_view text) {
  ConfigFileResult r;
  // A configuration file nests three levels; a file nested deeper is not one, and parsing it
  // would only spend stack and memory.
  if (nestingDepth(text, ConfigFileMaxDepth) > ConfigFileMaxDepth) {
    r.errors.push_back("not a configuration file: nested deeper than " + std::to_string(ConfigFileMaxDepth) +
                       " levels");
    return r;
  }
  Json j;
  try {
    j = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    // Syntax errors and numbers out of any range alike.
    std::string why = e.what();
    // Drops the library's bracketed exception id and keeps only the readable reason after "] ".
    if (const auto cut = why.find("] "); cut != std::string::npos) why.erase(0, cut + 2);
    r.errors.push_back("not a JSON file: " + why);
    return r;
  }
  if (!j.is_object()) {
    r.errors.push_back("not a configuration file: the top level must be an object");
    return r;
  }
  if (const auto fmt = j.find("format");
      fmt == j.end() || !fmt->is_string() || fmt->get<std::string>() != ConfigFileFormat)
    r.errors.push_back("format: must be \"" + std::string(ConfigFileFormat) + "\"");
  if (const auto ver = j.find("version");
      ver == j.end() || !ver->is_number_integer() || ver->get<long long>() != ConfigFileVersion)
    r.errors.push_back("version: must be " + std::to_string(ConfigFileVersion));

  ConfigFileData data;
  // The record is checked on its own; a bad record does not stop the field checks.
  if (const auto it = j.find("record"); it == j.end() || !it->is_string()) {
    r.errors.push_back("record: missing (240 hexadecimal digits)");
  } else if (auto rec = recordFromHex(it->get<std::string>())) {
    data.record = *rec;
  } else {
    r.errors.push_back("record: must be 240 hexadecimal digits");
  }

  const auto fit = j.find("fields");
  if (fit == j.end() || !fit->is_object()) {
    r.errors.push_back("fields: missing");
    return r;
  }
  // A missing or rejected field still gets its start value, so values keeps one entry per table
  // field in table order. The data is returned only if no error at all was found.
  std::set<std::string> known;
  for (const auto& f : ConfigFields()) {
    const std::string key(f.key);
    known.insert(key);
    const auto v = fit->find(key);
    if (v == fit->end()) {
      r.errors.push_back(key + ": missing");
      data.values.push_back(f.start);
      continue;
    }
    std::string why;
    if (auto value = fieldValue(f, *v, why)) {
      data.values.push_back(*value);
    } else {
      r.errors.push_back(key + ": " + why);
      data.values.push_back(f.start);
    }
  }
  // Keys that the table does not know are errors too, so a file with extra fields is rejected.
  for (const auto& [key, value] : fit->items())
    if (!known.count(key)) r.errors.push_back(key + ": unknown field");
  if (r.errors.empty()) r.data = std::move(data);
  return r;
}

ConfigFileResult LoadConfigFile(const std::string& fileName) {
  std::string text;
  // The read is capped at ConfigFileMaxSize, so an oversized file fails here with the reason text
  // and is never parsed.
  if (const auto ec = platform::readFileCapped(fileName, ConfigFileMaxSize, text)) {
    ConfigFileResult r;
    r.errors.push_back("cannot read it: " + platform::readErrorText(ec, ConfigFileMaxSize));
    return r;
  }
  return ConfigFromJson(text);
}

std::error_code SaveConfigFile(const std::string& fileName, const TReaderConfig& record, const TConfigEditor& editor) {
  return platform::writeFileReplacing(fileName, ConfigToJson(record, editor));
}

void ApplyConfigFile(const ConfigFileData& data, TReaderConfig& record, TConfigEditor& editor, TFileRecord take) {
  // With FieldsOnly the record is left alone. WithName copies only the ReaderNameSize name bytes
  // at ConfigOffset, and WholeBlock copies the whole configuration block, name included. The
  // values then go through SetValue in table order, so they are clamped and the rules run for
  // changed fields. data.values must hold one entry per table field, as ConfigFromJson ensures.
  if (take == TFileRecord::WholeBlock) record.StoreConfig(data.record.ConfigImage());
  if (take == TFileRecord::WithName)
    std::copy_n(data.record.Bytes.begin() + ConfigOffset, ReaderNameSize, record.Bytes.begin() + ConfigOffset);
  const auto fields = ConfigFields();
  for (std::size_t i = 0; i < fields.size(); ++i) editor.SetValue(fields[i], data.values[i]);
}

}  // namespace zat
