// SPDX-License-Identifier: Apache-2.0
#pragma once
// The desktop card reader seam: the ten calls of the DT-K40/DT-K41 driver library that the card
// writer uses, under the library's own names. Results are 16-bit, 0 is success (Enumerate
// gives a count). Backends: the driver library loaded by name (LoadDtk40) and the simulated
// desktop reader (sim/SimDesktopReader.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace zat {

using DtkResult = std::uint16_t;
inline constexpr DtkResult DtkOk = 0;

// The text buffer of GetFirstReader and GetReaderSerialStr.
inline constexpr std::size_t DtkTextSize = 64;
using TDtkText = std::array<char, DtkTextSize>;

// Key types of MfcAuthenticateKey.
inline constexpr std::uint8_t MfcKeyA = 0x0A;
inline constexpr std::uint8_t MfcKeyB = 0x0B;

// RfFieldControl: 0 off, 1 on, 2 off and on again (every card in the field restarts).
inline constexpr std::uint8_t RfFieldOff = 0;
inline constexpr std::uint8_t RfFieldOn = 1;
inline constexpr std::uint8_t RfFieldReset = 2;

inline constexpr std::size_t MaxUidSize = 10;
using TMfcKey = std::array<std::uint8_t, 6>;
using TMfcBlock = std::array<std::uint8_t, 16>;
using TAuthUid = std::array<std::uint8_t, 4>;

// What an activation reports. The writer reads only the UID; the other fields are the card's
// answers to the request and the select.
struct TCardActivation {
  std::uint8_t UidLength = 0;
  std::array<std::uint8_t, MaxUidSize> Uid{};
  std::array<std::uint8_t, 2> Atqa{};
  std::uint8_t Sak = 0;
  std::uint8_t Extra = 0;
};

class TDtk40 {
 public:
  virtual ~TDtk40() = default;

  // Number of desktop readers present.
  virtual std::uint16_t Enumerate() = 0;
  // Describes the first reader in text (passing its size); 0 when one is listed.
  virtual DtkResult GetFirstReader(TDtkText& text) = 0;
  virtual DtkResult OpenByNum(std::uint16_t reader) = 0;
  // The reader's serial number as zero-terminated single-byte text.
  virtual DtkResult GetReaderSerialStr(std::uint16_t reader, TDtkText& text) = 0;
  virtual DtkResult CloseByNum(std::uint16_t reader) = 0;
  virtual DtkResult RfFieldControl(std::uint8_t value) = 0;
  // Wakes and selects the card in the field; 0 and a UID length above 0 when there is one.
  virtual DtkResult ActivateCardA3Ex(TCardActivation& card) = 0;
  // uid: the four UID bytes the card computes its authentication over.
  virtual DtkResult MfcAuthenticateKey(std::uint16_t block, std::uint8_t keyType, const TAuthUid& uid,
                                       const TMfcKey& key) = 0;
  virtual DtkResult MfcWriteBlock(std::uint16_t block, const TMfcBlock& data) = 0;
  virtual DtkResult HaltA() = 0;

  // Reading a block back is optional: a library without MfcReadBlock cannot prove what it wrote.
  virtual bool HasMfcReadBlock() const { return false; }
  virtual DtkResult MfcReadBlock(std::uint16_t /*block*/, TMfcBlock& /*data*/) { return 1; }
};

// The library's C entry points as the seam calls them. Pointers lead to buffers of the sizes
// above; single-byte texts are zero-terminated.
#if defined(_WIN32)
#define ZAT_DTK40_CALL __stdcall
#else
#define ZAT_DTK40_CALL
#endif
namespace dtk40abi {
using EnumerateFn = std::uint16_t(ZAT_DTK40_CALL*)();
using GetFirstReaderFn = std::uint16_t(ZAT_DTK40_CALL*)(char* text, std::uint16_t size);
using OpenByNumFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t reader);
using GetReaderSerialStrFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t reader, char* text);
using CloseByNumFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t reader);
using RfFieldControlFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint8_t value);
using ActivateCardA3ExFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint8_t* uidLength, std::uint8_t* uid,
                                                          std::uint8_t* atqa, std::uint8_t* sak, std::uint8_t* extra);
using MfcAuthenticateKeyFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t block, std::uint8_t keyType,
                                                            const std::uint8_t* uid, const std::uint8_t* key);
using MfcWriteBlockFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t block, const std::uint8_t* data);
using HaltAFn = std::uint16_t(ZAT_DTK40_CALL*)();
using MfcReadBlockFn = std::uint16_t(ZAT_DTK40_CALL*)(std::uint16_t block, std::uint8_t* data);
}  // namespace dtk40abi

#if defined(_WIN32)
inline constexpr char Dtk40LibraryName[] = "DTK40.dll";
#else
inline constexpr char Dtk40LibraryName[] = "libDTK40.so";
#endif

struct TDtk40Load {
  std::unique_ptr<TDtk40> Library;  // empty: no desktop reader
  std::string Error;                // why not
};

// Loads the driver library (a bare name goes through the loader's search, a path is taken as
// it is) and binds all ten entry points. A missing library or entry point gives no library and
// the reason; nothing is called before every entry point was found.
TDtk40Load LoadDtk40(const std::string& nameOrPath = Dtk40LibraryName);

}  // namespace zat
