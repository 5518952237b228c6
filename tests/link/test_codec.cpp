// SPDX-License-Identifier: Apache-2.0
#include "link/CRC_8.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zat;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Returns only the bytes FrameRequest reports writing, and drops the CRC it hands back through its
// out-parameter. A packet that FrameRequest refuses gives a count of zero, so the result is an
// empty vector; the last check of WorstCaseFirmwareBlockFitsTheBuffer relies on this.
Bytes frame(const Bytes& packet) {
  std::array<std::uint8_t, TxBufferSize> buf{};
  std::uint8_t crc = 0;
  const auto n = FrameRequest(packet, buf, crc);
  return Bytes(buf.begin(), buf.begin() + static_cast<long>(n));
}

// Tally of one stream fed through a collector: the packet of each GoodFrame event in arrival
// order, and the number of BadFrame events.
struct Collected {
  std::vector<Bytes> good;
  int bad = 0;
};

// Feeds the stream one byte at a time and copies Packet() out at the GoodFrame event itself. The
// collector is passed in so a test can keep feeding the same one and inspect its state between
// calls.
Collected collect(const Bytes& stream, ReplyCollector& c) {
  Collected out;
  for (auto b : stream) {
    switch (c.Feed(b)) {
      case ReplyCollector::Event::GoodFrame: {
        auto p = c.Packet();
        out.good.emplace_back(p.begin(), p.end());
        break;
      }
      case ReplyCollector::Event::BadFrame: ++out.bad; break;
      case ReplyCollector::Event::None: break;
    }
  }
  return out;
}

// A fresh collector per stream, so no state from an earlier stream carries over.
Collected collect(const Bytes& stream) {
  ReplyCollector c;
  return collect(stream, c);
}

}  // namespace

TEST(Crc8, CheckValueAndTable) {
  const std::string digits = "123456789";
  // The characters are viewed as bytes to form the span Crc8 takes. The second call passes 0x00
  // explicitly and gets a different value than the default.
  EXPECT_EQ(Crc8({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}), 0xCD);
  EXPECT_EQ(Crc8({reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()}, 0x00), 0xA1);
  EXPECT_EQ(Crc8Table[1], 0x5E);
  EXPECT_EQ(Crc8Table[0x80], 0x8C);
  // An empty input gives 0x5A, the CRC byte that a frame holding an empty packet carries, as the
  // ReplyCollector case FC 5A FE shows.
  EXPECT_EQ(Crc8({}), 0x5A);
}

// For every length from 0 to 299, the CRC over a packet followed by its own CRC byte is 0.
TEST(Crc8, PacketFollowedByItsCrcGivesZero) {
  Bytes p;
  for (int len = 0; len < 300; ++len) {
    const auto crc = Crc8(p);
    Bytes q = p;
    q.push_back(crc);
    ASSERT_EQ(Crc8(q), 0) << "length " << len;
    // The packet grows by one byte only after each check, so the first round covers the empty
    // packet.
    p.push_back(static_cast<std::uint8_t>(len * 37 + 11));
  }
}

