// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcUnitXE.h"

#include "base/TextConv.h"
#include "platform/Locale.h"

#include <algorithm>
#include <climits>

namespace zat {

// Keeps the current language file and serves message texts and window translations from it.
// LoadLib or loadLibFromMemory opens a file, and finishLoad picks the language through
// GetLangIndex, caching its message entry index, position and code page. After a successful
// LcLoadLanguage, a TProc points the program's message lookup at LcLoadResString. LcLoadResString
// asks GetResString of CurrentLcf and falls back to the lookup that TProc replaced.
// TranslateComponent collects a window's TProp entries through TProps and writes the translated
// ones, and destroying a TLcf removes its redirection and, if it is current, clears CurrentLcf.
TLcf* CurrentLcf = nullptr;

namespace {
// The language file LcLoadLanguage made current; released at program end.
std::unique_ptr<TLcf> unitLcf;
}  // namespace

TProc::TProc(ResStringFn pOldProc, ResStringFn pNewProc, ResStringFn* pPosition)
    : aOriginal(*pPosition), pOldProc(pOldProc), pNewProc(pNewProc), pPosition(pPosition) {
  *pPosition = pNewProc;
}

// Restores the value saved at construction, which need not be pOldProc.
TProc::~TProc() { *pPosition = aOriginal; }

bool TProp::LoadFromResource(int iLangIndex, std::span<const std::uint8_t> pRes) {
  std::u16string key;
  // A property entry without a key addresses nothing.
  if (readLcEntry(pRes, 0, &key) != LcEntryState::Text) return false;
  auto k = splitLcKey(key);
  sCompName = std::move(k.sCompName);
  sPropName = std::move(k.sPropName);
  std::u16string text;
  // A negative index, or INT_MAX where the + 1 would overflow, leaves the property untranslated
  // with an empty text, but the key still loads. Index 2 reads entry 3.
  isTranslated =
      iLangIndex >= 0 && iLangIndex < INT_MAX && readLcEntry(pRes, iLangIndex + 1, &text) == LcEntryState::Text;
  wTranslation = isTranslated ? std::move(text) : std::u16string();
  return true;
}

void TProp::Translate(std::uint32_t /*iCPage*/, ILcComponent& oComponent) const {
  const auto t = lcResolveKey(oComponent, sCompName, sPropName);
  if (t.kind == LcTargetKind::TextProperty) {
    // Writes only a changed text; keys that resolve to anything else are skipped.
    if (t.object->textProperty(t.property) != wTranslation) t.object->setTextProperty(t.property, wTranslation);
  } else if (t.kind == LcTargetKind::ListLine) {
    if (t.list->line(t.line) != wTranslation) t.list->setLine(t.line, wTranslation);
  }
}

bool TProps::LoadFromResource(int iLangIndex) { return LoadFromResource(iLangIndex, 0); }

// Loads from the chain's last class down to classLevel, so a class's entries come after its
// ancestors' and, being written later, win for the same key. With three classes and level 0 the
// order is 2, 1, 0. own is true only when the class at classLevel has a resource.
bool TProps::LoadFromResource(int iLangIndex, std::size_t classLevel) {
  const TLcFile* file = oLcf->file();
  const auto chain = oComponent->classChain();
  if (file == nullptr || classLevel >= chain.size()) return false;
  bool own = false;
  // Ancestors first, from the root component class down to the asked class.
  for (std::size_t i = chain.size(); i-- > classLevel;) {
    const auto entries = file->propertyEntries(chain[i]);
    if (!entries) continue;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
      auto prop = std::make_unique<TProp>(*oLcf);
      if (prop->LoadFromResource(iLangIndex, *it)) oItems.push_back(std::move(prop));
    }
    if (i == classLevel) own = true;
  }
  return own;
}

TLcf::TLcf() { CurrentLcf = this; }

