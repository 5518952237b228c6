// SPDX-License-Identifier: Apache-2.0
#pragma once
// Framing of the reader protocol. A request is FB, the escaped packet and CRC, FD; a reply is
// FC ... FE. Every byte of 0xFA or above is sent as FA and its low nibble; on receipt, the byte
// after an FA is taken minus 16, so the reply side only gives FA, FC and FE a meaning.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zat {

inline constexpr std::uint8_t FrameEscape = 0xFA;
inline constexpr std::uint8_t RequestStart = 0xFB;
inline constexpr std::uint8_t ReplyStart = 0xFC;
inline constexpr std::uint8_t RequestEnd = 0xFD;
inline constexpr std::uint8_t ReplyEnd = 0xFE;

// A packet is a 4-byte header and up to 1024 data bytes.
inline constexpr std::size_t MaxPacketSize = 1028;
// Packet and CRC, unescaped.
inline constexpr std::size_t WorkAreaSize = MaxPacketSize + 1;
// Sized for the worst case, every byte escaped, so that no packet a caller can build overruns it
// (a firmware block full of 0xFF bytes needs 1036 bytes, more than the 1024 the reader protocol
// was first laid out with).
inline constexpr std::size_t TxBufferSize = 2 * WorkAreaSize + 2;
// Bytes collected between a reply's start and end bytes.
inline constexpr std::size_t RxBufferSize = 1024;

// Escapes src into dst. count comes in as the number of source bytes and goes out as the number
// of bytes written; the result is the number of source bytes taken. Never writes past dst: when
// dst is too small the encoding stops at the last source byte that still fits.
std::size_t EncodeBuffer(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t& count);

// Frames a request packet into frame: FB, escaped packet and CRC, FD. Returns the frame length,
// or 0 when the packet is empty of room (longer than MaxPacketSize); crc receives the packet's CRC.
std::size_t FrameRequest(std::span<const std::uint8_t> packet, std::span<std::uint8_t, TxBufferSize> frame,
                         std::uint8_t& crc);

// Collects reply bytes as they arrive and tests each finished frame against its CRC.
class ReplyCollector {
 public:
  enum class Event { None, GoodFrame, BadFrame };

  // One received byte. GoodFrame means Packet() holds a reply packet without its CRC byte.
  Event Feed(std::uint8_t b) noexcept {
    if (b == ReplyStart) {
      RBuffer.fill(0);
      BufPtr = 0;
      return Event::None;
    }
    if (b == ReplyEnd) return Finish();
    if (BufPtr < static_cast<int>(RxBufferSize)) {
      RBuffer[static_cast<std::size_t>(BufPtr++)] = b;
    } else {
      // An overlong frame starts over at the front of the buffer; it then fails its CRC.
      BufPtr = 0;
    }
    return Event::None;
  }

  std::span<const std::uint8_t> Packet() const noexcept { return {RBuffer.data(), static_cast<std::size_t>(BufPtr)}; }
  void Reset() noexcept { BufPtr = 0; }

  // Undoes the escapes of the first BufPtr bytes in place.
  void DecodeBuffer() noexcept;
  // True when the CRC over the first BufPtr bytes, the reply's CRC byte included, is 0.
  bool ReceiveCrcOk() const noexcept;

  std::array<std::uint8_t, RxBufferSize> RBuffer{};
  int BufPtr = 0;

 private:
  Event Finish() noexcept;
};

}  // namespace zat
