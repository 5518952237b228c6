// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcKeys.h"

#include "base/TextConv.h"

#include <charconv>
#include <vector>

namespace zat {

// Splits a language-file key into a component name and a property path, then walks that path on a
// window through the ILcComponent and ILcObject interfaces. Each dot-separated element may carry a
// collection index in angle brackets or a string-list index in parentheses. Every element is
// parsed before any walking starts, so a bad index anywhere is reported as BadIndex. The walk goes
// down through object properties and collection items. It ends at a writable text property, at a
// string-list line, or at the first failure, which TLcTarget records together with the element
// where it stopped.
TLcKey splitLcKey(std::u16string_view key) {
  const auto dash = key.find(u'-');
  if (dash == std::u16string_view::npos) {
    const auto whole = utf16ToUtf8(key);
    // Without a dash, the whole key serves as both the component name and the property path.
    return {whole, whole};
  }
  const auto rest = key.substr(dash + 1);
  // Anything after a second dash is dropped: "Form1-Caption-x" gives "Form1" and "Caption".
  return {utf16ToUtf8(key.substr(0, dash)), utf16ToUtf8(rest.substr(0, rest.find(u'-')))};
}

namespace {

enum class IndexForm { Plain, Collection, List };

struct PathElement {
  // text and name are views into the caller's sPropName, which must outlive the element.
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
    // A missing closing bracket leaves the digits running to the end: "Items<3" parses as 3.
    digits = digits.substr(0, digits.find(close));
    const auto* end = digits.data() + digits.size();
    const auto r = std::from_chars(digits.data(), end, e.n);
    // A leading minus is rejected even though from_chars would accept it, and so are empty digits,
    // values outside int and trailing characters: for "Lines(1x)", ptr stops at x.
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
  // The window itself matches when its own name is given.
  ILcComponent* comp = lcSameName(form.name(), sCompName) ? &form : form.findComponent(sCompName);
  if (comp == nullptr) {
    t.kind = LcTargetKind::NoComponent;
    return t;
  }
  std::vector<PathElement> path;
  // An empty sPropName still yields one element, with an empty name.
  for (std::size_t start = 0;;) {
    const auto dot = sPropName.find('.', start);
    path.push_back(
        parseElement(sPropName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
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
      // The index is never negative here because parsing rejects a minus, so only the upper bound
      // is checked.
      t.kind = e.n < list->count() ? LcTargetKind::ListLine : LcTargetKind::LineBeyondCount;
    } else {
      // A list index with no list gives NotAList, except when no property was found, where
      // NoProperty stands.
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
      // Kind is tested before writability, so a read-only property that is not text reports
      // NotText.
      t.kind = info->kind != LcPropKind::Text ? LcTargetKind::NotText
               : !info->writable              ? LcTargetKind::ReadOnly
                                              : LcTargetKind::TextProperty;
      return t;
    }
    if (info->kind != LcPropKind::Object) return endWithout(e, LcTargetKind::NotAnObject);
    // The held object may be null; it is checked below for plain elements.
    cur = cur->objectProperty(name);
    // A list index on a middle element ends the walk, and the held object is the candidate list.
    if (e.form == IndexForm::List) return endWithout(e, LcTargetKind::NotAList);
    if (e.form == IndexForm::Collection) {
      ILcCollection* coll = cur != nullptr ? cur->asCollection() : nullptr;
      // item returns nullptr for an index out of range, which this treats the same as a
      // non-collection.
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

}  // namespace zat
