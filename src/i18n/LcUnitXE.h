// SPDX-License-Identifier: Apache-2.0
#pragma once
// The translation service: a language file opened for one of its languages answers every
// message-text lookup of the program (through the replaceable lookup pointer of TxtConst) and
// writes translated texts into windows by component name and property path.
//
// Everything here runs on the user-interface thread.
#include "base/TxtConst.h"
#include "i18n/LcComponent.h"
#include "i18n/LcFile.h"
#include "i18n/LcKeys.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zat {

// Called once per language of a file while it loads; 0 stops the calls.
using TLcCallBack = std::int32_t (*)(std::int32_t iLCID, void* pUd);
// Consulted by every message lookup with the built-in text; may change the language (0: the
// built-in text) and the code page; returns how many leading characters to strip from the
// built-in text when that is used.
using TLcOnGetRes = std::int32_t (*)(std::string_view sResStr, std::int32_t& iLCID, std::int32_t& iCPage, void* pUd);

struct TLcLoadOpts {
  std::int32_t iSize = static_cast<std::int32_t>(sizeof(TLcLoadOpts));
  std::uint32_t iLCID = 0;
  TLcCallBack pCallBack = nullptr;
  TLcOnGetRes pOnGetResStr = nullptr;
  void* pUd = nullptr;
};
using TPLcLoadOpts = const TLcLoadOpts*;

// The redirection of the program's message lookup: from construction to destruction the
// replaceable lookup pointer runs pNewProc; destruction puts back what was there.
class TProc {
 public:
  TProc(ResStringFn pOldProc, ResStringFn pNewProc, ResStringFn* pPosition = &ResStringLookup);
  ~TProc();
  TProc(const TProc&) = delete;
  TProc& operator=(const TProc&) = delete;

  ResStringFn aOriginal = nullptr;  // what the position held before
  ResStringFn pOldProc = nullptr;   // the lookup being redirected; the fallback for built-in texts
  ResStringFn pNewProc = nullptr;
  ResStringFn* pPosition = nullptr;
};

class TLcf;

// One translated property: a key and its text in one language.
class TProp {
 public:
  explicit TProp(TLcf& lcf) : oLcf(&lcf) {}
  // Reads the key (entry 0) and the translation (entry p + 1) of a property entry.
  bool LoadFromResource(int iLangIndex, std::span<const std::uint8_t> pRes);
  // Writes the translation into the component the key addresses; iCPage is not used.
  void Translate(std::uint32_t iCPage, ILcComponent& oComponent) const;

  TLcf* oLcf;
  std::string sCompName;
  std::string sPropName;
  std::u16string wTranslation;
  bool isTranslated = false;
};

// The translated properties of one window.
class TProps {
 public:
  TProps(TLcf& lcf, ILcComponent& component) : oLcf(&lcf), oComponent(&component) {}
  // Collects the entries of the component's class and of its ancestors (root first; within a
  // resource in reverse directory order). True when its own class has a resource.
  bool LoadFromResource(int iLangIndex);
  bool LoadFromResource(int iLangIndex, std::size_t classLevel);

  TLcf* oLcf;
  ILcComponent* oComponent;
  std::vector<std::unique_ptr<TProp>> oItems;
};

// A language file opened for one of its languages. Constructing one makes it the current
// language file (CurrentLcf); destroying it clears that and removes the redirection.
class TLcf {
 public:
  TLcf();
  ~TLcf();
  TLcf(const TLcf&) = delete;
  TLcf& operator=(const TLcf&) = delete;

  // -1 not a usable language file, 0 valid but the language is not offered, 1 loaded.
  std::int32_t LoadLib(const std::string& szFileName, std::uint32_t iLCID, TLcCallBack pCallBack,
                       TLcOnGetRes pOnGetResStr, void* pUd);
  std::int32_t LoadLibEx(const std::string& szFileName, TPLcLoadOpts pOpts);
  // LoadLib on file content already in memory.
  std::int32_t loadLibFromMemory(std::vector<std::uint8_t> image, std::uint32_t iLCID, TLcCallBack pCallBack,
                                 TLcOnGetRes pOnGetResStr, void* pUd);

  // Whether the language is offered; its message-text entry index, its position and its code
  // page. LCID 0 means no language and is never offered.
  bool GetLangIndex(std::uint32_t iLCID, std::int32_t* pLangIndex, std::int32_t* pPropLangIndex,
                    std::uint32_t& iCPage) const;
  // The text of message `id` (UTF-8): the file's, else the built-in one.
  std::string GetResString(int id) const;
  // Translates a window into language iLCID; false when the language is not offered or the
  // window's own class has no resource.
  bool TranslateComponent(ILcComponent& oComponent, std::uint32_t iLCID);
  // Installs the redirection (new routine pN1 in place of pO1) when both are given.
  void RegProcs(ResStringFn pN1, ResStringFn pO1);

  std::uint32_t lcid() const { return iLCID; }
  std::int32_t langIndex() const { return iLangIndex; }
  std::int32_t propLangIndex() const { return iPropLangIndex; }
  std::uint32_t codePage() const { return iCPage; }
  TPLcHeaderResRec header() const { return pHeader; }
  const TLcFile* file() const { return iLibHandle.get(); }
  bool redirected() const { return aProc != nullptr; }
  // The lookup that built-in texts come from: the redirected routine, or the built-in table.
  ResStringFn builtInLookup() const;

 private:
  std::int32_t finishLoad(std::uint32_t iLCID, TLcCallBack pCallBack);

  std::int32_t iLangIndex = 0;
  std::int32_t iPropLangIndex = 0;
  std::unique_ptr<TLcFile> iLibHandle;
  std::uint32_t iLCID = 0;
  std::uint32_t iCPage = 0;
  std::unique_ptr<TProc> aProc;
  void* pUd = nullptr;
  TLcOnGetRes pOnGetResStr = nullptr;
  TPLcHeaderResRec pHeader = nullptr;
  bool isOldFormat = false;
};

// The current language file, or nullptr. The unit owns the one LcLoadLanguage makes.
extern TLcf* CurrentLcf;

// Makes sFileName current for iLCID (the previous file is released first, whatever the
// outcome); on a result below 1 no language file is current.
std::int32_t LcLoadLanguage(const std::string& sFileName, std::uint32_t iLCID, TLcCallBack pCallBack, void* pUd);
// Translates a window into the current language; false without a current language file.
bool LcTranslateForm(ILcComponent& oForm);
// The lookup that the redirection installs: identifiers outside 0..65535 never reach the file.
std::string LcLoadResString(int id);
// Releases the current language file: built-in message texts again.
void lcUnloadLanguage();

}  // namespace zat
