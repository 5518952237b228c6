// SPDX-License-Identifier: Apache-2.0
#include "sim/SimDesktopReader.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace zat::sim {

// ---- access conditions ----

std::optional<std::array<AccessCondition, 4>> DecodeAccessBits(std::span<const std::uint8_t, 3> b) {
  // Byte 6: ~C2 | ~C1, byte 7: C1 | ~C3, byte 8: C3 | C2 (high nibble | low nibble; bit n of
  // each nibble belongs to block n).
  const unsigned c1 = b[1] >> 4, c2 = b[2] & 0x0F, c3 = b[2] >> 4;
  // Bytes 6 and 7 each hold inverted copies of C1, C2 and C3, and they must match the plain bits
  // taken from the high nibble of byte 7 and from byte 8. For the factory bytes FF 07 80: C1 = 0,
  // C2 = 0 and C3 = 8. The low nibble of FF is F, which is ~0. The low nibble of 07 is 7, which is
  // ~8. So the check passes.
  if ((b[0] & 0x0F) != (~c1 & 0x0F) || (b[0] >> 4) != (~c2 & 0x0F) || (b[1] & 0x0F) != (~c3 & 0x0F))
    return std::nullopt;
  std::array<AccessCondition, 4> out{};
  for (unsigned i = 0; i < 4; ++i)
    out[i] = static_cast<AccessCondition>((((c1 >> i) & 1) << 2) | (((c2 >> i) & 1) << 1) | ((c3 >> i) & 1));
  return out;
}

// The inverse of DecodeAccessBits: it splits each condition into its C1, C2 and C3 bit planes,
// then lays them out with their inverted copies. Decoding the result always gives back the four
// conditions.
std::array<std::uint8_t, 3> EncodeAccessBits(const std::array<AccessCondition, 4>& conditions) {
  unsigned c1 = 0, c2 = 0, c3 = 0;
  for (unsigned i = 0; i < 4; ++i) {
    c1 |= ((conditions[i] >> 2) & 1u) << i;
    c2 |= ((conditions[i] >> 1) & 1u) << i;
    c3 |= (conditions[i] & 1u) << i;
  }
  // The three bytes are ~C2|~C1, then C1|~C3, then C3|C2, with the high nibble first in each. A
  // user-supplied trailer byte 9 is not produced here.
  return {static_cast<std::uint8_t>(((~c2 & 0x0F) << 4) | (~c1 & 0x0F)),
          static_cast<std::uint8_t>((c1 << 4) | (~c3 & 0x0F)), static_cast<std::uint8_t>((c3 << 4) | c2)};
}

DataBlockRights DataRights(AccessCondition c) {
  using enum KeyRight;
  static constexpr DataBlockRights table[8] = {
      {AB, AB},       // 000 transport configuration
      {AB, Never},    // 001 value block, decrement only
      {AB, Never},    // 010
      {B, B},         // 011
      {AB, B},        // 100
      {B, Never},     // 101
      {AB, B},        // 110 value block
      {Never, Never}  // 111
  };
  // Masking with 7 keeps any byte inside the eight-entry table. Only the low three bits choose the
  // rights.
  return table[c & 7];
}

TrailerRights TrailerRightsOf(AccessCondition c) {
  using enum KeyRight;
  static constexpr TrailerRights table[8] = {
      // key A read, write; access bits read, write; key B read, write
      {Never, A, A, Never, A, A},               // 000
      {Never, A, A, A, A, A},                   // 001 transport configuration
      {Never, Never, A, Never, A, Never},       // 010
      {Never, B, AB, B, Never, B},              // 011
      {Never, B, AB, Never, Never, B},          // 100
      {Never, Never, AB, B, Never, Never},      // 101
      {Never, Never, AB, Never, Never, Never},  // 110
      {Never, Never, AB, Never, Never, Never},  // 111
  };
  // The same masking as DataRights. Indexes 6 and 7 give identical rights.
  return table[c & 7];
}

bool Permits(KeyRight right, std::uint8_t keyType) {
  const auto bits = static_cast<std::uint8_t>(right);
  // Only the two key-type constants can match. Any other keyType is denied every right, including
  // AB.
  return (keyType == MfcKeyA && (bits & 1)) || (keyType == MfcKeyB && (bits & 2));
}

// ---- the card ----

