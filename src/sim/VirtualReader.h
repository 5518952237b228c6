// SPDX-License-Identifier: Apache-2.0
#pragma once
// A reader in software: it parses request frames from the bytes a host writes and answers every
// command of the command set. It keeps an identification block, a configuration, a production
// image, its factory defaults and the last firmware it received, and it can be told to misbehave
// (drop, delay or corrupt replies, send noise, answer a bootloader status) so that every path of
// the host can be shown without hardware.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zat::sim {

// Bytes the reader sends, and how long after the request's last byte it starts sending them.
struct Transmission {
  std::chrono::microseconds delay{0};
  std::vector<std::uint8_t> bytes;
};

// Status values the bootloader answers when the host breaks its sequence.
inline constexpr std::uint8_t BootNotStarted = 0x41;
inline constexpr std::uint8_t BootBadBlockNumber = 0x42;
inline constexpr std::uint8_t BootBadBlockSize = 0x43;

struct ReceivedRequest {
  std::uint8_t command = 0;
  std::uint8_t param = 0;
  std::vector<std::uint8_t> data;
};

struct FirmwareRecord {
  std::string name;                 // as sent with the start request, without its zero byte
  std::vector<std::uint8_t> image;  // the blocks' bytes, in order
  std::vector<std::size_t> blockSizes;
  bool started = false;
  bool finished = false;
  bool applicationStarted = false;
};

class VirtualReader {
 public:
  VirtualReader();

  // Bytes written by the host, in pieces of any size. Returns what the reader sends back.
  std::vector<Transmission> Receive(std::span<const std::uint8_t> bytes);

  // The reader's state.
  std::array<std::uint8_t, 12> Ident() const;
  std::array<std::uint8_t, 62> Config() const;
  std::array<std::uint8_t, 120> Production() const;
  std::array<std::uint8_t, 62> Defaults() const;
  void SetIdent(const std::array<std::uint8_t, 12>& ident);
  void SetConfig(const std::array<std::uint8_t, 62>& config);
  // The serial number in the identification (little-endian, as the reader keeps it) and the
  // name at the start of the configuration (at most 20 bytes, zero-padded).
  void SetSerialNumber(std::int32_t number);
  void SetName(std::string_view name);
  void SetProduction(const std::array<std::uint8_t, 120>& production);
  void SetDefaults(const std::array<std::uint8_t, 62>& defaults);
  FirmwareRecord Firmware() const;
  // The requests received so far (the last few thousand), oldest first.
  std::vector<ReceivedRequest> Requests() const;
  void ClearRequests();

  // Faults. Counts apply to the next replies the reader would send.
  void DropReplies(int count, int after = 0);  // the next count replies after the next `after`
  // Answers command with these data bytes (of any length) instead of its own.
  void OverrideReply(std::uint8_t command, std::vector<std::uint8_t> data);
  void CorruptReplies(int count);  // wrong CRC byte
  void SetReplyDelay(std::chrono::microseconds delay);
  void SendNoiseBeforeNextReply(std::vector<std::uint8_t> noise);
  void SetBootStartStatus(std::uint8_t status);             // refuse the firmware name
  void FailBootBlock(int blockIndex, std::uint8_t status);  // by full block index, from 0
  void SetBootFinishStatus(std::uint8_t status);
  void SetBootFinishDelay(std::chrono::microseconds delay);  // the finish's reply comes this late
  void SetAnswersBootRun(bool answers);
  // Acknowledges configuration writes but keeps these bytes (offsets in the 62-byte block) as
  // they were, like a reader whose settings memory fails.
  void KeepConfigBytes(std::vector<std::size_t> offsets);
  void ClearFaults();

 private:
  void HandleFrame(std::vector<Transmission>& out);
  void Reply(std::vector<Transmission>& out, std::uint8_t command, std::uint8_t param,
             std::span<const std::uint8_t> data);
  std::uint8_t BootBlock(std::uint8_t param, std::span<const std::uint8_t> data);

  mutable std::mutex FMutex;
  // Request parser.
  bool FInFrame = false;
  std::vector<std::uint8_t> FFrame;

  std::array<std::uint8_t, 12> FIdent{};
  std::array<std::uint8_t, 62> FConfig{};
  std::array<std::uint8_t, 120> FProduction{};
  std::array<std::uint8_t, 62> FDefaults{};
  FirmwareRecord FFirmware;
  int FNextBlock = 0;
  std::deque<ReceivedRequest> FRequests;

  int FDrop = 0;
  int FDropAfter = 0;
  std::map<std::uint8_t, std::vector<std::uint8_t>> FOverride;
  int FCorrupt = 0;
  std::chrono::microseconds FDelay{0};
  std::vector<std::uint8_t> FNoise;
  std::uint8_t FBootStartStatus = 0;
  std::optional<std::pair<int, std::uint8_t>> FFailBlock;
  std::uint8_t FBootFinishStatus = 0;
  std::chrono::microseconds FBootFinishDelay{0};
  bool FAnswersBootRun = true;
  std::vector<std::size_t> FKeptConfigBytes;
};

// Frames a reply packet as the reader does: FC, escaped packet and CRC, FE.
std::vector<std::uint8_t> FrameReply(std::span<const std::uint8_t> packet);

}  // namespace zat::sim
