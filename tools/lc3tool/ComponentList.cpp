// SPDX-License-Identifier: Apache-2.0
#include "ComponentList.h"
#include "base/StrngUtils.h"
#include "platform/Files.h"

#include <charconv>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>

namespace zat::lc3 {

namespace {

// Reads the line-based component description into TLcMemComponent trees held by a ComponentList,
// plus a set of message identifiers. parseComponentList walks the text one line at a time. A
// window or component line sets the current Scope, and each property line after it is declared
// either on that scope's component or, for a dotted path, on every object recorded under the
// parent path. words and toInt split and check the fields, and declare adds one property of a
// given kind to one holder. Running totals of components and declared objects, items and lines
// stop the parse once a limit is passed, and parseComponentListFile reads the file under a size
// cap and turns running out of memory into an error.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    // Only spaces and tabs separate words, and runs of them give no empty words, so a blank or
    // all-space line yields an empty vector.
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// True only when the whole field is a non-negative decimal int. A leading '+', trailing characters
// as in '3x', and values beyond int range all fail.
bool toInt(std::string_view s, int& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 0;
}

// The objects that properties declared under one path land on: the component itself for the
// empty path, one object, or every item of a collection.
struct Scope {
  // Where a property path without a dot lands. It stays null until the first window line, which is
  // what the 'before the first window' check tests.
  TLcMemComponent* component = nullptr;
  std::map<std::string, std::vector<TLcMemObject*>> objects;  // by lower-case path
};

// For object and collection, the new object or every item is recorded under the full lower-case
// path, so later PATH.NAME lines find them. strings gets n empty lines, and a kind not listed adds
// nothing.
template <class Holder>
void declare(Holder& h, std::string_view kind, const std::string& name, int n, Scope& scope, const std::string& path) {
  if (kind == "text") {
    h.addText(name, {}, true);
  } else if (kind == "readonly") {
    h.addText(name, {}, false);
  } else if (kind == "other") {
    h.addOther(name);
  } else if (kind == "null") {
    h.addNullObject(name);
  } else if (kind == "object") {
    scope.objects[path].push_back(&h.addObject(name));
  } else if (kind == "collection") {
    auto& c = h.addCollection(name, n);
    // A collection of 3 items adds three entries under one path, so a later PATH.NAME line
    // declares NAME once on each of the three.
    for (int i = 0; i < n; ++i) scope.objects[path].push_back(&c.at(i));
  } else if (kind == "strings") {
    h.addStrings(name, std::vector<std::u16string>(static_cast<std::size_t>(n)));
  }
}

}  // namespace

bool parseComponentList(std::string_view content, const std::string& fileName, ComponentList& out,
                        std::vector<std::string>& errors) {
  // Success means this call added no errors, so errors already in the vector from another file do
  // not make this call fail.
  const std::size_t errorsBefore = errors.size();
  TLcMemComponent* window = nullptr;
  Scope scope;
  std::size_t declared = 0;
  std::size_t components = 0;
  int lineNo = 0;
  // The loop runs while start <= size so that text without a final newline still yields its last
  // line. Setting start past the end is what stops the loop.
  for (std::size_t start = 0; start <= content.size();) {
    const auto nl = content.find('\n', start);
    std::string_view line = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? content.size() + 1 : nl + 1;
    ++lineNo;
    // A '#' anywhere ends the line's content, so no field can contain one.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = words(line);
    if (w.empty()) continue;
    auto error = [&](const std::string& msg) {
      errors.push_back(fileName + ":" + std::to_string(lineNo) + ": " + msg);
    };
    const auto kind = w[0];
    if (kind == "window" || kind == "component") {
      if (w.size() < 3) {
        error(std::string(kind) + (kind == "window" ? " CLASS NAME [ANCESTOR...]" : " NAME CLASS [ANCESTOR...]"));
        continue;
      }
      // Counted before the line's checks, so failed component lines also use up the limit. Passing
      // it stops reading the rest of the file.
      if (++components > MaxComponents) {
        error("more than " + std::to_string(MaxComponents) + " windows and components in all");
        break;
      }
      const bool isWindow = kind == "window";
      // The chain is the own class and then the ancestors in the order given: 'window TMain Main
      // TBase' gives chain {TMain, TBase} and name Main.
      std::vector<std::string> chain{std::string(isWindow ? w[1] : w[2])};
      for (std::size_t i = 3; i < w.size(); ++i) chain.emplace_back(w[i]);
      const std::string name(isWindow ? w[2] : w[1]);
      if (isWindow) {
        out.windows.push_back(std::make_unique<TLcMemComponent>(name, std::move(chain)));
        window = out.windows.back().get();
        // A new window resets the scope, so properties after it attach to the window, and object
        // paths of the previous window are no longer found.
        scope = Scope{window, {}};
      } else if (window == nullptr) {
        error("a component before the first window");
      } else if (window->owned(name) != nullptr) {
        error("component '" + name + "' is listed twice in this window");
      } else {
        scope = Scope{&window->addComponent(name, std::move(chain)), {}};
      }
      continue;
    }
    if (kind == "message") {
      for (std::size_t i = 1; i < w.size(); ++i) {
        int id = 0;
        // Only 0..65535 is accepted, and a repeated identifier collapses in the set.
        if (!toInt(w[i], id) || id > 65535) error("'" + std::string(w[i]) + "' is no message identifier (0..65535)");
        else out.messages.insert(static_cast<std::uint32_t>(id));
      }
      continue;
    }
    const bool counted = kind == "collection" || kind == "strings";
    if (kind != "text" && kind != "readonly" && kind != "other" && kind != "object" && kind != "null" && !counted) {
      error("unknown line '" + std::string(kind) + "'");
      continue;
    }
    // Counted kinds take PATH and COUNT, the others only PATH; for the latter n stays 0.
    if (w.size() != (counted ? 3u : 2u)) {
      error(std::string(kind) + (counted ? " PATH COUNT" : " PATH"));
      continue;
    }
    int n = 0;
    if (counted && !toInt(w[2], n)) {
      error("'" + std::string(w[2]) + "' is no count");
      continue;
    }
    if (n > MaxListCount) {
      error("'" + std::string(w[2]) + "' is more than the " + std::to_string(MaxListCount) + " " +
            (kind == "strings" ? "lines a list" : "items a collection") + " may hold");
      continue;
    }
    if (scope.component == nullptr) {
      error("a property before the first window");
      continue;
    }
    const std::string path(w[1]);
    const auto dot = path.rfind('.');
    // The last segment is the property name, and everything before the last dot is the holder
    // path: for 'items.Caption' the name is Caption and the holders are those recorded under
    // 'items'.
    const std::string name = dot == std::string::npos ? path : path.substr(dot + 1);
    // Objects and collections under a collection land on each of its items: the total is what
    // bounds the memory, not the count on one line.
    const std::size_t each = kind == "object" ? 1 : static_cast<std::size_t>(n);
    auto withinBudget = [&](std::size_t holders) {
      // The remaining room is divided rather than each * holders multiplied, so nothing overflows.
      // With 262000 declared, a collection of 100 under 3 holders leaves room for 144 / 100 = 1
      // holder, fewer than 3, so it fails. Kinds with each 0 (text, readonly, other, null) always
      // pass.
      if (each == 0 || holders <= (MaxDeclaredItems - declared) / each) {
        declared += each * holders;
        return true;
      }
      error("more than " + std::to_string(MaxDeclaredItems) + " objects, items and lines in all");
      return false;
    };
    // An std::invalid_argument from a holder's add call becomes this line's error, and parsing
    // goes on with the next line.
    try {
      if (dot == std::string::npos) {
        // Running out of budget ends the whole parse, not just this line.
        if (!withinBudget(1)) break;
        declare(*scope.component, kind, name, n, scope, LowerAscii(path));
      } else {
        const auto holders = scope.objects.find(LowerAscii(path.substr(0, dot)));
        if (holders == scope.objects.end()) {
          error("'" + path.substr(0, dot) + "' is not declared as an object or collection above");
          continue;
        }
        const auto targets = holders->second;  // a copy: declaring may add paths
        if (!withinBudget(targets.size())) break;
        for (auto* h : targets) declare(*h, kind, name, n, scope, LowerAscii(path));
      }
    } catch (const std::invalid_argument& e) { error(e.what()); }
  }
  // True when this call reported nothing. Windows already added to out stay there either way.
  return errors.size() == errorsBefore;
}

bool parseComponentListFile(const std::string& fileName, ComponentList& out, std::vector<std::string>& errors) {
  std::string content;
  // A truthy result from the capped read is reported with the cap, and nothing is parsed.
  if (const auto ec = platform::readFileCapped(fileName, MaxComponentListFileSize, content)) {
    errors.push_back(fileName + ": cannot read it: " + platform::readErrorText(ec, MaxComponentListFileSize));
    return false;
  }
  // The limits keep memory small; should it still run out, that is this file's error, not a crash.
  try {
    return parseComponentList(content, fileName, out, errors);
  } catch (const std::bad_alloc&) {
    errors.push_back(fileName + ": too large to hold in memory");
  } catch (const std::length_error&) { errors.push_back(fileName + ": too large to hold in memory"); }
  // Reached only after a memory failure; whatever was already added to out stays.
  return false;
}

}  // namespace zat::lc3
