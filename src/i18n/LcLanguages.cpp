// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcLanguages.h"

#include "base/Paths.h"
#include "i18n/LcUnitXE.h"
#include "platform/Files.h"
#include "platform/Locale.h"

#include <algorithm>

namespace zat {

// Locates the language file relative to the running program and drives the language box.
// loadStartLanguage loads the stored LCID through LcLoadLanguage, while AddLanguageItem collects
// one item for each language the file offers. changeLanguage stores the chosen item's LCID and
// reloads without a callback. It then re-translates the window and resets the result panel and the
// interface selection. Both work on the same TLanguageItem list, so an index from the first is
// valid for the second.
std::string languageFileNameFor(const std::string& programPath) { return withExtension(programPath, ".lc3"); }

std::string languageFileName() {
  const std::string& exe = platform::programPath();
  // When the program path is unknown, a bare name is used instead.
  return languageFileNameFor(exe.empty() ? std::string("zatconfig") : exe);
}

std::string FindLanguageFile() {
  const std::string beside = languageFileName();
  if (platform::fileExists(beside)) return beside;
  // Goes up two folders from the file beside the program, into the installation's shared data
  // folder.
  const std::string installed = folderOf(folderOf(beside)) + "/share/zatconfig/" + fileNameOf(beside);
  // When neither file exists, the name beside the program is returned.
  return platform::fileExists(installed) ? installed : beside;
}

std::string languageItemName(std::uint32_t iLCID) {
  auto name = platform::languageName(iLCID);
  return name.empty() ? std::string("<unknown>") : name;
}

std::int32_t AddLanguageItem(std::int32_t iLCID, void* pUd) {
  auto* items = static_cast<std::vector<TLanguageItem>*>(pUd);
  if (items != nullptr) {
    const auto lcid = static_cast<std::uint32_t>(iLCID);
    // The cast back to unsigned restores the caller's LCID bit pattern.
    items->push_back({languageItemName(lcid), lcid, platform::localeForLcid(lcid)});
  }
  return 1;
}

TLanguageStart loadStartLanguage(const std::string& sFileName, std::int32_t iStoredLCID) {
  TLanguageStart s;
  const auto lcid = static_cast<std::uint32_t>(iStoredLCID);
  s.iResult = LcLoadLanguage(sFileName, lcid, &AddLanguageItem, &s.aItems);
  // Items are searched only after a load that returned 1, otherwise iSelected stays -1; a stored 0
  // matches no item unless the file lists LCID 0.
  if (s.iResult == 1) {
    const auto it =
        std::find_if(s.aItems.begin(), s.aItems.end(), [&](const TLanguageItem& i) { return i.iLCID == lcid; });
    if (it != s.aItems.end()) s.iSelected = static_cast<int>(it - s.aItems.begin());
  }
  return s;
}

bool changeLanguage(const std::vector<TLanguageItem>& aItems, int iSelected, const std::string& sFileName,
                    TSettings& settings, const TLanguageWindow& window) {
  if (iSelected < 0 || static_cast<std::size_t>(iSelected) >= aItems.size()) return false;
  const auto lcid = aItems[static_cast<std::size_t>(iSelected)].iLCID;
  // The setting is stored before loading, and the load's result is not checked.
  settings.SettingLanguage = static_cast<std::int32_t>(lcid);
  LcLoadLanguage(sFileName, lcid, nullptr, nullptr);
  if (window.pForm != nullptr) LcTranslateForm(*window.pForm);
  if (window.showResult) window.showResult(0);
  // Each of the three callbacks is optional and is tested before use.
  if (window.interfaceCount && window.selectInterface && window.interfaceCount() > 0) window.selectInterface(0);
  return true;
}

}  // namespace zat
