// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a translators' source for lc3tool. Parsing must never crash; every error
// names the file and a line of it. A source that parses writes back out (as `lc3tool dump` writes
// one) into a source that parses to the same languages, keys and texts, and builds into a
// language file whose reader gives every text back for its language.
#include "FuzzSupport.h"
#include "LcBuild.h"
#include "LcSource.h"
#include "base/StrngUtils.h"
#include "base/TextConv.h"
#include "i18n/LcFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zat::fuzz::check;

using zat::lc3::SourceLanguage;

const std::string kFile = "in.txt";

std::string written(const std::vector<SourceLanguage>& langs) {
  std::string s = "# written back\n";
  for (const auto& l : langs) {
    s += "language " + std::to_string(l.lcid) + "\n[messages]\n";
    for (const auto& [id, e] : l.messages) s += std::to_string(id) + " = " + zat::lc3::formatText(e.text) + '\n';
    for (const auto& c : l.classes) {
      s += "[class " + c.name + "]\n";
      for (const auto& e : c.entries) s += zat::utf16ToUtf8(e.key) + " = " + zat::lc3::formatText(e.text) + '\n';
    }
  }
  return s;
}

void sameLanguages(const std::vector<SourceLanguage>& a, const std::vector<SourceLanguage>& b) {
  check(a.size() == b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    check(a[i].lcid == b[i].lcid);
    check(a[i].messages.size() == b[i].messages.size());
    for (std::size_t m = 0; m < a[i].messages.size(); ++m) {
      check(a[i].messages[m].first == b[i].messages[m].first);
      check(a[i].messages[m].second.key == b[i].messages[m].second.key);
      check(a[i].messages[m].second.text == b[i].messages[m].second.text);
    }
    check(a[i].classes.size() == b[i].classes.size());
    for (std::size_t c = 0; c < a[i].classes.size(); ++c) {
      const auto &x = a[i].classes[c], &y = b[i].classes[c];
      check(x.name == y.name && x.entries.size() == y.entries.size());
      for (std::size_t e = 0; e < x.entries.size(); ++e)
        check(x.entries[e].key == y.entries[e].key && x.entries[e].text == y.entries[e].text);
    }
  }
}

// The built file gives back each text of each language.
void builtFileReads(const std::vector<SourceLanguage>& langs) {
  std::vector<zat::lc3::RcData> res;
  std::vector<std::string> errors, warnings;
  if (!zat::lc3::buildResources(langs, res, errors, warnings)) {
    check(!errors.empty());
    return;
  }
  const auto file = zat::TLcFile::fromBytes(zat::lc3::writeResourceModule(res));
  check(file != nullptr);
  check(file->header().aLCID.size() == langs.size());
  for (std::size_t p = 0; p < langs.size(); ++p) {
    const int pos = static_cast<int>(p);
    check(file->header().aLCID[p] == langs[p].lcid);
    for (const auto& [id, e] : langs[p].messages) {
      const auto text = file->messageText(id, file->messageEntryIndex(pos));
      check(text.has_value() && *text == e.text);
    }
    for (const auto& c : langs[p].classes) {
      const auto entries = file->classEntries(c.name, pos);
      check(entries.has_value());
      for (const auto& e : c.entries) {
        bool found = false;
        for (const auto& f : *entries) {
          if (zat::LowerAscii(zat::utf16ToUtf8(f.key)) != zat::LowerAscii(zat::utf16ToUtf8(e.key))) continue;
          check(!found && f.text.has_value() && *f.text == e.text);
          found = true;
        }
        check(found);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<SourceLanguage> langs;
  std::vector<std::string> errors;
  const bool ok = zat::lc3::parseSource(text, kFile, langs, errors);
  check(ok == errors.empty());
  for (const auto& e : errors) check(e.rfind(kFile + ":", 0) == 0);
  if (!ok) return 0;

  const auto again = written(langs);
  std::vector<SourceLanguage> back;
  check(zat::lc3::parseSource(again, kFile, back, errors) && errors.empty());
  sameLanguages(langs, back);
  builtFileReads(langs);
  return 0;
}
