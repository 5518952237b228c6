// SPDX-License-Identifier: Apache-2.0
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
  // A file-save dialog that asks before it replaces a file; empty when cancelled.
  virtual QString GetSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix);
  // A question with Yes and No, No the default (Esc and Enter answer No); true for Yes.
  virtual bool Ask(QWidget* parent, const QString& text);
};

// For runs without a user (automation, timing): a message goes to standard error instead of a box
// that would wait for a click forever, a modal dialog is cancelled, no file is chosen.
class TUnattendedDialogs : public TDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text) override;
  int ShowModal(QDialog& dialog) override;
  QString GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  QString GetSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) override;
  bool Ask(QWidget* parent, const QString& text) override;
  // How many messages were shown, so the program can end with a failure after one.
  int MessageCount() const { return FMessages; }

 private:
  int FMessages = 0;
};

// A file-open dialog's settings as a window keeps them: the filter in the form
// "Description|pattern[|Description|pattern...]" and the default extension.
class TOpenDialog : public QObject {
  Q_OBJECT

 public:
  TOpenDialog(const QString& filter, const QString& defaultExt, QObject* parent);
  QString Filter;
  QString DefaultExt;
  // The filter as the file dialog takes it: "Description (pattern);;...".
  QString QtFilter() const;
  // Runs the dialog through the seam; empty when cancelled.
  QString Execute(QWidget* parent) const;
};

// The current seam (a plain TDialogs until one is installed); never null.
TDialogs& Dialogs();
// Installs d (nullptr: the plain one again); returns the previous one.
TDialogs* SetDialogs(TDialogs* d);

}  // namespace zat
