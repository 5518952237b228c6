// SPDX-License-Identifier: Apache-2.0
#pragma once
// A contactless card for the virtual reader driver vpcd (vsmartcard): a reader and the card on it
// as pcscd sees them through that driver. The card connects to vpcd's port as a TCP client;
// connected means "a card lies on the reader", closing the connection takes it away. Both ways a
// message is a 2-byte big-endian length and its payload; a 1-byte payload from vpcd is a control
// (0 power off, 1 power on, 2 reset, 4 send the ATR), a longer one an APDU, answered with the
// response data and SW1 SW2.
//
// The APDUs are those a CCID contactless reader answers for a MIFARE Classic card (class FF):
// get UID, load key into one of two slots, general authenticate with key A or B, read and write
// binary, all carried out by the simulated card (SimDesktopReader.h) with its trailer rules.
// A card that is not a MIFARE Classic 1K has another ATR and refuses every APDU.
#include "sim/SimDesktopReader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace zat::sim {

// The ATR of a MIFARE Classic 1K card on a PC/SC reader: storage card, ISO 14443 A, name 00 01.
inline const std::vector<std::uint8_t> MifareClassic1KAtr = {0x3B, 0x8F, 0x80, 0x01, 0x80, 0x4F, 0x0C,
                                                             0xA0, 0x00, 0x00, 0x03, 0x06, 0x03, 0x00,
                                                             0x01, 0x00, 0x00, 0x00, 0x00, 0x6A};
// A processor card (ISO 14443-4) for the "not MIFARE" case.
inline const std::vector<std::uint8_t> ProcessorCardAtr = {0x3B, 0x81, 0x80, 0x01, 0x80, 0x80};

// The reader's side without sockets: key slots, the card's answers to each APDU.
class PcscMifareSlot {
 public:
  // A MIFARE card, or (card null) another card with the given ATR.
  void Insert(std::shared_ptr<MifareClassic1K> card, std::vector<std::uint8_t> atr = MifareClassic1KAtr);
  void Remove();
  std::vector<std::uint8_t> Atr() const;
  void Control(std::uint8_t code);  // power off/on, reset
  // The response data followed by SW1 SW2.
  std::vector<std::uint8_t> Apdu(std::span<const std::uint8_t> apdu);
  // Every APDU the card received, in order.
  std::vector<std::vector<std::uint8_t>> Received() const;
  void ClearReceived();

 private:
  mutable std::mutex FMutex;
  std::shared_ptr<MifareClassic1K> FCard;
  std::vector<std::uint8_t> FAtr;
  // Key memory of the reader: survives cards, lost with the reader's power (this object).
  std::array<std::optional<TMfcKey>, 2> FKeys{};
  std::vector<std::vector<std::uint8_t>> FReceived;
};

class VpcdCard {
 public:
  explicit VpcdCard(std::uint16_t port);
  ~VpcdCard();
  VpcdCard(const VpcdCard&) = delete;
  VpcdCard& operator=(const VpcdCard&) = delete;

  // Lays a card on the reader: connects to vpcd (retrying for up to timeoutMs while vpcd is not
  // listening yet). False when no connection came up.
  bool Insert(std::shared_ptr<MifareClassic1K> card, std::vector<std::uint8_t> atr = MifareClassic1KAtr,
              int timeoutMs = 5000);
  // Takes the card away: the connection closes.
  void Remove();
  bool Inserted() const { return FRunning.load(); }
  // Runs before each APDU; true takes the card away instead of answering (a card lifted in the
  // middle of a command).
  std::function<bool(std::span<const std::uint8_t> apdu)> LiftBefore;

  PcscMifareSlot& Slot() { return FSlot; }

 private:
  void Serve(int fd);

  std::uint16_t FPort;
  PcscMifareSlot FSlot;
  int FSocket = -1;
  std::thread FThread;
  std::atomic<bool> FRunning{false};
};

}  // namespace zat::sim
