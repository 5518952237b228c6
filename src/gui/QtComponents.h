// SPDX-License-Identifier: Apache-2.0
#pragma once
// The windows as the translation service sees them: a window and every named object it owns
// (controls, actions, menu items, timers), each with the published texts a language file
// addresses: Caption, Hint, Text, Items, Panels (and Font, Name, ... that hold no text).
#include "i18n/LcComponent.h"

#include <QObject>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace zat {

class TQtComponent : public ILcComponent {
 public:
  // A window (its class name and owned components) or a component of one.
  TQtComponent(QObject* object, bool isForm);
  ~TQtComponent() override;

  std::optional<LcPropInfo> findProperty(std::string_view name) const override;
  std::u16string textProperty(std::string_view name) const override;
  void setTextProperty(std::string_view name, std::u16string_view value) override;
  ILcObject* objectProperty(std::string_view name) override;

  std::string name() const override;
  std::vector<std::string> classChain() const override;
  int componentCount() const override;
  ILcComponent* component(int i) override;
  ILcComponent* findComponent(std::string_view name) override;

 private:
  void Collect() const;

  QObject* FObject;
  bool FForm;
  mutable bool FCollected = false;
  mutable std::vector<std::unique_ptr<TQtComponent>> FComponents;
  std::vector<std::unique_ptr<ILcObject>> FOwned;  // Items and Panels adaptors
};

// Translates a window into the current language (nothing when no language is current), then
// fits it to its new texts and keeps it on the screen.
bool TranslateWindow(QWidget& window);
// The windows, their components and their published properties in the description that
// `lc3tool check --components` reads, with the program's message identifiers.
std::string DescribeComponents(const std::vector<QWidget*>& windows);

}  // namespace zat
