// SPDX-License-Identifier: Apache-2.0
#pragma once
// A status bar of panels, left to right, each at least its width and wider when its text needs
// it; the last panel takes the rest of the bar.
#include <QLabel>
#include <QStatusBar>
#include <vector>

class QHBoxLayout;

namespace zat {

class TStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit TStatusBar(QWidget* parent = nullptr);

  void addPanel(int width);
  int panelCount() const { return static_cast<int>(FPanels.size()); }
  QString panelText(int i) const { return panel(i)->text(); }
  void setPanelText(int i, const QString& text) { panel(i)->setText(text); }
  int panelWidth(int i) const { return panel(i)->minimumWidth(); }
  // Makes panel i at least as wide as sample needs, for texts that come while the window's size
  // is fixed (a code after an upload).
  void reservePanel(int i, const QString& sample);
  QLabel* panel(int i) const { return FPanels.at(static_cast<std::size_t>(i)); }

 private:
  QHBoxLayout* FLayout;
  std::vector<QLabel*> FPanels;
};

}  // namespace zat
