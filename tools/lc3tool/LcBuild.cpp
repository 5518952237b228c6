// SPDX-License-Identifier: Apache-2.0
#include "LcBuild.h"
#include "base/StrngUtils.h"
#include "base/TextConv.h"

#include "i18n/LcComponent.h"
#include "i18n/LcUnitXE.h"
#include "platform/PeResources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

namespace zat::lc3 {

namespace {

// Turns parsed source languages into named byte resources and writes them into a resource-only PE
// image. buildResources emits a header resource that lists the languages, one resource per message
// identifier and one per component class. Each is made of little-endian tables built by entryTable
// and the put and append helpers, and a language's position in the input is its column in every
// table. writeResourceModule then sorts the resources by name, lays out the directory tables, data
// entries, name strings and data of one section, adds the headers and sets the checksum. A failed
// buildResources leaves no resources of its own in out.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Little-endian, low half first: 0x12345678 becomes the bytes 78 56 34 12. The caller must have
// room for four bytes at at.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

void append32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}

// Little-endian code units with no terminator or length; callers store the byte length separately.
void appendUtf16(std::vector<std::uint8_t>& b, std::u16string_view s) {
  for (const char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
}

// Rounds up to a multiple of a, which must not be zero: alignUp(13, 8) is 16, and alignUp(16, 8)
// stays 16.
std::size_t alignUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

// An entry table followed by its texts; a missing text is entry (0, -1).
std::vector<std::uint8_t> entryTable(const std::vector<std::optional<std::u16string>>& texts) {
  // With {"ab", missing, "c"}, the table takes 24 bytes and holds the entries (24, 4), (0,
  // 0xFFFFFFFF) and (28, 2), followed by 6 text bytes, 30 in all. Offsets count from the table's
  // start and lengths are in bytes, so an empty text, (offset, 0), stays distinct from a missing
  // one.
  std::vector<std::uint8_t> b(8 * texts.size());
  std::size_t at = b.size();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i]) {
      put32(b, 8 * i, 0);
      put32(b, 8 * i + 4, 0xFFFFFFFFu);
      continue;
    }
    put32(b, 8 * i, static_cast<std::uint32_t>(at));
    put32(b, 8 * i + 4, static_cast<std::uint32_t>(2 * texts[i]->size()));
    appendUtf16(b, *texts[i]);
    at = b.size();
  }
  return b;
}

// Only a..z are changed, matching the upper-case names that resources are stored under.
std::u16string upperAscii(std::string_view s) {
  std::u16string out;
  for (const char c : s) out += static_cast<char16_t>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  return out;
}

}  // namespace

