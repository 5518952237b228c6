// SPDX-License-Identifier: Apache-2.0
#include "platform/PeResources.h"

#include "platform/Files.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace zat::platform {

namespace {

// Longer names are not indexed: none of ours comes near, and it bounds the work and memory a
// hostile directory can cause (at most 131070 entries of this many code units).
constexpr std::size_t MaxNameUnits = 256;
constexpr std::uint32_t HighBit = 0x80000000u;

// Bounds-checked little-endian reads of a byte range; every read says whether it fitted.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> b) : b_(b) {}
  std::size_t size() const { return b_.size(); }
  bool has(std::uint64_t off, std::uint64_t len) const { return off <= b_.size() && len <= b_.size() - off; }
  bool u16(std::uint64_t off, std::uint16_t& v) const {
    if (!has(off, 2)) return false;
    v = static_cast<std::uint16_t>(b_[off] | (b_[off + 1] << 8));
    return true;
  }
  bool u32(std::uint64_t off, std::uint32_t& v) const {
    if (!has(off, 4)) return false;
    v = static_cast<std::uint32_t>(b_[off]) | (static_cast<std::uint32_t>(b_[off + 1]) << 8) |
        (static_cast<std::uint32_t>(b_[off + 2]) << 16) | (static_cast<std::uint32_t>(b_[off + 3]) << 24);
    return true;
  }
  std::span<const std::uint8_t> sub(std::uint64_t off, std::uint64_t len) const { return b_.subspan(off, len); }

 private:
  std::span<const std::uint8_t> b_;
};

struct Section {
  std::uint32_t va = 0;
  std::uint32_t rawSize = 0;  // what the file really holds of it
  std::uint32_t rawPtr = 0;
};

// File offset and bytes available from an RVA to the end of its section's data in the file.
std::optional<std::pair<std::uint64_t, std::uint64_t>> mapRva(const std::vector<Section>& sections, std::uint32_t rva) {
  for (const auto& s : sections) {
    if (rva >= s.va && static_cast<std::uint64_t>(rva - s.va) < s.rawSize) {
      const std::uint64_t into = rva - s.va;
      return std::make_pair(static_cast<std::uint64_t>(s.rawPtr) + into, static_cast<std::uint64_t>(s.rawSize) - into);
    }
  }
  return std::nullopt;
}

struct DirEntry {
  std::uint32_t name = 0;
  std::uint32_t target = 0;
  bool nameIsString() const { return (name & HighBit) != 0; }
  bool isDirectory() const { return (target & HighBit) != 0; }
  std::uint32_t offset() const { return target & ~HighBit; }
};

// Reads directory tables, each at most once, within a budget of entries. A well-formed resource
// section holds its tables side by side, so all their entries together fit in its bytes; a file
// whose tables point back at each other or overlap asks for more and is refused, which keeps the
// work linear in the file's size whatever the file says.
class DirectoryReader {
 public:
  // Twice what fits: a count cut at the end of the section may claim the bytes of the tables
  // after it once more.
  explicit DirectoryReader(const Bytes& rsrc) : rsrc_(rsrc), budget_(rsrc.size() / 8 * 2 + 2) {}
  bool refused() const { return refused_; }

  // The entries of the table at `off` that lie inside the resource bytes (a count that runs past
  // the end is cut to what is there); empty, and refused() set, when the table was read before or
  // the budget is spent.
  std::vector<DirEntry> read(std::uint64_t off) {
    std::vector<DirEntry> out;
    std::uint16_t named = 0;
    std::uint16_t ids = 0;
    if (refused_ || !rsrc_.u16(off + 12, named) || !rsrc_.u16(off + 14, ids)) return out;
    if (!visited_.insert(off).second) {
      refused_ = true;
      return out;
    }
    const std::uint64_t first = off + 16;
    const std::uint64_t fits = rsrc_.size() >= first ? (rsrc_.size() - first) / 8 : 0;
    const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(named) + ids, fits);
    if (count > budget_) {
      refused_ = true;
      return out;
    }
    budget_ -= count;
    out.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
      DirEntry e;
      rsrc_.u32(first + 8 * i, e.name);
      rsrc_.u32(first + 8 * i + 4, e.target);
      out.push_back(e);
    }
    return out;
  }

 private:
  const Bytes& rsrc_;
  std::uint64_t budget_;
  std::unordered_set<std::uint64_t> visited_;
  bool refused_ = false;
};

