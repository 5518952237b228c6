// SPDX-License-Identifier: Apache-2.0
#pragma once
// Keys of the language file's component entries, "component-Path.To.Property", and what such a
// key addresses on a window: the rules by which a translation finds its property.
#include "i18n/LcComponent.h"

#include <string>
#include <string_view>

namespace zat {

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
  int line = -1;        // ListLine, LineBeyondCount: the index
  std::string element;  // the path element at which resolution stopped
};
TLcTarget lcResolveKey(ILcComponent& form, std::string_view sCompName, std::string_view sPropName);

}  // namespace zat