bool buildResources(const std::vector<SourceLanguage>& languages, std::vector<RcData>& out,
                    std::vector<std::string>& errors, std::vector<std::string>& warnings) {
  const std::size_t errorsBefore = errors.size();
  // Every pair is reported, so three copies of one identifier give three errors. The return below
  // comes before anything is appended to out.
  for (std::size_t i = 0; i < languages.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (languages[i].lcid == languages[j].lcid)
        errors.push_back(languages[i].pos.str() + ": language " + std::to_string(languages[i].lcid) +
                         " is given a second time (first at " + languages[j].pos.str() + ")");
  if (errors.size() != errorsBefore) return false;
  const std::size_t n = languages.size();

  // The header holds the signature bytes, a zero, the language count and each identifier in input
  // order. That order fixes the column of each language in every table below.
  RcData header{upperAscii(LcHeaderResName), {}};
  header.data.assign(LcSignature.begin(), LcSignature.end());
  append32(header.data, 0);  // message texts carry no lead entry
  append32(header.data, static_cast<std::uint32_t>(n));
  for (const auto& l : languages) append32(header.data, l.lcid);
  out.push_back(std::move(header));

  auto missing = [&](std::size_t lang, const std::string& what) {
    warnings.push_back(languages[lang].pos.str() + ": language " + std::to_string(languages[lang].lcid) +
                       " has no text for " + what);
  };

  // Messages by identifier; a text that begins with a double quote gets one more in front,
  // because the reader drops the first.
  std::map<std::uint32_t, std::vector<std::optional<std::u16string>>> messages;
  for (std::size_t l = 0; l < n; ++l)
    for (const auto& [id, e] : languages[l].messages) {
      // On the first sight of an identifier, try_emplace creates n missing texts, and each
      // language fills only its own column. A text "Hi" with its quotes is stored with two leading
      // quotes.
      auto& texts = messages.try_emplace(id, n).first->second;
      texts[l] = e.text.starts_with(u'"') ? u"\"" + e.text : e.text;
    }
  // The map gives message resources in ascending identifier order, each named by its decimal
  // digits.
  for (const auto& [id, texts] : messages) {
    for (std::size_t l = 0; l < n; ++l)
      if (!texts[l]) missing(l, "message " + std::to_string(id));
    out.push_back({utf8ToUtf16(std::to_string(id)), entryTable(texts)});
  }

  // Classes and their keys in order of first appearance; names compare without regard to case.
  struct Key {
    std::u16string key;
    std::vector<std::optional<std::u16string>> texts;
  };
  struct Class {
    std::string name;
    std::vector<Key> keys;
    // Maps a lower-case key to its position in keys, so keys that differ only in case share one
    // entry.
    std::map<std::string, std::size_t> index;
  };
  std::vector<Class> classes;
  std::unordered_map<std::string, std::size_t> classIndex;  // lower-case name -> classes
  for (std::size_t l = 0; l < n; ++l) {
    for (const auto& c : languages[l].classes) {
      // A class name that is too long is skipped, but the loop goes on collecting errors, and the
      // whole build then fails below.
      if (const auto units = utf8ToUtf16(c.name).size(); units > MaxClassName) {
        errors.push_back(c.pos.str() + ": a class name of " + std::to_string(units) +
                         " characters; a language file holds names of at most " + std::to_string(MaxClassName));
        continue;
      }
      // The spelling from the first language that names a class is kept; later languages that
      // differ in case join it.
      const auto [at, fresh] = classIndex.try_emplace(LowerAscii(c.name), classes.size());
      if (fresh) classes.push_back({c.name, {}, {}});
      // The iterator is taken after the push_back, so the growth of classes cannot leave it
      // dangling.
      const auto cls = classes.begin() + static_cast<std::ptrdiff_t>(at->second);
      for (const auto& e : c.entries) {
        const auto [it, fresh] = cls->index.try_emplace(LowerAscii(utf16ToUtf8(e.key)), cls->keys.size());
        if (fresh) cls->keys.push_back({e.key, std::vector<std::optional<std::u16string>>(n)});
        // A key given twice in one language keeps the later text.
        cls->keys[it->second].texts[l] = e.text;
      }
    }
  }
  for (const auto& cls : classes) {
    RcData res{upperAscii(cls.name), {}};
    auto& b = res.data;
    // The leading text holds the class name as written, so a dump can give it back.
    const auto name = utf8ToUtf16(cls.name);
    // A class resource holds the name's byte length, the name, the key count, and an 8-byte
    // directory entry per key (offset from the directory's start, table size), followed by the key
    // tables.
    append32(b, static_cast<std::uint32_t>(2 * name.size()));
    appendUtf16(b, name);
    append32(b, static_cast<std::uint32_t>(cls.keys.size()));
    const std::size_t dir = b.size();
    b.resize(dir + 8 * cls.keys.size());
    for (std::size_t k = 0; k < cls.keys.size(); ++k) {
      const auto& key = cls.keys[k];
      // The key itself is the table's first text, and one text per language follows, so with 2
      // languages a table has three entries.
      std::vector<std::optional<std::u16string>> entries{key.key};
      entries.insert(entries.end(), key.texts.begin(), key.texts.end());
      const auto table = entryTable(entries);
      // With two keys the directory takes 16 bytes, so the first table's offset is 16.
      put32(b, dir + 8 * k, static_cast<std::uint32_t>(b.size() - dir));
      put32(b, dir + 8 * k + 4, static_cast<std::uint32_t>(table.size()));
      b.insert(b.end(), table.begin(), table.end());
      for (std::size_t l = 0; l < n; ++l)
        if (!key.texts[l]) missing(l, "[class " + cls.name + "] " + utf16ToUtf8(key.key));
    }
    out.push_back(std::move(res));
  }
  if (errors.size() != errorsBefore) {
    // Clears all of out, including the header and anything the caller put there before.
    out.clear();
    return false;
  }
  // The directory's count of named entries has 16 bits: one more resource and the program
  // would see only the remainder.
  if (out.size() > MaxResources) {
    errors.push_back(std::to_string(out.size()) + " resources (the header, " + std::to_string(messages.size()) +
                     " messages, " + std::to_string(classes.size()) + " classes): a language file holds at most " +
                     std::to_string(MaxResources));
    out.clear();
    return false;
  }
  return true;
}

std::vector<std::uint8_t> writeResourceModule(const std::vector<RcData>& resources) {
  constexpr std::uint32_t SectionRva = 0x1000;
  constexpr std::size_t FileAlign = 0x200;
  constexpr std::size_t SectionAlign = 0x1000;

  // The resource section as lld-link lays it out: the directory tables, the data entries, the
  // name strings, the data; names sorted as the system's binary search over the directory
  // expects.
  std::vector<std::size_t> order(resources.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorted by UTF-16 code units of the stored names.
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return resources[a].name < resources[b].name; });

  const std::size_t n = resources.size();
  // The root directory is a 16-byte header with its one entry, so the type directory starts at 24.
  const std::size_t typeDir = 16 + 8;
  // With n = 2: the type directory is at 24, the language directories at 56, the data entries at
  // 104 and the strings at 136.
  const std::size_t langDirs = typeDir + 16 + 8 * n;
  const std::size_t dataEntries = langDirs + 24 * n;
  const std::size_t strings = dataEntries + 16 * n;
  std::size_t end = strings;
  std::vector<std::size_t> stringAt(n);
  for (std::size_t k = 0; k < n; ++k) {
    stringAt[k] = end;
    // Each name is a 16-bit length followed by its UTF-16 units, with no terminator.
    end += 2 + 2 * resources[order[k]].name.size();
  }
  // The data in directory order too, so that the bytes do not depend on the order of the sources.
  std::vector<std::size_t> dataAt(n);  // by input index
  for (const std::size_t i : order) {
    // Each data block starts on an 8-byte boundary.
    end = alignUp(end, 8);
    dataAt[i] = end;
    end += resources[i].data.size();
  }
  const std::size_t rsrcSize = end;

  // Rounded up to the file alignment; the padding stays zero.
  std::vector<std::uint8_t> rsrc(alignUp(rsrcSize, FileAlign));
  // Only the two counts are written. The other header fields stay zero, so the output does not
  // change from run to run.
  auto directory = [&](std::size_t at, std::size_t named, std::size_t ids) {
    put16(rsrc, at + 12, static_cast<std::uint32_t>(named));
    put16(rsrc, at + 14, static_cast<std::uint32_t>(ids));
  };
  directory(0, 0, 1);
  put32(rsrc, 16, platform::RtRcData);
  // The high bit marks an offset to a subdirectory, or, in a name field, to a name string. Both
  // offsets count from the start of the section.
  put32(rsrc, 20, 0x80000000u | typeDir);
  directory(typeDir, n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const auto& r = resources[order[k]];
    const std::size_t entry = typeDir + 16 + 8 * k;
    const std::size_t lang = langDirs + 24 * k;
    const std::size_t data = dataEntries + 16 * k;
    put32(rsrc, entry, 0x80000000u | stringAt[k]);
    put32(rsrc, entry + 4, 0x80000000u | lang);
    directory(lang, 0, 1);
    put32(rsrc, lang + 16, 0);  // language neutral
    // Without the high bit, the language entry points to a data entry rather than a directory.
    put32(rsrc, lang + 20, static_cast<std::uint32_t>(data));
    // A data entry holds an RVA, so the section's RVA is added to the data's offset within the
    // section.
    put32(rsrc, data, static_cast<std::uint32_t>(SectionRva + dataAt[order[k]]));
    put32(rsrc, data + 4, static_cast<std::uint32_t>(r.data.size()));
    put16(rsrc, stringAt[k], static_cast<std::uint32_t>(r.name.size()));
    for (std::size_t c = 0; c < r.name.size(); ++c) put16(rsrc, stringAt[k] + 2 + 2 * c, r.name[c]);
  }
  // Copied in input order, because dataAt is indexed by input position.
  for (std::size_t i = 0; i < n; ++i)
    std::copy(resources[i].data.begin(), resources[i].data.end(),
              rsrc.begin() + static_cast<std::ptrdiff_t>(dataAt[i]));

  // Headers: DOS header without stub, PE signature, COFF header, PE32 optional header, one
  // section header.
  constexpr std::size_t PeAt = 0x40;
  constexpr std::size_t Coff = PeAt + 4;
  constexpr std::size_t Opt = Coff + 20;
  constexpr std::size_t OptSize = 224;
  constexpr std::size_t Sections = Opt + OptSize;
  constexpr std::size_t HeadersSize = FileAlign;
  static_assert(Sections + 40 <= HeadersSize);

  std::vector<std::uint8_t> img(HeadersSize);
  img[0] = 'M';
  img[1] = 'Z';
  // The field at 0x3C tells where the PE signature is.
  put32(img, 0x3C, PeAt);
  img[PeAt] = 'P';
  img[PeAt + 1] = 'E';
  put16(img, Coff, 0x14C);  // i386
  put16(img, Coff + 2, 1);  // one section
  put16(img, Coff + 16, OptSize);
  put16(img, Coff + 18, 0x2000 | 0x0100 | 0x0002);               // DLL, 32-bit, executable image
  put16(img, Opt, 0x10B);                                        // PE32
  img[Opt + 2] = 14;                                             // linker version
  put32(img, Opt + 8, static_cast<std::uint32_t>(rsrc.size()));  // initialised data
  put32(img, Opt + 28, 0x10000000);                              // image base
  put32(img, Opt + 32, SectionAlign);
  put32(img, Opt + 36, FileAlign);
  put16(img, Opt + 40, 6);  // operating system 6.0
  put16(img, Opt + 48, 6);  // subsystem 6.0
  // The image size is the section's RVA plus its size rounded to the section alignment: a
  // 0x300-byte section gives 0x2000.
  put32(img, Opt + 56, static_cast<std::uint32_t>(SectionRva + alignUp(rsrcSize, SectionAlign)));
  put32(img, Opt + 60, HeadersSize);
  put16(img, Opt + 68, 2);                         // Windows GUI
  put16(img, Opt + 70, 0x0400 | 0x0100 | 0x0040);  // no SEH, NX compatible, dynamic base
  put32(img, Opt + 72, 0x100000);
  put32(img, Opt + 76, 0x1000);
  put32(img, Opt + 80, 0x100000);
  put32(img, Opt + 84, 0x1000);
  put32(img, Opt + 92, 16);  // data directories
  // Data directory 2 is the resource table, covering exactly the laid-out bytes.
  put32(img, Opt + 96 + 2 * 8, SectionRva);
  put32(img, Opt + 96 + 2 * 8 + 4, static_cast<std::uint32_t>(rsrcSize));
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  std::copy(name, name + 8, img.begin() + Sections);
  // The virtual size is exact, while the raw size below is aligned to the file alignment.
  put32(img, Sections + 8, static_cast<std::uint32_t>(rsrcSize));
  put32(img, Sections + 12, SectionRva);
  put32(img, Sections + 16, static_cast<std::uint32_t>(rsrc.size()));
  put32(img, Sections + 20, HeadersSize);
  put32(img, Sections + 36, 0x40000040);  // initialised data, readable
  // The section follows the headers at file offset HeadersSize, as the section header's raw-data
  // pointer says.
  img.resize(HeadersSize + rsrc.size());
  std::memcpy(img.data() + HeadersSize, rsrc.data(), rsrc.size());

  // The image checksum: 16-bit one's-complement-style sum without the field itself, plus size.
  const std::size_t checksumAt = Opt + 64;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < img.size(); i += 2) {
    // Both 16-bit halves of the checksum field are left out of the sum.
    if (i == checksumAt || i == checksumAt + 2) continue;
    sum += static_cast<std::uint32_t>(img[i] | (i + 1 < img.size() ? img[i + 1] << 8 : 0));
    // Folding the carry after each word keeps the sum within 17 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The checksum is the final fold plus the image's length in bytes.
  put32(img, checksumAt, static_cast<std::uint32_t>(sum + img.size()));
  return img;
}

}  // namespace zat::lc3
