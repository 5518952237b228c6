// SPDX-License-Identifier: Apache-2.0
#include "gui/ToolkitTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace zat {

bool UseToolkitTexts(const std::string& locale) {
  // One catalogue at a time: the one of the language before goes first.
  static QTranslator* current = nullptr;
  if (current != nullptr) {
    QCoreApplication::removeTranslator(current);
    delete current;
    current = nullptr;
  }
  if (locale.empty()) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QLocale(QString::fromStdString(locale)), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  current = translator.release();
  QCoreApplication::installTranslator(current);
  return true;
}

}  // namespace zat
