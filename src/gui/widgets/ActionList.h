// SPDX-License-Identifier: Apache-2.0
#pragma once
// Actions with an update handler that runs whenever the application is idle (about to wait for
// events), so that their enabled state follows the program's state without explicit calls.
#include <QAction>
#include <QObject>
#include <functional>
#include <vector>

namespace zat {

class TAction : public QAction {
  Q_OBJECT

 public:
  using UpdateFn = std::function<void(TAction&)>;
  TAction(const QString& name, QObject* parent);

  UpdateFn OnUpdate;
  // Runs the update handler; true when there was one.
  bool Update();
};

class TActionList : public QObject {
  Q_OBJECT

 public:
  explicit TActionList(QObject* parent = nullptr);

  TAction* add(const QString& name, const QString& caption, const QString& hint);
  const std::vector<TAction*>& actions() const { return FActions; }
  // What idle time does: every action's update handler.
  void UpdateActions();

 private:
  std::vector<TAction*> FActions;
};

// A menu item or button that stands for an action: it triggers it and follows its enabled state.
void LinkToAction(QAction* item, QAction* action);

}  // namespace zat