// Each frame is FB, the packet, its CRC and FD, with any byte from FA to FF sent as FA followed by
// the value minus F0. The packet's 0xFF in the third case becomes FA 0F, and in the fourth case
// the CRC, 0xFF, becomes FA 0F the same way.
TEST(FrameRequest, WorkedExamples) {
  struct Case {
    Bytes packet;
    Bytes frame;
  } cases[] = {
      {{0x00, 0x00, 0x10, 0x00}, {0xFB, 0x00, 0x00, 0x10, 0x00, 0x2F, 0xFD}},
      {{0x00, 0x00, 0x14, 0x00}, {0xFB, 0x00, 0x00, 0x14, 0x00, 0x14, 0xFD}},
      {{0x01, 0x00, 0x21, 0x00, 0xFF}, {0xFB, 0x01, 0x00, 0x21, 0x00, 0xFA, 0x0F, 0xEF, 0xFD}},
      // The CRC itself is escaped.
      {{0x01, 0x00, 0x21, 0x00, 0x76}, {0xFB, 0x01, 0x00, 0x21, 0x00, 0x76, 0xFA, 0x0F, 0xFD}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame(c.packet), c.frame);
}

TEST(FrameRequest, EscapesEveryReservedValueAndNothingElse) {
  Bytes packet;
  for (int v = 0; v < 256; ++v) packet.push_back(static_cast<std::uint8_t>(v));
  const auto f = frame(packet);
  // Six reserved values in the packet, plus the CRC if it is one of them.
  const auto crc = Crc8(packet);
  // The size is 256 packet bytes, one CRC byte, two framing bytes, one extra byte for each of the
  // six values FA to FF, and one more if the CRC falls in that range.
  EXPECT_EQ(f.size(), packet.size() + 1 + 2 + 6 + (crc >= 0xFA ? 1 : 0));
  // Between the start and end bytes, no byte may be FB or above, and FA may appear only as an
  // escape lead followed by 0A to 0F. Stepping i past the escaped byte keeps it from being checked
  // as a lead itself.
  for (std::size_t i = 1; i + 1 < f.size(); ++i) {
    ASSERT_LT(f[i], 0xFB) << "byte " << i;
    if (f[i] == 0xFA) {
      ASSERT_GE(f[i + 1], 0x0A);
      ASSERT_LE(f[i + 1], 0x0F);
      ++i;
    }
  }
  EXPECT_EQ(f.front(), 0xFB);
  EXPECT_EQ(f.back(), 0xFD);
}

TEST(FrameRequest, PlainPacketFramesToLengthPlusThree) {
  const Bytes packet = {0x3E, 0x00, 0x15, 0x00, 0x01, 0x02, 0x03};
  ASSERT_LT(Crc8(packet), 0xFA);
  EXPECT_EQ(frame(packet).size(), packet.size() + 3);
}

TEST(FrameRequest, WorstCaseFirmwareBlockFitsTheBuffer) {
  // A 512-byte block of 0xFF: every byte escaped, 2 * 517 + 2 bytes.
  Bytes packet = {0x00, 0x02, 0x21, 0x2C};
  // The four header bytes stay, and the remaining 512 bytes are 0xFF.
  packet.resize(516, 0xFF);
  const auto f = frame(packet);
  // The CRC adds one byte, or two if it lands in FA to FF and must be escaped.
  const std::size_t crcCost = Crc8(packet) >= 0xFA ? 2 : 1;
  EXPECT_EQ(f.size(), 2 + 4 + 512 * 2 + crcCost);  // the header bytes need no escape
  // And the largest packet there is, all 0xFF, still fits without overrunning.
  Bytes largest(MaxPacketSize, 0xFF);
  // Even with every byte of the largest packet escaped, the frame stays within TxBufferSize and
  // still ends with FD.
  EXPECT_LE(frame(largest).size(), TxBufferSize);
  EXPECT_EQ(frame(largest).back(), 0xFD);
  // One byte over MaxPacketSize is refused, and nothing is framed.
  EXPECT_TRUE(frame(Bytes(MaxPacketSize + 1, 0)).empty());
}

TEST(EncodeBuffer, StopsAtTheEndOfASmallDestination) {
  const Bytes src = {0x01, 0xFF, 0x02};
  std::array<std::uint8_t, 2> dst{};
  // count goes in as the number of source bytes offered. Afterwards it is 1, as is the return
  // value, because encoding stops before FF, whose two-byte escape no longer fits.
  std::size_t count = src.size();
  EXPECT_EQ(EncodeBuffer(src, dst, count), 1u);  // FA 0F would not fit after 01
  EXPECT_EQ(count, 1u);
}

// Each case feeds one stream to a fresh collector and compares the packets of its good frames and
// its count of bad ones.
TEST(ReplyCollector, FramesOfTheRules) {
  const Bytes good = {0xFC, 0x00, 0x00, 0x10, 0x00, 0x2F, 0xFE};  // a reply body with its CRC
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Bytes> good;
    int bad;
  } cases[] = {
      {"empty frame fails", {0xFC, 0xFE}, {}, 1},
      {"CRC alone is an empty packet", {0xFC, 0x5A, 0xFE}, {Bytes{}}, 0},
      {"good frame", good, {{0x00, 0x00, 0x10, 0x00}}, 0},
      {"FB, FD and FF are data",
       [] {
         Bytes p = {0xFB, 0xFD, 0xFF};
         // FB, FD and FF go in raw: inside a reply frame the collector takes them as data.
         Bytes s = {0xFC, 0xFB, 0xFD, 0xFF, Crc8(p), 0xFE};
         return s;
       }(),
       {{0xFB, 0xFD, 0xFF}},
       0},
      {"escaped FE does not end the frame",
       [] {
         Bytes p = {0xFE, 0x01};
         // FA 0E stands for FE, so that byte is data and the frame ends only at the raw FE.
         return Bytes{0xFC, 0xFA, 0x0E, 0x01, Crc8(p), 0xFE};
       }(),
       {{0xFE, 0x01}},
       0},
      {"bad CRC is dropped", {0xFC, 0x00, 0x00, 0x10, 0x00, 0x2E, 0xFE}, {}, 1},
      {"bytes before a start byte are thrown away",
       {0x12, 0x34, 0xFA, 0xFC, 0x00, 0x00, 0x10, 0x00, 0x2F, 0xFE},
       {{0x00, 0x00, 0x10, 0x00}},
       0},
      {"loose decoder: FA 20 gives 10",
       [] {
         Bytes p = {0x10};
         // The decoder adds F0 to the byte after FA without checking its range: 20 plus F0 is 110,
         // and the low eight bits give 10.
         return Bytes{0xFC, 0xFA, 0x20, Crc8(p), 0xFE};
       }(),
       {{0x10}},
       0},
  };
  for (const auto& c : cases) {
    auto r = collect(c.stream);
    EXPECT_EQ(r.good, c.good) << c.what;
    EXPECT_EQ(r.bad, c.bad) << c.what;
  }
}

