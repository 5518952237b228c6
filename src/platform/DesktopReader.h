// SPDX-License-Identifier: Apache-2.0
#pragma once
// The desktop card reader as the card writer uses it, whatever drives it: the DT-K40/DT-K41
// driver library (card/Dtk40Reader.h adapts it) or a PC/SC contactless reader (PcscReaders.h).
// One opened reader, one MIFARE Classic card at a time. Results are a small status; nothing
// throws.
#include "platform/DTK40.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zat {

enum class TDeskStatus : std::uint8_t {
  Ok,
  NoCard,      // nothing in the field
  Refused,     // the card said no: wrong key, access condition, or an unknown block
  CardGone,    // the card left the field during the command
  ReaderGone,  // the reader was unplugged (or its service stopped)
  NotMifare,   // a card is there, but not a MIFARE Classic 1K
  Failed,      // any other reader or transport error
};

struct TDeskCard {
  std::vector<std::uint8_t> Uid;  // 4 or 7 bytes
  // The UID bytes an authentication passes: bytes 0-3 of a 4-byte UID, bytes 3-6 of a longer one.
  TAuthUid AuthUid() const {
    TAuthUid out{};
    if (Uid.size() < 4) return out;
    const std::size_t from = Uid.size() == 4 ? 0 : 3;
    for (std::size_t i = 0; i < out.size() && from + i < Uid.size(); ++i) out[i] = Uid[from + i];
    return out;
  }
};

class TDesktopReader {
 public:
  virtual ~TDesktopReader() = default;

  // What status panel 2 and the card dialog call it.
  virtual std::string Name() const = 0;
  // The card in the field, waiting up to waitMs for one to come (a backend that cannot wait
  // answers at once). Ok with the card's UID; a card that stays in the field is reported again
  // at each call without being disturbed.
  virtual TDeskStatus Poll(TDeskCard& card, int waitMs) = 0;
  // Selects the card again after a refused command left it unselected.
  virtual TDeskStatus Wake(TDeskCard& card) = 0;
  // Opens block's sector with key A (MfcKeyA) or key B (MfcKeyB).
  virtual TDeskStatus Authenticate(std::uint16_t block, std::uint8_t keyType, const TDeskCard& card,
                                   const TMfcKey& key) = 0;
  virtual TDeskStatus ReadBlock(std::uint16_t block, TMfcBlock& data) = 0;
  virtual TDeskStatus WriteBlock(std::uint16_t block, const TMfcBlock& data) = 0;
  // The writer is done with the card (halted, or left to the service).
  virtual void Release() = 0;
  // False when the backend cannot read blocks (a driver library without a read function).
  virtual bool CanRead() const { return true; }
};

// A family of readers found by name at run time (PC/SC). Listing and opening never throw; an
// empty list is also what an absent service gives.
class TDesktopReaderFamily {
 public:
  virtual ~TDesktopReaderFamily() = default;
  virtual std::vector<std::string> List() = 0;
  // Null when the reader is not there.
  virtual std::unique_ptr<TDesktopReader> Open(const std::string& name) = 0;
};

}  // namespace zat
