// SPDX-License-Identifier: Apache-2.0
// A stand-in for the desktop reader's driver library, loaded by path in the tests: a DT-K41 with
// a 7-byte-UID card written before as a technological card, so that only the right arguments in
// the right places get a card written. Built once with all ten entry points and once
// (FAKE_DTK40_PARTIAL) without MfcWriteBlock, HaltA and the optional MfcReadBlock.
#include "platform/DTK40.h"

#include <cstring>
#include <type_traits>

namespace {

constexpr std::uint8_t Uid[7] = {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
std::uint8_t gWritten[64][16];
bool gWasWritten[64];
bool gAuthenticated = false;  // with key B: may write
bool gReadOnly = false;       // with key A: may read

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT std::uint16_t Enumerate() { return 1; }

FAKE_EXPORT std::uint16_t GetFirstReader(char* text, std::uint16_t size) {
  if (size != 64) return 1;
  std::strcpy(text, "fake DT-K41");
  return 0;
}

FAKE_EXPORT std::uint16_t OpenByNum(std::uint16_t reader) { return reader == 0 ? 0 : 1; }

FAKE_EXPORT std::uint16_t GetReaderSerialStr(std::uint16_t reader, char* text) {
  if (reader != 0) return 1;
  std::strcpy(text, "8412345678");
  return 0;
}

FAKE_EXPORT std::uint16_t CloseByNum(std::uint16_t) { return 0; }

FAKE_EXPORT std::uint16_t RfFieldControl(std::uint8_t value) { return value == 2 ? 0 : 1; }

FAKE_EXPORT std::uint16_t ActivateCardA3Ex(std::uint8_t* uidLength, std::uint8_t* uid, std::uint8_t* atqa,
                                           std::uint8_t* sak, std::uint8_t* extra) {
  *uidLength = sizeof Uid;
  std::memcpy(uid, Uid, sizeof Uid);
  atqa[0] = 0x44;
  atqa[1] = 0x00;
  *sak = 0x08;
  *extra = 0;
  gAuthenticated = false;
  gReadOnly = false;
  return 0;
}

// Only the technological keys on block 8, over UID bytes 3-6, open the card: key B to write,
// key A to read.
FAKE_EXPORT std::uint16_t MfcAuthenticateKey(std::uint16_t block, std::uint8_t keyType, const std::uint8_t* uid,
                                             const std::uint8_t* key) {
  const bool uidRight = block == 8 && std::memcmp(uid, Uid + 3, 4) == 0;
  gAuthenticated = uidRight && keyType == 0x0B && std::memcmp(key, "HelMix", 6) == 0;
  gReadOnly = uidRight && keyType == 0x0A && std::memcmp(key, "HELMIX", 6) == 0;
  return gAuthenticated || gReadOnly ? 0 : 1;
}

#ifndef FAKE_DTK40_PARTIAL
FAKE_EXPORT std::uint16_t MfcWriteBlock(std::uint16_t block, const std::uint8_t* data) {
  if (!gAuthenticated || block < 8 || block > 11) return 1;
  std::memcpy(gWritten[block], data, 16);
  gWasWritten[block] = true;
  return 0;
}

FAKE_EXPORT std::uint16_t MfcReadBlock(std::uint16_t block, std::uint8_t* data) {
  if (!(gAuthenticated || gReadOnly) || block < 8 || block > 11 || !gWasWritten[block]) return 1;
  std::memcpy(data, gWritten[block], 16);
  if (block == 11) {  // keys never read back
    std::memset(data, 0, 6);
    std::memset(data + 10, 0, 6);
  }
  return 0;
}

FAKE_EXPORT std::uint16_t HaltA() {
  gAuthenticated = false;
  gReadOnly = false;
  return 0;
}
#endif

// For the test: what was written to a block (1), or nothing (0).
FAKE_EXPORT int FakeWritten(int block, std::uint8_t* out) {
  if (block < 0 || block >= 64 || !gWasWritten[block]) return 0;
  std::memcpy(out, gWritten[block], 16);
  return 1;
}

// The entry points have the types the seam calls them through.
static_assert(std::is_same_v<decltype(&Enumerate), zat::dtk40abi::EnumerateFn>);
static_assert(std::is_same_v<decltype(&GetFirstReader), zat::dtk40abi::GetFirstReaderFn>);
static_assert(std::is_same_v<decltype(&OpenByNum), zat::dtk40abi::OpenByNumFn>);
static_assert(std::is_same_v<decltype(&GetReaderSerialStr), zat::dtk40abi::GetReaderSerialStrFn>);
static_assert(std::is_same_v<decltype(&CloseByNum), zat::dtk40abi::CloseByNumFn>);
static_assert(std::is_same_v<decltype(&RfFieldControl), zat::dtk40abi::RfFieldControlFn>);
static_assert(std::is_same_v<decltype(&ActivateCardA3Ex), zat::dtk40abi::ActivateCardA3ExFn>);
static_assert(std::is_same_v<decltype(&MfcAuthenticateKey), zat::dtk40abi::MfcAuthenticateKeyFn>);
#ifndef FAKE_DTK40_PARTIAL
static_assert(std::is_same_v<decltype(&MfcWriteBlock), zat::dtk40abi::MfcWriteBlockFn>);
static_assert(std::is_same_v<decltype(&HaltA), zat::dtk40abi::HaltAFn>);
#endif
