#include "app/ShellDialogs.h"

namespace zat {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("About");
}

TfrmCreateCard::TfrmCreateCard(QWidget* parent) : QDialog(parent) {
  setObjectName("frmCreateCard");
  setWindowTitle("Create technological card");
}

}  // namespace zat
