#pragma once
// The windows whose content arrives with their own features; they exist from the start so that
// every window is created once, in its place in the start-up order.
#include <QDialog>

namespace zat {

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
};

}  // namespace zat
