// SPDX-License-Identifier: Apache-2.0
#pragma once
// The log of a session: one plain-text line per event (an action and its result, and with
// "Trace frames" on every frame written and collected), each with its time, the interface and
// the reader. Engineers attach it to a report, so it is kept as text, and with --log it is
// appended to a file line by line from the start.
#include "link/PortInterface.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <span>

namespace zat {

class TActivityLog : public QObject {
  Q_OBJECT

 public:
  explicit TActivityLog(QObject* parent = nullptr);

  // From any thread: the line is stamped now and reaches Lines() and the viewers on the
  // window's thread.
  void Add(const QString& interfaceName, const QString& reader, const QString& text);
  // A frame as the link traces it ("> FC ...", "< FC ...", "<! ..."), only while tracing.
  void AddFrame(TraceKind kind, std::span<const std::uint8_t> frame);
  void SetTracing(bool on) { FTracing = on; }
  bool Tracing() const { return FTracing; }
  // Where frames are stamped as coming from (the window sets it as it opens a reader).
  void SetPlace(const QString& interfaceName, const QString& reader);

  QStringList Lines() const;
  QString Text() const;
  // Appends every line from now on to fileName; false (with the reason) when it cannot be opened.
  bool AppendTo(const QString& fileName, QString* error);

 signals:
  void LineAdded(const QString& line);

 private:
  void Append(const QString& line);

  mutable std::mutex FMutex;
  QStringList FLines;
  QString FInterface, FReader;
  std::atomic<bool> FTracing{false};
  QFile FFile;
};

}  // namespace zat
