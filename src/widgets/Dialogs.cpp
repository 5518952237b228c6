#include "widgets/Dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace zat {

namespace {
TDialogs plain;
TDialogs* current = &plain;
}  // namespace

void TDialogs::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox::information(parent, QCoreApplication::applicationName(), text);
}

int TDialogs::ShowModal(QDialog& dialog) { return dialog.exec(); }

QString TDialogs::GetOpenFileName(QWidget* parent, const QString& filter, const QString& defaultSuffix) {
  QFileDialog dialog(parent, QString(), QString(), filter);
  dialog.setObjectName("OpenDialog");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(defaultSuffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

TDialogs& Dialogs() { return *current; }

TDialogs* SetDialogs(TDialogs* d) {
  TDialogs* previous = current == &plain ? nullptr : current;
  current = d ? d : &plain;
  return previous;
}

}  // namespace zat
