// SPDX-License-Identifier: Apache-2.0
#pragma once
// The standard Wiegand formats dialog. Created once; the item chosen last stays selected.
#include "gui/widgets/RadioGroup.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace zat {

class TfrmWiegandStd : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmWiegandStd(QWidget* parent = nullptr);

  QLabel* lblFormHint;
  QLabel* Image1;
  TRadioGroup* rgrStandardWiegands;
  QPushButton* BitBtn2;  // OK
  QPushButton* BitBtn1;  // Cancel

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace zat
