#pragma once
// The program's windows, created once at start in this order and alive until the end.
#include "app/Main.h"
#include "app/About.h"
#include "card/CreateCardDialog.h"
#include "firmware/BootLoaderDialog.h"
#include "reader/WiegandSelectDialog.h"

#include <memory>
#include <vector>

namespace zat {

struct TWindows {
  explicit TWindows(TAppContext& context);
  ~TWindows();

  std::unique_ptr<TfrmMain> frmMain;
  std::unique_ptr<TfrmAbout> frmAbout;
  std::unique_ptr<TfrmCreateCard> frmCreateCard;
  std::unique_ptr<TfrmWiegandStd> frmWiegandStd;
  std::unique_ptr<TfrmBootLoader> frmBootLoader;

  // Every window that translates itself (all but the About box).
  std::vector<QWidget*> TranslatedWindows() const {
    return {frmMain.get(), frmCreateCard.get(), frmWiegandStd.get(), frmBootLoader.get()};
  }
};

}  // namespace zat
