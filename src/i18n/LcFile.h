// SPDX-License-Identifier: Apache-2.0
#pragma once
// The language file: one resource module holding every offered language. Message texts are
// RT_RCDATA resources named by their decimal identifier; component texts are resources named by
// window class, each a table of property entries (key, then one text per language). This unit
// only reads; every offset is checked against the resource it points into.
#include "platform/PeResources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

inline constexpr std::string_view LcHeaderResName = "LCHEADE3";
inline constexpr std::string_view LcSignature = "LCHEADER";
inline constexpr std::uint32_t LcMaxMessageId = 65535;

struct TLcHeaderRec {
  std::array<char, 8> aSign{};
  std::int32_t iOpts = 0;       // bit 0: message texts carry an extra entry in front
  std::int32_t iLCIDCount = 0;  // as stored
};

struct TLcHeaderResRec {
  TLcHeaderRec rHeader;
  // The first iLCIDCount LCIDs, cut to those that lie inside the resource: a language whose
  // LCID is not there is not offered.
  std::vector<std::uint32_t> aLCID;
};
using TPLcHeaderResRec = const TLcHeaderResRec*;

// Entry k of an entry table: its text, or why there is none.
enum class LcEntryState {
  Missing,  // beyond the table, or offset/length outside the resource: no translation
  NoText,   // negative length: deliberately untranslated
  Text,
};
// `table` runs from the table's start to the end of its resource. An entry counts as beyond
// the table when it lies at or after the first text that an earlier entry points to.
LcEntryState readLcEntry(std::span<const std::uint8_t> table, int k, std::u16string* text = nullptr);

// A property entry of a component resource, read for one language.
struct TLcPropEntry {
  std::u16string key;
  std::optional<std::u16string> text;  // nullopt: not translated for that language
};

class TLcFile {
 public:
  enum class Status { Ok, NotMappable, NoHeader, ShortHeader, BadSignature };

  // nullptr unless the file is a language file (status says why not; when it is NotMappable,
  // peError says what the resource module reader found, ioError the system's reason).
  static std::unique_ptr<TLcFile> open(const std::string& fileName, Status* status = nullptr,
                                       platform::PeOpenError* peError = nullptr, std::error_code* ioError = nullptr);
  static std::unique_ptr<TLcFile> fromBytes(std::vector<std::uint8_t> bytes, Status* status = nullptr);

  const TLcHeaderResRec& header() const { return FHeader; }
  const platform::TPeModule& module() const { return *FModule; }
  bool messagesHaveLeadEntry() const { return (FHeader.rHeader.iOpts & 1) != 0; }
  // The message-text entry index of the language at position p.
  int messageEntryIndex(int position) const { return position + (messagesHaveLeadEntry() ? 1 : 0); }

  // The text of message `id` at entry index `entry`, one leading double quote dropped; nullopt
  // when the file has no text for it (no resource, negative length, damaged entry).
  std::optional<std::u16string> messageText(std::uint32_t id, int entry) const;
  // The message resources' identifiers, in directory order.
  std::vector<std::uint32_t> messageIds() const;

  // The property entries of a class resource in directory order (each the bytes from the
  // entry to the end of the resource); nullopt when the class has no resource or it is too
  // damaged to hold a directory.
  std::optional<std::vector<std::span<const std::uint8_t>>> propertyEntries(std::string_view className) const;
  // The same, read for the language at position p: key and translation. Entries without a key
  // are left out.
  std::optional<std::vector<TLcPropEntry>> classEntries(std::string_view className, int position) const;
  // The leading text of a class resource (our tool stores the class name in its own case).
  std::optional<std::u16string> classLeadingText(std::string_view className) const;
  // The component resources' names (upper case, as stored), in directory order.
  std::vector<std::string> classNames() const;

 private:
  explicit TLcFile(std::unique_ptr<platform::TPeModule> m) : FModule(std::move(m)) {}
  static std::unique_ptr<TLcFile> fromModule(std::unique_ptr<platform::TPeModule> module, Status* status);
  std::unique_ptr<platform::TPeModule> FModule;
  TLcHeaderResRec FHeader;
};

}  // namespace zat
