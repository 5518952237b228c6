// SPDX-License-Identifier: Apache-2.0
#include "LinkFixture.h"
#include "link/CRC_8.h"
#include "reader/ReaderCommands.h"

#include <chrono>

using namespace zat;
using namespace zat::testing;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

class CommandTest : public LinkTest {
 protected:
  // The commands are built on the fixture's link and reach the simulated reader through it.
  CommandTest() : c(link) {}
  void SetUp() override { Open(); }

  // The frames the host wrote since the last call.
  Bytes written() {
    // Written(0) returns everything the host has written so far; seen marks what earlier calls
    // returned, so each call yields only new bytes.
    auto all = rig.bus.Written(0);
    Bytes out(all.begin() + static_cast<long>(seen), all.end());
    seen = all.size();
    return out;
  }
  // The simulated reader's most recently decoded request.
  sim::ReceivedRequest lastRequest() { return reader().Requests().back(); }

  TReaderCommands c;
  std::size_t seen = 0;
};

}  // namespace

// One packet is reused for three commands; each reply sets its length, so 12, 62 and 120 come from
// the replies and not from leftovers.
TEST_F(CommandTest, ReadingCommandsWorkInTheGivenPacketAndSendExactFrames) {
  TReaderPacket p;
  ASSERT_EQ(c.CmdGetIdent(p), ResultOk);
  EXPECT_EQ(written(), (Bytes{0xFB, 0x00, 0x00, 0x10, 0x00, 0x2F, 0xFD}));
  EXPECT_EQ(p.Length(), 12);
  EXPECT_EQ(c.LastResult, ResultOk);

  ASSERT_EQ(c.CmdGetConfig(p), ResultOk);
  EXPECT_EQ(written(), (Bytes{0xFB, 0x00, 0x00, 0x14, 0x00, 0x14, 0xFD}));
  EXPECT_EQ(p.Length(), 62);
  const auto cfg = reader().Config();
  EXPECT_TRUE(std::equal(cfg.begin(), cfg.end(), p.Data().begin()));

  ASSERT_EQ(c.CmdGetProduction(p), ResultOk);
  EXPECT_EQ(p.Length(), 120);
  EXPECT_EQ(lastRequest().command, cmd::GetProduction);
}

// Command, parameter and length are set to values CmdSetConfig must not send; the request must
// carry SetConfig, parameter 0 and the first 62 data bytes.
TEST_F(CommandTest, SetConfigSendsFromACopyAndLeavesThePacket) {
  TReaderPacket p;
  p.SetCommand(0x77);
  p.SetParam(0x09);
  p.SetLength(62);
  for (int i = 0; i < 62; ++i) p.Data()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xC0 + i);
  const TReaderPacket before = p;
  ASSERT_EQ(c.CmdSetConfig(p), ResultOk);
  EXPECT_EQ(p.Bytes, before.Bytes);
  const auto req = lastRequest();
  EXPECT_EQ(req.command, cmd::SetConfig);
  EXPECT_EQ(req.param, 0);
  EXPECT_EQ(req.data, Bytes(before.Data().begin(), before.Data().begin() + 62));
  const auto w = written();
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 5), (Bytes{0xFB, 0x3E, 0x00, 0x15, 0x00}));
  const auto cfg = reader().Config();
  EXPECT_TRUE(std::equal(cfg.begin(), cfg.end(), before.Data().begin()));
}

TEST_F(CommandTest, ResetConfigSendsNoDataAndLeavesThePacket) {
  TReaderPacket p;
  p.SetLength(62);
  p.SetCommand(0x14);
  const TReaderPacket before = p;
  // Clearing the simulated configuration makes the reset visible: it must restore the defaults.
  reader().SetConfig({});
  ASSERT_EQ(c.CmdResetConfig(p), ResultOk);
  EXPECT_EQ(p.Bytes, before.Bytes);
  EXPECT_EQ(lastRequest().command, cmd::ResetConfig);
  EXPECT_TRUE(lastRequest().data.empty());
  EXPECT_EQ(reader().Config(), reader().Defaults());
}

