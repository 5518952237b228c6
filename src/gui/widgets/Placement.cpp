// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/Placement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace zat {

namespace {

// What the window manager adds around the window; before the first show it is not known, so a
// title bar and a thin border are assumed.
QSize frameExtra(const QWidget& window) {
  const QSize extra = window.frameGeometry().size() - window.geometry().size();
  if (window.isVisible() && (extra.width() > 0 || extra.height() > 0)) return extra;
  return window.isWindow() ? QSize(8, 32) : QSize();
}

}  // namespace

void FitOnScreen(QWidget& window) {
  const bool fixed = window.minimumSize() == window.maximumSize();
  if (fixed) {
    window.setMinimumSize(0, 0);
    window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // New texts post layout requests up the tree, one level at a time: they are carried out now,
  // until the window's wish settles, and the window's layout asks its children again.
  QSize wish;
  for (int level = 0; level < 16; ++level) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = window.layout()) {
      layout->invalidate();
      layout->activate();
    }
    if (window.sizeHint() == wish) break;
    wish = window.sizeHint();
  }
  QSize size = window.sizeHint().expandedTo(window.minimumSizeHint());
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QSize extra = frameExtra(window);
  if (area.isValid()) size = size.boundedTo(area.size() - extra);
  if (fixed) window.setFixedSize(size);
  else window.resize(size);
  if (!area.isValid() || !window.isVisible()) return;
  // The frame inside the area: moved left and up as far as needed, never past the area's corner.
  const QRect frame(window.frameGeometry().topLeft(), size + extra);
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) window.move(x, y);
}

void FitOnScreenWhenFramed(QWidget& window, int triesLeft) {
  const bool framed = window.frameGeometry() != window.geometry();
  if (framed || triesLeft <= 0) {
    FitOnScreen(window);
    return;
  }
  QTimer::singleShot(100, &window, [&window, triesLeft] { FitOnScreenWhenFramed(window, triesLeft - 1); });
}

}  // namespace zat
