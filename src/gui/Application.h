// SPDX-License-Identifier: Apache-2.0
#pragma once
// The application object: every exception that escapes a handler ends here, is shown to the user
// in a message box, and the program goes on.
#include <QApplication>

namespace zat {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // Shows an error's text (through the message seam).
  static void HandleException(const std::exception& e);
};

}  // namespace zat
