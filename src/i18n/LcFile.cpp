// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcFile.h"

#include "base/TextConv.h"
#include "i18n/LcComponent.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace zat {

namespace {

// Reads the language file from a resource module. It holds a header resource with a signature,
// option bits and an LCID list, message resources named by decimal identifier, and class resources
// named by window class. Message texts and property entries share one entry table, read by
// readLcEntry. The table is a run of little-endian 32-bit pairs of byte offset and byte length,
// and its extent is inferred from the first text it points to. Each integer read goes through
// readI32, which returns false rather than read past the span, and offsets are compared with the
// span's size before any UTF-16 is copied. Only fromModule builds a TLcFile, and only after the
// header has passed its checks.
bool readI32(std::span<const std::uint8_t> b, std::uint64_t off, std::int32_t& v) {
  // The offset is compared first so that size minus offset cannot wrap; with size 10 and offset 7
  // only 3 bytes remain, so the read fails.
  if (off > b.size() || b.size() - off < 4) return false;
  const std::uint32_t u = static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
                          (static_cast<std::uint32_t>(b[off + 2]) << 16) |
                          (static_cast<std::uint32_t>(b[off + 3]) << 24);
  // Values of 0x80000000 and above become negative, which callers treat as absent offsets or
  // lengths.
  v = static_cast<std::int32_t>(u);
  return true;
}

bool readU32(std::span<const std::uint8_t> b, std::uint64_t off, std::uint32_t& v) {
  std::int32_t s = 0;
  if (!readI32(b, off, s)) return false;
  v = static_cast<std::uint32_t>(s);
  return true;
}

std::u16string readUtf16(std::span<const std::uint8_t> b, std::size_t off, std::size_t units) {
  std::u16string s(units, u'\0');
  // There is no bounds check here: callers must already have checked that 2*units bytes exist from
  // off.
  for (std::size_t i = 0; i < units; ++i) s[i] = static_cast<char16_t>(b[off + 2 * i] | (b[off + 2 * i + 1] << 8));
  return s;
}

// A message resource's name: decimal, no sign, no leading zero.
std::optional<std::uint32_t> messageIdOf(std::u16string_view name) {
  // Five digits are enough for LcMaxMessageId. The leading-zero rule gives each identifier exactly
  // one name, the one that std::to_string produces in messageText.
  if (name.empty() || name.size() > 5 || (name.size() > 1 && name[0] == u'0')) return std::nullopt;
  std::uint32_t v = 0;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') return std::nullopt;
    // With at most five digits v stays below 100000, so it cannot overflow.
    v = v * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  if (v > LcMaxMessageId) return std::nullopt;
  return v;
}

}  // namespace

LcEntryState readLcEntry(std::span<const std::uint8_t> table, int k, std::u16string* text) {
  if (k < 0) return LcEntryState::Missing;
  // The bytes needed up to the end of entry k; for k = 2 that is 24.
  const std::uint64_t tableEnd = 8ull * (static_cast<std::uint64_t>(k) + 1);
  if (tableEnd > table.size()) return LcEntryState::Missing;
  // The table has no stored length: it ends where the first text begins.
  for (int i = 0; i < k; ++i) {
    std::int32_t off = 0;
    std::int32_t len = 0;
    readI32(table, 8ull * i, off);
    readI32(table, 8ull * i + 4, len);
    // A text that starts before tableEnd means entry k overlaps text data. For example, with entry
    // 0 at off 16, len 4 and k = 2, tableEnd is 24 and the result is Missing. Entries with no
    // length or a negative offset do not bound the table. The ignored readI32 results cannot fail,
    // because tableEnd fits the span.
    if (len > 0 && off >= 0 && static_cast<std::uint64_t>(off) < tableEnd) return LcEntryState::Missing;
  }
  std::int32_t off = 0;
  std::int32_t len = 0;
  readI32(table, 8ull * k, off);
  readI32(table, 8ull * k + 4, len);
  // A negative length is decided before the offset is looked at.
  if (len < 0) return LcEntryState::NoText;
  // An odd byte length drops its last byte: len 5 gives 2 units.
  const std::uint64_t units = static_cast<std::uint64_t>(len) / 2;
  // The offset is tested before the subtraction so that it cannot wrap.
  if (off < 0 || static_cast<std::uint64_t>(off) > table.size() ||
      2 * units > table.size() - static_cast<std::uint64_t>(off))
    return LcEntryState::Missing;
  // A null text lets callers ask for the state alone.
  if (text != nullptr) *text = readUtf16(table, static_cast<std::size_t>(off), static_cast<std::size_t>(units));
  return LcEntryState::Text;
}

std::unique_ptr<TLcFile> TLcFile::open(const std::string& fileName, Status* status, platform::PeOpenError* peError,
                                       std::error_code* ioError) {
  return fromModule(platform::TPeModule::open(fileName, peError, ioError), status);
}

std::unique_ptr<TLcFile> TLcFile::fromBytes(std::vector<std::uint8_t> bytes, Status* status) {
  return fromModule(platform::TPeModule::fromBytes(std::move(bytes)), status);
}

