// SPDX-License-Identifier: Apache-2.0
#pragma once
// PC/SC contactless readers (pcsc-lite and its service pcscd) as desktop readers: any reader
// that answers the storage-card pseudo-APDUs (class FF: get UID, load key, general
// authenticate, read and write binary) for a MIFARE Classic 1K card, as CCID readers do.
// A card is recognised from its storage-card ATR (card name 00 01); others are refused
// untouched. Waiting for a card uses SCardGetStatusChange; a reader that disappears, or a
// service that stops, is reported and found again by name once it is back.
#include "platform/DesktopReader.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zat::platform {

// What a reader's APDUs cost: how many went out and how long the service took to answer them;
// serviceNs adds the waits for cards and the connections (every call into pcsc-lite).
struct PcscStats {
  std::atomic<std::uint64_t> apdus{0};
  std::atomic<std::uint64_t> transmitNs{0};
  std::atomic<std::uint64_t> serviceNs{0};
};

// A storage-card ATR of a MIFARE Classic 1K card.
bool IsMifareClassic1KAtr(std::span<const std::uint8_t> atr);
// A status word as the writer sees it: 90 00 Ok, refusals of the card or the reader Refused,
// anything else Failed.
TDeskStatus StatusOfWord(std::uint8_t sw1, std::uint8_t sw2);

class PcscReaders final : public TDesktopReaderFamily {
 public:
  PcscReaders();
  ~PcscReaders() override;
  PcscReaders(const PcscReaders&) = delete;
  PcscReaders& operator=(const PcscReaders&) = delete;

  // Every reader the service lists; empty when the service is not running.
  std::vector<std::string> List() override;
  std::unique_ptr<TDesktopReader> Open(const std::string& name) override;

  // Shared by every reader opened here.
  const PcscStats& Stats() const { return *FStats; }

 private:
  std::shared_ptr<PcscStats> FStats;
};

}  // namespace zat::platform
