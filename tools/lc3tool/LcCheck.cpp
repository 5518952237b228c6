// SPDX-License-Identifier: Apache-2.0
#include "LcCheck.h"
#include "base/StrngUtils.h"
#include "base/TextConv.h"

#include <algorithm>
#include <unordered_map>

namespace zat::lc3 {

// Checks the texts of language sources, or of a built language file, against the component
// description. collectFromSources and collectFromLanguageFile fill a CheckInput with every message
// identifier, class and key, each with the place it came from. checkKeys then indexes the
// described windows by every class in their chains and resolves each key against them, and
// describeTarget turns a failed resolution into a reason for a "where: ..." finding.
// openLanguageFile and describeOpenError turn a failed open into one message.
std::unique_ptr<TLcFile> openLanguageFile(const std::string& path, std::string& error) {
  TLcFile::Status st{};
  platform::PeOpenError pe{};
  std::error_code io;
  auto f = TLcFile::open(path, &st, &pe, &io);
  // error is set only when the open fails, and the null result is returned as is.
  if (!f) error = describeOpenError(path, st, pe, io);
  return f;
}

std::string describeOpenError(const std::string& path, TLcFile::Status st, platform::PeOpenError pe,
                              std::error_code io) {
  switch (st) {
    case TLcFile::Status::NotMappable:
      // A read failure that carries a system error code uses the system's message. Other mapping
      // failures use the platform's description.
      if (pe == platform::PeOpenError::CannotRead && io) return path + ": cannot be read (" + io.message() + ")";
      return path + ": " + platform::describePeOpenError(pe);
    case TLcFile::Status::NoHeader: return path + ": not a language file (no LCHEADE3 resource)";
    case TLcFile::Status::ShortHeader: return path + ": not a language file (header shorter than 16 bytes)";
    case TLcFile::Status::BadSignature: return path + ": not a language file (header does not begin with LCHEADER)";
    case TLcFile::Status::Ok: break;
  }
  // Reached for Ok, which gives just the path.
  return path;
}

std::string classNameOf(const TLcFile& f, const std::string& resourceName) {
  // Resource names are upper case. The leading text gives the class name as written, and it is
  // used only when it names the same class; otherwise the resource name stands.
  if (const auto lead = f.classLeadingText(resourceName)) {
    auto text = utf16ToUtf8(*lead);
    if (lcSameName(text, resourceName)) return text;
  }
  return resourceName;
}

// An empty result means the key reaches a text property or a list line. Every other kind yields a
// reason, and windowClass names the window in the no-component case.
std::string describeTarget(const TLcTarget& t, const TLcKey& k, const std::string& windowClass) {
  const std::string el = "'" + t.element + "'";
  switch (t.kind) {
    case LcTargetKind::TextProperty:
    case LcTargetKind::ListLine: return {};
    case LcTargetKind::NoComponent: return "no component '" + k.sCompName + "' in " + windowClass;
    case LcTargetKind::NoProperty: return "no property " + el + " on '" + k.sCompName + "'";
    case LcTargetKind::NotText: return el + " is not a text property";
    case LcTargetKind::ReadOnly: return el + " is read-only";
    case LcTargetKind::NotAnObject: return el + " holds no object, so the path cannot go on";
    case LcTargetKind::NoObject: return el + " holds no object";
    case LcTargetKind::NotAList:
      return el + ": a line index (n) on something that is not a string list (a collection item is <n>)";
    case LcTargetKind::NoItem: return el + ": no such collection item";
    case LcTargetKind::LineBeyondCount: return el + ": the list has " + std::to_string(t.list->count()) + " line(s)";
    case LcTargetKind::BadIndex: return el + ": the index is not a decimal number";
  }
  // Reached only for a kind outside the cases above.
  return "unresolved";
}

void collectFromSources(const std::vector<SourceLanguage>& languages, CheckInput& out) {
  for (const auto& l : languages) {
    for (const auto& [id, e] : l.messages) out.messages.emplace_back(e.pos.str(), id);
    for (const auto& c : l.classes) {
      out.classes.emplace_back(c.pos.str() + ": [class " + c.name + "]", c.name);
      for (const auto& e : c.entries) out.keys.push_back({e.pos.str(), c.name, e.key});
    }
  }
}

bool collectFromLanguageFile(const std::string& path, CheckInput& out, std::vector<std::string>& errors) {
  std::string error;
  const auto f = openLanguageFile(path, error);
  // A file that cannot be opened adds one error and nothing to out.
  if (!f) {
    errors.push_back(error);
    return false;
  }
  for (const auto id : f->messageIds()) out.messages.emplace_back(path, id);
  for (const auto& res : f->classNames()) {
    const auto cls = classNameOf(*f, res);
    const auto where = path + ": [class " + cls + "]";
    out.classes.emplace_back(where, cls);
    // A class whose entries cannot be read still adds the class, but no keys.
    for (const auto& e : f->classEntries(res, -1).value_or(std::vector<TLcPropEntry>{}))
      out.keys.push_back({where, cls, e.key});
  }
  return true;
}

std::vector<std::string> checkKeys(const ComponentList& list, const CheckInput& input) {
  std::vector<std::string> findings;
  // The windows of each class and of each class they derive from, indexed once: looking them up
  // for every key keeps the check linear in the keys and the windows.
  std::unordered_map<std::string, std::vector<TLcMemComponent*>> byClass;
  for (const auto& w : list.windows) {
    std::vector<std::string> seen;
    for (const auto& c : w->classChain()) {
      auto key = LowerAscii(c);
      // A window whose chain repeats a class, in any case, is listed under that class only once.
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      byClass[key].push_back(w.get());
      seen.push_back(std::move(key));
    }
  }
  const std::vector<TLcMemComponent*> none;
  // For an unknown class the lambda returns a reference to none, which lives as long as the
  // function.
  auto windowsOf = [&](const std::string& cls) -> const std::vector<TLcMemComponent*>& {
    const auto it = byClass.find(LowerAscii(cls));
    return it == byClass.end() ? none : it->second;
  };
  if (!list.messages.empty())
    for (const auto& [where, id] : input.messages)
      if (!list.messages.count(id))
        findings.push_back(where + ": message " + std::to_string(id) + " is not one the program looks up");
  for (const auto& [where, cls] : input.classes)
    if (windowsOf(cls).empty()) findings.push_back(where + ": no window is of class " + cls + " or derives from it");
  for (const auto& k : input.keys) {
    const auto& windows = windowsOf(k.cls);
    if (windows.empty()) continue;  // reported with its class
    const auto split = splitLcKey(k.key);
    // A key of an ancestor class is fine when it addresses something in any of its windows.
    std::string why;
    // The first window in which the key resolves ends the search with no finding. Otherwise the
    // reason from the first window is kept.
    for (auto* w : windows) {
      const auto r = describeTarget(lcResolveKey(*w, split.sCompName, split.sPropName), split, w->classChain().front());
      if (r.empty()) {
        why.clear();
        break;
      }
      if (why.empty()) why = r;
    }
    if (!why.empty()) findings.push_back(k.where + ": " + utf16ToUtf8(k.key) + ": " + why);
  }
  return findings;
}

}  // namespace zat::lc3
