#pragma once
// Localization: the language file (one resource module with every offered language: message
// texts by identifier, component texts by class, component name and property path), the
// service that answers message lookups from it and writes translated texts into windows, and
// the Qt-free steps of the main window's language box.
//
// Everything here runs on the user-interface thread.
#include "app/TxtConst.h"
#include "i18n/LcComponent.h"
#include "platform/PeResources.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

// ---- Text helpers ----------------------------------------------------------------------------

// Invalid sequences become U+FFFD.
std::string utf16ToUtf8(std::u16string_view s);
std::u16string utf8ToUtf16(std::string_view s);

// ---- The language file ---------------------------------------------------------------------

inline constexpr std::string_view LcHeaderResName = "LCHEADE3";
inline constexpr std::string_view LcSignature = "LCHEADER";
inline constexpr std::uint32_t LcMaxMessageId = 65535;

struct TLcHeaderRec {
  std::array<char, 8> aSign{};
  std::int32_t iOpts = 0;       // bit 0: message texts carry an extra entry in front
  std::int32_t iLCIDCount = 0;  // as stored
};

struct TLcHeaderResRec {
  TLcHeaderRec rHeader;
  // The first iLCIDCount LCIDs, cut to those that lie inside the resource: a language whose
  // LCID is not there is not offered.
  std::vector<std::uint32_t> aLCID;
};
using TPLcHeaderResRec = const TLcHeaderResRec*;

// Entry k of an entry table: its text, or why there is none.
enum class LcEntryState {
  Missing,  // beyond the table, or offset/length outside the resource: no translation
  NoText,   // negative length: deliberately untranslated
  Text,
};
// `table` runs from the table's start to the end of its resource. An entry counts as beyond
// the table when it lies at or after the first text that an earlier entry points to.
LcEntryState readLcEntry(std::span<const std::uint8_t> table, int k, std::u16string* text = nullptr);

// A property entry of a component resource, read for one language.
struct TLcPropEntry {
  std::u16string key;
  std::optional<std::u16string> text;  // nullopt: not translated for that language
};

class TLcFile {
 public:
  enum class Status { Ok, NotMappable, NoHeader, ShortHeader, BadSignature };

  // nullptr unless the file is a language file (status says why not).
  static std::unique_ptr<TLcFile> open(const std::string& fileName, Status* status = nullptr);
  static std::unique_ptr<TLcFile> fromBytes(std::vector<std::uint8_t> bytes, Status* status = nullptr);

  const TLcHeaderResRec& header() const { return header_; }
  const platform::TPeModule& module() const { return *module_; }
  bool messagesHaveLeadEntry() const { return (header_.rHeader.iOpts & 1) != 0; }
  // The message-text entry index of the language at position p.
  int messageEntryIndex(int position) const { return position + (messagesHaveLeadEntry() ? 1 : 0); }

  // The text of message `id` at entry index `entry`, one leading double quote dropped; nullopt
  // when the file has no text for it (no resource, negative length, damaged entry).
  std::optional<std::u16string> messageText(std::uint32_t id, int entry) const;
  // The message resources' identifiers, in directory order.
  std::vector<std::uint32_t> messageIds() const;

  // The property entries of a class resource in directory order (each the bytes from the
  // entry to the end of the resource); nullopt when the class has no resource or it is too
  // damaged to hold a directory.
  std::optional<std::vector<std::span<const std::uint8_t>>> propertyEntries(std::string_view className) const;
  // The same, read for the language at position p: key and translation. Entries without a key
  // are left out.
  std::optional<std::vector<TLcPropEntry>> classEntries(std::string_view className, int position) const;
  // The leading text of a class resource (our tool stores the class name in its own case).
  std::optional<std::u16string> classLeadingText(std::string_view className) const;
  // The component resources' names (upper case, as stored), in directory order.
  std::vector<std::string> classNames() const;

 private:
  explicit TLcFile(std::unique_ptr<platform::TPeModule> m) : module_(std::move(m)) {}
  static std::unique_ptr<TLcFile> fromModule(std::unique_ptr<platform::TPeModule> module, Status* status);
  std::unique_ptr<platform::TPeModule> module_;
  TLcHeaderResRec header_;
};

// ---- Keys --------------------------------------------------------------------------------

// "comp-Path.To.Prop-ignored": the component name and the property path.
struct TLcKey {
  std::string sCompName;
  std::string sPropName;
};
TLcKey splitLcKey(std::u16string_view key);

// What a key addresses on a window, resolved by the rules of TProp::Translate.
enum class LcTargetKind {
  TextProperty,     // a writable text property: written when it differs
  ListLine,         // line n of a string list: written when it differs
  NoComponent,      // the window owns no component of that name
  NoProperty,       // an element names no property
  NotText,          // the path ends at a property that is not a text
  ReadOnly,         // the path ends at a text property without a write accessor
  NotAnObject,      // an element in the middle names a property that holds no object reference
  NoObject,         // an element in the middle names an object property holding none
  NotAList,         // a string-list index on something that is not a string list
  NoItem,           // a collection index on a non-collection or beyond its items
  LineBeyondCount,  // a string-list index at or beyond the line count
  BadIndex,         // an index that is not a decimal number
};
struct TLcTarget {
  LcTargetKind kind = LcTargetKind::NoComponent;
  ILcObject* object = nullptr;  // TextProperty: the property's holder
  std::string property;         // TextProperty: its name
  ILcStringList* list = nullptr;
  int line = -1;                // ListLine, LineBeyondCount: the index
  std::string element;          // the path element at which resolution stopped
};
TLcTarget lcResolveKey(ILcComponent& form, std::string_view sCompName, std::string_view sPropName);

// ---- The service ---------------------------------------------------------------------------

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

// ---- The language box ------------------------------------------------------------------------

// The program's path with its extension replaced by ".lc3" (appended when it has none).
std::string languageFileNameFor(const std::string& programPath);
// The same for the running program.
std::string languageFileName();

struct TLanguageItem {
  std::string sName;  // the language's name in the user interface's language
  std::uint32_t iLCID = 0;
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
  ILcComponent* pForm = nullptr;                     // re-translated after the load
  std::function<void(std::int32_t)> showResult;      // the result-code panel
  std::function<int()> interfaceCount;               // items of cbxInterfaces
  std::function<void(int)> selectInterface;          // selects an item of cbxInterfaces
};
// cbxSelectLanguageChange: stores the LCID of item iSelected in SettingLanguage, loads it,
// re-translates the window, shows code 0 and selects the first interface. A change that
// selects no item is ignored (false).
bool changeLanguage(const std::vector<TLanguageItem>& aItems, int iSelected, const std::string& sFileName,
                    const TLanguageWindow& window);

}  // namespace zat
