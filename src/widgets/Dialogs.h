#pragma once
// The one way the windows show message boxes and run modal dialogs, so that tests can answer
// them and nothing blocks without a user.
#include <QDialog>
#include <QString>

namespace zat {

class TDialogs {
 public:
  virtual ~TDialogs() = default;
  virtual void ShowMessage(QWidget* parent, const QString& text);
  virtual int ShowModal(QDialog& dialog);
  // A file-open dialog with one filter ("KFW files (*.kfw)"); empty when cancelled.
  virtual QString GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);
};

// The current seam (a plain TDialogs until one is installed); never null.
TDialogs& Dialogs();
// Installs d (nullptr: the plain one again); returns the previous one.
TDialogs* SetDialogs(TDialogs* d);

}  // namespace zat
