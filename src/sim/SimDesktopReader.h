// SPDX-License-Identifier: Apache-2.0
#pragma once
// A DT-K40 or DT-K41 desktop reader in software, behind the desktop reader seam, with MIFARE
// Classic 1K cards that keep their memory and enforce their keys and access conditions the way
// real cards do where the card writer depends on it:
// - 16 sectors of 4 blocks; each sector's last block (trailer) holds key A, the access bits with
//   their inverted copies, a user byte and key B;
// - authentication by block and key type, over the UID bytes the card expects (a 4-byte UID, or
//   the last four bytes of a 7-byte one); it opens that block's sector only;
// - who may read and write data blocks and the trailer's parts follows C1 C2 C3 of each block;
//   a key B that its trailer lets be read cannot serve: after authenticating with it the card
//   refuses every access; keys read as zeros where they may not be read;
// - a refused or failed command drops the card out of its selection (it must be activated
//   again), as does a halt; a halted card answers an activation only after the field restarted;
// - access bits whose inverted copies disagree block their sector for good;
// - block 0 (manufacturer block) is never written.
// The reader's calls and laying or lifting a card are serialised, so that a card can be laid
// while another thread polls; a card's own accessors are not (read them once polling stopped).
#include "card/DemoCardTray.h"
#include "platform/DTK40.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zat::sim {

// ---- access conditions ----

// Who may do something: bit 0 key A, bit 1 key B.
enum class KeyRight : std::uint8_t { Never = 0, A = 1, B = 2, AB = 3 };

// One block's access condition as C1 C2 C3 packed into bits 2, 1, 0.
using AccessCondition = std::uint8_t;

// The conditions of blocks 0..3 from trailer bytes 6, 7 and 8; nothing when the inverted copies
// disagree with the plain ones.
std::optional<std::array<AccessCondition, 4>> DecodeAccessBits(std::span<const std::uint8_t, 3> bytes);
std::array<std::uint8_t, 3> EncodeAccessBits(const std::array<AccessCondition, 4>& conditions);

struct DataBlockRights {
  KeyRight read, write;
};
struct TrailerRights {
  KeyRight keyARead, keyAWrite, accessRead, accessWrite, keyBRead, keyBWrite;
};
DataBlockRights DataRights(AccessCondition c);
TrailerRights TrailerRightsOf(AccessCondition c);
bool Permits(KeyRight right, std::uint8_t keyType);

// ---- the card ----

class MifareClassic1K {
 public:
  static constexpr int Sectors = 16;
  static constexpr int BlocksPerSector = 4;
  static constexpr int Blocks = Sectors * BlocksPerSector;
  static constexpr std::array<std::uint8_t, 4> FactoryAccess = {0xFF, 0x07, 0x80, 0x69};
  // A new card's keys A and B in every sector.
  static constexpr TMfcKey TransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  // A blank card: transport keys FF x 6 and the factory access bits in every trailer. The UID
  // has 4 or 7 bytes (anything else throws std::invalid_argument).
  explicit MifareClassic1K(std::vector<std::uint8_t> uid);

  const std::vector<std::uint8_t>& Uid() const { return FUid; }
  TAuthUid AuthUid() const;
  std::array<std::uint8_t, 2> Atqa() const;
  std::uint8_t Sak() const { return 0x08; }

  // The memory as it is, for tests and set-ups; no access control.
  const TMfcBlock& Block(int block) const { return FMemory.at(static_cast<std::size_t>(block)); }
  void SetBlock(int block, const TMfcBlock& data) { FMemory.at(static_cast<std::size_t>(block)) = data; }
  void SetTrailer(int sector, const TMfcKey& keyA, std::span<const std::uint8_t, 4> access, const TMfcKey& keyB);
  bool SectorBlocked(int sector) const { return FBlocked.at(static_cast<std::size_t>(sector)); }
  static int TrailerOf(int block) { return block | (BlocksPerSector - 1); }

  // The card's commands, as a reader issues them. Failures are what the card answers (no
  // answer, or a refusal); every failure but the activation's leaves the card unselected.
  void PowerOn();   // entering a field that is on, or the field coming on: idle
  void PowerOff();  // leaving the field, or the field going off
  bool Powered() const { return FState != State::Off; }
  bool Request();  // wakes an idle card (not a halted one) and selects it
  bool Wakeup();   // wakes an idle or halted card and selects it
  bool Halt();
  bool Authenticate(int block, std::uint8_t keyType, const TAuthUid& uid, const TMfcKey& key);
  std::optional<TMfcBlock> Read(int block);
  bool Write(int block, const TMfcBlock& data);
  bool Selected() const { return FState == State::Active; }
  bool Authenticated() const { return FState == State::Active && FAuthSector >= 0; }

 private:
  enum class State { Off, Idle, Halted, Active };
  bool Refuse();
  bool MayAccess(int block) const;
  AccessCondition ConditionOf(int block) const;

  std::vector<std::uint8_t> FUid;
  std::array<TMfcBlock, Blocks> FMemory{};
  std::array<bool, Sectors> FBlocked{};
  State FState = State::Off;
  int FAuthSector = -1;
  std::uint8_t FAuthKeyType = 0;
  bool FAuthKeyUnusable = false;  // key B that may be read: authenticated, yet refused everything
};

