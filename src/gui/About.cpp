// SPDX-License-Identifier: Apache-2.0
#include "gui/About.h"

#include "version/VerInf.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace zat {

// The constructor builds the caption and value labels, fills the values through FormCreate and
// only then fixes the dialog's size, so that the fixed size is measured with the real texts in
// place.
TfrmAbout::TfrmAbout(QWidget* parent, const std::string& fileName) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("About");
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Each label is a child of Panel1, so the panel owns it and deletes it; wrap turns on word wrap
  // for value labels whose text can be long.
  auto label = [&](const char* name, const char* text, bool wrap) {
    auto* l = new QLabel(text, Panel1);
    l->setObjectName(name);
    l->setWordWrap(wrap);
    return l;
  };
  ProductName = label("ProductName", "Product:", false);
  Version = label("Version", "Version:", false);
  Copyright = label("Copyright", "Copyright:", false);
  Comments = label("Comments", "Comments:", true);
  // The value labels show their own names until the version information fills them.
  lblProductName = label("lblProductName", "lblProductName", true);
  lblFileVersion = label("lblFileVersion", "lblFileVersion", true);
  lblCopyRight = label("lblCopyRight", "lblCopyRight", true);
  lblComments = label("lblComments", "lblComments", true);
  for (QLabel* v : {lblProductName, lblFileVersion, lblCopyRight, lblComments}) v->setFixedWidth(300);
  lblComments->setMinimumHeight(48);
  // The comments label keeps at least 48 pixels of height and puts short text at its top, level
  // with its caption.
  lblComments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1 = label("Label1", "Support: " ZAT_CONTACT, false);
  Label1->setAlignment(Qt::AlignCenter);
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(Panel1);
  int row = 0;
  // Each pair puts its caption in column 0 and its value in column 1 of one row; the four pairs
  // take rows 0 to 3, so row ends at 4, where the support line spans both columns.
  for (auto [name, value] : {std::pair{ProductName, lblProductName}, std::pair{Version, lblFileVersion},
                             std::pair{Copyright, lblCopyRight}, std::pair{Comments, lblComments}}) {
    grid->addWidget(name, row, 0, Qt::AlignTop);
    grid->addWidget(value, row++, 1, Qt::AlignTop);
  }
  grid->addWidget(Label1, row, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  layout->addWidget(OKButton, 0, Qt::AlignCenter);
  // This must come before setFixedSize: sizeHint then includes the wrapped version texts.
  FormCreate(fileName);
  setFixedSize(sizeHint());
}

void TfrmAbout::FormCreate(const std::string& fileName) {
  // An empty fileName reads the version information of the running program's own executable.
  const TVersionInfo info(fileName.empty() ? QCoreApplication::applicationFilePath().toStdString() : fileName);
  // Without valid version information the dialog still opens, showing the placeholder texts and no
  // error.
  if (!info.Valid()) return;
  lblProductName->setText(QString::fromStdString(info.ProductName()));
  lblFileVersion->setText(QString::fromStdString(info.FileVersion()));
  lblCopyRight->setText(QString::fromStdString(info.LegalCopyright()));
  lblComments->setText(QString::fromStdString(info.Comments()));
}

void TfrmAbout::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The move comes after QDialog::showEvent so that rect() has the dialog's final size; it centres
  // it on the usable area of its screen, and with no screen it stays where the window system put
  // it.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace zat
