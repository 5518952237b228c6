// SPDX-License-Identifier: Apache-2.0
#pragma once
// View -> Log: the session's log as it grows, "Trace frames" to add every frame, and Save log...
// to keep it. A window of its own beside the main one, not modal: the work goes on while it is open.
#include "gui/ActivityLog.h"

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zat {

class TfrmLog : public QDialog {
  Q_OBJECT

 public:
  TfrmLog(TActivityLog& log, QWidget* parent = nullptr);

  // Asks for a file and writes the whole log to it (replaced whole); the message line's text.
  void SaveLog();

  QPlainTextEdit* memLog;
  QCheckBox* cbxTraceFrames;
  QPushButton* btnSaveLog;
  QPushButton* btnCloseLog;

 protected:
  void showEvent(QShowEvent* e) override;
  // Room for a line of the log and a screenful of them.
  QSize sizeHint() const override { return QDialog::sizeHint().expandedTo(QSize(760, 380)); }

 private:
  TActivityLog& FLog;
  bool FPlaced = false;
};

}  // namespace zat
