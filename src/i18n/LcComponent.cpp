// SPDX-License-Identifier: Apache-2.0
#include "i18n/LcComponent.h"
#include "base/StrngUtils.h"

#include <algorithm>

namespace zat {

bool lcSameName(std::string_view a, std::string_view b) { return SameTextNoCase(a, b); }

ILcComponent* ILcComponent::findComponent(std::string_view name) {
  // A linear walk that skips null entries; with two components of the same name, regardless of
  // case, the first one is returned.
  for (int i = 0; i < componentCount(); ++i) {
    ILcComponent* c = component(i);
    if (c != nullptr && lcSameName(c->name(), name)) return c;
  }
  return nullptr;
}

}  // namespace zat
