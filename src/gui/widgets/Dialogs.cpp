// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

namespace zat {

namespace {
// The default seam: current points here until SetDialogs installs another, which is why Dialogs()
// can never be null.
TDialogs plain;
TDialogs* current = &plain;
}  // namespace

void TDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

int TDialogs::ShowModal(QDialog& dialog) { return dialog.exec(); }

namespace {
// The file the user picks, or nothing when the dialog is cancelled.
QString pickFile(QWidget* parent, const QString& filter, const QString& defaultSuffix, bool save) {
  QFileDialog dialog(parent, QString(), QString(), filter);
  dialog.setObjectName(save ? "SaveDialog" : "OpenDialog");
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving accepts any name, opening only a file that exists; the default suffix is added when the
  // typed name has none.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(defaultSuffix);
  // A cancelled dialog and an accepted one with no selection both give an empty string; otherwise
  // only the first selected file is returned.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}
}  // namespace

QString TDialogs::GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return pickFile(parent, filter, defaultSuffix, false);
}

QString TDialogs::GetSaveFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  return pickFile(parent, filter, defaultSuffix, true);
}

bool TDialogs::Ask(QWidget* parent, const QString& text) {
  return QMessageBox::question(parent, QCoreApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void TUnattendedDialogs::ShowMessage(QWidget*, const QString& text) {
  // Counted before printing; the flush makes the line appear at once, even when the program ends
  // right after the message.
  ++FMessages;
  std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  std::fflush(stderr);
}

// Rejected, so the caller takes the path a user pressing Cancel would.
int TUnattendedDialogs::ShowModal(QDialog&) { return QDialog::Rejected; }

QString TUnattendedDialogs::GetOpenFileName(QWidget*, const QString&, const QString&) { return {}; }

QString TUnattendedDialogs::GetSaveFileName(QWidget*, const QString&, const QString&) { return {}; }

// Nobody to answer: the cautious answer, as a user pressing Esc would give.
bool TUnattendedDialogs::Ask(QWidget*, const QString& text) {
  std::fprintf(stderr, "%s: %s (no)\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
               text.toLocal8Bit().constData());
  return false;
}

TOpenDialog::TOpenDialog(const QString& filter, const QString& defaultExt, QObject* parent)
    : QObject(parent), Filter(filter), DefaultExt(defaultExt) {}

QString TOpenDialog::QtFilter() const {
  const QStringList parts = Filter.split('|');
  QStringList filters;
  // Parts are read in pairs and a trailing odd part is dropped: "KFW files|*.kfw;*.bin|All|*.*"
  // gives "KFW files (*.kfw *.bin);;All (*.*)".
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return filters.join(";;");
}

QString TOpenDialog::Execute(QWidget* parent) const {
  // Goes through the current seam, so under TUnattendedDialogs this is always empty.
  return Dialogs().GetOpenFileName(parent, QtFilter(), DefaultExt);
}

TDialogs& Dialogs() { return *current; }

TDialogs* SetDialogs(TDialogs* d) {
  // The plain seam is reported as nullptr, so passing the result back to SetDialogs restores the
  // state before; the seam replaced is not deleted.
  TDialogs* previous = current == &plain ? nullptr : current;
  current = d ? d : &plain;
  return previous;
}

}  // namespace zat
