// SPDX-License-Identifier: Apache-2.0
#pragma once
// The About box: four values of the program's version information. It is never translated.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

namespace zat {

class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  // fileName: the file whose version information is shown; empty: the program's own.
  explicit TfrmAbout(QWidget* parent = nullptr, const std::string& fileName = {});

  QFrame* Panel1;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;
  QLabel* Comments;
  QLabel* lblProductName;
  QLabel* lblFileVersion;
  QLabel* lblCopyRight;
  QLabel* lblComments;
  QLabel* Label1;
  QPushButton* OKButton;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormCreate(const std::string& fileName);
};

}  // namespace zat
