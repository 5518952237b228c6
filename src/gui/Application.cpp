// SPDX-License-Identifier: Apache-2.0
#include "gui/Application.h"

#include "gui/widgets/Dialogs.h"

namespace zat {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// An exception thrown while an event is delivered is caught here and shown through
// HandleException; the event then counts as not handled, and anything that is not a std::exception
// is shown as "unknown error".
bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) { HandleException(e); } catch (...) {
    HandleException(std::runtime_error("unknown error"));
  }
  return false;
}

void TApplication::HandleException(const std::exception& e) {
  Dialogs().ShowMessage(activeWindow(), QString::fromLocal8Bit(e.what()));
}

}  // namespace zat
