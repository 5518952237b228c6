// SPDX-License-Identifier: Apache-2.0
// The reply hand-over between the receive thread and a waiting request, with replies arriving at
// every moment of a request. Built to run under ThreadSanitizer as well.
#include "LinkFixture.h"
#include "reader/ReaderCommands.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace zat;
using namespace zat::testing;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A reply of n data bytes all equal to tag: a torn copy shows as mixed bytes.
Bytes taggedReply(std::uint8_t tag, std::size_t n) {
  Bytes packet(4 + n, tag);
  packet[0] = static_cast<std::uint8_t>(n & 0xFF);
  packet[1] = static_cast<std::uint8_t>(n >> 8);
  return sim::FrameReply(packet);
}

bool uniform(const TReaderPacket& p, std::size_t n, std::uint8_t& tag) {
  if (p.Length() != n) return false;
  tag = p.Data()[0];
  for (std::size_t i = 0; i < n; ++i)
    if (p.Data()[i] != tag) return false;
  return true;
}

}  // namespace

TEST_F(LinkTest, ReplyAtEveryMomentOfARequest) {
  Open();
  link.SetReadTimeout(50);
  reader().DropReplies(1 << 30);  // only injected replies answer
  int answered = 0, timedOut = 0;
  // From well before the request to past its time-out, in 0.25 ms steps.
  for (int step = -8; step < 240; ++step) {
    const auto tag = static_cast<std::uint8_t>(step & 0x7F);
    const auto delay = std::chrono::microseconds(step * 250);
    if (step < 0) rig.bus.Inject(0, taggedReply(tag, 200));
    else rig.bus.Inject(0, taggedReply(tag, 200), delay);
    TReaderPacket p;
    p.SetLength(0);
    p.SetCommand(0x55);
    int dlen = 4;
    const int r = link.Send(p.Bytes, dlen);
    if (r == ResultOk) {
      ++answered;
      std::uint8_t got = 0;
      ASSERT_TRUE(uniform(p, 200, got)) << "step " << step;
      ASSERT_EQ(dlen, 204);
    } else {
      ASSERT_EQ(r, ResultTimeout) << "step " << step;
      ++timedOut;
      // A reply still on its way must not spill into the next step.
      std::this_thread::sleep_for(delay > 50ms ? delay - 50ms + 5ms : 5ms);
    }
  }
  // Both outcomes occur; where the border lies depends on how busy the machine is.
  EXPECT_GT(answered, 100);
  EXPECT_GT(timedOut, 5);
}

TEST_F(LinkTest, AStreamOfRepliesNeverTearsTheOneBeingCopied) {
  Open();
  link.SetReadTimeout(200);
  reader().DropReplies(1 << 30);
  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::uint8_t tag = 0;
    while (!stop) {
      // Keep a few replies in flight without outrunning the reader (slow under sanitizers).
      if (rig.bus.Pending(0) < 4000) rig.bus.Inject(0, taggedReply(tag++, 1000));
      std::this_thread::sleep_for(100us);
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& t;
    ~Join() {
      stop = true;
      t.join();
    }
  } join{stop, flood};
  for (int i = 0; i < 300; ++i) {
    TReaderPacket p;
    p.SetLength(0);
    p.SetCommand(0x55);
    int dlen = 4;
    ASSERT_EQ(link.Send(p.Bytes, dlen), ResultOk);
    std::uint8_t tag = 0;
    ASSERT_TRUE(uniform(p, 1000, tag)) << "request " << i;
  }
}

TEST_F(LinkTest, OpenAndCloseWhileRepliesArrive) {
  link.Enumerate();
  TReaderCommands c(link);
  for (int i = 0; i < 60; ++i) {
    ASSERT_EQ(link.OpenInterface(0, 115200), OpenOk);
    rig.bus.Inject(0, taggedReply(1, 50), std::chrono::microseconds(i * 50));
    TReaderPacket p;
    // Either the injected reply or the reader's own answers; both are well formed.
    ASSERT_EQ(c.CmdGetIdent(p), ResultOk) << i;
    link.CloseInterface();
  }
}
