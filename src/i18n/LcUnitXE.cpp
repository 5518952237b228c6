#include "i18n/LcUnitXE.h"

#include "app/Utils.h"
#include "platform/Locale.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zat {

// ---- Text helpers ----------------------------------------------------------------------------

std::string utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      put(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (static_cast<char32_t>(s[i + 1]) - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = 0xFFFD;
    std::size_t len = 1;
    std::size_t need = 0;
    char32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, need = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, need = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, need = 3, min = 0x10000;
    }
    if (need > 0) {
      bool ok = need < s.size() - i;
      for (std::size_t k = 1; ok && k <= need; ++k) {
        const auto cb = static_cast<unsigned char>(s[i + k]);
        if ((cb & 0xC0) != 0x80) ok = false;
        else c = (c << 6) | (cb & 0x3F);
      }
      if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
        len = need + 1;
      } else {
        c = 0xFFFD;
      }
    } else if (b >= 0x80) {
      c = 0xFFFD;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += len;
  }
  return out;
}

// ---- The language file ---------------------------------------------------------------------

namespace {

bool readI32(std::span<const std::uint8_t> b, std::uint64_t off, std::int32_t& v) {
  if (off > b.size() || b.size() - off < 4) return false;
  const std::uint32_t u = static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
                          (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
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
  for (std::size_t i = 0; i < units; ++i)
    s[i] = static_cast<char16_t>(b[off + 2 * i] | (b[off + 2 * i + 1] << 8));
  return s;
}

// A message resource's name: decimal, no sign, no leading zero.
std::optional<std::uint32_t> messageIdOf(std::u16string_view name) {
  if (name.empty() || name.size() > 5 || (name.size() > 1 && name[0] == u'0')) return std::nullopt;
  std::uint32_t v = 0;
  for (const char16_t c : name) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - u'0');
  }
  if (v > LcMaxMessageId) return std::nullopt;
  return v;
}

}  // namespace

LcEntryState readLcEntry(std::span<const std::uint8_t> table, int k, std::u16string* text) {
  if (k < 0) return LcEntryState::Missing;
  const std::uint64_t tableEnd = 8ull * (static_cast<std::uint64_t>(k) + 1);
  if (tableEnd > table.size()) return LcEntryState::Missing;
  // The table has no stored length: it ends where the first text begins.
  for (int i = 0; i < k; ++i) {
    std::int32_t off = 0;
    std::int32_t len = 0;
    readI32(table, 8ull * i, off);
    readI32(table, 8ull * i + 4, len);
    if (len > 0 && off >= 0 && static_cast<std::uint64_t>(off) < tableEnd) return LcEntryState::Missing;
  }
  std::int32_t off = 0;
  std::int32_t len = 0;
  readI32(table, 8ull * k, off);
  readI32(table, 8ull * k + 4, len);
  if (len < 0) return LcEntryState::NoText;
  const std::uint64_t units = static_cast<std::uint64_t>(len) / 2;
  if (off < 0 || static_cast<std::uint64_t>(off) > table.size() || 2 * units > table.size() - static_cast<std::uint64_t>(off))
    return LcEntryState::Missing;
  if (text != nullptr) *text = readUtf16(table, static_cast<std::size_t>(off), static_cast<std::size_t>(units));
  return LcEntryState::Text;
}

std::unique_ptr<TLcFile> TLcFile::open(const std::string& fileName, Status* status) {
  return fromModule(platform::TPeModule::open(fileName), status);
}

std::unique_ptr<TLcFile> TLcFile::fromBytes(std::vector<std::uint8_t> bytes, Status* status) {
  return fromModule(platform::TPeModule::fromBytes(std::move(bytes)), status);
}