TLcf::~TLcf() {
  // Clears CurrentLcf only if it still points here, so an older file never unsets a newer one; the
  // lookup pointer is restored before the file is released.
  if (CurrentLcf == this) CurrentLcf = nullptr;
  aProc.reset();
  iLibHandle.reset();
}

std::int32_t TLcf::LoadLib(const std::string& szFileName, std::uint32_t iLCID_, TLcCallBack pCallBack,
                           TLcOnGetRes pOnGetResStr_, void* pUd_) {
  // A new load searches its own header: nothing of an earlier load answers for it.
  iLCID = 0;
  pHeader = nullptr;
  iLibHandle = TLcFile::open(szFileName);
  pUd = pUd_;
  pOnGetResStr = pOnGetResStr_;
  isOldFormat = true;
  if (!iLibHandle) return -1;
  return finishLoad(iLCID_, pCallBack);
}

std::int32_t TLcf::loadLibFromMemory(std::vector<std::uint8_t> image, std::uint32_t iLCID_, TLcCallBack pCallBack,
                                     TLcOnGetRes pOnGetResStr_, void* pUd_) {
  iLCID = 0;
  pHeader = nullptr;
  iLibHandle = TLcFile::fromBytes(std::move(image));
  pUd = pUd_;
  pOnGetResStr = pOnGetResStr_;
  isOldFormat = true;
  if (!iLibHandle) return -1;
  return finishLoad(iLCID_, pCallBack);
}

std::int32_t TLcf::finishLoad(std::uint32_t iLCID_, TLcCallBack pCallBack) {
  pHeader = &iLibHandle->header();
  // The callback sees the header's languages in order until it returns 0; its answers do not pick
  // the language.
  if (pCallBack != nullptr) {
    for (const auto lcid : pHeader->aLCID)
      if (pCallBack(static_cast<std::int32_t>(lcid), pUd) == 0) break;
  }
  std::int32_t langIndex = 0;
  std::int32_t propLangIndex = 0;
  std::uint32_t cpage = 0;
  // The load reset iLCID to 0, so this searches the header. A missing language leaves the file
  // open with iLCID 0 and returns 0.
  if (!GetLangIndex(iLCID_, &langIndex, &propLangIndex, cpage)) return 0;
  iLangIndex = langIndex;
  iPropLangIndex = propLangIndex;
  iCPage = cpage;
  iLCID = iLCID_;
  return 1;
}

std::int32_t TLcf::LoadLibEx(const std::string& szFileName, TPLcLoadOpts pOpts) {
  // Option blocks of another size are rejected like an unusable file.
  if (pOpts == nullptr || pOpts->iSize != static_cast<std::int32_t>(sizeof(TLcLoadOpts))) return -1;
  return LoadLib(szFileName, pOpts->iLCID, pOpts->pCallBack, pOpts->pOnGetResStr, pOpts->pUd);
}

bool TLcf::GetLangIndex(std::uint32_t iLCID_, std::int32_t* pLangIndex, std::int32_t* pPropLangIndex,
                        std::uint32_t& iCPage_) const {
  if (pHeader == nullptr || iLCID_ == 0) return false;
  if (iLCID_ == iLCID) {
    if (pLangIndex) *pLangIndex = iLangIndex;
    if (pPropLangIndex) *pPropLangIndex = iPropLangIndex;
    iCPage_ = iCPage;
    return true;
  }
  const auto& list = pHeader->aLCID;
  const auto it = std::find(list.begin(), list.end(), iLCID_);
  if (it == list.end()) return false;
  const auto p = static_cast<std::int32_t>(it - list.begin());
  if (pLangIndex) *pLangIndex = iLibHandle->messageEntryIndex(p);
  if (pPropLangIndex) *pPropLangIndex = p;
  iCPage_ = platform::defaultAnsiCodePage(iLCID_);
  return true;
}

ResStringFn TLcf::builtInLookup() const {
  // LcLoadResString is never taken as the fallback because it would lead back into GetResString.
  if (aProc != nullptr && aProc->pOldProc != nullptr && aProc->pOldProc != &LcLoadResString) return aProc->pOldProc;
  return &BuiltInResString;
}

