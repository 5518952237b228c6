// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station dialog: reader after reader from one template over the main window's link, with a
// large state display that can be read from a step away, the counters and the last readers. The
// run goes on the worker; the dialog stays open until it has ended (Esc and Close stop it first).
#include "gui/Worker.h"
#include "gui/widgets/Dialogs.h"
#include "link/PortInterface.h"
#include "station/DemoReaders.h"
#include "station/Station.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <functional>
#include <memory>

namespace zat {

class TfrmStation : public QDialog, public TStationView {
  Q_OBJECT

 public:
  // interfaceName gives the interface chosen in the main window (empty: the first USB adapter);
  // release runs on the worker before a run and closes the main window's use of the link.
  TfrmStation(TInterfList& link, std::function<std::string()> interfaceName, std::function<void()> release,
              TWorker& worker, TDemoReaders* demoReaders, QWidget* parent = nullptr);

  // Starts a run with the dialog's settings; false (with a message) when they cannot be used.
  bool Start();
  // Asks the run to end; the unit in progress is logged as stopped.
  void StopRun();
  bool Running() const { return FStation != nullptr; }
  void btnDemoReaderClick();
  // The station of a run, before it starts.
  std::function<void(TStation&)> OnStationCreated;
  // After a run, on the window's thread: the station listed the interfaces anew.
  std::function<void()> OnRunEnded;

  QLabel* lblTemplate;
  QLineEdit* edtTemplate;
  QPushButton* btnTemplate;
  QLabel* lblFirmware;
  QLineEdit* edtFirmware;
  QPushButton* btnFirmware;
  QLabel* lblLog;
  QLineEdit* edtLog;
  QLabel* lblAddressStart;
  QSpinBox* sedAddressStart;
  QLabel* lblFields;
  QLineEdit* edtFields;
  QCheckBox* cbxAgain;
  QLabel* lblState;
  QLabel* lblStateText;
  QLabel* lblDone;
  QLabel* lblFailed;
  QListWidget* lstUnits;
  QPushButton* btnStart;
  QPushButton* btnStop;
  QPushButton* btnDemoReader;
  QPushButton* btnClose;
  TOpenDialog* dlgTemplate;
  TOpenDialog* dlgFirmware;

  // TStationView, called on the worker.
  void ShowState(TStationState state, const std::string& text) override;
  void ShowUnit(const TStationUnit& unit) override;
  void ShowFirmwareProgress(int sent, int blocks) override;

  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetState(TStationState state, const QString& text);
  void UpdateControls();
  void UpdateCounters();
  void Finished();

  TInterfList& FLink;
  std::function<std::string()> FInterfaceName;
  std::function<void()> FRelease;
  TWorker& FWorker;
  TDemoReaders* FDemoReaders;
  std::unique_ptr<TStation> FStation;
  TStationState FState = TStationState::Stopped;
  int FDone = 0;
  int FFailed = 0;
  bool FCloseWhenStopped = false;
};

}  // namespace zat
