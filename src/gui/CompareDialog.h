// SPDX-License-Identifier: Apache-2.0
#pragma once
// File -> Compare with file...: the fields in which the editor and a configuration file differ,
// as a list beside the marks in the editor. Not modal: the engineer edits while it is open.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace zat {

class TfrmCompare : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmCompare(QWidget* parent = nullptr);

  struct Row {
    QString field, editor, file;
  };
  void ShowDifferences(const QString& summary, const QList<Row>& rows);

  QLabel* lblCompared;
  QTableWidget* tblDifferences;
  QPushButton* btnCloseCompare;

 protected:
  void showEvent(QShowEvent* e) override;
  // The whole table without scrolling, as far as the screen allows.
  QSize sizeHint() const override;

 private:
  bool FPlaced = false;
};

}  // namespace zat