MifareClassic1K::MifareClassic1K(std::vector<std::uint8_t> uid) : FUid(std::move(uid)) {
  // The size check runs before anything is written into block 0, so no card is built with a
  // malformed UID.
  if (FUid.size() != 4 && FUid.size() != 7) throw std::invalid_argument("a MIFARE Classic UID has 4 or 7 bytes");
  TMfcBlock& b0 = FMemory[0];
  auto it = std::copy(FUid.begin(), FUid.end(), b0.begin());
  // Block 0 is built from the UID, then a BCC (only for 4-byte UIDs), then SAK and ATQA, then
  // filler bytes counting up from 0x61. A 4-byte UID uses 8 bytes before the filler, and a 7-byte
  // UID uses 10.
  if (FUid.size() == 4) *it++ = static_cast<std::uint8_t>(FUid[0] ^ FUid[1] ^ FUid[2] ^ FUid[3]);  // BCC
  *it++ = Sak();
  const auto atqa = Atqa();
  *it++ = atqa[0];
  *it++ = atqa[1];
  for (std::uint8_t n = 0x61; it != b0.end(); ++n) *it++ = n;  // manufacturer data
  // Every sector starts out open to the transport key with the factory access bits. Demo cards
  // overwrite sector 2 afterwards.
  for (int s = 0; s < Sectors; ++s) SetTrailer(s, TransportKey, FactoryAccess, TransportKey);
}

TAuthUid MifareClassic1K::AuthUid() const {
  TAuthUid u{};
  // The last four UID bytes are the ones authentication is checked against. That is the whole UID
  // for 4 bytes, and bytes 3 to 6 of a 7-byte UID.
  std::copy_n(FUid.end() - 4, 4, u.begin());
  return u;
}

std::array<std::uint8_t, 2> MifareClassic1K::Atqa() const {
  // The first ATQA byte is 0x04 for a 4-byte UID and 0x44 for a 7-byte one. The second byte is
  // always zero.
  return {static_cast<std::uint8_t>(FUid.size() == 4 ? 0x04 : 0x44), 0x00};
}

void MifareClassic1K::SetTrailer(int sector, const TMfcKey& keyA, std::span<const std::uint8_t, 4> access,
                                 const TMfcKey& keyB) {
  // The trailer is block sector*4+3. at() throws std::out_of_range for a sector outside 0 to 15.
  TMfcBlock& t = FMemory.at(static_cast<std::size_t>(sector * BlocksPerSector + BlocksPerSector - 1));
  auto it = std::copy(keyA.begin(), keyA.end(), t.begin());
  it = std::copy(access.begin(), access.end(), it);
  std::copy(keyB.begin(), keyB.end(), it);
}

void MifareClassic1K::PowerOn() {
  // Only an unpowered card becomes idle here. A halted card stays halted until PowerOff is
  // followed by PowerOn, which is what restarting the field does.
  if (FState == State::Off) FState = State::Idle;
}

void MifareClassic1K::PowerOff() {
  FState = State::Off;
  // Losing power also forgets any authentication. A later Request starts unauthenticated.
  FAuthSector = -1;
}

bool MifareClassic1K::Refuse() {
  // Only a selected card falls back to idle, and a halted card stays halted. The constant false
  // lets callers write return Refuse().
  if (FState == State::Active) FState = State::Idle;
  FAuthSector = -1;
  return false;
}

bool MifareClassic1K::Request() {
  // Issuing Request to a card that is already selected counts as a failed command. The card drops
  // to idle, so a second activation in a row fails and a third succeeds.
  if (FState == State::Active) return Refuse();  // not a command of a selected card
  if (FState != State::Idle) return false;
  FState = State::Active;
  FAuthSector = -1;
  return true;
}

bool MifareClassic1K::Wakeup() {
  if (FState == State::Active) return Refuse();
  // Unlike Request, Wakeup also accepts a halted card. It still does nothing for an unpowered one.
  if (FState != State::Idle && FState != State::Halted) return false;
  FState = State::Active;
  FAuthSector = -1;
  return true;
}

bool MifareClassic1K::Halt() {
  // Halt clears the authentication, so the next session must both activate and authenticate again.
  if (FState != State::Active) return false;
  FState = State::Halted;
  FAuthSector = -1;
  return true;
}

AccessCondition MifareClassic1K::ConditionOf(int block) const {
  const TMfcBlock& t = FMemory[static_cast<std::size_t>(TrailerOf(block))];
  const auto c = DecodeAccessBits(std::span<const std::uint8_t, 3>(t.data() + 6, 3));
  // When the access bits fail their check, the block is treated as condition 111. As data, that
  // gives no rights at all.
  return c ? (*c)[static_cast<std::size_t>(block % BlocksPerSector)] : AccessCondition{7};
}