std::unique_ptr<TLcFile> TLcFile::fromModule(std::unique_ptr<platform::TPeModule> module, Status* status) {
  if (!module) {
    if (status) *status = Status::NotMappable;
    return nullptr;
  }
  std::unique_ptr<TLcFile> f(new TLcFile(std::move(module)));
  const auto hdr = f->module_->findRcData(LcHeaderResName);
  Status st = Status::Ok;
  if (!hdr) {
    st = Status::NoHeader;
  } else if (hdr->size() < 16) {
    st = Status::ShortHeader;
  } else if (std::memcmp(hdr->data(), LcSignature.data(), 8) != 0) {
    st = Status::BadSignature;
  }
  if (status) *status = st;
  if (st != Status::Ok) return nullptr;
  auto& h = f->header_;
  std::memcpy(h.rHeader.aSign.data(), hdr->data(), 8);
  readI32(*hdr, 8, h.rHeader.iOpts);
  readI32(*hdr, 12, h.rHeader.iLCIDCount);
  const std::uint64_t fits = (hdr->size() - 16) / 4;
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(h.rHeader.iLCIDCount, 0)), fits);
  h.aLCID.resize(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < h.aLCID.size(); ++i) readU32(*hdr, 16 + 4 * i, h.aLCID[i]);
  return f;
}

std::optional<std::u16string> TLcFile::messageText(std::uint32_t id, int entry) const {
  if (id > LcMaxMessageId) return std::nullopt;
  const auto res = module_->findRcData(std::string_view(std::to_string(id)));
  if (!res) return std::nullopt;
  std::u16string text;
  if (readLcEntry(*res, entry, &text) != LcEntryState::Text) return std::nullopt;
  if (!text.empty() && text.front() == u'"') text.erase(0, 1);
  return text;
}

std::vector<std::uint32_t> TLcFile::messageIds() const {
  std::vector<std::uint32_t> ids;
  for (const auto& r : module_->rcDataResources())
    if (const auto id = messageIdOf(r.name.text)) ids.push_back(*id);
  return ids;
}

std::optional<std::vector<std::span<const std::uint8_t>>> TLcFile::propertyEntries(std::string_view className) const {
  const auto res = module_->findRcData(utf8ToUtf16(className));
  if (!res) return std::nullopt;
  const auto b = *res;
  std::int32_t lead = 0;
  std::int32_t count = 0;
  if (!readI32(b, 0, lead) || lead < 0 || !readI32(b, 4ull + static_cast<std::uint64_t>(lead), count))
    return std::nullopt;
  std::vector<std::span<const std::uint8_t>> out;
  const std::uint64_t dir = 8ull + static_cast<std::uint64_t>(lead);
  if (count <= 0 || dir > b.size()) return out;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(count), (b.size() - dir) / 8);
  out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint32_t off = 0;
    readU32(b, dir + 8 * i, off);
    const std::uint64_t start = dir + off;
    if (start >= b.size()) continue;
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
    if (readLcEntry(e, 0, &p.key) != LcEntryState::Text) continue;
    std::u16string t;
    if (position >= 0 && position < INT_MAX && readLcEntry(e, position + 1, &t) == LcEntryState::Text) p.text = std::move(t);
    out.push_back(std::move(p));
  }
  return out;
}

std::optional<std::u16string> TLcFile::classLeadingText(std::string_view className) const {
  const auto res = module_->findRcData(utf8ToUtf16(className));
  std::int32_t lead = 0;
  if (!res || !readI32(*res, 0, lead) || lead < 0 || static_cast<std::uint64_t>(lead) > res->size() - 4)
    return std::nullopt;
  return readUtf16(*res, 4, static_cast<std::size_t>(lead) / 2);
}

std::vector<std::string> TLcFile::classNames() const {
  std::vector<std::string> names;
  for (const auto& r : module_->rcDataResources()) {
    if (messageIdOf(r.name.text)) continue;
    auto name = utf16ToUtf8(r.name.text);
    if (lcSameName(name, LcHeaderResName)) continue;
    names.push_back(std::move(name));
  }
  return names;
}

// ---- Keys --------------------------------------------------------------------------------

TLcKey splitLcKey(std::u16string_view key) {
  const auto dash = key.find(u'-');
  if (dash == std::u16string_view::npos) {
    const auto whole = utf16ToUtf8(key);
    return {whole, whole};
  }
  const auto rest = key.substr(dash + 1);
  return {utf16ToUtf8(key.substr(0, dash)), utf16ToUtf8(rest.substr(0, rest.find(u'-')))};
}

