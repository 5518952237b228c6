// SPDX-License-Identifier: Apache-2.0
// The link over the termios backend, against a virtual reader on the other side of a real
// pseudo-terminal pair.
#include "link/PortInterface.h"
#include "platform/SerialTermios.h"
#include "reader/ReaderCommands.h"
#include "sim/Demo.h"
#include "sim/PtyReaderHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace zat;
using namespace std::chrono_literals;

namespace {

class PtyLinkTest : public ::testing::Test {
 protected:
  PtyLinkTest() : host(std::make_shared<sim::VirtualReader>()), link(noAdapters, serial) {
    noAdapters.FailListing(true);
  }
  void Open() {
    link.Enumerate();
    link.Add(host.SlaveName(), TInterfaceDescriptor(LinkSerial, {}));
    ASSERT_EQ(link.OpenInterface(link.Count() - 1, 115200), OpenOk);
  }

  sim::PtyReaderHost host;
  sim::SimD2xxBus noAdapters;
  // A sysfs root without ttys: the machine's own serial ports are never listed here.
  platform::TermiosSerialPorts serial{::testing::TempDir(), "/dev"};
  TInterfList link;
};

}  // namespace

TEST_F(PtyLinkTest, CommandsRoundTripOverAPseudoTerminal) {
  Open();
  EXPECT_EQ(link.CurrentLinkType(), LinkSerial);
  TReaderCommands c(link);
  TReaderPacket p;
  ASSERT_EQ(c.CmdGetIdent(p), ResultOk);
  EXPECT_EQ(p.Length(), 12);
  ASSERT_EQ(c.CmdGetConfig(p), ResultOk);
  EXPECT_EQ(p.Length(), 62);

  // A configuration full of reserved byte values goes out escaped and arrives whole.
  TReaderPacket set;
  set.SetLength(62);
  for (std::size_t i = 0; i < 62; ++i) set.Data()[i] = static_cast<std::uint8_t>(0xF8 + i % 8);
  ASSERT_EQ(c.CmdSetConfig(set), ResultOk);
  const auto cfg = host.Reader().Config();
  EXPECT_TRUE(std::equal(cfg.begin(), cfg.end(), set.Data().begin()));

  // The largest request there is: a 512-byte block of 0xFF, 1036 frame bytes.
  ASSERT_EQ(c.CmdBootStart("fw.kfw"), ResultOk);
  std::vector<std::uint8_t> block(512, 0xFF);
  ASSERT_EQ(c.CmdBootBlock(0, block), ResultOk);
  EXPECT_EQ(host.Reader().Firmware().image, block);
}

TEST_F(PtyLinkTest, ReopensAndRefusesASecondUser) {
  Open();
  TInterfList other(noAdapters, serial);
  other.Add(host.SlaveName(), TInterfaceDescriptor(LinkSerial, {}));
  EXPECT_EQ(other.OpenInterface(0, 115200), OpenFailed);
  EXPECT_EQ(other.LastOpenError(), std::errc::device_or_resource_busy);

  TReaderCommands c(link);
  TReaderPacket p;
  for (int round = 0; round < 3; ++round) {
    link.CloseInterface();
    ASSERT_EQ(link.OpenInterface(link.Count() - 1, 115200), OpenOk) << round;
    EXPECT_EQ(c.CmdGetIdent(p), ResultOk) << round;
  }
}

TEST_F(PtyLinkTest, PortVanishingMidRequestEndsWithoutHanging) {
  Open();
  link.SetReadTimeout(200);
  host.Reader().SetReplyDelay(100ms);
  TReaderCommands c(link);
  TReaderPacket p;
  std::thread pull([&] {
    std::this_thread::sleep_for(20ms);
    host.Vanish();
  });
  // The port failing is not a silent reader: the request ends with the interface's failure, and
  // so does every later one until the port is opened again.
  EXPECT_EQ(c.CmdGetIdent(p), ResultInterfaceFailed);
  pull.join();
  EXPECT_EQ(c.CmdGetIdent(p), ResultInterfaceFailed);
  EXPECT_EQ(link.CloseInterface(), 0);
}
