// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's windows, created once at start in this order and alive until the end.
#include "gui/About.h"
#include "gui/BootLoaderDialog.h"
#include "gui/CompareDialog.h"
#include "gui/CreateCardDialog.h"
#include "gui/LogWindow.h"
#include "gui/Main.h"
#include "gui/StationDialog.h"
#include "gui/WiegandSelectDialog.h"

#include <memory>
#include <vector>

namespace zat {

struct TWindows {
  // demoReaders: the demo's hand that connects readers for the station (the demo only).
  explicit TWindows(TAppContext& context, TDemoReaders* demoReaders = nullptr);
  ~TWindows();

  std::unique_ptr<TfrmMain> frmMain;
  std::unique_ptr<TfrmAbout> frmAbout;
  std::unique_ptr<TfrmCreateCard> frmCreateCard;
  std::unique_ptr<TfrmWiegandStd> frmWiegandStd;
  std::unique_ptr<TfrmBootLoader> frmBootLoader;
  std::unique_ptr<TfrmStation> frmStation;

  // Every window that translates itself (all but the About box).
  std::vector<QWidget*> TranslatedWindows() const {
    return {frmMain.get(),         frmCreateCard.get(),       frmWiegandStd.get(), frmBootLoader.get(),
            &frmMain->LogWindow(), &frmMain->CompareWindow(), frmStation.get()};
  }
};

}  // namespace zat
