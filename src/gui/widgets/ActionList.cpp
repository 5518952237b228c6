// SPDX-License-Identifier: Apache-2.0
#include "gui/widgets/ActionList.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace zat {

TAction::TAction(const QString& name, QObject* parent) : QAction(parent) { setObjectName(name); }

// Returns false without calling anything when no handler is set, so a caller can tell plain
// actions from ones that keep their own state.
bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(*this);
  return true;
}

// aboutToBlock fires each time this thread's event loop is about to wait, so every handler runs
// once per idle moment; with no dispatcher on the thread yet, nothing is connected and no handler
// runs by itself.
TActionList::TActionList(QObject* parent) : QObject(parent) {
  if (auto* d = QAbstractEventDispatcher::instance(QThread::currentThread()))
    connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &TActionList::UpdateActions);
}

TAction* TActionList::add(const QString& name, const QString& caption, const QString& hint) {
  // The list keeps only raw pointers: each action is owned by the list's parent when it has one,
  // else by the list.
  auto* a = new TAction(name, parent() ? parent() : this);
  a->setText(caption);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  FActions.push_back(a);
  return a;
}

void TActionList::UpdateActions() {
  for (auto* a : FActions) a->Update();
}

void LinkToAction(QAction* item, QAction* action) {
  QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
  QObject::connect(action, &QAction::changed, item, [item, action] {
    item->setEnabled(action->isEnabled());
    item->setChecked(action->isChecked());
  });
  // The changed handler copies state only on later changes, so the current enabled and checked
  // state is copied now.
  item->setEnabled(action->isEnabled());
  // An on/off action: its item shows the mark and follows it.
  item->setCheckable(action->isCheckable());
  item->setChecked(action->isChecked());
}

}  // namespace zat
