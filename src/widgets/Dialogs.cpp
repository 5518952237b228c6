#include "widgets/Dialogs.h"

#include <QCoreApplication>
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

TDialogs& Dialogs() { return *current; }

TDialogs* SetDialogs(TDialogs* d) {
  TDialogs* previous = current == &plain ? nullptr : current;
  current = d ? d : &plain;
  return previous;
}

}  // namespace zat