bool MifareClassic1K::Authenticate(int block, std::uint8_t keyType, const TAuthUid& uid, const TMfcKey& key) {
  if (FState != State::Active) return false;  // a card that is not selected does not listen
  // An out-of-range block or an unknown key type is a refusal, so the card leaves its selection.
  if (block < 0 || block >= Blocks || (keyType != MfcKeyA && keyType != MfcKeyB)) return Refuse();
  const int sector = block / BlocksPerSector;
  const TMfcBlock& t = FMemory[static_cast<std::size_t>(TrailerOf(block))];
  if (!DecodeAccessBits(std::span<const std::uint8_t, 3>(t.data() + 6, 3)))
    FBlocked[static_cast<std::size_t>(sector)] = true;
  if (FBlocked[static_cast<std::size_t>(sector)]) return Refuse();
  if (uid != AuthUid()) return Refuse();  // the card computes over other bytes: no match
  // Key A occupies trailer bytes 0 to 5 and key B bytes 10 to 15.
  const auto stored = t.begin() + (keyType == MfcKeyA ? 0 : 10);
  if (!std::equal(key.begin(), key.end(), stored)) return Refuse();
  FAuthSector = sector;
  FAuthKeyType = keyType;
  // On a factory trailer (condition 001), key B is readable by key A. Authenticating with key B on
  // such a card therefore succeeds, but MayAccess then refuses every read and write.
  FAuthKeyUnusable = keyType == MfcKeyB && TrailerRightsOf(ConditionOf(TrailerOf(block))).keyBRead != KeyRight::Never;
  return true;
}

bool MifareClassic1K::MayAccess(int block) const {
  // An authentication opens only its own sector. Reaching a block in another sector fails and ends
  // the selection.
  return Authenticated() && block >= 0 && block < Blocks && block / BlocksPerSector == FAuthSector && !FAuthKeyUnusable;
}

std::optional<TMfcBlock> MifareClassic1K::Read(int block) {
  if (!MayAccess(block)) {
    Refuse();
    return std::nullopt;
  }
  // Data blocks are returned whole when the key may read them. Trailers are assembled part by part
  // further down.
  if (block != TrailerOf(block)) {
    if (!Permits(DataRights(ConditionOf(block)).read, FAuthKeyType)) {
      Refuse();
      return std::nullopt;
    }
    return FMemory[static_cast<std::size_t>(block)];
  }
  // Key A never reads back; the other parts only where their rights allow.
  const TMfcBlock& t = FMemory[static_cast<std::size_t>(block)];
  const TrailerRights r = TrailerRightsOf(ConditionOf(block));
  TMfcBlock out{};
  // Bytes 6 to 9 go together, so the user byte is readable exactly when the access bits are.
  // Everything not permitted stays zero, and key A always reads as zeros.
  if (Permits(r.accessRead, FAuthKeyType)) std::copy(t.begin() + 6, t.begin() + 10, out.begin() + 6);
  if (Permits(r.keyBRead, FAuthKeyType)) std::copy(t.begin() + 10, t.end(), out.begin() + 10);
  return out;
}

bool MifareClassic1K::Write(int block, const TMfcBlock& data) {
  // Block 0 is refused even with full rights, and the refusal ends the selection like any other.
  if (!MayAccess(block) || block == 0) return Refuse();
  TMfcBlock& target = FMemory[static_cast<std::size_t>(block)];
  if (block != TrailerOf(block)) {
    if (!Permits(DataRights(ConditionOf(block)).write, FAuthKeyType)) return Refuse();
    target = data;
    return true;
  }
  // Each part of the trailer changes only where its right allows; the rest stays.
  const TrailerRights r = TrailerRightsOf(ConditionOf(block));
  const bool keyA = Permits(r.keyAWrite, FAuthKeyType);
  const bool access = Permits(r.accessWrite, FAuthKeyType);
  const bool keyB = Permits(r.keyBWrite, FAuthKeyType);
  // The trailer write is refused only when no part of it may change. A partly permitted write
  // succeeds and silently keeps the parts it may not touch.
  if (!keyA && !access && !keyB) return Refuse();
  if (keyA) std::copy(data.begin(), data.begin() + 6, target.begin());
  if (access) std::copy(data.begin() + 6, data.begin() + 10, target.begin() + 6);
  if (keyB) std::copy(data.begin() + 10, data.end(), target.begin() + 10);
  // If the new access bits fail their check, the sector is blocked and the card drops out of
  // selection. The write itself still reports success, because the bytes were stored.
  if (!DecodeAccessBits(std::span<const std::uint8_t, 3>(target.data() + 6, 3))) {
    FBlocked[static_cast<std::size_t>(block / BlocksPerSector)] = true;  // for good
    Refuse();
  }
  return true;
}

