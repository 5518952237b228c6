// SPDX-License-Identifier: Apache-2.0
#pragma once
// A firmware dialog nobody looks at: for benchmarks and soaks that only care how the upload ends.
#include "firmware/BootLoader.h"

namespace zat::testing {

class SilentFirmwareView final : public TBootLoaderView {
 public:
  void ShowMessage(const std::string&) override {}
  void ShowStatusText(const std::string&) override {}
  void ShowInputFile(const std::string&) override {}
  void SetProgressPosition(int) override {}
  void SetProgressMax(int) override {}
  void ShowResultText(const std::string&) override {}
  void SetButtonsEnabled(bool) override {}
  void ProcessMessages() override {}
  void Beep() override {}
  void Pause(int) override {}
};

}  // namespace zat::testing
