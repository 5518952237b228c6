// SPDX-License-Identifier: Apache-2.0
#pragma once
// The configuration record: 120 bytes in the reader's own layout, and the one table that
// describes every field the editor shows (where it lies, how it is coded, its limits, items,
// start value and control). The editor, the configuration file and the command line all work
// from that table.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

inline constexpr std::size_t RecordSize = 120;
inline constexpr std::size_t IdentOffset = 0;
inline constexpr std::size_t ConfigOffset = 54;
inline constexpr std::size_t ConfigBlockSize = 62;
inline constexpr std::size_t ReaderNameSize = 20;
inline constexpr std::size_t CardImageSize = 48;
inline constexpr std::size_t CardImageOffset = 74;
inline constexpr std::size_t FixedValueOffset = 110;
inline constexpr std::array<std::uint8_t, 6> FixedValue = {0xA5, 0x3C, 0x71, 0xE0, 0x58, 0x9B};

struct TReaderConfig {
  std::array<std::uint8_t, RecordSize> Bytes{};

  // Fixed-count copies of reply data; they check nothing.
  void StoreIdent(std::span<const std::uint8_t, 12> data);
  void StoreConfig(std::span<const std::uint8_t, ConfigBlockSize> data);
  void StoreProduction(std::span<const std::uint8_t, 120> data);
  // Bytes 54..115: the data of the write command.
  std::span<const std::uint8_t, ConfigBlockSize> ConfigImage() const;
  // Bytes 74..119 and two zero bytes: card blocks 8, 9 and 10.
  std::array<std::uint8_t, CardImageSize> CardImage() const;

  std::string ReaderName() const;
  std::string SerialText() const;
  // Name, " S/N ", serial text.
  std::string IdentText() const;
};

// A device's text: the bytes up to the first zero or maxLength, one character per byte in the
// single-byte code page the devices use (1252), as UTF-8 like every text of the program.
inline constexpr std::uint32_t DeviceCodePage = 1252;
std::string BytesToText(std::span<const std::uint8_t> bytes, std::size_t maxLength);

enum class ControlKind { SpinEdit, CheckBox, RadioGroup };

// How a control's value is taken from the record and put back.
enum class Codec {
  Byte,          // the byte is the value (spin edit, item number)
  NonZeroFlag,   // on when the byte is not 0; stored 1 or 0
  OneFlag,       // on only when the byte is 1; stored 1 or 0
  NonZeroIsOne,  // item 1 for any non-zero byte
  Tenths,        // 10 ms units shown in tenths of a second: byte div 10, stored value x 10
  CommSpeed,     // a 32-bit bit rate shown as its item; unknown rates read as item 0
  Bits,          // (little-endian field >> shift) & mask; the field is rebuilt from 0 on store
};

// How a group arranges its controls: rows (a spin edit beside its label, anything else on a row
// of its own), a plain list, or two columns.
enum class GroupLayout { Rows, List, TwoColumns };

// A group of the editor: the window shows its columns left to right, each group below the one
// before it in the same column, in the order of the table.
struct GroupDef {
  std::string_view name;   // the group box's name; "" for controls that sit directly in the column
  std::string_view title;  // its caption in the default language, '&' before its mnemonic; "" without a frame
  int column;
  GroupLayout layout;
};

struct FieldDef {
  std::string_view control;  // the editor control's name
  std::string_view key;      // the field's name in files and listings
  std::string_view caption;  // label or caption in the default language
  std::string_view group;    // the name of the group it sits in (GroupDef::name)
  ControlKind kind;
  Codec codec;
  std::uint8_t offset;  // in the record
  std::uint8_t width;   // bytes
  std::uint8_t shift = 0;
  std::uint16_t mask = 0;
  int min = 0;  // spin edits: limits; radio groups: 0 .. items - 1
  int max = 1;
  int start = 0;
  std::span<const std::string_view> items = {};
  bool visible = true;
  std::string_view label = {};  // a spin edit's label, when not "lbl" + the control's name after "sed"
};

// Every field of the editor, in the order the editor is loaded from a record. It is also the order
// in which the window shows them (and the keyboard visits them) within their groups, and the groups
// follow each other in it column by column.
std::span<const FieldDef> ConfigFields();
std::span<const GroupDef> ConfigGroups();
const GroupDef& GroupOf(const FieldDef& f);
const FieldDef* FindField(std::string_view controlOrKey);
inline int FieldIndex(const FieldDef& f) { return static_cast<int>(&f - ConfigFields().data()); }

// The value a control shows for the record, before the control clamps it to its limits.
int DecodeField(const FieldDef& f, const TReaderConfig& cfg);
// Stores a control's value. Bits fields OR into their field: clear it first (ClearBitFields).
void EncodeField(const FieldDef& f, int value, TReaderConfig& cfg);
void ClearBitFields(TReaderConfig& cfg);
// The parts of the configuration block (the bytes a write sends) in which two records differ, by
// name: a field's key, "ReaderName", or "byte N" (N its offset in the record) for a byte that no
// field describes. Each part once, in the order of the record.
std::vector<std::string> ConfigBlockDifferences(const TReaderConfig& a, const TReaderConfig& b);
// The value brought within the control's limits (spin edits) or to its last item (radio groups).
int ClampField(const FieldDef& f, int value);

}  // namespace zat