// ---- the desktop reader ----

const char* DtkCallName(DtkCall call) {
  switch (call) {
    case DtkCall::Enumerate: return "Enumerate";
    case DtkCall::GetFirstReader: return "GetFirstReader";
    case DtkCall::OpenByNum: return "OpenByNum";
    case DtkCall::GetReaderSerialStr: return "GetReaderSerialStr";
    case DtkCall::CloseByNum: return "CloseByNum";
    case DtkCall::RfFieldControl: return "RfFieldControl";
    case DtkCall::ActivateCardA3Ex: return "ActivateCardA3Ex";
    case DtkCall::MfcAuthenticateKey: return "MfcAuthenticateKey";
    case DtkCall::MfcWriteBlock: return "MfcWriteBlock";
    case DtkCall::HaltA: return "HaltA";
    case DtkCall::MfcReadBlock: return "MfcReadBlock";
  }
  // This is reached only for a value outside the enumerators.
  return "?";
}

SimDesktopReader::SimDesktopReader(std::string serial) : FSerial(std::move(serial)) {}

void SimDesktopReader::Lay(std::shared_ptr<MifareClassic1K> card) {
  const std::lock_guard lock(FMutex);
  if (FCard) FCard->PowerOff();
  FCard = std::move(card);
  // The new card powers up only when the field is on. Otherwise it waits for RfFieldControl to
  // switch the field on.
  if (FCard && FField) FCard->PowerOn();
}

std::shared_ptr<MifareClassic1K> SimDesktopReader::Lift() {
  const std::lock_guard lock(FMutex);
  if (FCard) FCard->PowerOff();
  // The card handed back is already powered off, so laying it again later starts it from idle.
  return std::exchange(FCard, nullptr);
}

void SimDesktopReader::LoseCardAt(DtkCall call, int nth) {
  const std::lock_guard lock(FMutex);
  FLoseAt = call;
  // Begin decrements the countdown on each call of this kind and lifts the card when it reaches
  // zero. An nth of zero or less therefore never fires.
  FLoseCountdown = nth;
}

std::vector<DtkCallRecord> SimDesktopReader::CallsOf(DtkCall call) const {
  const std::lock_guard lock(FMutex);
  std::vector<DtkCallRecord> out;
  std::copy_if(FCalls.begin(), FCalls.end(), std::back_inserter(out), [&](const auto& r) { return r.call == call; });
  return out;
}

DtkCallRecord& SimDesktopReader::Begin(DtkCall call) {
  // BeforeCall runs while FMutex is held. Because the mutex is recursive, the callback can still
  // lay or lift cards on this same reader.
  if (BeforeCall) BeforeCall(call);
  if (FLoseAt == call && --FLoseCountdown == 0) {
    FLoseAt.reset();
    // Lift locks FMutex a second time, which the recursive mutex allows. The card is gone before
    // the call is recorded and handled, so the call sees no card.
    Lift();
  }
  FCalls.push_back(DtkCallRecord{call});
  return FCalls.back();
}

DtkResult SimDesktopReader::End(DtkResult r) {
  // This sets the result of the record Begin pushed last. Every call must go through Begin first.
  FCalls.back().result = r;
  return r;
}

std::uint16_t SimDesktopReader::Enumerate() {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::Enumerate);
  // The reader count, 1 or 0, is what gets recorded as the call's result.
  const std::uint16_t n = FPlugged ? 1 : 0;
  End(n);
  return n;
}

DtkResult SimDesktopReader::GetFirstReader(TDtkText& text) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::GetFirstReader);
  if (!FPlugged) return End(DtkNoReader);
  // The model name is chosen by the serial's prefix: "84" gives a DT-K41, and any other serial a
  // DT-K40.
  const std::string name = FSerial.starts_with("84") ? "DT-K41 USB desktop reader" : "DT-K40 USB desktop reader";
  text.fill(0);
  // The name is truncated to leave room for a terminating zero, which fill(0) has already written.
  std::copy_n(name.begin(), std::min(name.size(), text.size() - 1), text.begin());
  return End(DtkOk);
}

