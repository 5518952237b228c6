// SPDX-License-Identifier: Apache-2.0
#pragma once
// The technological card dialog. While it is open it polls the desktop reader on the worker and
// writes every card newly laid on it; in the demo mode it also lays simulated cards on the
// simulated reader. It cannot be closed while a card is being written.
#include "card/CreateCard.h"
#include "card/DemoCardTray.h"
#include "gui/Worker.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <utility>
#include <vector>

namespace zat {

class TfrmCreateCard : public QDialog, public TCreateCardView {
  Q_OBJECT

 public:
  // desktop may be null (no desktop reader); demoCards, when set, adds the demo's card buttons.
  TfrmCreateCard(TDesktopReader* desktop, TDemoCardTray* demoCards, TWorker& worker, QWidget* parent = nullptr);
  // The reader to wait on from the next opening (the window's choice); its name is shown.
  void SetReader(TDesktopReader* desktop);

  // Polling for the dialog's modal lifetime: started on the worker, stopped (and waited for).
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
  QLabel* lblReader;  // which reader the dialog waits on
  QCheckBox* cbxUseKeyAforWrite;
  QTimer* Timer;

  // TCreateCardView
  void ShowControls(const TCreateCardControls& c) override;
  void StartTimer(int intervalMs) override;
  void StopTimer() override;
  void ProcessMessages() override;
  void TranslateForm() override;

  // Refused while a card is being written (the close button, Esc).
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void StartPolling();
  void Poll();  // the worker's job
  void ApplyControls(const TCreateCardControls& c);
  void AnimationStep();

  TWorker& FWorker;
  bool FPollWanted = false;            // between InstallIdleHandler and RemoveIdleHandler
  bool FPolling = false;               // the job was started
  std::atomic<bool> FTimerDue{false};  // Timer fired while polling: the job runs TimerTimer
  QTimer FAnimation;                   // the searching animation's frames
  // The demo desk's box and buttons with their message: worded in the language of each showing.
  std::vector<std::pair<QWidget*, int>> FDemoTexts;
  int FFrame = 0;
};

}  // namespace zat