std::unique_ptr<TLcFile> TLcFile::fromModule(std::unique_ptr<platform::TPeModule> module, Status* status) {
  if (!module) {
    // A null module stands for a failure either to open the file or to parse the bytes.
    if (status) *status = Status::NotMappable;
    return nullptr;
  }
  // new is used because the constructor is private, which make_unique cannot reach.
  std::unique_ptr<TLcFile> f(new TLcFile(std::move(module)));
  const auto hdr = f->FModule->findRcData(LcHeaderResName);
  Status st = Status::Ok;
  if (!hdr) {
    st = Status::NoHeader;
  } else if (hdr->size() < 16) {
    st = Status::ShortHeader;
  } else if (std::memcmp(hdr->data(), LcSignature.data(), 8) != 0) {
    st = Status::BadSignature;
  }
  if (status) *status = st;
  // status is set before returning null so the caller learns which check failed.
  if (st != Status::Ok) return nullptr;
  auto& h = f->FHeader;
  std::memcpy(h.rHeader.aSign.data(), hdr->data(), 8);
  readI32(*hdr, 8, h.rHeader.iOpts);
  readI32(*hdr, 12, h.rHeader.iLCIDCount);
  // Counts the whole 4-byte LCIDs after the header. With a 30-byte resource that is 3, so a stored
  // count of 5 keeps 3 and a negative count keeps none.
  const std::uint64_t fits = (hdr->size() - 16) / 4;
  const std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(h.rHeader.iLCIDCount, 0)), fits);
  h.aLCID.resize(static_cast<std::size_t>(count));
  // These reads cannot fail, because count is at most fits.
  for (std::size_t i = 0; i < h.aLCID.size(); ++i) readU32(*hdr, 16 + 4 * i, h.aLCID[i]);
  return f;
}

std::optional<std::u16string> TLcFile::messageText(std::uint32_t id, int entry) const {
  if (id > LcMaxMessageId) return std::nullopt;
  const auto res = FModule->findRcData(std::string_view(std::to_string(id)));
  if (!res) return std::nullopt;
  std::u16string text;
  if (readLcEntry(*res, entry, &text) != LcEntryState::Text) return std::nullopt;
  // Only one quote is removed, so a text written as two quotes keeps one.
  if (!text.empty() && text.front() == u'"') text.erase(0, 1);
  return text;
}

std::vector<std::uint32_t> TLcFile::messageIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& r : FModule->rcDataResources())
    if (const auto id = messageIdOf(r.name.text)) ids.push_back(*id);
  return ids;
}

std::optional<std::vector<std::span<const std::uint8_t>>> TLcFile::propertyEntries(std::string_view className) const {
  const auto res = FModule->findRcData(utf8ToUtf16(className));
  if (!res) return std::nullopt;
  const auto b = *res;
  std::int32_t lead = 0;
  std::int32_t count = 0;
  // Layout: a 4-byte lead length, the lead bytes, a 4-byte entry count, and then 8-byte directory
  // records. The lead must be non-negative so that 4 + lead stays in range.
  if (!readI32(b, 0, lead) || lead < 0 || !readI32(b, 4ull + static_cast<std::uint64_t>(lead), count))
    return std::nullopt;
  std::vector<std::span<const std::uint8_t>> out;
  const std::uint64_t dir = 8ull + static_cast<std::uint64_t>(lead);
  // A class resource without entries yields an empty vector, not nullopt.
  if (count <= 0 || dir > b.size()) return out;
  // The count is clipped to the records that fit; 20 bytes after dir hold 2 records.
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), (b.size() - dir) / 8);
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint32_t off = 0;
    readU32(b, dir + 8 * i, off);
    // Offsets are relative to the directory's start.
    const std::uint64_t start = dir + off;
    // Records pointing past the end are dropped, so out can be shorter than count.
    if (start >= b.size()) continue;
    // Each span runs to the end of the resource, as readLcEntry expects of a table.
    out.push_back(b.subspan(static_cast<std::size_t>(start)));
  }
  return out;
}

std::optional<std::vector<TLcPropEntry>> TLcFile::classEntries(std::string_view className, int position) const {
  const auto entries = propertyEntries(className);
  if (!entries) return std::nullopt;
  std::vector<TLcPropEntry> out;
  for (const auto& e : *entries) {
    TLcPropEntry p;
    // Entry 0 is the key.
    if (readLcEntry(e, 0, &p.key) != LcEntryState::Text) continue;
    std::u16string t;
    // Languages start at entry 1. The INT_MAX guard keeps position + 1 from overflowing, and a
    // Missing or NoText entry leaves text as nullopt.
    if (position >= 0 && position < INT_MAX && readLcEntry(e, position + 1, &t) == LcEntryState::Text)
      p.text = std::move(t);
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::u16string> TLcFile::classLeadingText(std::string_view className) const {
  const auto res = FModule->findRcData(utf8ToUtf16(className));
  std::int32_t lead = 0;
  // Because the read at 0 succeeded, size is at least 4 and size - 4 cannot wrap; the lead bytes
  // must fit after the length field.
  if (!res || !readI32(*res, 0, lead) || lead < 0 || static_cast<std::uint64_t>(lead) > res->size() - 4)
    return std::nullopt;
  return readUtf16(*res, 4, static_cast<std::size_t>(lead) / 2);
}

std::vector<std::string> TLcFile::classNames() const {
  std::vector<std::string> names;
  for (const auto& r : FModule->rcDataResources()) {
    // Numeric names are messages and the header is skipped by name, so only class resources
    // remain.
    if (messageIdOf(r.name.text)) continue;
    auto name = utf16ToUtf8(r.name.text);
    if (lcSameName(name, LcHeaderResName)) continue;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace zat
