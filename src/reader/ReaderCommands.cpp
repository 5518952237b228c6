// SPDX-License-Identifier: Apache-2.0
#include "reader/ReaderCommands.h"

#include <algorithm>
#include <cstring>

namespace zat {

int TReaderCommands::Exchange(TReaderPacket& packet, bool statusReply) {
  // Sends the 4 header bytes plus the packet's data length. The reply lands in the same packet.
  // For bootloader commands a successful send is replaced by the command byte, which the reply
  // overwrites with its status. LastResult is updated on every call, success or not.
  int dlen = static_cast<int>(PacketHeaderSize) + packet.Length();
  int r = FLink.Send(packet.Bytes, dlen);
  // Fewer than 3 reply bytes leave the request's own command code there, which counts as failure.
  if (statusReply && r == ResultOk) r = packet.Command();
  LastResult = r;
  return r;
}

int TReaderCommands::Simple(TReaderPacket& packet, std::uint8_t command) {
  packet.SetCommand(command);
  // Parameter and length are zeroed, so only the 4 header bytes go out.
  packet.SetParam(0);
  packet.SetLength(0);
  return Exchange(packet, false);
}

int TReaderCommands::CmdGetIdent(TReaderPacket& packet) { return Simple(packet, cmd::GetIdent); }
int TReaderCommands::CmdGetConfig(TReaderPacket& packet) { return Simple(packet, cmd::GetConfig); }
int TReaderCommands::CmdGetProduction(TReaderPacket& packet) { return Simple(packet, cmd::GetProduction); }

int TReaderCommands::CmdSetConfig(const TReaderPacket& packet) {
  // The request is built in FOwn, so the caller's packet is untouched by the reply. The data
  // length stays as the caller set it.
  FOwn = packet;
  FOwn.SetCommand(cmd::SetConfig);
  FOwn.SetParam(0);
  return Exchange(FOwn, false);
}

int TReaderCommands::CmdResetConfig(const TReaderPacket& packet) {
  // After the copy, Simple zeroes the length, so only the header is sent; the caller's packet
  // keeps its contents.
  FOwn = packet;
  return Simple(FOwn, cmd::ResetConfig);
}

int TReaderCommands::CmdBootStart(std::string_view name) {
  // The name and its zero byte must fit the data field.
  const auto n = std::min(name.size(), PacketDataSize - 1);
  FOwn.SetCommand(cmd::BootStart);
  FOwn.SetParam(0);
  std::memcpy(FOwn.Data().data(), name.data(), n);
  FOwn.Data()[n] = 0;
  FOwn.SetLength(static_cast<std::uint16_t>(n + 1));
  return Exchange(FOwn, true);
}

int TReaderCommands::CmdBootBlock(int blockNumber, std::span<const std::uint8_t> bytes) {
  const auto n = std::min(bytes.size(), PacketDataSize);
  FOwn.SetCommand(cmd::BootBlock);
  // Only the low byte goes out, so block 256 is sent as block 0.
  FOwn.SetParam(static_cast<std::uint8_t>(blockNumber & 0xFF));
  std::memcpy(FOwn.Data().data(), bytes.data(), n);
  FOwn.SetLength(static_cast<std::uint16_t>(n));
  return Exchange(FOwn, true);
}

int TReaderCommands::CmdBootFinish() {
  FOwn.SetCommand(cmd::BootFinish);
  FOwn.SetParam(0);
  FOwn.SetLength(0);
  return Exchange(FOwn, true);
}

int TReaderCommands::CmdBootRun() {
  FOwn.SetCommand(cmd::BootRun);
  FOwn.SetParam(0);
  FOwn.SetLength(0);
  // The send's result stays only in LastResult.
  Exchange(FOwn, false);
  return 0;
}

}  // namespace zat
