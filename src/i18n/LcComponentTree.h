// SPDX-License-Identifier: Apache-2.0
#pragma once
// A plain in-memory component tree behind the translation interface: lc3tool checks keys
// against one built from a description of the program's windows, and the tests translate one.
#include "i18n/LcComponent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

class TLcMemObject;
class TLcMemCollection;
class TLcMemStringList;

// The property table shared by every kind of in-memory object.
template <class Base>
class TLcMemProps : public Base {
 public:
  void addText(std::string name, std::u16string value, bool writable = true);
  void addOther(std::string name);
  // An object property holding a new plain object (a font, a collection item's sub-object).
  TLcMemObject& addObject(std::string name);
  // An object property that holds no object.
  void addNullObject(std::string name);
  TLcMemCollection& addCollection(std::string name, int itemCount);
  TLcMemStringList& addStrings(std::string name, std::vector<std::u16string> lines);

  // For tests: the text of a Text property (empty when none) and how often it was written.
  std::u16string text(std::string_view name) const;
  int writes(std::string_view name) const;

  std::optional<LcPropInfo> findProperty(std::string_view name) const override;
  std::u16string textProperty(std::string_view name) const override;
  void setTextProperty(std::string_view name, std::u16string_view value) override;
  ILcObject* objectProperty(std::string_view name) override;

 protected:
  struct Prop {
    std::string name;
    LcPropKind kind = LcPropKind::Other;
    bool writable = false;
    std::u16string text;
    int writes = 0;
    std::unique_ptr<ILcObject> object;
  };
  const Prop* find(std::string_view name) const;
  Prop* find(std::string_view name);
  Prop& add(std::string name, LcPropKind kind, bool writable);

  std::vector<Prop> props_;
};

class TLcMemObject : public TLcMemProps<ILcObject> {};

class TLcMemCollection : public TLcMemProps<ILcObject>, public ILcCollection {
 public:
  explicit TLcMemCollection(int itemCount);
  ILcCollection* asCollection() override { return this; }
  int count() const override { return static_cast<int>(items_.size()); }
  ILcObject* item(int n) override;
  TLcMemObject& at(int n) { return *items_.at(static_cast<std::size_t>(n)); }

 private:
  std::vector<std::unique_ptr<TLcMemObject>> items_;
};

class TLcMemStringList : public TLcMemProps<ILcObject>, public ILcStringList {
 public:
  explicit TLcMemStringList(std::vector<std::u16string> lines) : lines_(std::move(lines)) {}
  ILcStringList* asStringList() override { return this; }
  int count() const override { return static_cast<int>(lines_.size()); }
  std::u16string line(int n) const override { return lines_.at(static_cast<std::size_t>(n)); }
  void setLine(int n, std::u16string_view text) override;
  const std::vector<std::u16string>& lines() const { return lines_; }
  int writes() const { return writes_; }

 private:
  std::vector<std::u16string> lines_;
  int writes_ = 0;
};

class TLcMemComponent : public TLcMemProps<ILcComponent> {
 public:
  TLcMemComponent(std::string name, std::vector<std::string> classChain);

  // A new component owned by this one.
  TLcMemComponent& addComponent(std::string name, std::vector<std::string> classChain);

  std::string name() const override { return name_; }
  std::vector<std::string> classChain() const override { return classChain_; }
  int componentCount() const override { return static_cast<int>(owned_.size()); }
  ILcComponent* component(int i) override;
  TLcMemComponent* owned(std::string_view name);

 private:
  std::string name_;
  std::vector<std::string> classChain_;
  std::vector<std::unique_ptr<TLcMemComponent>> owned_;
};

extern template class TLcMemProps<ILcObject>;
extern template class TLcMemProps<ILcComponent>;

}  // namespace zat
