// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/SpinEdit.h"

namespace zat {

TSpinEdit::TSpinEdit(QWidget* parent) : QSpinBox(parent) {
  setKeyboardTracking(false);  // the value is taken when the user leaves the field or steps it
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

// Anything may be typed; it is judged when the field is left.
QValidator::State TSpinEdit::validate(QString& input, int&) const {
  bool ok = false;
  const int v = input.trimmed().toInt(&ok);
  if (ok && v >= minimum() && v <= maximum()) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

int TSpinEdit::valueFromText(const QString& text) const {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) return minimum();
  return std::clamp(v, minimum(), maximum());
}

void TSpinEdit::fixup(QString& input) const { input = QString::number(valueFromText(input)); }

}  // namespace zat
