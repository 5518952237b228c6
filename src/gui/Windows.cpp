// SPDX-License-Identifier: Apache-2.0
#include "gui/Windows.h"

namespace zat {

TWindows::TWindows(TAppContext& context, TDemoReaders* demoReaders)
    : frmMain(std::make_unique<TfrmMain>(context)),
      frmAbout(std::make_unique<TfrmAbout>(frmMain.get())),
      frmCreateCard(std::make_unique<TfrmCreateCard>(nullptr, context.demoCards, frmMain->Worker(), frmMain.get())),
      frmWiegandStd(std::make_unique<TfrmWiegandStd>(frmMain.get())),
      frmBootLoader(std::make_unique<TfrmBootLoader>(
          frmMain->Actions().Commands(), [main = frmMain.get()] { return main->ComPortOpened(); }, frmMain->Worker(),
          frmMain.get())),
      frmStation(std::make_unique<TfrmStation>(
          frmMain->InterfList(), [main = frmMain.get()] { return main->cbxInterfaces->currentText().toStdString(); },
          // The station opens and closes the link itself: the main window lets go of its reader.
          [main = frmMain.get()] {
            if (main->ComPortOpened()) main->Actions().actClosePortExecute();
          },
          frmMain->Worker(), demoReaders, frmMain.get())) {
  frmMain->SetWindows(this);
  // The main window's list follows the interfaces as the station left them.
  frmStation->OnRunEnded = [main = frmMain.get()] {
    const QString chosen = main->cbxInterfaces->currentText();
    main->RefreshInterfaces();
    if (const int i = main->cbxInterfaces->findText(chosen); i >= 0) main->cbxInterfaces->setCurrentIndex(i);
  };
}

// The dialogs are children of the main window: they go first, while it still exists. Before
// them, whatever the worker runs for one of them ends.
TWindows::~TWindows() {
  frmMain->Worker().Stop();
  frmStation.reset();
  frmBootLoader.reset();
  frmWiegandStd.reset();
  frmCreateCard.reset();
  frmAbout.reset();
  frmMain.reset();
}

}  // namespace zat
