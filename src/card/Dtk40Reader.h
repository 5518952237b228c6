// SPDX-License-Identifier: Apache-2.0
#pragma once
// The DT-K40/DT-K41 driver library as a desktop reader: each poll restarts the field and
// activates the card there, as the library expects; its results are 0 or not, so a failure is
// "refused" whatever the cause.
#include "platform/DTK40.h"
#include "platform/DesktopReader.h"

#include <string>

namespace zat {

class TDtk40Reader final : public TDesktopReader {
 public:
  // library: opened already with OpenByNum(number).
  TDtk40Reader(TDtk40& library, std::string name);

  std::string Name() const override { return FName; }
  TDeskStatus Poll(TDeskCard& card, int waitMs) override;
  TDeskStatus Wake(TDeskCard& card) override;
  TDeskStatus Authenticate(std::uint16_t block, std::uint8_t keyType, const TDeskCard& card,
                           const TMfcKey& key) override;
  TDeskStatus ReadBlock(std::uint16_t block, TMfcBlock& data) override;
  TDeskStatus WriteBlock(std::uint16_t block, const TMfcBlock& data) override;
  void Release() override;
  bool CanRead() const override { return FLibrary.HasMfcReadBlock(); }

 private:
  TDtk40& FLibrary;
  std::string FName;
};

}  // namespace zat
