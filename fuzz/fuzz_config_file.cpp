// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a configuration file, by text and through the file reader: reading must
// never crash, throw or exhaust the stack, a file that is refused says why, and a file that is
// accepted holds one value per field within the field's limits, writes back out as a file that
// reads as the same record and the same values, and that file writes back out unchanged.
#include "FuzzSupport.h"
#include "reader/ConfigEditor.h"
#include "reader/ConfigFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using zat::fuzz::check;

const zat::fuzz::ScratchFile scratch("fuzz_config_file", ".json");

// Accepted data, checked field by field; returns the file the program would write for it.
std::string acceptedAndWritten(const zat::ConfigFileData& data) {
  const auto fields = zat::ConfigFields();
  check(data.values.size() == fields.size());
  zat::TConfigEditor editor;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    check(data.values[i] >= fields[i].min && data.values[i] <= fields[i].max);
    editor.SetValue(fields[i], data.values[i]);
    // Values from a file are within limits already: the editor keeps them as they are.
  }
  for (std::size_t i = 0; i < fields.size(); ++i) check(editor.Value(fields[i]) == data.values[i]);
  return zat::ConfigToJson(data.record, editor);
}

void checkResult(const zat::ConfigFileResult& r) {
  check(r.data.has_value() == r.errors.empty());
  for (const auto& e : r.errors) check(!e.empty());
  if (!r.data) return;
  const auto written = acceptedAndWritten(*r.data);
  const auto again = zat::ConfigFromJson(written);
  check(again.data.has_value() && again.errors.empty());
  check(again.data->record.Bytes == r.data->record.Bytes);
  check(again.data->values == r.data->values);
  check(acceptedAndWritten(*again.data) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto fromText = zat::ConfigFromJson(text);
  checkResult(fromText);

  // The same bytes through the file reader give the same answer.
  scratch.write(text);
  const auto fromFile = zat::LoadConfigFile(scratch.path());
  check(fromFile.errors == fromText.errors);
  check(fromFile.data.has_value() == fromText.data.has_value());
  scratch.remove();
  return 0;
}