TEST_F(CommandTest, BootBlockSendsTheLowEightBitsOfTheBlockNumber) {
  ASSERT_EQ(c.CmdBootStart("fw.kfw"), ResultOk);
  // The file name is sent with a terminating zero byte.
  EXPECT_EQ(lastRequest().data, (Bytes{'f', 'w', '.', 'k', 'f', 'w', 0}));
  // Called only to drop the BootStart frames, so the next call returns BootBlock's frame alone.
  written();
  Bytes block(512, 0x5A);
  // 300 -> 0x2C: the reader expects block 0 first, so this one is refused with its status.
  EXPECT_EQ(c.CmdBootBlock(300, block), sim::BootBadBlockNumber);
  EXPECT_EQ(lastRequest().param, 0x2C);
  const auto w = written();
  EXPECT_EQ(Bytes(w.begin(), w.begin() + 5), (Bytes{0xFB, 0x00, 0x02, 0x21, 0x2C}));
  // 256 mod 256 = 0, so this block goes out as block 0 and is accepted.
  EXPECT_EQ(c.CmdBootBlock(256, block), ResultOk);  // parameter 0: block 0 for the reader
  EXPECT_EQ(lastRequest().param, 0);
}

// Reader statuses come back unchanged as results, even where they equal other result codes, and
// LastResult always matches the return value.
TEST_F(CommandTest, BootStatusesAreResults) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<int()> run;
    int result;
  } cases[] = {
      {"refused name with status 2 reads like a bad link type", [&] { reader().SetBootStartStatus(2); },
       [&] { return c.CmdBootStart("x.kfw"); }, 2},
      {"finish with status 5 reads like a time-out", [&] { reader().SetBootFinishStatus(5); },
       [&] {
         c.CmdBootStart("x.kfw");
         return c.CmdBootFinish();
       },
       5},
      {"failed block", [&] { reader().FailBootBlock(0, 0x99); },
       [&] {
         c.CmdBootStart("x.kfw");
         return c.CmdBootBlock(0, Bytes(10, 1));
       },
       0x99},
      {"no reply at all", [&] { reader().DropReplies(1); }, [&] { return c.CmdBootFinish(); }, ResultTimeout},
  };
  // A 50 ms time-out keeps the no-reply case short.
  link.SetReadTimeout(50);
  for (const auto& k : cases) {
    k.arrange();
    EXPECT_EQ(k.run(), k.result) << k.what;
    EXPECT_EQ(c.LastResult, k.result) << k.what;
    // Faults are cleared so each one affects only its own case.
    reader().ClearFaults();
  }
}

TEST_F(CommandTest, ShortBootReplyLeavesTheRequestCodeAsFailure) {
  // A reply of two bytes: the status position still holds the request's own command code.
  reader().DropReplies(1);
  Bytes twoBytes = {0x00, 0x00};
  twoBytes.push_back(Crc8(twoBytes));
  Bytes frame = {0xFC};
  frame.insert(frame.end(), twoBytes.begin(), twoBytes.end());
  frame.push_back(0xFE);
  // The injected reply arrives 5 ms later on bus 0 with a valid CRC, standing in for the dropped
  // one.
  rig.bus.Inject(0, frame, 5ms);
  EXPECT_EQ(c.CmdBootFinish(), cmd::BootFinish);
}

// BootRun returns 0 whether it times out or the link is closed; only LastResult tells the two
// apart.
TEST_F(CommandTest, BootRunAlwaysReturnsZero) {
  link.SetReadTimeout(50);
  reader().SetAnswersBootRun(false);
  EXPECT_EQ(c.CmdBootRun(), 0);
  EXPECT_EQ(c.LastResult, ResultTimeout);
  // The simulated reader still started the application, though it sent no reply.
  EXPECT_TRUE(reader().Firmware().applicationStarted);
  link.CloseInterface();
  EXPECT_EQ(c.CmdBootRun(), 0);
  EXPECT_EQ(c.LastResult, ResultNotOpen);
}

TEST_F(CommandTest, NoReaderMeansTimeOutForEveryReadingCommand) {
  link.SetReadTimeout(50);
  // One dropped reply for each of the three commands below.
  reader().DropReplies(3);
  TReaderPacket p;
  EXPECT_EQ(c.CmdGetConfig(p), ResultTimeout);
  EXPECT_EQ(c.CmdGetIdent(p), ResultTimeout);
  EXPECT_EQ(c.CmdGetProduction(p), ResultTimeout);
  EXPECT_EQ(c.LastResult, ResultTimeout);
}