bool readName(const Bytes& rsrc, const DirEntry& e, TPeResourceName& name) {
  if (!e.nameIsString()) {
    name.isId = true;
    name.id = static_cast<std::uint16_t>(e.name & 0xFFFF);
    return true;
  }
  const std::uint64_t off = e.name & ~HighBit;
  std::uint16_t len = 0;
  if (!rsrc.u16(off, len) || len > MaxNameUnits || !rsrc.has(off + 2, 2u * len)) return false;
  name.isId = false;
  name.text.resize(len);
  for (std::uint16_t i = 0; i < len; ++i) {
    std::uint16_t c = 0;
    rsrc.u16(off + 2 + 2u * i, c);
    name.text[i] = static_cast<char16_t>(c);
  }
  return true;
}

}  // namespace

std::u16string upperResourceName(std::u16string_view name) {
  std::u16string out(name);
  for (auto& c : out) {
    const UChar32 u = u_toupper(static_cast<UChar32>(c));
    if (u <= 0xFFFF) c = static_cast<char16_t>(u);
  }
  return out;
}

const char* describePeOpenError(PeOpenError error) {
  switch (error) {
    case PeOpenError::None: return "no error";
    case PeOpenError::CannotRead: return "cannot be read";
    case PeOpenError::NotRegular: return "is not a regular file";
    case PeOpenError::TooLarge: return "is too large (more than 64 MiB)";
    case PeOpenError::NotPe: return "is not a PE image";
    case PeOpenError::BadHeaders: return "has PE headers that do not fit the file";
    case PeOpenError::Truncated: return "is truncated (it ends before the data its headers announce)";
    case PeOpenError::BadResources:
      return "has a damaged resource directory (tables that loop or claim more entries than the file holds)";
  }
  return "cannot be read";
}

std::unique_ptr<TPeModule> TPeModule::open(const std::string& fileName, PeOpenError* error, std::error_code* ioError) {
  auto fail = [&](PeOpenError e, std::error_code ec = {}) -> std::unique_ptr<TPeModule> {
    if (error) *error = e;
    if (ioError) *ioError = ec;
    return nullptr;
  };
  TInputFile in;
  if (const auto ec = in.Open(fileName, MaxFileSize)) {
    if (ec == std::errc::file_too_large) return fail(PeOpenError::TooLarge, ec);
    if (ec == std::errc::invalid_argument || ec == std::errc::is_a_directory) return fail(PeOpenError::NotRegular, ec);
    return fail(PeOpenError::CannotRead, ec);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.Size()));
  try {
    bytes.resize(in.Read(bytes));
  } catch (const std::system_error& e) { return fail(PeOpenError::CannotRead, e.code()); }
  if (ioError) *ioError = {};
  return fromBytes(std::move(bytes), error);
}

std::unique_ptr<TPeModule> TPeModule::fromBytes(std::vector<std::uint8_t> bytes, PeOpenError* error) {
  if (bytes.size() > MaxFileSize) {
    if (error) *error = PeOpenError::TooLarge;
    return nullptr;
  }
  std::unique_ptr<TPeModule> m(new TPeModule(std::move(bytes)));
  const auto r = m->parse();
  if (error) *error = r;
  if (r != PeOpenError::None) return nullptr;
  return m;
}

