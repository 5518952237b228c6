// SPDX-License-Identifier: Apache-2.0
#include "gui/ActivityLog.h"

#include <QDateTime>
#include <QMetaObject>

namespace zat {

namespace {
QString stamp() { return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz"); }
// A field of a line: never empty, so that every line has the same columns.
QString field(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }
}  // namespace

TActivityLog::TActivityLog(QObject* parent) : QObject(parent) {}

void TActivityLog::Add(const QString& interfaceName, const QString& reader, const QString& text) {
  Append(stamp() + "  " + field(interfaceName) + "  " + field(reader) + "  " + text);
}

void TActivityLog::SetPlace(const QString& interfaceName, const QString& reader) {
  std::lock_guard lk(FMutex);
  FInterface = interfaceName;
  FReader = reader;
}

void TActivityLog::AddFrame(TraceKind kind, std::span<const std::uint8_t> frame) {
  if (!FTracing) return;
  QString where, reader;
  {
    std::lock_guard lk(FMutex);
    where = FInterface;
    reader = FReader;
  }
  Add(where, reader, QString::fromStdString(TraceLine(kind, frame)));
}

void TActivityLog::Append(const QString& line) {
  std::lock_guard lk(FMutex);
  FLines << line;
  if (FFile.isOpen()) {
    FFile.write((line + '\n').toUtf8());
    FFile.flush();
  }
  // Viewers live on the window's thread; every line is queued to them, from whatever thread, and
  // queued under the lock, so that they see the lines in the order of the log.
  QMetaObject::invokeMethod(
      this, [this, line] { emit LineAdded(line); }, Qt::QueuedConnection);
}

QStringList TActivityLog::Lines() const {
  std::lock_guard lk(FMutex);
  return FLines;
}

QString TActivityLog::Text() const {
  const QStringList lines = Lines();
  return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

bool TActivityLog::AppendTo(const QString& fileName, QString* error) {
  std::lock_guard lk(FMutex);
  if (FFile.isOpen()) FFile.close();
  FFile.setFileName(fileName);
  if (FFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return true;
  if (error) *error = FFile.errorString();
  return false;
}

}  // namespace zat
