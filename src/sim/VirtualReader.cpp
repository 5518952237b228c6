// SPDX-License-Identifier: Apache-2.0
#include "sim/VirtualReader.h"

#include "link/CRC_8.h"
#include "link/FrameCodec.h"

#include <algorithm>
#include <cstring>

namespace zat::sim {

namespace {
// The reader's side of the protocol: its packet layout and the commands it answers.
constexpr std::size_t PacketHeaderSize = 4;  // length (2, little-endian), command, parameter
// The full size of a firmware block: BootBlock accepts blocks of 1 to 512 bytes and treats any
// shorter block as the last one.
constexpr std::size_t BootBlockSize = 512;
namespace cmd {
// HandleFrame's switch answers these codes; any other command gets no reply unless OverrideReply
// has been given data for it.
constexpr std::uint8_t GetIdent = 0x10;
constexpr std::uint8_t GetConfig = 0x14;
constexpr std::uint8_t SetConfig = 0x15;
constexpr std::uint8_t ResetConfig = 0x18;
constexpr std::uint8_t BootStart = 0x20;
constexpr std::uint8_t BootBlock = 0x21;
constexpr std::uint8_t BootFinish = 0x22;
constexpr std::uint8_t BootRun = 0x23;
constexpr std::uint8_t GetProduction = 0x29;
}  // namespace cmd
}  // namespace

namespace {

// Once FRequests grows past this count, HandleFrame drops its oldest entry, so Requests() returns
// at most 4096 requests.
constexpr std::size_t RequestLogLimit = 4096;
// A request frame can hold at most a whole packet and its CRC, every byte escaped.
constexpr std::size_t MaxRequestFrame = 2 * WorkAreaSize;

// Serial 0721-23-12345.
constexpr std::array<std::uint8_t, 12> DemoIdent = {0x00, 0x00, 0x00, 0x07, 0x15, 0x39,
                                                    0x30, 0x00, 0x00, 0x02, 0x03, 0x00};

// Clears the 20 name bytes and copies at most 20 bytes of the name into them; name must be
// zero-terminated, and a name of 20 or more bytes is left without a zero byte.
void putName(std::array<std::uint8_t, 62>& config, const char* name) {
  std::memset(config.data(), 0, 20);
  std::memcpy(config.data(), name, std::min<std::size_t>(std::strlen(name), 20));
}

// The factory configuration (record bytes 54..115).
std::array<std::uint8_t, 62> factoryConfig() {
  // Bytes 0..19 hold the name, 20..55 the settings table and 56..61 the fixed tail; in record
  // offsets these are 54..73, 74..109 and 110..115.
  std::array<std::uint8_t, 62> c{};
  putName(c, "ZAT-10 virtual");
  constexpr std::array<std::uint8_t, 36> settings = {
      0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x17, 0x01, 0x0C, 0x01, 0x00, 0x00, 0x01, 0x00, 0x0A,
      0x01, 0x00, 0x00, 0x0A, 0x32, 0x00, 0x01, 0x80, 0x25, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x21, 0x25};
  std::copy(settings.begin(), settings.end(), c.begin() + 20);
  constexpr std::array<std::uint8_t, 6> fixed = {0xA5, 0x3C, 0x71, 0xE0, 0x58, 0x9B};
  std::copy(fixed.begin(), fixed.end(), c.begin() + 56);
  return c;
}

// What a reader in the field might hold: a 34-bit Wiegand reader at RS-485 address 5, with a few
// reserved bytes set so that a host that loses them shows it.
std::array<std::uint8_t, 62> fieldConfig() {
  auto c = factoryConfig();
  // Maps a record offset to an index in the 62-byte block, e.g. record byte 98 is c[44]; it is
  // only valid for offsets 54..115.
  auto at = [&](int recordOffset) -> std::uint8_t& { return c[static_cast<std::size_t>(recordOffset - 54)]; };
  at(83) = 31;    // last bit
  at(85) = 16;    // divider bit
  at(77) = 0x5A;  // reserved
  at(97) = 0x11;  // reserved
  at(98) = 5;     // RS-485 address
  // Record bytes 99..102 hold the bit rate as a little-endian 32-bit value: 00 C2 01 00 is
  // 0x0001C200, which is 115200.
  at(99) = 0x00;
  at(100) = 0xC2;
  at(101) = 0x01;
  at(102) = 0x00;  // 115200 bit/s
  at(103) = 1;     // Wiegand output
  at(104) = 0x61;  // Mifare, EM Marin, HID
  at(108) = 0x41;  // idle red, active blue
  return c;
}

std::array<std::uint8_t, 120> productionImage(const std::array<std::uint8_t, 12>& ident,
                                              const std::array<std::uint8_t, 62>& config) {
  std::array<std::uint8_t, 120> p{};
  std::copy(ident.begin(), ident.end(), p.begin());
  // Each byte is 0x30 plus its own index, e.g. p[12] is 0x3C and p[53] is 0x65.
  for (std::size_t i = 12; i < 54; ++i) p[i] = static_cast<std::uint8_t>(0x30 + i);  // test bench data
  std::copy(config.begin(), config.end(), p.begin() + 54);
  p[116] = 0x26;
  p[117] = 0x11;
  p[118] = 0x20;
  p[119] = 0x07;
  return p;
}

}  // namespace

// Appends the packet's CRC, escapes packet and CRC into a buffer sized for the worst case where
// every byte doubles, then trims it. count goes in as the number of bytes to encode and is read
// back as the encoded length. A 4-byte packet that needs no escapes gives 5 work bytes, a 12-byte
// buffer, and a 7-byte frame.
std::vector<std::uint8_t> FrameReply(std::span<const std::uint8_t> packet) {
  std::vector<std::uint8_t> work(packet.begin(), packet.end());
  work.push_back(Crc8(packet));
  std::vector<std::uint8_t> frame(2 * work.size() + 2);
  std::size_t count = work.size();
  EncodeBuffer(work, std::span(frame).subspan(1, frame.size() - 2), count);
  frame[0] = ReplyStart;
  frame[count + 1] = ReplyEnd;
  frame.resize(count + 2);
  return frame;
}

// The reader starts with the field configuration, while its defaults and production image hold the
// factory one, so a ResetConfig changes what GetConfig answers.
VirtualReader::VirtualReader() : FIdent(DemoIdent), FConfig(fieldConfig()), FDefaults(factoryConfig()) {
  FProduction = productionImage(FIdent, FDefaults);
}

// FInFrame and FFrame persist between calls, so a frame may arrive split over any number of calls.
// Bytes outside a frame are ignored, and a start byte inside a frame discards the partial frame
// and starts a new one. Replies from every frame completed in this call are returned in order.
std::vector<Transmission> VirtualReader::Receive(std::span<const std::uint8_t> bytes) {
  std::lock_guard lk(FMutex);
  std::vector<Transmission> out;
  for (std::uint8_t b : bytes) {
    if (b == RequestStart) {
      FInFrame = true;
      FFrame.clear();
    } else if (b == RequestEnd) {
      // An end byte outside a frame is ignored.
      if (FInFrame) HandleFrame(out);
      FInFrame = false;
    } else if (FInFrame) {
      // After an overlong frame, every byte up to the next start byte is dropped.
      if (FFrame.size() < MaxRequestFrame) FFrame.push_back(b);
      else FInFrame = false;  // too long: not a request of ours
    }
  }
  return out;
}

// A frame with a dangling escape, a failed CRC, or a length field that does not match is dropped
// silently: it is neither logged nor answered.
void VirtualReader::HandleFrame(std::vector<Transmission>& out) {
  std::vector<std::uint8_t> packet;
  for (std::size_t i = 0; i < FFrame.size(); ++i) {
    std::uint8_t b = FFrame[i];
    if (b == FrameEscape) {
      if (++i == FFrame.size()) return;
      // An escaped byte travels as its value minus 0xF0, so adding 0xF0 restores it.
      b = static_cast<std::uint8_t>(FFrame[i] + 0xF0);
    }
    packet.push_back(b);
  }
  // The packet needs at least the 4 header bytes plus the CRC byte. Crc8 over the payload together
  // with its trailing CRC byte must come out zero.
  if (packet.size() < PacketHeaderSize + 1 || Crc8(packet) != 0) return;
  packet.pop_back();
  // The length is little-endian: bytes 3E 00 mean 62 data bytes, so the packet, without its CRC,
  // must be exactly 66 bytes.
  const std::size_t len = packet[0] | (packet[1] << 8);
  if (packet.size() != PacketHeaderSize + len) return;
  const std::uint8_t command = packet[2];
  const std::uint8_t param = packet[3];
  const std::span<const std::uint8_t> data(packet.data() + PacketHeaderSize, len);

  // Logging comes before the override and the switch, so unknown commands and ignored writes show
  // up in Requests() too.
  FRequests.push_back({command, param, {data.begin(), data.end()}});
  if (FRequests.size() > RequestLogLimit) FRequests.pop_front();
  // An override takes precedence over every command, including the boot commands, whose state then
  // stays untouched. It answers with 0 in both the command and the param byte.
  if (auto it = FOverride.find(command); it != FOverride.end()) {
    Reply(out, command, 0, it->second);
    return;
  }

  switch (command) {
    case cmd::GetIdent: Reply(out, command, 0, FIdent); break;
    case cmd::GetConfig: Reply(out, command, 0, FConfig); break;
    case cmd::SetConfig:
      // A SetConfig of the wrong length leaves the configuration unchanged but is still
      // acknowledged.
      if (data.size() == FConfig.size()) {
        const auto old = FConfig;
        std::copy(data.begin(), data.end(), FConfig.begin());
        // Kept offsets beyond 61 are skipped.
        for (std::size_t i : FKeptConfigBytes)
          if (i < FConfig.size()) FConfig[i] = old[i];
      }
      Reply(out, command, 0, {});
      break;
    case cmd::ResetConfig:
      FConfig = FDefaults;
      Reply(out, command, 0, {});
      break;
    case cmd::GetProduction: Reply(out, command, 0, FProduction); break;
    // The name runs up to the first zero byte, or to the end of the data when there is none. Each
    // start discards the previous firmware record and resets the block counter. The reply carries
    // the status in its command byte.
    case cmd::BootStart: {
      const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
      FFirmware = FirmwareRecord{};
      FFirmware.name.assign(data.begin(), end);
      FNextBlock = 0;
      FFirmware.started = FBootStartStatus == 0;
      Reply(out, FBootStartStatus, 0, {});
      break;
    }
    // BootBlock's status goes in the command byte, and the block number is echoed in param.
    case cmd::BootBlock: Reply(out, BootBlock(param, data), param, {}); break;
    case cmd::BootFinish: {
      // Finishing without a successful start answers BootNotStarted, whatever FBootFinishStatus is
      // set to.
      std::uint8_t status = FFirmware.started ? FBootFinishStatus : BootNotStarted;
      if (status == 0) FFirmware.finished = true;
      // The finish delay replaces FDelay for this one reply only; when it is zero, the usual delay
      // applies.
      const auto usual = FDelay;
      if (FBootFinishDelay.count() > 0) FDelay = FBootFinishDelay;
      Reply(out, status, 0, {});
      FDelay = usual;
      break;
    }
    case cmd::BootRun:
      // The application counts as started even when no image was finished and when the reply is
      // suppressed.
      FFirmware.applicationStarted = true;
      if (FAnswersBootRun) Reply(out, 0, 0, {});
      break;
    default: break;  // unknown commands go unanswered
  }
}

// The order of the checks decides the status: not started or already finished, then a wrong
// number, then a bad size, then the injected failure. param carries only the low 8 bits of the
// index, so block 256 is sent as 0. After blocks of 512, 512 and 100 bytes, any further block gets
// BootBadBlockSize. An injected failure does not advance FNextBlock, so retrying that block fails
// again.
std::uint8_t VirtualReader::BootBlock(std::uint8_t param, std::span<const std::uint8_t> data) {
  if (!FFirmware.started || FFirmware.finished) return BootNotStarted;
  if (param != (FNextBlock & 0xFF)) return BootBadBlockNumber;
  // Only the last block may be short; a block after a short one breaks the image.
  const bool afterShort = !FFirmware.blockSizes.empty() && FFirmware.blockSizes.back() != BootBlockSize;
  if (data.empty() || data.size() > BootBlockSize || afterShort) return BootBadBlockSize;
  if (FFailBlock && FFailBlock->first == FNextBlock) return FFailBlock->second;
  FFirmware.image.insert(FFirmware.image.end(), data.begin(), data.end());
  FFirmware.blockSizes.push_back(data.size());
  ++FNextBlock;
  return 0;
}

// While FDropAfter is above zero, replies go out and FDrop waits. DropReplies(2, 1) sends the next
// reply, drops the two after it, then sends again. A dropped reply uses up neither the noise nor a
// corruption.
void VirtualReader::Reply(std::vector<Transmission>& out, std::uint8_t command, std::uint8_t param,
                          std::span<const std::uint8_t> data) {
  if (FDropAfter > 0) {
    --FDropAfter;
  } else if (FDrop > 0) {
    --FDrop;
    return;
  }
  std::vector<std::uint8_t> packet(PacketHeaderSize + data.size());
  packet[0] = static_cast<std::uint8_t>(data.size() & 0xFF);
  packet[1] = static_cast<std::uint8_t>(data.size() >> 8);
  packet[2] = command;
  packet[3] = param;
  std::copy(data.begin(), data.end(), packet.begin() + PacketHeaderSize);
  Transmission t;
  t.delay = FDelay;
  // Noise goes out once, in the same transmission as the next sent reply and ahead of its frame.
  t.bytes = std::move(FNoise);
  FNoise.clear();
  auto frame = FrameReply(packet);
  if (FCorrupt > 0) {
    --FCorrupt;
    // Flip a bit of the first packet byte: the frame stays well formed but fails its CRC.
    frame[1] ^= 0x01;
  }
  t.bytes.insert(t.bytes.end(), frame.begin(), frame.end());
  out.push_back(std::move(t));
}

std::array<std::uint8_t, 12> VirtualReader::Ident() const {
  std::lock_guard lk(FMutex);
  return FIdent;
}
std::array<std::uint8_t, 62> VirtualReader::Config() const {
  std::lock_guard lk(FMutex);
  return FConfig;
}
std::array<std::uint8_t, 120> VirtualReader::Production() const {
  std::lock_guard lk(FMutex);
  return FProduction;
}
std::array<std::uint8_t, 62> VirtualReader::Defaults() const {
  std::lock_guard lk(FMutex);
  return FDefaults;
}
void VirtualReader::SetIdent(const std::array<std::uint8_t, 12>& v) {
  std::lock_guard lk(FMutex);
  FIdent = v;
}
void VirtualReader::SetConfig(const std::array<std::uint8_t, 62>& v) {
  std::lock_guard lk(FMutex);
  FConfig = v;
}
// Writes ident bytes 5..8 little-endian, and negative numbers in two's complement: 258 (0x102)
// becomes 02 01 00 00.
void VirtualReader::SetSerialNumber(std::int32_t number) {
  std::lock_guard lk(FMutex);
  const auto u = static_cast<std::uint32_t>(number);
  for (std::size_t i = 0; i < 4; ++i) FIdent[5 + i] = static_cast<std::uint8_t>(u >> (8 * i));
}
// Takes the bytes as given, zero bytes included, and changes only FConfig, not the defaults or the
// production image.
void VirtualReader::SetName(std::string_view name) {
  std::lock_guard lk(FMutex);
  std::fill(FConfig.begin(), FConfig.begin() + 20, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 20), FConfig.begin());
}
void VirtualReader::SetProduction(const std::array<std::uint8_t, 120>& v) {
  std::lock_guard lk(FMutex);
  FProduction = v;
}
// The production image is not rebuilt; it keeps the configuration it was built with.
void VirtualReader::SetDefaults(const std::array<std::uint8_t, 62>& v) {
  std::lock_guard lk(FMutex);
  FDefaults = v;
}
FirmwareRecord VirtualReader::Firmware() const {
  std::lock_guard lk(FMutex);
  return FFirmware;
}