TEST(ReplyCollector, TrailingEscapeTakesTheZeroedByteAfterIt) {
  ReplyCollector c;
  // After FC, the bytes 01 and FA are stored, so BufPtr is 2. Decoding the trailing FA uses the
  // unfilled, zeroed cell after it: 00 plus F0 gives F0 in cell 1, and the length stays 2.
  for (auto b : Bytes{0xFC, 0x01, 0xFA}) c.Feed(b);
  c.DecodeBuffer();
  ASSERT_EQ(c.BufPtr, 2);
  EXPECT_EQ(c.RBuffer[1], 0xF0);
}

TEST(ReplyCollector, OverlongFrameStartsOverAndEscapeInTheLastCellStaysInside) {
  // 1024 bytes fill the buffer; the 1025th restarts it at the front.
  ReplyCollector c;
  c.Feed(0xFC);
  for (int i = 0; i < 1024; ++i) c.Feed(0x11);
  EXPECT_EQ(c.BufPtr, 1024);
  // The 1025th data byte finds the buffer full and resets BufPtr to 0 without being stored; the
  // next byte, 0x33, lands in cell 0.
  c.Feed(0x22);
  EXPECT_EQ(c.BufPtr, 0);
  c.Feed(0x33);
  EXPECT_EQ(c.BufPtr, 1);
  EXPECT_EQ(c.RBuffer[0], 0x33);

  // An escape in cell 1023 of a full buffer: the decoder must stay within the buffer.
  ReplyCollector d;
  d.Feed(0xFC);
  for (int i = 0; i < 1023; ++i) d.Feed(0x00);
  d.Feed(0xFA);
  ASSERT_EQ(d.BufPtr, 1024);
  // The missing byte after the FA in the last cell counts as zero, so cell 1023 becomes F0 and the
  // length stays 1024.
  d.DecodeBuffer();
  EXPECT_EQ(d.BufPtr, 1024);
  EXPECT_EQ(d.RBuffer[1023], 0xF0);
}

TEST(ReplyCollector, BytesAfterAnEndByteAreCollectedUntilTheNextStart) {
  ReplyCollector c;
  // After a good frame, later bytes still go into the buffer (01 and 02 give BufPtr 2); only the
  // next start byte resets it to 0.
  auto r = collect({0xFC, 0x5A, 0xFE, 0x01, 0x02}, c);
  ASSERT_EQ(r.good.size(), 1u);
  EXPECT_EQ(c.BufPtr, 2);
  collect({0xFC}, c);
  EXPECT_EQ(c.BufPtr, 0);
}

TEST(ReplyCollector, RoundTripOfEveryByteValue) {
  Bytes packet;
  // Values run from FF down to 00, so every byte value, each of the six escaped ones included,
  // passes through.
  for (int v = 0; v < 256; ++v) packet.push_back(static_cast<std::uint8_t>(255 - v));
  // A reply is escaped like a request; only its framing bytes differ.
  auto f = frame(packet);
  // Replacing the request framing bytes with the reply ones turns the frame into a reply the
  // collector accepts.
  f.front() = ReplyStart;
  f.back() = ReplyEnd;
  auto r = collect(f);
  ASSERT_EQ(r.good.size(), 1u);
  EXPECT_EQ(r.good[0], packet);
}
