// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window's language box without widgets: where the language file lies, the names of
// its languages, the stored language at start and a change of language.
#include "i18n/LcComponent.h"
#include "settings/Utils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zat {

// The program's path with its extension replaced by ".lc3" (appended when it has none).
std::string languageFileNameFor(const std::string& programPath);
// The same for the running program.
std::string languageFileName();
// The language file in use: beside the program (portable use), otherwise in the installation's
// data folder (<prefix>/bin/zatconfig and <prefix>/share/zatconfig/zatconfig.lc3); the name
// beside the program when neither exists.
std::string FindLanguageFile();

struct TLanguageItem {
  std::string sName;  // the language's name in the user interface's language
  std::uint32_t iLCID = 0;
  std::string sLocale;  // "ru_RU": for the toolkit's own texts; empty when the LCID names none
};

// The item text for an LCID: the locale's name, or "<unknown>".
std::string languageItemName(std::uint32_t iLCID);
// TLcCallBack that appends an item to the std::vector<TLanguageItem> at pUd; returns 1.
std::int32_t AddLanguageItem(std::int32_t iLCID, void* pUd);

// The language steps of the main window's creation: loads the stored language and lists every
// language of the file. iSelected is the item of the stored language, -1 when none (the file
// does not offer it, or it is 0: no language chosen yet).
struct TLanguageStart {
  std::int32_t iResult = -1;
  std::vector<TLanguageItem> aItems;
  int iSelected = -1;
};
TLanguageStart loadStartLanguage(const std::string& sFileName, std::int32_t iStoredLCID);

// What the main window does around a change of language.
struct TLanguageWindow {
  ILcComponent* pForm = nullptr;                 // re-translated after the load
  std::function<void(std::int32_t)> showResult;  // the result-code panel
  std::function<int()> interfaceCount;           // items of cbxInterfaces
  std::function<void(int)> selectInterface;      // selects an item of cbxInterfaces
};
// cbxSelectLanguageChange: stores the LCID of item iSelected in the settings, loads it,
// re-translates the window, shows code 0 and selects the first interface. A change that
// selects no item is ignored (false).
bool changeLanguage(const std::vector<TLanguageItem>& aItems, int iSelected, const std::string& sFileName,
                    TSettings& settings, const TLanguageWindow& window);

}  // namespace zat
