// SPDX-License-Identifier: Apache-2.0
#pragma once
// The firmware upgrade dialog: chooses the firmware file and sends it to the reader's bootloader
// over the main window's link. Created once; the chosen file stays open between showings. The
// upload runs on the worker; the dialog stays open until it has ended.
#include "firmware/BootLoader.h"
#include "firmware/LoadUtils.h"
#include "gui/Worker.h"
#include "gui/widgets/ActionList.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/StatusBar.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <functional>

namespace zat {

class TfrmBootLoader : public QDialog, public TBootLoaderView {
  Q_OBJECT

 public:
  // comPortOpened tells whether the main window's link is open with a reader on it.
  TfrmBootLoader(TReaderCommands& commands, std::function<bool()> comPortOpened, TWorker& worker,
                 QWidget* parent = nullptr);

  void actOpenFileExecute();
  void actStartLoaderExecute();

  TFirmwareFile File;  // SourceName, BootName, FileOpened, SizeOfFile, BlocksCount, LastBlock
  TBootLoader Loader;  // ErrorCode, CurrentBlock, AppStarted
  TUploadOutcome LastOutcome;

  QLabel* Label28;
  QLineEdit* edtInputFile;
  QPushButton* btnOpenFile;
  QProgressBar* pgbDownloadProgress;
  QCheckBox* cbxStartApplication;
  QPushButton* btnLoadFirmware;
  QPushButton* btnClose;
  TStatusBar* sbrStatus;
  TActionList* ActionList;
  TAction* actStartLoader;
  TAction* actOpenFile;
  TOpenDialog* OpenDialog;

  // TBootLoaderView
  void ShowMessage(const std::string& text) override;
  void ShowStatusText(const std::string& text) override;
  void ShowInputFile(const std::string& path) override;
  void SetProgressPosition(int position) override;
  void SetProgressMax(int maximum) override;
  void ShowResultText(const std::string& text) override;
  void SetButtonsEnabled(bool enabled) override;
  void ProcessMessages() override;
  void Beep() override;
  void Pause(int ms) override;

  // Refused while the upload runs (the close button, Esc).
  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  std::function<bool()> FComPortOpened;
  TWorker& FWorker;
};

}  // namespace zat