namespace {

enum class IndexForm { Plain, Collection, List };

struct PathElement {
  std::string_view text;
  std::string_view name;
  IndexForm form = IndexForm::Plain;
  int n = 0;
  bool badIndex = false;
};

PathElement parseElement(std::string_view el) {
  PathElement e;
  e.text = el;
  e.name = el;
  auto index = [&](std::size_t open, char close) {
    e.name = el.substr(0, open);
    auto digits = el.substr(open + 1);
    digits = digits.substr(0, digits.find(close));
    const auto* end = digits.data() + digits.size();
    const auto r = std::from_chars(digits.data(), end, e.n);
    e.badIndex = digits.empty() || digits.front() == '-' || r.ec != std::errc() || r.ptr != end;
  };
  // The collection form wins when both brackets are there.
  if (const auto lt = el.find('<'); lt != std::string_view::npos) {
    e.form = IndexForm::Collection;
    index(lt, '>');
  } else if (const auto lp = el.find('('); lp != std::string_view::npos) {
    e.form = IndexForm::List;
    index(lp, ')');
  }
  return e;
}

}  // namespace

TLcTarget lcResolveKey(ILcComponent& form, std::string_view sCompName, std::string_view sPropName) {
  TLcTarget t;
  ILcComponent* comp = lcSameName(form.name(), sCompName) ? &form : form.findComponent(sCompName);
  if (comp == nullptr) {
    t.kind = LcTargetKind::NoComponent;
    return t;
  }
  std::vector<PathElement> path;
  for (std::size_t start = 0;;) {
    const auto dot = sPropName.find('.', start);
    path.push_back(parseElement(sPropName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
    if (path.back().badIndex) {
      t.kind = LcTargetKind::BadIndex;
      t.element = path.back().text;
      return t;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }

  ILcObject* cur = comp;
  // Resolution ended without a property: only a string-list line can still be meant.
  auto endWithout = [&](const PathElement& e, LcTargetKind otherwise) {
    t.element = e.text;
    ILcStringList* list = cur != nullptr ? cur->asStringList() : nullptr;
    if (e.form == IndexForm::List && list != nullptr) {
      t.list = list;
      t.line = e.n;
      t.kind = e.n < list->count() ? LcTargetKind::ListLine : LcTargetKind::LineBeyondCount;
    } else {
      t.kind = e.form == IndexForm::List && otherwise != LcTargetKind::NoProperty ? LcTargetKind::NotAList : otherwise;
    }
    return t;
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto& e = path[i];
    const std::string name(e.name);
    const auto info = cur->findProperty(name);
    if (!info) return endWithout(e, LcTargetKind::NoProperty);
    if (i + 1 == path.size()) {
      t.element = e.text;
      t.object = cur;
      t.property = name;
      t.kind = info->kind != LcPropKind::Text ? LcTargetKind::NotText
               : !info->writable              ? LcTargetKind::ReadOnly
                                              : LcTargetKind::TextProperty;
      return t;
    }
    if (info->kind != LcPropKind::Object) return endWithout(e, LcTargetKind::NotAnObject);
    cur = cur->objectProperty(name);
    if (e.form == IndexForm::List) return endWithout(e, LcTargetKind::NotAList);
    if (e.form == IndexForm::Collection) {
      ILcCollection* coll = cur != nullptr ? cur->asCollection() : nullptr;
      ILcObject* item = coll != nullptr ? coll->item(e.n) : nullptr;
      if (item == nullptr) {
        t.kind = LcTargetKind::NoItem;
        t.element = e.text;
        return t;
      }
      cur = item;
    } else if (cur == nullptr) {
      t.kind = LcTargetKind::NoObject;
      t.element = e.text;
      return t;
    }
  }
  return t;  // not reached: the loop returns at the last element
}

// ---- The service ---------------------------------------------------------------------------

TLcf* CurrentLcf = nullptr;

namespace {
// The language file LcLoadLanguage made current; released at program end.
std::unique_ptr<TLcf> unitLcf;
}  // namespace

TProc::TProc(ResStringFn pOldProc, ResStringFn pNewProc, ResStringFn* pPosition)
    : aOriginal(*pPosition), pOldProc(pOldProc), pNewProc(pNewProc), pPosition(pPosition) {
  *pPosition = pNewProc;
}

TProc::~TProc() { *pPosition = aOriginal; }

bool TProp::LoadFromResource(int iLangIndex, std::span<const std::uint8_t> pRes) {
  std::u16string key;
  // A property entry without a key addresses nothing.
  if (readLcEntry(pRes, 0, &key) != LcEntryState::Text) return false;
  auto k = splitLcKey(key);
  sCompName = std::move(k.sCompName);
  sPropName = std::move(k.sPropName);
  std::u16string text;
  isTranslated = iLangIndex >= 0 && iLangIndex < INT_MAX && readLcEntry(pRes, iLangIndex + 1, &text) == LcEntryState::Text;
  wTranslation = isTranslated ? std::move(text) : std::u16string();
  return true;
}

void TProp::Translate(std::uint32_t /*iCPage*/, ILcComponent& oComponent) const {
  const auto t = lcResolveKey(oComponent, sCompName, sPropName);
  if (t.kind == LcTargetKind::TextProperty) {
    if (t.object->textProperty(t.property) != wTranslation) t.object->setTextProperty(t.property, wTranslation);
  } else if (t.kind == LcTargetKind::ListLine) {
    if (t.list->line(t.line) != wTranslation) t.list->setLine(t.line, wTranslation);
  }
}

bool TProps::LoadFromResource(int iLangIndex) { return LoadFromResource(iLangIndex, 0); }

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
  if (pCallBack != nullptr) {
    for (const auto lcid : pHeader->aLCID)
      if (pCallBack(static_cast<std::int32_t>(lcid), pUd) == 0) break;
  }
  std::int32_t langIndex = 0;
  std::int32_t propLangIndex = 0;
  std::uint32_t cpage = 0;
  if (!GetLangIndex(iLCID_, &langIndex, &propLangIndex, cpage)) return 0;
  iLangIndex = langIndex;
  iPropLangIndex = propLangIndex;
  iCPage = cpage;
  iLCID = iLCID_;
  return 1;
}

std::int32_t TLcf::LoadLibEx(const std::string& szFileName, TPLcLoadOpts pOpts) {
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

// ---- The language box ------------------------------------------------------------------------

std::string languageFileNameFor(const std::string& programPath) {
  const auto slash = programPath.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = programPath.rfind('.');
  // A leading dot ("dir/.hidden") starts no extension, as for the settings file.
  const auto base = (dot == std::string::npos || dot <= nameStart) ? programPath : programPath.substr(0, dot);
  return base + ".lc3";
}

std::string languageFileName() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return languageFileNameFor(ec ? std::string("zatconfig") : exe.string());
}

std::string languageItemName(std::uint32_t iLCID) {
  auto name = platform::languageName(iLCID);
  return name.empty() ? std::string("<unknown>") : name;
}

std::int32_t AddLanguageItem(std::int32_t iLCID, void* pUd) {
  auto* items = static_cast<std::vector<TLanguageItem>*>(pUd);
  if (items != nullptr) {
    const auto lcid = static_cast<std::uint32_t>(iLCID);
    items->push_back({languageItemName(lcid), lcid});
  }
  return 1;
}

TLanguageStart loadStartLanguage(const std::string& sFileName, std::int32_t iStoredLCID) {
  TLanguageStart s;
  const auto lcid = static_cast<std::uint32_t>(iStoredLCID);
  s.iResult = LcLoadLanguage(sFileName, lcid, &AddLanguageItem, &s.aItems);
  if (s.iResult == 1) {
    const auto it = std::find_if(s.aItems.begin(), s.aItems.end(), [&](const TLanguageItem& i) { return i.iLCID == lcid; });
    if (it != s.aItems.end()) s.iSelected = static_cast<int>(it - s.aItems.begin());
  }
  return s;
}

bool changeLanguage(const std::vector<TLanguageItem>& aItems, int iSelected, const std::string& sFileName,
                    const TLanguageWindow& window) {
  if (iSelected < 0 || static_cast<std::size_t>(iSelected) >= aItems.size()) return false;
  const auto lcid = aItems[static_cast<std::size_t>(iSelected)].iLCID;
  SettingLanguage = static_cast<std::int32_t>(lcid);
  LcLoadLanguage(sFileName, lcid, nullptr, nullptr);
  if (window.pForm != nullptr) LcTranslateForm(*window.pForm);
  if (window.showResult) window.showResult(0);
  if (window.interfaceCount && window.selectInterface && window.interfaceCount() > 0) window.selectInterface(0);
  return true;
}

}  // namespace zat
