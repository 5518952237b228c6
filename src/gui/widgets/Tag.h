// SPDX-License-Identifier: Apache-2.0
#pragma once
// Tag: a number any control or action can carry; the main window's connected-state rule reads it.
#include <QObject>
#include <QVariant>

namespace zat {

inline int Tag(const QObject* o) { return o->property("Tag").toInt(); }
inline void SetTag(QObject* o, int tag) { o->setProperty("Tag", tag); }

}  // namespace zat
