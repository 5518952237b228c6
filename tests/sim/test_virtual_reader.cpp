// SPDX-License-Identifier: Apache-2.0
#include "link/CRC_8.h"
#include "link/FrameCodec.h"
#include "reader/ReaderCommands.h"
#include "sim/VirtualReader.h"

#include <gtest/gtest.h>

using namespace zat;
using namespace zat::sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A request packet is the data length as two bytes, low byte first, then command, parameter and
// data. FrameRequest wraps it into buf and returns the frame length; the CRC it reports is not
// used here.
Bytes requestFrame(std::uint8_t command, std::uint8_t param, const Bytes& data) {
  Bytes packet = {static_cast<std::uint8_t>(data.size() & 0xFF), static_cast<std::uint8_t>(data.size() >> 8), command,
                  param};
  packet.insert(packet.end(), data.begin(), data.end());
  std::array<std::uint8_t, TxBufferSize> buf{};
  std::uint8_t crc = 0;
  const auto n = FrameRequest(packet, buf, crc);
  return Bytes(buf.begin(), buf.begin() + static_cast<long>(n));
}

// The packets of the reply frames in a reader's output.
std::vector<Bytes> replies(const std::vector<Transmission>& out) {
  std::vector<Bytes> packets;
  // One collector serves the whole output, so a frame split across transmissions is still put
  // together. Only GoodFrame events yield packets.
  ReplyCollector c;
  for (const auto& t : out)
    for (auto b : t.bytes)
      if (c.Feed(b) == ReplyCollector::Event::GoodFrame) packets.emplace_back(c.Packet().begin(), c.Packet().end());
  return packets;
}

}  // namespace

// Fed one byte at a time, the ident request still gives exactly one reply, whose packet is 16
// bytes long.
TEST(VirtualReader, ParsesRequestsInAnyPiecesAndIgnoresBadFrames) {
  VirtualReader r;
  auto f = requestFrame(cmd::GetIdent, 0, {});
  std::vector<Transmission> out;
  for (auto b : f) {
    auto part = r.Receive(Bytes{b});
    out.insert(out.end(), part.begin(), part.end());
  }
  ASSERT_EQ(replies(out).size(), 1u);
  EXPECT_EQ(replies(out)[0].size(), 16u);

  auto bad = f;
  bad[5] ^= 0x01;  // CRC
  EXPECT_TRUE(r.Receive(bad).empty());
  EXPECT_TRUE(r.Receive(Bytes{0x01, 0x02, 0xFD}).empty());    // no start byte
  EXPECT_TRUE(r.Receive(requestFrame(0x99, 0, {})).empty());  // unknown command
  EXPECT_EQ(r.Requests().size(), 2u);                         // the ident request and the unknown one
}

// status is byte 2 of the first reply packet, or -1 when there is no reply. From the sequence:
// blocks are refused before BootStart, must be numbered from 0, and may not exceed 512 bytes. A
// short block ends the image, and the image is the accepted blocks in order.
TEST(VirtualReader, FirmwareIsRecordedAndItsSequenceChecked) {
  VirtualReader r;
  auto status = [&](std::uint8_t c, std::uint8_t p, const Bytes& d) {
    auto rep = replies(r.Receive(requestFrame(c, p, d)));
    return rep.empty() ? -1 : rep[0][2];
  };
  EXPECT_EQ(status(cmd::BootBlock, 0, Bytes(512, 1)), BootNotStarted);
  EXPECT_EQ(status(cmd::BootStart, 0, {'a', '.', 'k', 'f', 'w', 0}), 0);
  EXPECT_EQ(status(cmd::BootBlock, 1, Bytes(512, 1)), BootBadBlockNumber);
  EXPECT_EQ(status(cmd::BootBlock, 0, Bytes(512, 0xFF)), 0);
  EXPECT_EQ(status(cmd::BootBlock, 1, Bytes(600, 2)), BootBadBlockSize);
  EXPECT_EQ(status(cmd::BootBlock, 1, Bytes(100, 0xFA)), 0);
  EXPECT_EQ(status(cmd::BootBlock, 2, Bytes(100, 3)), BootBadBlockSize);  // after a short block
  EXPECT_EQ(status(cmd::BootFinish, 0, {}), 0);
  const auto fw = r.Firmware();
  EXPECT_EQ(fw.name, "a.kfw");
  EXPECT_TRUE(fw.finished);
  Bytes expect(512, 0xFF);
  expect.insert(expect.end(), 100, 0xFA);
  EXPECT_EQ(fw.image, expect);
  EXPECT_EQ(fw.blockSizes, (std::vector<std::size_t>{512, 100}));
}

// A 62-byte configuration sent with SetConfig is stored as given, and ResetConfig restores
// Defaults(). Reply data starts after the 4-byte packet header, so a 124-byte GetProduction packet
// carries 120 bytes, which are compared with Production().
TEST(VirtualReader, ConfigurationCommands) {
  VirtualReader r;
  std::array<std::uint8_t, 62> cfg{};
  cfg.fill(0x42);
  Bytes data(cfg.begin(), cfg.end());
  ASSERT_EQ(replies(r.Receive(requestFrame(cmd::SetConfig, 0, data))).size(), 1u);
  EXPECT_EQ(r.Config(), cfg);
  auto rep = replies(r.Receive(requestFrame(cmd::GetConfig, 0, {})));
  ASSERT_EQ(rep.size(), 1u);
  EXPECT_EQ(Bytes(rep[0].begin() + 4, rep[0].end()), data);
  replies(r.Receive(requestFrame(cmd::ResetConfig, 0, {})));
  EXPECT_EQ(r.Config(), r.Defaults());
  rep = replies(r.Receive(requestFrame(cmd::GetProduction, 0, {})));
  ASSERT_EQ(rep.size(), 1u);
  EXPECT_EQ(rep[0].size(), 124u);
  const auto prod = r.Production();
  EXPECT_TRUE(std::equal(prod.begin(), prod.end(), rep[0].begin() + 4));
}