// ---- the desktop reader ----

enum class DtkCall {
  Enumerate,
  GetFirstReader,
  OpenByNum,
  GetReaderSerialStr,
  CloseByNum,
  RfFieldControl,
  ActivateCardA3Ex,
  MfcAuthenticateKey,
  MfcWriteBlock,
  HaltA,
  MfcReadBlock,
};
const char* DtkCallName(DtkCall call);

// One call as the reader received it, with what it answered.
struct DtkCallRecord {
  DtkCall call;
  DtkResult result = DtkOk;
  std::uint16_t block = 0;   // MfcAuthenticateKey, MfcWriteBlock, MfcReadBlock; reader number; field value
  std::uint8_t keyType = 0;  // MfcAuthenticateKey
  TAuthUid uid{};            // MfcAuthenticateKey
  TMfcKey key{};             // MfcAuthenticateKey
};

// Results besides DtkOk: which one is the simulator's own choice.
inline constexpr DtkResult DtkNoCard = 1;
inline constexpr DtkResult DtkRefused = 2;
inline constexpr DtkResult DtkNotOpen = 3;
inline constexpr DtkResult DtkNoReader = 4;

// Serial texts: a DT-K40's begins "81", a DT-K41's "84".
inline constexpr char DemoDtK40Serial[] = "8107204321";
inline constexpr char DemoDtK41Serial[] = "8407204322";

class SimDesktopReader final : public TDtk40 {
 public:
  explicit SimDesktopReader(std::string serial = DemoDtK40Serial);

  // Enumerate lists no reader while unplugged.
  void SetPlugged(bool plugged) { FPlugged = plugged; }
  void FailOpen(bool fail) { FFailOpen = fail; }
  bool IsOpen() const { return FOpen; }
  bool FieldOn() const { return FField; }

  // One card at a time lies on the reader. Laying a card replaces the one there.
  void Lay(std::shared_ptr<MifareClassic1K> card);
  std::shared_ptr<MifareClassic1K> Lift();
  const std::shared_ptr<MifareClassic1K>& Card() const { return FCard; }

  // Injected failures. The next write to block fails on its way (the card hears nothing of
  // it: block and card state stay as they were).
  void FailWriteAt(std::uint16_t block) { FFailWrite = block; }
  // The card leaves the field just before the nth call (1 = the next) of that kind.
  void LoseCardAt(DtkCall call, int nth = 1);
  // Runs before every call with the call's kind (lay or lift cards from it, for instance).
  std::function<void(DtkCall)> BeforeCall;

  const std::vector<DtkCallRecord>& Calls() const { return FCalls; }
  std::vector<DtkCallRecord> CallsOf(DtkCall call) const;
  void ClearCalls() { FCalls.clear(); }

  std::uint16_t Enumerate() override;
  DtkResult GetFirstReader(TDtkText& text) override;
  DtkResult OpenByNum(std::uint16_t reader) override;
  DtkResult GetReaderSerialStr(std::uint16_t reader, TDtkText& text) override;
  DtkResult CloseByNum(std::uint16_t reader) override;
  DtkResult RfFieldControl(std::uint8_t value) override;
  DtkResult ActivateCardA3Ex(TCardActivation& card) override;
  DtkResult MfcAuthenticateKey(std::uint16_t block, std::uint8_t keyType, const TAuthUid& uid,
                               const TMfcKey& key) override;
  DtkResult MfcWriteBlock(std::uint16_t block, const TMfcBlock& data) override;
  DtkResult HaltA() override;
  bool HasMfcReadBlock() const override { return true; }
  DtkResult MfcReadBlock(std::uint16_t block, TMfcBlock& data) override;

 private:
  DtkCallRecord& Begin(DtkCall call);
  DtkResult End(DtkResult r);
  MifareClassic1K* CardInField() const { return FField && FCard ? FCard.get() : nullptr; }

  std::string FSerial;
  bool FPlugged = true;
  bool FFailOpen = false;
  bool FOpen = false;
  bool FField = false;
  std::shared_ptr<MifareClassic1K> FCard;
  std::optional<std::uint16_t> FFailWrite;
  std::optional<DtkCall> FLoseAt;
  int FLoseCountdown = 0;
  std::vector<DtkCallRecord> FCalls;
  mutable std::recursive_mutex FMutex;
};

// Cards for the demo mode: blank, written before as a technological card, or with foreign keys
// in sector 2. number makes the UID; sevenByteUid gives a 7-byte one.
enum class DemoCardKind { Blank, Technological, ForeignKeys };
std::shared_ptr<MifareClassic1K> MakeDemoCard(DemoCardKind kind, std::uint32_t number, bool sevenByteUid = false);

// The card dialog's demo buttons on this reader: each card laid has a UID of its own.
class DemoCardTray final : public TDemoCardTray {
 public:
  explicit DemoCardTray(SimDesktopReader& reader) : FReader(reader) {}
  void Lay(TDemoCard kind) override;
  void Lift() override { FReader.Lift(); }

 private:
  SimDesktopReader& FReader;
  std::uint32_t FNumber = 1;
};

}  // namespace zat::sim
