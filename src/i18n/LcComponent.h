// SPDX-License-Identifier: Apache-2.0
#pragma once
// What translating a window needs from the window toolkit: components found by name, their
// published properties found by name, and collections and string lists with item access.
// The Qt side implements it on widgets; lc3tool and the tests on a plain in-memory tree.
//
// Names (components, properties, classes) are UTF-8 and compared without regard to ASCII
// case. Texts are UTF-16, as the language file and the widgets hold them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

enum class LcPropKind {
  Text,    // a text of any string type
  Object,  // a reference to an object (a font, a collection, a string list, ...)
  Other,   // anything else (numbers, flags, enumerations, events)
};

struct LcPropInfo {
  LcPropKind kind = LcPropKind::Other;
  bool writable = false;
};

class ILcCollection;
class ILcStringList;

// Anything with published properties: a component, a collection item, a font.
class ILcObject {
 public:
  virtual ~ILcObject() = default;

  // The published property `name`; nullopt when there is none.
  virtual std::optional<LcPropInfo> findProperty(std::string_view name) const = 0;
  // Only called for a property that findProperty reported as Text (writable for the setter).
  virtual std::u16string textProperty(std::string_view name) const = 0;
  virtual void setTextProperty(std::string_view name, std::u16string_view value) = 0;
  // Only called for an Object property; nullptr when it holds no object.
  virtual ILcObject* objectProperty(std::string_view name) = 0;

  // This object seen as a collection or a string list; nullptr when it is neither.
  virtual ILcCollection* asCollection() { return nullptr; }
  virtual ILcStringList* asStringList() { return nullptr; }
};

// A collection of objects (status-bar panels, list-view columns).
class ILcCollection {
 public:
  virtual ~ILcCollection() = default;
  virtual int count() const = 0;
  virtual ILcObject* item(int n) = 0;  // nullptr when n is not in 0..count()-1
};

// A list of text lines (combo-box and radio-group items, memo lines).
class ILcStringList {
 public:
  virtual ~ILcStringList() = default;
  virtual int count() const = 0;
  virtual std::u16string line(int n) const = 0;  // n in 0..count()-1
  virtual void setLine(int n, std::u16string_view text) = 0;
};

// A component: a window or a control it owns.
class ILcComponent : public ILcObject {
 public:
  virtual std::string name() const = 0;
  // The component classes from its own class up to the root component class, own class first
  // ({"TfrmMain", "TForm", ..., "TComponent"}). Translation reads the language file's entries
  // of each of them, root first.
  virtual std::vector<std::string> classChain() const = 0;
  // The components it owns (for a window: all its controls, actions, menu items, dialogs).
  virtual int componentCount() const = 0;
  virtual ILcComponent* component(int i) = 0;
  // An owned component by name; nullptr when none. The default walks component(i).
  virtual ILcComponent* findComponent(std::string_view name);
};

// ASCII case-insensitive equality, the comparison of every name above.
bool lcSameName(std::string_view a, std::string_view b);

}  // namespace zat
