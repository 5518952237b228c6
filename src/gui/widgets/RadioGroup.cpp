// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>

namespace zat {

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), FLayout(new QGridLayout(this)) {
  FGroup.setExclusive(true);
  FLayout->setContentsMargins(8, 4, 8, 4);
  FLayout->setVerticalSpacing(2);
  // idToggled fires for the button turned off as well as the one turned on; only the new checked
  // id is taken, so each change emits changed once.
  connect(&FGroup, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on && id != FIndex) {
      FIndex = id;
      emit changed(id);
    }
  });
}

void TRadioGroup::setItems(const QStringList& items) {
  FItems = items;
  rebuild();
}

void TRadioGroup::setColumns(int columns) {
  // Zero or negative counts become 1, which keeps the division in rebuild away from zero.
  FColumns = std::max(1, columns);
  rebuild();
}

void TRadioGroup::setItemText(int index, const QString& text) {
  if (index < 0 || index >= FItems.size()) return;
  FItems[index] = text;
  if (auto* b = FGroup.button(index)) b->setText(text);
}

QAbstractButton* TRadioGroup::button(int index) const { return FGroup.button(index); }

void TRadioGroup::rebuild() {
  for (auto* b : FGroup.buttons()) {
    FGroup.removeButton(b);
    delete b;
  }
  const int n = static_cast<int>(FItems.size());
  // Rows are rounded up and items fill each column top to bottom: 5 items in 2 columns give 3
  // rows, item 4 at row 1, column 1; no items give 0 rows.
  const int rows = (n + FColumns - 1) / FColumns;
  for (int i = 0; i < n; ++i) {
    auto* b = new QRadioButton(FItems[i], this);
    FGroup.addButton(b, i);
    FLayout->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
  }
  const int keep = FIndex;
  // Cleared first so setItemIndex does not return early and checks the newly made button; a kept
  // index past the new last item selects the last one.
  FIndex = -1;
  if (keep >= 0) setItemIndex(keep);
}

void TRadioGroup::setItemIndex(int index) {
  const int n = static_cast<int>(FItems.size());
  if (index >= n) index = n - 1;
  if (index < -1) index = -1;
  if (index == FIndex) return;
  if (index < 0) {
    // An exclusive group won't let its checked button be turned off, so exclusivity is lifted for
    // that one step.
    FGroup.setExclusive(false);
    if (auto* b = FGroup.button(FIndex)) b->setChecked(false);
    FGroup.setExclusive(true);
    FIndex = -1;
    emit changed(-1);
    return;
  }
  FGroup.button(index)->setChecked(true);  // idToggled updates FIndex and emits changed
}

}  // namespace zat
