// SPDX-License-Identifier: Apache-2.0
#pragma once
// A number with limits. A value set from code or typed by the user is brought to the nearer limit;
// text that is not a number reads as the minimum. valueChanged fires for every change, whoever
// made it.
#include <QSpinBox>

namespace zat {

class TSpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit TSpinEdit(QWidget* parent = nullptr);
  // The text field, as a user types into it.
  using QAbstractSpinBox::lineEdit;

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  void fixup(QString& input) const override;
};

}  // namespace zat
