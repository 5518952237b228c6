// SPDX-License-Identifier: Apache-2.0
#include "gui/LogWindow.h"

#include "base/TxtConst.h"
#include "gui/QtComponents.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Placement.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zat {

// Fills the view with the lines the log already holds, then appends each later one through
// LineAdded; the trace box switches the log's own tracing directly.
TfrmLog::TfrmLog(TActivityLog& log, QWidget* parent) : QDialog(parent), FLog(log) {
  setObjectName("frmLog");
  setWindowTitle("Log");
  // A top-level window with its own minimize, maximize and close buttons, so it can stay open
  // beside the main window.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  memLog = new QPlainTextEdit(this);
  memLog->setObjectName("memLog");
  memLog->setReadOnly(true);
  // No wrapping and a fixed-width font keep each logged frame on one line with its columns
  // aligned.
  memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  cbxTraceFrames = new QCheckBox("&Trace frames", this);
  cbxTraceFrames->setObjectName("cbxTraceFrames");
  cbxTraceFrames->setChecked(log.Tracing());
  connect(cbxTraceFrames, &QCheckBox::toggled, this, [this](bool on) { FLog.SetTracing(on); });
  btnSaveLog = new QPushButton("&Save log...", this);
  btnSaveLog->setObjectName("btnSaveLog");
  connect(btnSaveLog, &QPushButton::clicked, this, &TfrmLog::SaveLog);
  btnCloseLog = new QPushButton("&Close", this);
  btnCloseLog->setObjectName("btnCloseLog");
  connect(btnCloseLog, &QPushButton::clicked, this, &QDialog::close);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbxTraceFrames);
  buttons->addStretch();
  buttons->addWidget(btnSaveLog);
  buttons->addWidget(btnCloseLog);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memLog);
  layout->addLayout(buttons);

  for (const QString& line : log.Lines()) memLog->appendPlainText(line);
  connect(&log, &TActivityLog::LineAdded, this, [this](const QString& line) {
    // Follow the end only when the reader is at the end already.
    QScrollBar* bar = memLog->verticalScrollBar();
    // Checked before appending, since appending raises the maximum: with value 100 and maximum 100
    // the view follows the new line; with value 40 it stays put.
    const bool atEnd = bar->value() == bar->maximum();
    memLog->appendPlainText(line);
    if (atEnd) bar->setValue(bar->maximum());
    memLog->horizontalScrollBar()->setValue(0);  // lines are read from their start
  });
}

void TfrmLog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Translated at each showing, because a language change translates only the windows visible at
  // that moment.
  TranslateWindow(*this);
  // Re-read from the log each time the window shows, so the box matches the log's current tracing
  // switch.
  cbxTraceFrames->setChecked(FLog.Tracing());
  // Placed once; afterwards it keeps the size and place the user gave it.
  if (!FPlaced) {
    FPlaced = true;
    FitOnScreen(*this);
  }
  memLog->horizontalScrollBar()->setValue(0);
}

void TfrmLog::SaveLog() {
  const QString file = Dialogs().GetSaveFileName(this, QString::fromStdString(ResString(txt::LogFilesFilter)), "log");
  // An empty name means the file dialog was cancelled.
  if (file.isEmpty()) return;
  // Replaced whole or not at all.
  QSaveFile out(file);
  // QSaveFile writes aside and only commit replaces the target, so a failed open, write or commit
  // leaves the old file and reports out's error text.
  if (!out.open(QIODevice::WriteOnly) || out.write(FLog.Text().toUtf8()) < 0 || !out.commit())
    Dialogs().ShowMessage(this, QString::fromStdString(Format(ResString(txt::CannotWriteFile),
                                                              {file.toStdString(), out.errorString().toStdString()})));
}

}  // namespace zat
