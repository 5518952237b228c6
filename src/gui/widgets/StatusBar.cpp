// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/StatusBar.h"

#include <QHBoxLayout>
#include <algorithm>

namespace zat {

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  auto* strip = new QWidget(this);
  FLayout = new QHBoxLayout(strip);
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(2);
  // Permanent: a status tip (the hint of the control under the mouse) must not hide the panels.
  addPermanentWidget(strip, 1);
}

void TStatusBar::addPanel(int width) {
  auto* l = new QLabel(this);
  l->setObjectName(QStringLiteral("Panel%1").arg(FPanels.size()));
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setMinimumWidth(width);
  // A panel is at least its width and grows with a longer text; the last one takes the rest.
  if (!FPanels.empty()) FLayout->setStretchFactor(FPanels.back(), 0);
  FLayout->addWidget(l, 1);
  FPanels.push_back(l);
}

void TStatusBar::reservePanel(int i, const QString& sample) {
  QLabel* l = panel(i);
  const QMargins m = l->contentsMargins();
  const int need = l->fontMetrics().horizontalAdvance(sample) + m.left() + m.right() + 2 * l->margin() + 4;
  l->setMinimumWidth(std::max(l->minimumWidth(), need));
}

}  // namespace zat
