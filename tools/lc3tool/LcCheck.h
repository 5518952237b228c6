// SPDX-License-Identifier: Apache-2.0
#pragma once
// `lc3tool check`: the keys of language files or sources resolved against the program's
// windows, each reported with the reason it addresses nothing.
#include "ComponentList.h"
#include "LcSource.h"

#include "i18n/LcUnitXE.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zat::lc3 {

struct KeyToCheck {
  std::string where;  // "file:line" or "file: [class X]"
  std::string cls;
  std::u16string key;
};

struct CheckInput {
  std::vector<KeyToCheck> keys;
  std::vector<std::pair<std::string, std::uint32_t>> messages;  // where, identifier
  std::vector<std::pair<std::string, std::string>> classes;     // where, class
};

void collectFromSources(const std::vector<SourceLanguage>& languages, CheckInput& out);
bool collectFromLanguageFile(const std::string& path, CheckInput& out, std::vector<std::string>& errors);

// One line per finding: "where: what".
std::vector<std::string> checkKeys(const ComponentList& list, const CheckInput& input);

// Why TProp::Translate would write nothing for this target; empty when it writes.
std::string describeTarget(const TLcTarget& t, const TLcKey& key, const std::string& windowClass);
std::string describeOpenError(const std::string& path, TLcFile::Status st,
                              platform::PeOpenError pe = platform::PeOpenError::NotPe, std::error_code io = {});
// The language file, or nullptr with a message that names the file and says why.
std::unique_ptr<TLcFile> openLanguageFile(const std::string& path, std::string& error);
// A class resource's name as its leading text spells it, else as stored.
std::string classNameOf(const TLcFile& f, const std::string& resourceName);

}  // namespace zat::lc3
