#include "i18n/LcComponent.h"

#include <algorithm>

namespace zat {

bool lcSameName(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

ILcComponent* ILcComponent::findComponent(std::string_view name) {
  for (int i = 0; i < componentCount(); ++i) {
    ILcComponent* c = component(i);
    if (c != nullptr && lcSameName(c->name(), name)) return c;
  }
  return nullptr;
}

}  // namespace zat
