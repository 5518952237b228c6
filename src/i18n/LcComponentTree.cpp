// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcComponentTree.h"

#include <algorithm>
#include <stdexcept>

namespace zat {

// Keeps each in-memory object's properties in a vector of records that is searched linearly with
// lcSameName, so lookups follow declaration order and adding a second property under a matching
// name throws. The add helpers create a record, and for object properties they also allocate the
// held object inside the record's unique_ptr and return a reference so the caller can fill it in.
// The interface overrides report kind and writability from the record, and they return text or the
// held object only when the kind matches. Collections and string lists own their items and lines,
// and components own their children and find them by name.
template <class Base>
const typename TLcMemProps<Base>::Prop* TLcMemProps<Base>::find(std::string_view name) const {
  for (const auto& p : props_)
    if (lcSameName(p.name, name)) return &p;
  return nullptr;
}

template <class Base>
typename TLcMemProps<Base>::Prop* TLcMemProps<Base>::find(std::string_view name) {
  for (auto& p : props_)
    if (lcSameName(p.name, name)) return &p;
  return nullptr;
}

template <class Base>
typename TLcMemProps<Base>::Prop& TLcMemProps<Base>::add(std::string name, LcPropKind kind, bool writable) {
  // The check runs before name is moved, so the message can still quote it.
  if (find(name) != nullptr) throw std::invalid_argument("property declared twice: " + name);
  Prop p;
  p.name = std::move(name);
  p.kind = kind;
  p.writable = writable;
  // push_back may reallocate props_, which invalidates any Prop reference or pointer taken
  // earlier.
  props_.push_back(std::move(p));
  // The returned reference is valid only until the next add, so the helpers use it at once.
  return props_.back();
}

template <class Base>
void TLcMemProps<Base>::addText(std::string name, std::u16string value, bool writable) {
  add(std::move(name), LcPropKind::Text, writable).text = std::move(value);
}

template <class Base>
void TLcMemProps<Base>::addOther(std::string name) {
  // Other properties are marked writable, but setTextProperty still refuses them because their
  // kind is not Text.
  add(std::move(name), LcPropKind::Other, true);
}

template <class Base>
TLcMemObject& TLcMemProps<Base>::addObject(std::string name) {
  auto& p = add(std::move(name), LcPropKind::Object, false);
  auto obj = std::make_unique<TLcMemObject>();
  // The reference is taken before the move, and because the object lives on the heap it stays
  // valid as props_ grows.
  auto& ref = *obj;
  p.object = std::move(obj);
  return ref;
}

template <class Base>
void TLcMemProps<Base>::addNullObject(std::string name) {
  // The object pointer stays null, so objectProperty returns nullptr and lcResolveKey reports
  // NoObject when it walks through this property.
  add(std::move(name), LcPropKind::Object, false);
}

template <class Base>
TLcMemCollection& TLcMemProps<Base>::addCollection(std::string name, int itemCount) {
  auto& p = add(std::move(name), LcPropKind::Object, false);
  auto obj = std::make_unique<TLcMemCollection>(itemCount);
  auto& ref = *obj;
  p.object = std::move(obj);
  return ref;
}

template <class Base>
TLcMemStringList& TLcMemProps<Base>::addStrings(std::string name, std::vector<std::u16string> lines) {
  auto& p = add(std::move(name), LcPropKind::Object, false);
  auto obj = std::make_unique<TLcMemStringList>(std::move(lines));
  auto& ref = *obj;
  p.object = std::move(obj);
  return ref;
}

template <class Base>
std::u16string TLcMemProps<Base>::text(std::string_view name) const {
  const Prop* p = find(name);
  // The result is empty both for an unknown name and for a property that is not Text.
  return p != nullptr && p->kind == LcPropKind::Text ? p->text : std::u16string();
}

template <class Base>
int TLcMemProps<Base>::writes(std::string_view name) const {
  const Prop* p = find(name);
  return p != nullptr ? p->writes : 0;
}

template <class Base>
std::optional<LcPropInfo> TLcMemProps<Base>::findProperty(std::string_view name) const {
  const Prop* p = find(name);
  if (p == nullptr) return std::nullopt;
  return LcPropInfo{p->kind, p->writable};
}

template <class Base>
std::u16string TLcMemProps<Base>::textProperty(std::string_view name) const {
  return text(name);
}

template <class Base>
void TLcMemProps<Base>::setTextProperty(std::string_view name, std::u16string_view value) {
  Prop* p = find(name);
  // Writing what the interface calls read-only is a fault of the caller: make it loud.
  if (p == nullptr || p->kind != LcPropKind::Text || !p->writable)
    throw std::logic_error("write to a property that is not a writable text: " + std::string(name));
  // Copies the view into the stored string, and only after all three checks have passed.
  p->text = value;
  // Counts only accepted writes, so a test can tell an unchanged property from one that was
  // rewritten.
  ++p->writes;
}

template <class Base>
ILcObject* TLcMemProps<Base>::objectProperty(std::string_view name) {
  Prop* p = find(name);
  return p != nullptr && p->kind == LcPropKind::Object ? p->object.get() : nullptr;
}

// Explicit instantiations for the two bases; the header declares them extern so other units do not
// instantiate them again.
template class TLcMemProps<ILcObject>;
template class TLcMemProps<ILcComponent>;

TLcMemCollection::TLcMemCollection(int itemCount) {
  // Each item starts as an empty plain object, and a count of zero or less makes no items.
  for (int i = 0; i < itemCount; ++i) items_.push_back(std::make_unique<TLcMemObject>());
}

ILcObject* TLcMemCollection::item(int n) {
  // Out of range gives nullptr, whereas at() throws.
  if (n < 0 || n >= count()) return nullptr;
  return items_[static_cast<std::size_t>(n)].get();
}

void TLcMemStringList::setLine(int n, std::u16string_view text) {
  // at() throws std::out_of_range on a bad index before writes_ is touched.
  lines_.at(static_cast<std::size_t>(n)) = text;
  ++writes_;
}

TLcMemComponent::TLcMemComponent(std::string name, std::vector<std::string> classChain)
    : name_(std::move(name)), classChain_(std::move(classChain)) {}

TLcMemComponent& TLcMemComponent::addComponent(std::string name, std::vector<std::string> classChain) {
  // Children are appended, so component(i) follows creation order.
  owned_.push_back(std::make_unique<TLcMemComponent>(std::move(name), std::move(classChain)));
  return *owned_.back();
}

ILcComponent* TLcMemComponent::component(int i) {
  if (i < 0 || i >= componentCount()) return nullptr;
  return owned_[static_cast<std::size_t>(i)].get();
}

TLcMemComponent* TLcMemComponent::owned(std::string_view name) {
  for (auto& c : owned_)
    if (lcSameName(c->name(), name)) return c.get();
  return nullptr;
}

}  // namespace zat