std::vector<ReceivedRequest> VirtualReader::Requests() const {
  std::lock_guard lk(FMutex);
  return {FRequests.begin(), FRequests.end()};
}
void VirtualReader::ClearRequests() {
  std::lock_guard lk(FMutex);
  FRequests.clear();
}

// Replaces any counts still pending rather than adding to them.
void VirtualReader::DropReplies(int count, int after) {
  std::lock_guard lk(FMutex);
  FDrop = count;
  FDropAfter = after;
}
// Lasts until ClearFaults; a later call for the same command replaces the data.
void VirtualReader::OverrideReply(std::uint8_t command, std::vector<std::uint8_t> data) {
  std::lock_guard lk(FMutex);
  FOverride[command] = std::move(data);
}
void VirtualReader::CorruptReplies(int count) {
  std::lock_guard lk(FMutex);
  FCorrupt = count;
}
void VirtualReader::SetReplyDelay(std::chrono::microseconds d) {
  std::lock_guard lk(FMutex);
  FDelay = d;
}
void VirtualReader::SendNoiseBeforeNextReply(std::vector<std::uint8_t> noise) {
  std::lock_guard lk(FMutex);
  FNoise = std::move(noise);
}
void VirtualReader::SetBootStartStatus(std::uint8_t s) {
  std::lock_guard lk(FMutex);
  FBootStartStatus = s;
}
// Only one block can fail at a time; a new call replaces the previous one.
void VirtualReader::FailBootBlock(int blockIndex, std::uint8_t status) {
  std::lock_guard lk(FMutex);
  FFailBlock = std::make_pair(blockIndex, status);
}
void VirtualReader::SetBootFinishStatus(std::uint8_t s) {
  std::lock_guard lk(FMutex);
  FBootFinishStatus = s;
}
void VirtualReader::SetBootFinishDelay(std::chrono::microseconds d) {
  std::lock_guard lk(FMutex);
  FBootFinishDelay = d;
}
void VirtualReader::SetAnswersBootRun(bool a) {
  std::lock_guard lk(FMutex);
  FAnswersBootRun = a;
}
// Restores every fault setting to its initial value, but keeps the ident, configuration, defaults,
// production image, firmware record, block counter and request log.
void VirtualReader::ClearFaults() {
  std::lock_guard lk(FMutex);
  FDrop = FDropAfter = FCorrupt = 0;
  FOverride.clear();
  FDelay = {};
  FNoise.clear();
  FBootStartStatus = FBootFinishStatus = 0;
  FBootFinishDelay = {};
  FFailBlock.reset();
  FAnswersBootRun = true;
  FKeptConfigBytes.clear();
}

void VirtualReader::KeepConfigBytes(std::vector<std::size_t> offsets) {
  std::lock_guard lk(FMutex);
  FKeptConfigBytes = std::move(offsets);
}

}  // namespace zat::sim