DtkResult SimDesktopReader::OpenByNum(std::uint16_t reader) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::OpenByNum).block = reader;
  // Reader 0 is the only one. A failed open leaves FOpen as it was.
  if (!FPlugged || FFailOpen || reader != 0) return End(DtkNoReader);
  FOpen = true;
  return End(DtkOk);
}

DtkResult SimDesktopReader::GetReaderSerialStr(std::uint16_t reader, TDtkText& text) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::GetReaderSerialStr).block = reader;
  if (!FOpen || reader != 0) return End(DtkNotOpen);
  // Long serials are cut to the text size minus one, and the zero is written right after the last
  // copied byte.
  const std::size_t n = std::min(FSerial.size(), text.size() - 1);
  std::copy_n(FSerial.begin(), n, text.begin());
  text[n] = 0;
  return End(DtkOk);
}

DtkResult SimDesktopReader::CloseByNum(std::uint16_t reader) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::CloseByNum).block = reader;
  if (!FOpen || reader != 0) return End(DtkNotOpen);
  FOpen = false;
  // Closing switches the field off as well. After reopening, the card needs RfFieldControl before
  // it answers.
  FField = false;
  if (FCard) FCard->PowerOff();
  return End(DtkOk);
}

DtkResult SimDesktopReader::RfFieldControl(std::uint8_t value) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::RfFieldControl).block = value;
  if (!FOpen) return End(DtkNotOpen);
  if (value > RfFieldReset) return End(DtkRefused);
  // Any value other than on powers the card off first, and any value other than off leaves the
  // field on and powers the card up again. A value that is neither restarts the card, and that is
  // how a halted card becomes idle again. Switching on a field that is already on restarts
  // nothing.
  if (value != RfFieldOn && FCard) FCard->PowerOff();
  FField = value != RfFieldOff;
  if (FField && FCard) FCard->PowerOn();
  return End(DtkOk);
}

DtkResult SimDesktopReader::ActivateCardA3Ex(TCardActivation& card) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::ActivateCardA3Ex);
  // The output is cleared before any check, so every failure returns zeroed activation data.
  card = TCardActivation{};
  if (!FOpen) return End(DtkNotOpen);
  MifareClassic1K* c = CardInField();
  // Activation uses Request, so a halted card, or one that is already selected, answers DtkNoCard.
  if (!c || !c->Request()) return End(DtkNoCard);
  card.UidLength = static_cast<std::uint8_t>(c->Uid().size());
  std::copy(c->Uid().begin(), c->Uid().end(), card.Uid.begin());
  card.Atqa = c->Atqa();
  card.Sak = c->Sak();
  return End(DtkOk);
}

DtkResult SimDesktopReader::MfcAuthenticateKey(std::uint16_t block, std::uint8_t keyType, const TAuthUid& uid,
                                               const TMfcKey& key) {
  const std::lock_guard lock(FMutex);
  DtkCallRecord& rec = Begin(DtkCall::MfcAuthenticateKey);
  // The arguments are recorded before any check, so refused or unopened attempts still show which
  // key and UID were tried.
  rec.block = block;
  rec.keyType = keyType;
  rec.uid = uid;
  rec.key = key;
  if (!FOpen) return End(DtkNotOpen);
  MifareClassic1K* c = CardInField();
  if (!c) return End(DtkNoCard);
  return End(c->Authenticate(block, keyType, uid, key) ? DtkOk : DtkRefused);
}

DtkResult SimDesktopReader::MfcWriteBlock(std::uint16_t block, const TMfcBlock& data) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::MfcWriteBlock).block = block;
  if (!FOpen) return End(DtkNotOpen);
  MifareClassic1K* c = CardInField();
  if (!c) return End(DtkNoCard);
  // The injected failure is checked only once the reader is open and a card is in the field. Until
  // then it stays pending, and when it fires the card keeps its selection and authentication.
  if (FFailWrite == block) {
    FFailWrite.reset();
    return End(DtkRefused);
  }
  return End(c->Write(block, data) ? DtkOk : DtkRefused);
}

DtkResult SimDesktopReader::MfcReadBlock(std::uint16_t block, TMfcBlock& data) {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::MfcReadBlock).block = block;
  if (!FOpen) return End(DtkNotOpen);
  MifareClassic1K* c = CardInField();
  if (!c) return End(DtkNoCard);
  const auto got = c->Read(block);
  // Read has already dropped the card out of selection on a refusal, so the caller must activate
  // it again.
  if (!got) return End(DtkRefused);
  data = *got;
  return End(DtkOk);
}

