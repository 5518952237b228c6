// SPDX-License-Identifier: Apache-2.0
#include "reader/ReaderConfig.h"

#include "base/StrngUtils.h"
#include "base/TextConv.h"

#include <algorithm>
#include <cstring>

namespace zat {

namespace {

using K = ControlKind;
using C = Codec;
using SV = std::string_view;

// In each item list, an item's position is the radio group's value: radio() sets max to the list
// size minus one, so KeyFormatItems allows 0..2.
constexpr SV CardOrPinItems[] = {"Card only", "Card+PIN", "PIN only", "PIN+card"};
constexpr SV KeyFormatItems[] = {"Indala", "HID", "4-bits"};
constexpr SV OpenDoorItems[] = {"Use green LED", "Use Beeper"};
constexpr SV CommSpeedItems[] = {"9600", "19200", "38400", "57600", "115200"};
constexpr SV OutputItems[] = {"Auto", "Wiegand", "Touch", "Vortan", "OSDP"};
constexpr SV MifareModeItems[] = {"Plain mode", "Vortan mode", "Secure serial"};
constexpr SV MifPlusItems[] = {"Vortan (MAD)", "Secure serial"};
constexpr SV ColourItems[] = {"Black", "Red", "Green", "Amber", "Blue", "Magenta", "LBlue", "White"};
// Parallel to CommSpeedItems: the radio index picks the baud rate that is stored in the record.
constexpr std::uint32_t CommSpeeds[] = {9600, 19200, 38400, 57600, 115200};

// Group names tie fields to their panels. GColumn, the empty name, is the untitled list in column
// 1.
constexpr SV GWiegand = "GroupBox2";
constexpr SV GTouch = "GroupBox3";
constexpr SV GKeypad = "GroupBox5";
constexpr SV GDoor = "GroupBox6";
constexpr SV GFormat = "GroupBox4";
constexpr SV GColumn = "";
constexpr SV GCards = "grbCardForRead";
constexpr SV GMifare = "pnlMifare";
constexpr SV GInterfaces = "grbInterfases";
constexpr SV GColours = "GroupBox15";

// Each group gives a name, a title, a column index 0..3 and a layout. GroupOf falls back to the
// first entry when no name matches.
constexpr GroupDef Groups[] = {
    {GWiegand, "&Active Level Wiegand", 0, GroupLayout::Rows},
    {GTouch, "Active Level &Touch", 0, GroupLayout::Rows},
    {GKeypad, "&Keypad", 0, GroupLayout::Rows},
    {GDoor, "Open &door indication", 0, GroupLayout::Rows},
    {GFormat, "Wiegand For&mat", 1, GroupLayout::Rows},
    {GColumn, "", 1, GroupLayout::List},
    {GCards, "&Card for read", 2, GroupLayout::List},
    {GMifare, "", 2, GroupLayout::Rows},
    {GInterfaces, "&Interfases", 3, GroupLayout::Rows},
    {GColours, "&LED default colors programming", 3, GroupLayout::TwoColumns},
};

constexpr FieldDef spin(SV control, SV key, SV caption, SV group, int offset, int min, int max, int start,
                        C codec = C::Byte) {
  // A spin edit is one byte wide with no shift or mask. Its codec is Byte unless one is given.
  return FieldDef{control, key, caption, group, K::SpinEdit, codec, static_cast<std::uint8_t>(offset),
                  1,       0,   0,       min,   max,         start};
}
constexpr FieldDef flag(SV control, SV key, SV caption, SV group, int offset, C codec, bool start) {
  // A check box has range 0..1, width 1 and a start of 0 or 1.
  return FieldDef{control, key, caption, group, K::CheckBox, codec,        static_cast<std::uint8_t>(offset),
                  1,       0,   0,       0,     1,           start ? 1 : 0};
}
// One bit of a little-endian field, as a check box.
constexpr FieldDef bit(SV control, SV key, SV caption, SV group, int offset, int width, int bitNo,
                       bool visible = true) {
  // clang-format off
  return FieldDef{control, key, caption, group, K::CheckBox, C::Bits, static_cast<std::uint8_t>(offset),
                  static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(bitNo), 1, 0, 1, 0, {}, visible};
  // clang-format on
}
// A radio group's range is 0..N-1, taken from its item list. Shift and mask matter only for the
// Bits codec. A width of 4 lets CommSpeed read and write a 32-bit rate.
template <std::size_t N>
constexpr FieldDef radio(SV control, SV key, SV caption, SV group, int offset, const SV (&items)[N], int start,
                         C codec = C::Byte, int width = 1, int shift = 0, int mask = 0) {
  // clang-format off
  return FieldDef{control, key, caption, group, K::RadioGroup, codec, static_cast<std::uint8_t>(offset),
                  static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(shift),
                  static_cast<std::uint16_t>(mask), 0, static_cast<int>(N) - 1, start, std::span<const SV>(items)};
  // clang-format on
}

constexpr FieldDef labelled(FieldDef f, SV label) {
  // Adds the name of the label that belongs to the field's control.
  f.label = label;
  return f;
}

// In the order the window shows them, column by column. That is also the order the editor is
// loaded in: a governing control comes before the controls its rule sets, and the Mifare Plus
// fields come after the Mifare rule, so they show the record's values.
const FieldDef Fields[] = {
    spin("sedActLedRedWiegand", "ActLedRedWiegand", "LED Red", GWiegand, 74, 0, 1, 0),
    spin("sedActLedGreenWiegand", "ActLedGreenWiegand", "LED Green", GWiegand, 75, 0, 1, 0),
    spin("sedActBeeperWiegand", "ActBeeperWiegand", "Beeper", GWiegand, 76, 0, 1, 0),
    spin("sedActLedRedTouch", "ActLedRedTouch", "LED Red", GTouch, 78, 0, 1, 1),
    spin("sedActLedGreenTouch", "ActLedGreenTouch", "LED Green", GTouch, 79, 0, 1, 1),
    spin("sedActBeeperTouch", "ActBeeperTouch", "Beeper", GTouch, 80, 0, 1, 1),
    spin("sedKeyWaitTime", "KeyWaitTime", "Key wait time (s)", GKeypad, 91, 1, 20, 10),
    flag("cbxLongTouchSend", "LongTouchSend", "Touch out long", GKeypad, 93, C::NonZeroFlag, false),
    radio("rgrKeyFormat", "KeyFormat", "Key format", GKeypad, 92, KeyFormatItems, 1),
    radio("rgrUseOpenDoorIndic", "OpenDoorIndic", "", GDoor, 94, OpenDoorItems, 0, C::NonZeroIsOne),
    spin("sedBeeperTime", "BeeperTime", "Time (in 0,1s)", GDoor, 95, 1, 25, 1, C::Tenths),
    spin("sedBeeperPause", "BeeperPause", "Pause (in 0,1s)", GDoor, 96, 1, 25, 5, C::Tenths),
    spin("sedFirstBit", "FirstBit", "First bit", GFormat, 82, 0, 58, 0),
    spin("sedLastBit", "LastBit", "Last bit", GFormat, 83, 0, 58, 23),
    spin("sedDividerBit", "DividerBit", "Divider bit", GFormat, 85, 0, 58, 12),
    flag("cbxUseParity", "UseParity", "Use Parity", GFormat, 84, C::NonZeroFlag, true),
    flag("cbxUseEvenBefore", "UseEvenBefore", "Use Even before", GFormat, 86, C::OneFlag, true),
    flag("cbxUseEvenAfter", "UseEvenAfter", "Use Even after", GFormat, 87, C::OneFlag, false),
    bit("cbxRotateCode", "WiegandRotate.RotateBits", "Rotate bits", GFormat, 88, 1, 0),
    bit("cbxRotateBytes", "WiegandRotate.RotateBytes", "Rotate bytes", GFormat, 88, 1, 1),
    flag("cbxHidAsInTheCard", "HidAsInTheCard", "HID as in the card", GFormat, 89, C::NonZeroFlag, true),
    radio("rgrCardOrPin", "CardOrPin", "Card-Pin mode", GColumn, 90, CardOrPinItems, 0),
    bit("cbxReadMifare", "CardTypes.ReadMifare", "Read Mifare", GCards, 104, 2, 0),
    bit("cbxReadICode", "CardTypes.ReadICode", "Read I-Code", GCards, 104, 2, 1),
    bit("cbxReadBankCard", "CardTypes.BankCard", "Bank card", GCards, 104, 2, 2, false),
    bit("cbxReadTypeBV", "CardTypes.ReadTypeB", "Read type B card", GCards, 104, 2, 3, false),
    bit("cbxReadVortanSmart", "CardTypes.VortanSmartphone", "Vortan Smartphone", GCards, 104, 2, 4),
    bit("cbxReadApplePay", "CardTypes.ReadApplePay", "Read Apple Pay", GCards, 104, 2, 12),
    bit("cbxReadTypeEm", "CardTypes.ReadEmMarin", "Read EM Marin", GCards, 104, 2, 5),
    bit("cbxReadTypeHid", "CardTypes.ReadHid", "Read HID card", GCards, 104, 2, 6),
    bit("cbxIso14443_4", "CardTypes.Iso14443_4", "ISO-14443A-4", GCards, 104, 2, 9),
    bit("cbxTouchForBytes", "CardTypes.Touch4Bytes", "Touch 4 bytes", GCards, 104, 2, 10),
    bit("cbxConvert7bytes", "CardTypes.Uid7ToUid4", "UID-7 -> UID-4", GCards, 104, 2, 11),
    bit("cbxReadCotag", "CardTypes.ReadCotag", "Read Cotag", GCards, 104, 2, 13),
    bit("cbxReadCheckpoint", "CardTypes.ReadCheckPoint", "Read CheckPoint", GCards, 104, 2, 14),
    bit("cbxReadQrCode", "CardTypes.ReadQrCode", "Read QR code", GCards, 104, 2, 15),
    bit("cbxReadMifPlus", "CardTypes.MifarePlus", "Mifare Plus", GCards, 104, 2, 7),
    radio("rgrMifareSecurMode", "MifareSecurity.Mode", "Mifare security mode", GMifare, 106, MifareModeItems, 0,
          C::Bits, 1, 0, 0x3),
    radio("rgrMifPlusSecurMode", "MifareSecurity.PlusSecurity", "Mifare Plus security", GMifare, 106, MifPlusItems, 0,
          C::Bits, 1, 2, 0x3),
    labelled(FieldDef{"sedMifPlusSector", "MifareSecurity.PlusSector", "Mifare Plus sector", GMifare, K::SpinEdit,
                      C::Bits, 106, 1, 4, 0xF, 0, 15, 0},
             "Label1"),
    labelled(spin("sedReaderAdress", "ReaderAddress", "RS-485 address", GInterfaces, 98, 1, 120, 1), "lblRs485Address"),
    radio("rgrOutputInterface", "OutputInterface", "Interface", GInterfaces, 103, OutputItems, 0),
    radio("rgrCommSpeed", "CommSpeed", "RS-485 speed", GInterfaces, 99, CommSpeedItems, 0, C::CommSpeed, 4),
    radio("rgrIndicationIdle", "IndicationColors.Idle", "Indication Idle", GColours, 108, ColourItems, 1, C::Bits, 1, 0,
          0xF),
    radio("rgrIndicationActive", "IndicationColors.Active", "Indication Active", GColours, 108, ColourItems, 2, C::Bits,
          1, 4, 0xF),
    radio("rgrBaclightIdle", "BacklightColors.Idle", "Backlighht Idle", GColours, 109, ColourItems, 5, C::Bits, 1, 0,
          0xF),
    radio("rgrBaclightActive", "BacklightColors.Active", "Backlight Active", GColours, 109, ColourItems, 2, C::Bits, 1,
          4, 0xF),
};

std::uint32_t readLE(const TReaderConfig& cfg, const FieldDef& f) {
  // Reads width bytes from offset, little-endian. Bytes 00 C2 01 00 at offset 99 give 0x1C200 =
  // 115200.
  std::uint32_t v = 0;
  for (int i = f.width - 1; i >= 0; --i) v = (v << 8) | cfg.Bytes[f.offset + static_cast<std::size_t>(i)];
  return v;
}

void writeLE(TReaderConfig& cfg, const FieldDef& f, std::uint32_t v) {
  // Writes the low width bytes of v, little-endian; higher bits are dropped.
  for (std::size_t i = 0; i < f.width; ++i) {
    cfg.Bytes[f.offset + i] = static_cast<std::uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

}  // namespace

void TReaderConfig::StoreIdent(std::span<const std::uint8_t, 12> data) {
  // The identification block is copied to IdentOffset.
  std::copy(data.begin(), data.end(), Bytes.begin() + IdentOffset);
}
void TReaderConfig::StoreConfig(std::span<const std::uint8_t, ConfigBlockSize> data) {
  // Overwrites the configuration block at ConfigOffset, reader name included.
  std::copy(data.begin(), data.end(), Bytes.begin() + ConfigOffset);
}
void TReaderConfig::StoreProduction(std::span<const std::uint8_t, 120> data) {
  // The production block covers the record from byte 0, so it replaces identification and
  // configuration bytes alike.
  std::copy(data.begin(), data.end(), Bytes.begin());
}
std::span<const std::uint8_t, ConfigBlockSize> TReaderConfig::ConfigImage() const {
  // A view into Bytes, valid only while this record lives.
  return std::span(Bytes).subspan<ConfigOffset, ConfigBlockSize>();
}

std::array<std::uint8_t, CardImageSize> TReaderConfig::CardImage() const {
  std::array<std::uint8_t, CardImageSize> image{};  // the last two bytes lie past the record: zero
  // Bytes from CardImageOffset to the end of the record are copied to the start of the image.
  std::copy(Bytes.begin() + CardImageOffset, Bytes.end(), image.begin());
  return image;
}

std::string BytesToText(std::span<const std::uint8_t> bytes, std::size_t maxLength) {
  std::string s;
  // Stops at the first zero byte or at maxLength, whichever comes first. The bytes are then
  // converted from DeviceCodePage to UTF-8.
  for (std::size_t i = 0; i < bytes.size() && i < maxLength && bytes[i] != 0; ++i) s += static_cast<char>(bytes[i]);
  return ansiToUtf8(s, DeviceCodePage);
}

std::string TReaderConfig::ReaderName() const {
  return BytesToText(std::span(Bytes).subspan(ConfigOffset, ReaderNameSize), ReaderNameSize);
}

std::string TReaderConfig::SerialText() const {
  // Bytes 5..8 hold a little-endian number read as signed 32-bit. The text joins byte 3 (padded
  // with PadLeftZeros to 2), byte 4, a dash, bytes 9 and 10, a dash, and the number (padded to 5).
  const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(Bytes[5]) | (Bytes[6] << 8) |
                                                (Bytes[7] << 16) | (static_cast<std::uint32_t>(Bytes[8]) << 24));
  return PadLeftZeros(std::to_string(Bytes[3]), 2) + std::to_string(Bytes[4]) + "-" + std::to_string(Bytes[9]) +
         std::to_string(Bytes[10]) + "-" + PadLeftZeros(std::to_string(number), 5);
}

std::string TReaderConfig::IdentText() const { return ReaderName() + " S/N " + SerialText(); }

std::span<const FieldDef> ConfigFields() { return Fields; }
std::span<const GroupDef> ConfigGroups() { return Groups; }

const GroupDef& GroupOf(const FieldDef& f) {
  // A linear search by group name.
  for (const auto& g : Groups)
    if (g.name == f.group) return g;
  return Groups[0];  // every field names one of the groups (checked by the tests)
}

const FieldDef* FindField(std::string_view name) {
  // Matches a control name or a key; the first match in table order wins.
  for (const auto& f : Fields)
    if (f.control == name || f.key == name) return &f;
  return nullptr;
}

int DecodeField(const FieldDef& f, const TReaderConfig& cfg) {
  // Tenths uses integer division, so byte 25 gives 2. OneFlag reads 2 as 0, while NonZeroFlag
  // reads it as 1. CommSpeed searches from index 1, so 9600 and any unknown rate both give 0. For
  // Bits, byte 106 = 0x25 gives mode 0x25&3 = 1, Plus security (0x25>>2)&3 = 1 and sector
  // (0x25>>4)&0xF = 2.
  const std::uint8_t b = cfg.Bytes[f.offset];
  switch (f.codec) {
    case Codec::Byte: return b;
    case Codec::NonZeroFlag: return b != 0;
    case Codec::OneFlag: return b == 1;
    case Codec::NonZeroIsOne: return b != 0;
    case Codec::Tenths: return b / 10;
    case Codec::CommSpeed: {
      const std::uint32_t rate = readLE(cfg, f);
      for (int i = 1; i < static_cast<int>(std::size(CommSpeeds)); ++i)
        if (CommSpeeds[i] == rate) return i;
      return 0;
    }
    case Codec::Bits: return static_cast<int>((readLE(cfg, f) >> f.shift) & f.mask);
  }
  return 0;
}

void EncodeField(const FieldDef& f, int value, TReaderConfig& cfg) {
  // Byte keeps only the low 8 bits. Tenths stores value*10, so 25 becomes 250. CommSpeed writes
  // 9600 for any index outside 1..4. Bits ORs the masked value into the bits already there, so the
  // field's bytes must be cleared first: mode 1 and sector 2 written to a cleared byte 106 give
  // 0x21.
  std::uint8_t& b = cfg.Bytes[f.offset];
  switch (f.codec) {
    case Codec::Byte: b = static_cast<std::uint8_t>(value & 0xFF); break;
    case Codec::NonZeroFlag:
    case Codec::OneFlag:
    case Codec::NonZeroIsOne: b = value != 0 ? 1 : 0; break;
    case Codec::Tenths: b = static_cast<std::uint8_t>((value * 10) & 0xFF); break;
    case Codec::CommSpeed:
      writeLE(cfg, f, value >= 1 && value < static_cast<int>(std::size(CommSpeeds)) ? CommSpeeds[value] : 9600);
      break;
    case Codec::Bits:
      writeLE(cfg, f, readLE(cfg, f) | ((static_cast<std::uint32_t>(value) & f.mask) << f.shift));
      break;
  }
}

void ClearBitFields(TReaderConfig& cfg) {
  // Zeroes whole bytes of every Bits field, so after CollectConfig any bit that no field covers is
  // 0.
  for (const auto& f : Fields)
    if (f.codec == Codec::Bits) writeLE(cfg, f, 0);
}

// For example, 0 in sedReaderAdress (1..120) becomes 1.
int ClampField(const FieldDef& f, int value) { return std::clamp(value, f.min, f.max); }

std::vector<std::string> ConfigBlockDifferences(const TReaderConfig& a, const TReaderConfig& b) {
  // Compares only the configuration block, byte by byte, and lists each name once in first-seen
  // order. Any differing name byte gives "ReaderName". A field that is not Bits is named whenever
  // one of its bytes differs. A Bits field is named only when its decoded value differs. A
  // differing byte that names no field is reported by its record index: if byte 105 is 0x01 in a
  // and 0x00 in b, no card-type value changes, so "byte 105" is added.
  std::vector<std::string> parts;
  const auto add = [&parts](std::string part) {
    if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(std::move(part));
  };
  for (std::size_t i = ConfigOffset; i < ConfigOffset + ConfigBlockSize; ++i) {
    if (a.Bytes[i] == b.Bytes[i]) continue;
    if (i < ConfigOffset + ReaderNameSize) {
      add("ReaderName");
      continue;
    }
    bool named = false;
    for (const auto& f : ConfigFields()) {
      if (i < f.offset || i >= std::size_t{f.offset} + f.width) continue;
      // A byte shared by bit fields names only the fields whose bits differ; bits of no field
      // name the byte.
      if (f.codec == Codec::Bits && DecodeField(f, a) == DecodeField(f, b)) continue;
      add(std::string(f.key));
      named = true;
    }
    if (!named) add("byte " + std::to_string(i));
  }
  return parts;
}

}  // namespace zat