PeOpenError TPeModule::parse() {
  const Bytes file(bytes_);
  std::uint16_t mz = 0;
  std::uint32_t lfanew = 0;
  if (!file.u16(0, mz) || mz != 0x5A4D || !file.u32(0x3C, lfanew)) return PeOpenError::NotPe;
  std::uint32_t sig = 0;
  if (!file.u32(lfanew, sig) || sig != 0x00004550) return PeOpenError::NotPe;

  const std::uint64_t coff = static_cast<std::uint64_t>(lfanew) + 4;
  std::uint16_t sectionCount = 0;
  std::uint16_t optSize = 0;
  if (!file.u16(coff, machine_) || !file.u16(coff + 2, sectionCount) || !file.u16(coff + 16, optSize))
    return PeOpenError::BadHeaders;
  const std::uint64_t opt = coff + 20;
  std::uint16_t magic = 0;
  if (!file.has(opt, optSize) || optSize < 2 || !file.u16(opt, magic)) return PeOpenError::BadHeaders;
  std::uint64_t rvaCountAt = 0;
  if (magic == 0x10B) {
    rvaCountAt = 92;
  } else if (magic == 0x20B) {
    rvaCountAt = 108;
    pe32Plus_ = true;
  } else {
    return PeOpenError::BadHeaders;
  }

  const std::uint64_t table = opt + optSize;
  if (!file.has(table, 40ull * sectionCount)) return PeOpenError::BadHeaders;
  std::vector<Section> sections;
  sections.reserve(sectionCount);
  bool truncated = false;
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const std::uint64_t s = table + 40ull * i;
    Section sec;
    std::uint32_t rawSize = 0;
    file.u32(s + 12, sec.va);
    file.u32(s + 16, rawSize);
    file.u32(s + 20, sec.rawPtr);
    // A section whose data lies beyond the end of the file means the file was cut short: using
    // the part that is there would quietly drop texts.
    if (rawSize != 0 && (sec.rawPtr > file.size() || rawSize > file.size() - sec.rawPtr)) truncated = true;
    if (sec.rawPtr < file.size())
      sec.rawSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(rawSize, file.size() - sec.rawPtr));
    sections.push_back(sec);
  }
  if (truncated) return PeOpenError::Truncated;

  // The resource directory is data directory 2; a module without one simply has no resources.
  std::uint32_t rvaCount = 0;
  std::uint32_t rsrcRva = 0;
  const std::uint64_t dirAt = rvaCountAt + 4 + 2 * 8;
  if (optSize < dirAt + 8 || !file.u32(opt + rvaCountAt, rvaCount) || rvaCount < 3) return PeOpenError::None;
  file.u32(opt + dirAt, rsrcRva);
  if (rsrcRva == 0) return PeOpenError::None;
  const auto where = mapRva(sections, rsrcRva);
  if (!where) return PeOpenError::None;
  const Bytes rsrc(file.sub(where->first, where->second));

  // Three fixed levels (type, name, language) and no recursion; every table is read once at most.
  DirectoryReader dirs(rsrc);
  const auto root = dirs.read(0);
  auto collect = [&](std::uint16_t type, std::vector<TPeResource>& out, bool index) {
    const auto it = std::find_if(root.begin(), root.end(), [&](const DirEntry& e) {
      return !e.nameIsString() && (e.name & 0xFFFF) == type && e.isDirectory();
    });
    if (it == root.end()) return;
    for (const auto& nameEntry : dirs.read(it->offset())) {
      if (!nameEntry.isDirectory()) continue;
      TPeResource res;
      if (!readName(rsrc, nameEntry, res.name)) continue;
      if (index && res.name.isId) continue;
      for (const auto& langEntry : dirs.read(nameEntry.offset())) {
        if (langEntry.isDirectory()) continue;
        std::uint32_t dataRva = 0;
        std::uint32_t dataSize = 0;
        if (!rsrc.u32(langEntry.offset(), dataRva) || !rsrc.u32(langEntry.offset() + 4, dataSize)) continue;
        const auto data = mapRva(sections, dataRva);
        if (!data || dataSize > data->second) continue;
        res.language = static_cast<std::uint16_t>(langEntry.name & 0xFFFF);
        res.data = file.sub(data->first, dataSize);
        if (index) {
          if (!rcIndex_.try_emplace(upperResourceName(res.name.text), out.size()).second) break;
        }
        out.push_back(std::move(res));
        break;
      }
    }
  };
  collect(RtRcData, rcData_, true);
  collect(RtVersion, version_, false);
  if (dirs.refused()) {
    rcData_.clear();
    version_.clear();
    rcIndex_.clear();
    return PeOpenError::BadResources;
  }
  return PeOpenError::None;
}

std::optional<std::span<const std::uint8_t>> TPeModule::findRcData(std::u16string_view name) const {
  if (name.size() > MaxNameUnits) return std::nullopt;
  const auto it = rcIndex_.find(upperResourceName(name));
  if (it == rcIndex_.end()) return std::nullopt;
  return rcData_[it->second].data;
}

std::optional<std::span<const std::uint8_t>> TPeModule::findRcData(std::string_view asciiName) const {
  std::u16string wide(asciiName.size(), u'\0');
  std::transform(asciiName.begin(), asciiName.end(), wide.begin(),
                 [](char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); });
  return findRcData(std::u16string_view(wide));
}

}  // namespace zat::platform