DtkResult SimDesktopReader::HaltA() {
  const std::lock_guard lock(FMutex);
  Begin(DtkCall::HaltA);
  if (!FOpen) return End(DtkNotOpen);
  MifareClassic1K* c = CardInField();
  // No card, or a card that is not selected, both give DtkNoCard.
  return End(c && c->Halt() ? DtkOk : DtkNoCard);
}

// ---- demo cards ----

namespace {
// The technological sector: its first block holds the configuration image.
constexpr int DemoImageBlock = 8;
}  // namespace

std::shared_ptr<MifareClassic1K> MakeDemoCard(DemoCardKind kind, std::uint32_t number, bool sevenByteUid) {
  // b(shift) takes one byte of number. A 4-byte UID keeps only the low three bytes, so number 1
  // gives C3 00 00 01 with a BCC of C2. A 7-byte UID holds all four bytes, high byte first.
  const auto b = [&](int shift) { return static_cast<std::uint8_t>(number >> shift); };
  std::vector<std::uint8_t> uid = sevenByteUid ? std::vector<std::uint8_t>{0x04, 0x5A, 0x3C, b(24), b(16), b(8), b(0)}
                                               : std::vector<std::uint8_t>{0xC3, b(16), b(8), b(0)};
  auto card = std::make_shared<MifareClassic1K>(std::move(uid));
  switch (kind) {
    case DemoCardKind::Blank: break;
    case DemoCardKind::Technological: {
      // Written before: a configuration image (the editor's start values) in blocks 8 to 10 and
      // the technological sector's keys and access bytes in its trailer. The bytes are spelled
      // out so that the simulator does not depend on the code it is there to test.
      static constexpr std::uint8_t image[3][16] = {
          {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x17, 0x01, 0x0C, 0x01, 0x00, 0x00, 0x01},
          {0x00, 0x0A, 0x01, 0x00, 0x00, 0x0A, 0x32, 0x00, 0x01, 0x80, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00},
          {0x00, 0x00, 0x21, 0x25, 0xA5, 0x3C, 0x71, 0xE0, 0x58, 0x9B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      };
      static constexpr TMfcKey keyA = {'H', 'E', 'L', 'M', 'I', 'X'};
      static constexpr TMfcKey keyB = {'H', 'e', 'l', 'M', 'i', 'x'};
      // These bytes decode to condition 100 for blocks 8 to 10 (read with A or B, write with B)
      // and 011 for the trailer. Under 011, key B is unreadable and therefore usable, and only key
      // B may change the keys and access bits.
      static constexpr std::array<std::uint8_t, 4> access = {0x78, 0x77, 0x88, 0x69};
      for (int i = 0; i < 3; ++i) {
        TMfcBlock data{};
        std::copy_n(image[i], 16, data.begin());
        card->SetBlock(DemoImageBlock + i, data);
      }
      // This is sector 2, since block 8 divided by 4 sectors' worth of blocks gives 2.
      card->SetTrailer(DemoImageBlock / MifareClassic1K::BlocksPerSector, keyA, access, keyB);
      break;
    }
    case DemoCardKind::ForeignKeys: {
      static constexpr TMfcKey keyA = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
      static constexpr TMfcKey keyB = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
      // The conditions are the same as on the technological card and only the user byte differs.
      // The point of this card is that neither key matches.
      static constexpr std::array<std::uint8_t, 4> access = {0x78, 0x77, 0x88, 0x00};
      TMfcBlock data;
      data.fill(0x5E);
      // All three data blocks get the same filler, so reading any of them with the foreign keys
      // shows the same bytes.
      for (int i = 0; i < 3; ++i) card->SetBlock(DemoImageBlock + i, data);
      card->SetTrailer(DemoImageBlock / MifareClassic1K::BlocksPerSector, keyA, access, keyB);
      break;
    }
  }
  return card;
}

void DemoCardTray::Lay(TDemoCard kind) {
  const auto simKind = kind == TDemoCard::Written   ? DemoCardKind::Technological
                       : kind == TDemoCard::Foreign ? DemoCardKind::ForeignKeys
                                                    : DemoCardKind::Blank;
  // FNumber counts up from 1, so consecutive cards differ. The UIDs are always 4 bytes, so they
  // repeat once the counter passes the low 24 bits.
  FReader.Lay(MakeDemoCard(simKind, FNumber++));
}

}  // namespace zat::sim
