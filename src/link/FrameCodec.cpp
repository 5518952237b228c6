// SPDX-License-Identifier: Apache-2.0
#include "link/FrameCodec.h"

#include "link/CRC_8.h"

#include <cstring>

namespace zat {

std::size_t EncodeBuffer(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::size_t& count) {
  const std::size_t n = count < src.size() ? count : src.size();
  std::size_t out = 0;
  std::size_t taken = 0;
  for (; taken < n; ++taken) {
    const std::uint8_t b = src[taken];
    if (b >= FrameEscape) {
      if (out + 2 > dst.size()) break;
      dst[out++] = FrameEscape;
      dst[out++] = static_cast<std::uint8_t>(b & 0x0F);
    } else {
      if (out + 1 > dst.size()) break;
      dst[out++] = b;
    }
  }
  count = out;
  return taken;
}

std::size_t FrameRequest(std::span<const std::uint8_t> packet, std::span<std::uint8_t, TxBufferSize> frame,
                         std::uint8_t& crc) {
  if (packet.size() > MaxPacketSize) return 0;
  std::array<std::uint8_t, WorkAreaSize> work;
  std::memcpy(work.data(), packet.data(), packet.size());
  crc = Crc8(packet);
  work[packet.size()] = crc;
  std::size_t count = packet.size() + 1;
  // The buffer holds 2 * WorkAreaSize bytes between the framing bytes, so every byte fits.
  EncodeBuffer(std::span<const std::uint8_t>(work.data(), packet.size() + 1), frame.subspan(1, TxBufferSize - 2),
               count);
  frame[0] = RequestStart;
  frame[count + 1] = RequestEnd;
  return count + 2;
}

void ReplyCollector::DecodeBuffer() noexcept {
  int out = 0;
  for (int i = 0; i < BufPtr; ++i) {
    std::uint8_t b = RBuffer[static_cast<std::size_t>(i)];
    if (b == FrameEscape) {
      ++i;
      // An escape in the last cell of a full buffer has no byte after it: take 0, as after an
      // escape that ends a shorter frame (the buffer is zeroed at every start byte).
      const std::uint8_t next = i < static_cast<int>(RxBufferSize) ? RBuffer[static_cast<std::size_t>(i)] : 0;
      b = static_cast<std::uint8_t>(next + 0xF0);
    }
    RBuffer[static_cast<std::size_t>(out++)] = b;
  }
  BufPtr = out;
}

bool ReplyCollector::ReceiveCrcOk() const noexcept { return Crc8(Packet()) == 0; }

ReplyCollector::Event ReplyCollector::Finish() noexcept {
  DecodeBuffer();
  if (!ReceiveCrcOk()) return Event::BadFrame;
  --BufPtr;  // drop the CRC byte
  return Event::GoodFrame;
}

}  // namespace zat
