// SPDX-License-Identifier: Apache-2.0
#pragma once
// A configuration as a file: every field of the editor by name with its value, plus the 120
// record bytes in hex, so that nothing the editor does not show is lost. Reading checks every
// field against the field table and names each one that is wrong.
#include "reader/ConfigEditor.h"
#include "reader/ReaderConfig.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zat {

inline constexpr std::string_view ConfigFileFormat = "zatconfig-configuration";
inline constexpr int ConfigFileVersion = 1;
// Limits that no configuration file comes near (one is about 3 KiB, three levels deep).
inline constexpr std::uint64_t ConfigFileMaxSize = 1024 * 1024;
inline constexpr std::size_t ConfigFileMaxDepth = 16;

struct ConfigFileData {
  TReaderConfig record;
  std::vector<int> values;  // one per entry of ConfigFields(), in its order
};

struct ConfigFileResult {
  std::optional<ConfigFileData> data;  // only when there was no error
  std::vector<std::string> errors;     // "FirstBit: 70 is outside 0..58", ...
};

// The value as a user reads it: a number, "on"/"off", or the item's text.
std::string FieldValueText(const FieldDef& f, int value);

std::string ConfigToJson(const TReaderConfig& record, const TConfigEditor& editor);
ConfigFileResult ConfigFromJson(std::string_view text);
// Writes the file (replaced whole, never left half-written); the error when it could not.
std::error_code SaveConfigFile(const std::string& fileName, const TReaderConfig& record, const TConfigEditor& editor);
// Reads and checks a configuration file; a file that cannot be read gives one error saying why.
ConfigFileResult LoadConfigFile(const std::string& fileName);
// What a file gives the record besides its fields. A reader that is written keeps its own name
// and every byte the program does not know: a file read from one reader must not rename another
// or copy its unknown bytes onto it. Cloning takes the file's name too; a card made from a file
// alone, with no reader to take the rest from, takes the file's whole block.
enum class TFileRecord { FieldsOnly, WithName, WholeBlock };
// Puts a file's fields into the editor and, as take says, its block into the record.
void ApplyConfigFile(const ConfigFileData& data, TReaderConfig& record, TConfigEditor& editor, TFileRecord take);

}  // namespace zat
