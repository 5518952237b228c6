#include "app/ShellDialogs.h"

namespace zat {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName("frmAbout");
  setWindowTitle("About");
}

}  // namespace zat
