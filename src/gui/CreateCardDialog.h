// SPDX-License-Identifier: Apache-2.0
#pragma once
// The technological card dialog. While it is open it polls the desktop reader and writes every
// card newly laid on it; in the demo mode it also lays simulated cards on the simulated reader.
#include "card/CreateCard.h"
#include "card/DemoCardTray.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace zat {

class TfrmCreateCard : public QDialog, public TCreateCardView {
  Q_OBJECT

 public:
  // desktop may be null (no desktop reader); demoCards, when set, adds the demo's card buttons.
  TfrmCreateCard(TDtk40* desktop, TDemoCardTray* demoCards, QWidget* parent = nullptr);

  // The application's idle handler for the dialog's modal lifetime.
  void InstallIdleHandler();
  void RemoveIdleHandler();

  TCreateCard Logic;  // CardImage, fCardPresent, FormShow/FormHide/ShowMsg/TimerTimer/IdleHandler
  TCardStep LastStep;

  QPushButton* btnClose;
  QWidget* Panel1;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* imgAttention;
  QLabel* lblMsg;
  QLabel* imgOk;
  QLabel* anmSearching;
  QCheckBox* cbxUseKeyAforWrite;
  QTimer* Timer;

  // TCreateCardView
  void ShowControls(const TCreateCardControls& c) override;
  void StartTimer(int intervalMs) override;
  void StopTimer() override;
  void ProcessMessages() override;
  void TranslateForm() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Poll();
  void AnimationStep();

  QTimer FPoll;       // keeps the idle handler running while it says it is not done
  QTimer FAnimation;  // the searching animation's frames
  int FFrame = 0;
};

}  // namespace zat
