// SPDX-License-Identifier: Apache-2.0
#pragma once
// The commands spoken to a reader. Each routine fills a packet, sends it over the open link and
// returns (and keeps in LastResult) the result code: the link's own code, or for the bootloader
// commands 32 to 34 the status byte of the reader's reply.
#include "link/PortInterface.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zat {

inline constexpr std::size_t PacketHeaderSize = 4;
inline constexpr std::size_t PacketDataSize = 1024;

// Request and reply packet: 16-bit little-endian data length, command (the status in a bootloader
// reply), parameter, data.
struct TReaderPacket {
  std::array<std::uint8_t, PacketHeaderSize + PacketDataSize> Bytes{};

  std::uint16_t Length() const { return static_cast<std::uint16_t>(Bytes[0] | (Bytes[1] << 8)); }
  void SetLength(std::uint16_t n) {
    Bytes[0] = static_cast<std::uint8_t>(n & 0xFF);
    Bytes[1] = static_cast<std::uint8_t>(n >> 8);
  }
  std::uint8_t Command() const { return Bytes[2]; }
  void SetCommand(std::uint8_t c) { Bytes[2] = c; }
  std::uint8_t Param() const { return Bytes[3]; }
  void SetParam(std::uint8_t p) { Bytes[3] = p; }
  std::span<std::uint8_t, PacketDataSize> Data() { return std::span(Bytes).subspan<PacketHeaderSize>(); }
  std::span<const std::uint8_t, PacketDataSize> Data() const { return std::span(Bytes).subspan<PacketHeaderSize>(); }
};

namespace cmd {
inline constexpr std::uint8_t GetIdent = 0x10;
inline constexpr std::uint8_t GetConfig = 0x14;
inline constexpr std::uint8_t SetConfig = 0x15;
inline constexpr std::uint8_t ResetConfig = 0x18;
inline constexpr std::uint8_t BootStart = 0x20;
inline constexpr std::uint8_t BootBlock = 0x21;
inline constexpr std::uint8_t BootFinish = 0x22;
inline constexpr std::uint8_t BootRun = 0x23;
inline constexpr std::uint8_t GetProduction = 0x29;
}  // namespace cmd

inline constexpr std::size_t IdentSize = 12;
inline constexpr std::size_t ConfigSize = 62;
inline constexpr std::size_t ProductionSize = 120;
inline constexpr std::size_t BootBlockSize = 512;

class TReaderCommands {
 public:
  explicit TReaderCommands(TInterfList& link) : FLink(link) {}

  // Sent in the given packet; the reply lands in it.
  int CmdGetIdent(TReaderPacket& packet);
  int CmdGetConfig(TReaderPacket& packet);
  int CmdGetProduction(TReaderPacket& packet);
  // Sent from a copy: the caller's packet keeps its request (SetConfig keeps the caller's length).
  int CmdSetConfig(const TReaderPacket& packet);
  int CmdResetConfig(const TReaderPacket& packet);
  // Bootloader: the firmware name (single-byte text) with a zero byte after it.
  int CmdBootStart(std::string_view name);
  // Sends the low 8 bits of the block number; bytes holds 1 to 512 bytes.
  int CmdBootBlock(int blockNumber, std::span<const std::uint8_t> bytes);
  int CmdBootFinish();
  // Always 0: the reader may start its application without answering. LastResult keeps the code.
  int CmdBootRun();

  int LastResult = 0;

 private:
  int Exchange(TReaderPacket& packet, bool statusReply);
  int Simple(TReaderPacket& packet, std::uint8_t command);

  TInterfList& FLink;
  TReaderPacket FOwn;  // packet of the routines that do not work in the caller's
};

}  // namespace zat
