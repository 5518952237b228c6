// SPDX-License-Identifier: Apache-2.0
#include "gui/WiegandSelectDialog.h"

#include "gui/QtComponents.h"
#include "reader/WiegandSelect.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QStyle>
#include <algorithm>

namespace zat {

// The object names let TranslateWindow address these controls. The English texts stay when no
// language is current.
TfrmWiegandStd::TfrmWiegandStd(QWidget* parent) : QDialog(parent) {
  setObjectName("frmWiegandStd");
  setWindowTitle("Standard wiegand configurations");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);

  lblFormHint = new QLabel(
      "Here you can select some of standard wiegand formats. Select suitable format and hit OK button.", this);
  lblFormHint->setObjectName("lblFormHint");
  lblFormHint->setWordWrap(true);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
  Image1->setFixedSize(48, 48);

  rgrStandardWiegands = new TRadioGroup(this);
  rgrStandardWiegands->setObjectName("rgrStandardWiegands");
  rgrStandardWiegands->setTitle("Standard wiegand formats");
  QStringList items;
  // Each name is read with its explicit size, so it needs no terminating zero.
  for (const auto& p : WiegandPresets) items << QString::fromUtf8(p.name.data(), static_cast<qsizetype>(p.name.size()));
  rgrStandardWiegands->setColumns(4);
  rgrStandardWiegands->setItems(items);
  // The first format is preselected only here. Later showings keep whatever was chosen last.
  rgrStandardWiegands->setItemIndex(0);

  BitBtn2 = new QPushButton("OK", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setDefault(true);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
  BitBtn1 = new QPushButton("Cancel", this);  // Esc closes a QDialog with Rejected as well
  BitBtn1->setObjectName("BitBtn1");
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, Qt::AlignTop);
  grid->addWidget(lblFormHint, 0, 1);
  grid->addWidget(rgrStandardWiegands, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn1);
  grid->addLayout(buttons, 2, 0, 1, 2);
  // The size is fixed to the layout's hint, widened to at least 420 pixels.
  setFixedSize(sizeHint().expandedTo(QSize(420, 0)));
}

void TfrmWiegandStd::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  TranslateWindow(*this);
  // Every showing starts from the list, with OK as the button Enter presses.
  BitBtn2->setDefault(true);
  // itemIndex may be below zero when nothing is selected, and max then focuses the first button.
  // If no button comes back, the focus is left as it was.
  if (QAbstractButton* b = rgrStandardWiegands->button(std::max(0, rgrStandardWiegands->itemIndex())))
    b->setFocus(Qt::OtherFocusReason);
}

}  // namespace zat
