// SPDX-License-Identifier: Apache-2.0
#include "gui/CompareDialog.h"

#include "base/TxtConst.h"
#include "gui/QtComponents.h"
#include "gui/widgets/Placement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zat {

// The table starts with no rows and three columns: the field, the editor's value and the file's
// value. The close button calls close(), not reject().
TfrmCompare::TfrmCompare(QWidget* parent) : QDialog(parent) {
  setObjectName("frmCompare");
  setWindowTitle("Compare with file");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  lblCompared = new QLabel(this);
  lblCompared->setObjectName("lblCompared");
  lblCompared->setWordWrap(true);
  tblDifferences = new QTableWidget(0, 3, this);
  tblDifferences->setObjectName("tblDifferences");
  tblDifferences->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblDifferences->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblDifferences->verticalHeader()->hide();
  tblDifferences->horizontalHeader()->setStretchLastSection(true);
  btnCloseCompare = new QPushButton("&Close", this);
  btnCloseCompare->setObjectName("btnCloseCompare");
  connect(btnCloseCompare, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnCloseCompare);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCompared);
  layout->addWidget(tblDifferences);
  layout->addLayout(buttons);
}

void TfrmCompare::ShowDifferences(const QString& summary, const QList<Row>& rows) {
  lblCompared->setText(summary);
  // The headers are set on every call, so they take the current texts from ResString.
  tblDifferences->setHorizontalHeaderLabels({QString::fromStdString(ResString(txt::HeadField)),
                                             QString::fromStdString(ResString(txt::HeadEditor)),
                                             QString::fromStdString(ResString(txt::HeadFile))});
  // setRowCount first sets the row count to that of rows, then every row is filled again; the
  // table owns the new items.
  tblDifferences->setRowCount(static_cast<int>(rows.size()));
  for (int i = 0; i < rows.size(); ++i) {
    tblDifferences->setItem(i, 0, new QTableWidgetItem(rows[i].field));
    tblDifferences->setItem(i, 1, new QTableWidgetItem(rows[i].editor));
    tblDifferences->setItem(i, 2, new QTableWidgetItem(rows[i].file));
  }
  tblDifferences->resizeColumnsToContents();
  // Only a visible dialog is refitted here; a hidden one is placed by showEvent on its first
  // showing.
  if (isVisible()) FitOnScreen(*this);
}

// For example, with a header 500 wide, 1-pixel frames and a 15-pixel scroll bar, the table needs
// 500 + 2 + 15 = 517 pixels of width; extra is the room the summary, the buttons and the margins
// take around the table.
QSize TfrmCompare::sizeHint() const {
  const int tableWidth = tblDifferences->horizontalHeader()->length() + 2 * tblDifferences->frameWidth() +
                         tblDifferences->verticalScrollBar()->sizeHint().width();
  const int tableHeight = tblDifferences->horizontalHeader()->height() + tblDifferences->verticalHeader()->length() +
                          2 * tblDifferences->frameWidth();
  const QSize extra = QDialog::sizeHint() - tblDifferences->sizeHint();
  // The result is never smaller than the dialog's own hint, nor smaller than 420 by 240.
  return QDialog::sizeHint().expandedTo(QSize(tableWidth, tableHeight) + extra).expandedTo(QSize(420, 240));
}

void TfrmCompare::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  TranslateWindow(*this);
  // FPlaced makes only the first showing fit the dialog on the screen; later showings keep the
  // place and size the user left it at.
  if (!FPlaced) {
    FPlaced = true;
    FitOnScreen(*this);
  }
}

}  // namespace zat