std::string TLcf::GetResString(int id) const {
  const ResStringFn builtIn = builtInLookup();
  if (id < 0 || static_cast<std::uint32_t>(id) > LcMaxMessageId) return builtIn(id);
  std::optional<std::string> builtInText;
  auto loadBuiltIn = [&]() -> const std::string& {
    if (!builtInText) builtInText = builtIn(id);
    return *builtInText;
  };
  std::int32_t lcid = static_cast<std::int32_t>(iLCID);
  std::int32_t hookCPage = 0;
  std::int32_t strip = 0;
  // The hook runs only on a non-empty built-in text. It may set lcid (0 means the built-in text)
  // and the strip count, and its code page is not used.
  if (pOnGetResStr != nullptr && !loadBuiltIn().empty()) strip = pOnGetResStr(loadBuiltIn(), lcid, hookCPage, pUd);
  std::int32_t entry = 0;
  std::uint32_t cpage = 0;
  if (!GetLangIndex(static_cast<std::uint32_t>(lcid), &entry, nullptr, cpage)) lcid = 0;
  if (lcid != 0) {
    if (const auto text = iLibHandle->messageText(static_cast<std::uint32_t>(id), entry)) return utf16ToUtf8(*text);
  }
  std::string text = loadBuiltIn();
  // The hook counts characters: skip whole UTF-8 sequences.
  std::size_t cut = 0;
  // Example: strip 2 on "äbc" (C3 A4 62 63) moves cut to 2, past the continuation byte, then to 3,
  // giving "c".
  for (std::int32_t n = 0; n < strip && cut < text.size(); ++n) {
    ++cut;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
  }
  return text.substr(cut);
}

bool TLcf::TranslateComponent(ILcComponent& oComponent, std::uint32_t iLCID_) {
  std::int32_t position = 0;
  std::uint32_t cpage = 0;
  if (!GetLangIndex(iLCID_, nullptr, &position, cpage)) return false;
  TProps props(*this, oComponent);
  // True needs a resource for the window's own class, even if nothing in it is translated.
  const bool ok = props.LoadFromResource(position);
  if (ok) {
    for (const auto& item : props.oItems)
      if (item->isTranslated) item->Translate(cpage, oComponent);
  }
  return ok;
}

void TLcf::RegProcs(ResStringFn pN1, ResStringFn pO1) {
  // The same routine on both sides would make every lookup call itself.
  if (pN1 == nullptr || pO1 == nullptr || pN1 == pO1) return;
  // The old redirection goes first, so the new one saves the restored pointer as its original.
  aProc.reset();
  aProc = std::make_unique<TProc>(pO1, pN1);
}

std::int32_t LcLoadLanguage(const std::string& sFileName, std::uint32_t iLCID, TLcCallBack pCallBack, void* pUd) {
  unitLcf.reset();
  unitLcf = std::make_unique<TLcf>();
  const auto r = unitLcf->LoadLib(sFileName, iLCID, pCallBack, nullptr, pUd);
  if (r < 1) {
    unitLcf.reset();
    return r;
  }
  // Only after a successful load: the current lookup becomes the fallback behind LcLoadResString.
  unitLcf->RegProcs(&LcLoadResString, ResStringLookup);
  return r;
}

bool LcTranslateForm(ILcComponent& oForm) {
  if (CurrentLcf == nullptr) return false;
  return CurrentLcf->TranslateComponent(oForm, CurrentLcf->lcid());
}

std::string LcLoadResString(int id) {
  const TLcf* cur = CurrentLcf;
  if (cur == nullptr) return BuiltInResString(id);
  if (id < 0 || static_cast<std::uint32_t>(id) > LcMaxMessageId) return cur->builtInLookup()(id);
  return cur->GetResString(id);
}

void lcUnloadLanguage() { unitLcf.reset(); }

}  // namespace zat
