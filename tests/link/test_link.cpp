// SPDX-License-Identifier: Apache-2.0
#include "LinkFixture.h"
#include "reader/ReaderCommands.h"

#include <chrono>
#include <thread>

using namespace zat;
using namespace zat::testing;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Collects each item's Text in list order, so order and naming are compared in one check.
std::vector<std::string> texts(const TInterfList& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.Count(); ++i) out.push_back(l[i].Text);
  return out;
}

// Sends a request with no data and returns the result, the reply landing in p.
int request(TInterfList& link, TReaderPacket& p, std::uint8_t command, int& dlen) {
  // Length 0 and param 0 leave only the four header bytes, hence dlen 4. After Send, dlen holds
  // the reply's length, for example 16 for a 12-byte identification reply plus its header.
  p.SetLength(0);
  p.SetCommand(command);
  p.SetParam(0);
  dlen = 4;
  return link.Send(p.Bytes, dlen);
}

// The same request with a throwaway packet, for tests that need only the result code.
int request(TInterfList& link, std::uint8_t command) {
  TReaderPacket p;
  int dlen = 0;
  return request(link, p, command, dlen);
}

}  // namespace

TEST_F(LinkTest, ListsMatchingAdaptersThenSerialPortsSortedWithoutCase) {
  // Only two of the three adapters become items. Adapters come first, then the four serial names
  // sorted without regard to case, so /dev/ttyS1 precedes /dev/TTYS10 and /dev/ttyS3.
  rig.bus.AddAdapter({0x0403, 0x6001, "FTOTHER1"}, std::make_shared<sim::VirtualReader>());
  rig.bus.AddAdapter({0x1234, 0xE3B1, "WRONGVID"}, std::make_shared<sim::VirtualReader>());
  rig.bus.AddAdapter({0x0403, 0xE3B1, "SHORT1"}, std::make_shared<sim::VirtualReader>());
  serial.names = {"/dev/ttyS3", "/dev/ttyUSB0", "/dev/TTYS10", "/dev/ttyS1"};
  link.Enumerate();
  EXPECT_EQ(texts(link), (std::vector<std::string>{"LNK-U01 (050-10-012349)", "LNK-U01 (000-00-0000)", "/dev/ttyS1",
                                                   "/dev/TTYS10", "/dev/ttyS3", "/dev/ttyUSB0"}));
  // Item 1 is the SHORT1 adapter; serial items carry an empty serial.
  EXPECT_EQ(link[1].Descriptor.IntType, LinkUsb);
  EXPECT_EQ(link[1].Descriptor.IntSerial, "SHORT1");
  EXPECT_EQ(link[2].Descriptor.IntType, LinkSerial);
  EXPECT_EQ(link[2].Descriptor.IntSerial, "");
  // An adapter listed with the short serial still opens by it.
  EXPECT_EQ(link.OpenInterface(1, 115200), OpenOk);
  EXPECT_EQ(request(link, cmd::GetIdent), ResultOk);
  // Enumerating again replaces the items.
  link.CloseInterface();
  link.Enumerate();
  // Six items again (two adapters and four ports), not twelve: the earlier list is replaced.
  EXPECT_EQ(link.Count(), 6);
}

TEST_F(LinkTest, AFailingAdapterDriverStillListsTheSerialPorts) {
  // Only the adapter listing fails, so the serial port is still listed, alone.
  rig.bus.FailListing(true);
  serial.names = {"/dev/ttyUSB1"};
  link.Enumerate();
  EXPECT_EQ(texts(link), std::vector<std::string>{"/dev/ttyUSB1"});
}

TEST_F(LinkTest, UnreadableSerialNamesRaiseAnError) {
  // Unlike the adapter failure, a failure to list serial names is thrown as std::system_error.
  serial.failListing = true;
  EXPECT_THROW(link.Enumerate(), std::system_error);
}

TEST_F(LinkTest, SendWithNothingOpenWritesNothing) {
  link.Enumerate();
  // Before any open, Send returns ResultNotOpen, nothing reaches adapter 0, and neither flag is
  // set.
  EXPECT_EQ(request(link, cmd::GetIdent), ResultNotOpen);
  EXPECT_TRUE(rig.bus.Written(0).empty());
  EXPECT_FALSE(link.DataReady());
  EXPECT_FALSE(link.TimedOut());
}

TEST_F(LinkTest, OpenCloseStatesAndRefusals) {
  link.Enumerate();
  // The receive thread is Suspended before the first open, Reading while an interface is open, and
  // Parked once it is closed.
  EXPECT_EQ(link.ThreadState(), TReceiveThread::State::Suspended);
  // Count() and -1 both lie outside the list and are refused with OpenBadItem; nothing is opened
  // and Number stays -1.
  EXPECT_EQ(link.OpenInterface(link.Count(), 115200), OpenBadItem);
  EXPECT_EQ(link.OpenInterface(-1, 115200), OpenBadItem);
  EXPECT_FALSE(link.Opened());
  EXPECT_EQ(link.Number(), -1);

  ASSERT_EQ(link.OpenInterface(0, 115200), OpenOk);
  EXPECT_TRUE(link.Opened());
  EXPECT_EQ(link.Number(), 0);
  EXPECT_EQ(link.CurrentLinkType(), LinkUsb);
  EXPECT_EQ(link.ThreadState(), TReceiveThread::State::Reading);
  // A second open leaves the first one working.
  EXPECT_EQ(link.OpenInterface(0, 115200), OpenFailed);
  EXPECT_EQ(request(link, cmd::GetIdent), ResultOk);

  EXPECT_EQ(link.CloseInterface(), 0);
  EXPECT_EQ(link.ThreadState(), TReceiveThread::State::Parked);
  EXPECT_EQ(link.CurrentLinkType(), LinkNone);
  EXPECT_EQ(link.Number(), -1);
  // Closing when already closed still returns 0.
  EXPECT_EQ(link.CloseInterface(), 0);
  EXPECT_EQ(link.Number(), -1);

  // After a close, the next open resumes the thread and requests work again.
  ASSERT_EQ(link.OpenInterface(0, 115200), OpenOk);
  EXPECT_EQ(request(link, cmd::GetIdent), ResultOk);
}

TEST_F(LinkTest, AdapterBitRates) {
  link.Enumerate();
  // The asked rates 115200, 9600, 14400 and 57600 reach adapter 0 as given; 28800, 0 and 230400
  // fall back to 9600.
  const std::pair<int, std::uint32_t> cases[] = {{115200, 115200}, {9600, 9600}, {14400, 14400}, {57600, 57600},
                                                 {28800, 9600},    {0, 9600},    {230400, 9600}};
  for (auto [asked, got] : cases) {
    ASSERT_EQ(link.OpenInterface(0, asked), OpenOk);
    EXPECT_EQ(rig.bus.Baud(0), got) << asked;
    link.CloseInterface();
  }
}

TEST_F(LinkTest, SerialPortThatCannotBeOpened) {
  serial.names = {"/dev/ttyUSB7"};
  link.Enumerate();
  // The open fails, the system error it met is kept in LastOpenError, and nothing is left open.
  EXPECT_EQ(link.OpenInterface(1, 115200), OpenFailed);
  EXPECT_EQ(link.LastOpenError(), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(link.Opened());
}

TEST_F(LinkTest, ReadTimeoutLimits) {
  // Values from 50 to 1000 are kept. Values outside that range, such as 49, 1001 or -5, give 1000,
  // not the nearest limit.
  const std::pair<int, int> cases[] = {{49, 1000}, {1001, 1000}, {50, 50}, {1000, 1000}, {-5, 1000}, {300, 300}};
  for (auto [set, expect] : cases) {
    // A fresh list per case, so each result comes from a single SetReadTimeout call.
    TInterfList l(rig.bus, serial);
    l.SetReadTimeout(set);
    EXPECT_EQ(l.ReadTimeout(), expect) << set;
  }
}

TEST_F(LinkTest, ReplyLandsAtTheStartOfTheRequestBuffer) {
  Open();
  TReaderPacket p;
  // This cell lies past the 12 reply data bytes, so it shows that Send copies the reply only as
  // far as its length.
  p.Data()[100] = 0xAB;  // beyond the reply: keeps its value
  int dlen = 0;
  ASSERT_EQ(request(link, p, cmd::GetIdent, dlen), ResultOk);
  EXPECT_EQ(dlen, 16);
  EXPECT_EQ(p.Length(), 12);
  const auto ident = reader().Ident();
  EXPECT_TRUE(std::equal(ident.begin(), ident.end(), p.Data().begin()));
  EXPECT_EQ(p.Data()[100], 0xAB);
}

TEST_F(LinkTest, NoReplyTimesOutOnlyAfterTheReadTimeout) {
  Open();
  link.SetReadTimeout(50);
  // With one reply dropped, the first request waits out the 50 ms and reports ResultTimeout and
  // TimedOut; the reader answers the next one.
  reader().DropReplies(1);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(request(link, cmd::GetIdent), ResultTimeout);
  EXPECT_GT(std::chrono::steady_clock::now() - t0, 50ms);
  EXPECT_TRUE(link.TimedOut());
  EXPECT_EQ(request(link, cmd::GetIdent), ResultOk);
}

TEST_F(LinkTest, EmptyReplyPacketSucceedsWithLengthZero) {
  Open();
  TReaderPacket p;
  p.SetLength(0);
  p.SetCommand(0x55);  // unanswered: the injected frame is the only reply
  int dlen = 4;
  // FC 5A FE is a reply holding an empty packet (5A being the CRC of no bytes), injected on
  // adapter 0 after 5 ms.
  rig.bus.Inject(0, {0xFC, 0x5A, 0xFE}, 5ms);
  ASSERT_EQ(link.Send(p.Bytes, dlen), ResultOk);
  EXPECT_EQ(dlen, 0);
  // With no bytes to copy, the request's header, command 0x55 included, stays as it was.
  EXPECT_EQ(p.Command(), 0x55);  // data unchanged
}

TEST_F(LinkTest, RepliesAreNotMatchedToRequests) {
  Open();
  // The reply comes half-way through the next request's wait: 100 ms of margin on either side,
  // so a loaded machine does not move it out of that window.
  link.SetReadTimeout(200);
  // A 300 ms reply delay against a 200 ms time-out: the first request gives up at 200 ms, and its
  // reply arrives about 100 ms into the next request's wait.
  reader().SetReplyDelay(300ms);
  EXPECT_EQ(request(link, cmd::GetIdent), ResultTimeout);
  reader().SetReplyDelay(0us);
  // The identification reply comes late, while the next request (one the reader never answers)
  // waits: it is taken as that request's answer.
  TReaderPacket p;
  int dlen = 0;
  ASSERT_EQ(request(link, p, 0x55, dlen), ResultOk);
  EXPECT_EQ(p.Length(), 12);
  // The late identification reply is taken as the 0x55 request's answer: length 12 and the
  // identification command.
  EXPECT_EQ(p.Command(), cmd::GetIdent);
}

TEST_F(LinkTest, BadInputEndsEachRequestWithItsCode) {
  Open();
  link.SetReadTimeout(60);
  // Each case arranges one fault and checks the code of the request it hits. It then clears faults
  // and checks that the next request succeeds, so a fault does not carry over.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    int result;
  } cases[] = {
      {"bad CRC", [&] { reader().CorruptReplies(1); }, ResultTimeout},
      // clang-format off
      {"noise before the reply", [&] { reader().SendNoiseBeforeNextReply({0x00, 0xFE, 0xFA, 0xFD, 0x13, 0xFF}); }, ResultOk},
      {"stray start byte before the reply", [&] { reader().SendNoiseBeforeNextReply({0xFC, 0x01, 0x02}); }, ResultOk},
      {"stray end byte before the reply", [&] { reader().SendNoiseBeforeNextReply({0xFE, 0xFE}); }, ResultOk},
      // clang-format on
      {"2000 bytes of garbage between frames",
       [&] {
         Bytes junk(2000);
         // The garbage follows a start byte, and its values i*7 cover every byte value, end bytes
         // and escapes included, yet the real reply after it is still found.
         for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 7);
         junk.insert(junk.begin(), 0xFC);
         reader().SendNoiseBeforeNextReply(junk);
       },
       ResultOk},
      {"reply frame over 1024 bytes",
       [&] {
         // The 1500 data bytes after FC overrun the collector's 1024-byte buffer. With the real
         // reply dropped, a timeout shows that the overlong frame gave no packet.
         Bytes longFrame(1500, 0x11);
         longFrame.insert(longFrame.begin(), 0xFC);
         longFrame.push_back(0xFE);
         rig.bus.Inject(0, longFrame);
         reader().DropReplies(1);
       },
       ResultTimeout},
  };
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_EQ(request(link, cmd::GetIdent), c.result) << c.what;
    reader().ClearFaults();
    EXPECT_EQ(request(link, cmd::GetIdent), ResultOk) << "after " << c.what;
  }
}

TEST_F(LinkTest, AdapterUnpluggedMidRequestEndsWithoutHanging) {
  Open();
  link.SetReadTimeout(100);
  // The reply is held 50 ms and the adapter is pulled at 10 ms, inside the request's wait and
  // before any reply.
  reader().SetReplyDelay(50ms);
  std::thread pull([&] {
    std::this_thread::sleep_for(10ms);
    rig.bus.Unplug(0);
  });
  // Reported as the adapter gone, not as a silent reader.
  EXPECT_EQ(request(link, cmd::GetIdent), ResultInterfaceFailed);
  pull.join();
  // Later requests keep failing the same way while the interface remains open.
  EXPECT_EQ(request(link, cmd::GetIdent), ResultInterfaceFailed);
  // The receive thread no longer polls the dead handle: it waits for the next opening.
  EXPECT_EQ(link.ThreadState(), TReceiveThread::State::Parked);
  EXPECT_EQ(link.CloseInterface(), 0);
  // Gone from the bus: the old item no longer opens.
  EXPECT_EQ(link.OpenInterface(0, 115200), OpenFailed);
  rig.bus.Replug(0);
  // Back on the bus, the same item opens again and the reader answers.
  EXPECT_EQ(link.OpenInterface(0, 115200), OpenOk);
  reader().ClearFaults();
  EXPECT_EQ(request(link, cmd::GetIdent), ResultOk);
}

TEST_F(LinkTest, OversizedRequestIsRefusedBeforeAnyWrite) {
  Open();
  // Ten bytes over MaxPacketSize. The second Send has a 10-byte span that fits but a dlen of 20
  // past it; both give ResultWriteFailed, and adapter 0 receives nothing.
  std::vector<std::uint8_t> big(MaxPacketSize + 10, 0);
  int dlen = static_cast<int>(big.size());
  EXPECT_EQ(link.Send(big, dlen), ResultWriteFailed);
  dlen = 20;
  EXPECT_EQ(link.Send(std::span(big).first(10), dlen), ResultWriteFailed);  // dlen past the buffer
  EXPECT_TRUE(rig.bus.Written(0).empty());
}

TEST_F(LinkTest, TraceSeesFramesBothWays) {
  std::vector<std::pair<TraceKind, Bytes>> seen;
  std::mutex m;
  link.SetTrace([&](TraceKind k, std::span<const std::uint8_t> f) {
    // Entries are added under m, which the final checks also take before reading seen.
    std::lock_guard lk(m);
    seen.emplace_back(k, Bytes(f.begin(), f.end()));
  });
  Open();
  // Changing the trace while an interface is open throws std::logic_error, and the callback set
  // earlier stays in use.
  EXPECT_THROW(link.SetTrace({}), std::logic_error);
  ASSERT_EQ(request(link, cmd::GetIdent), ResultOk);
  link.CloseInterface();
  std::lock_guard lk(m);
  // Exactly two entries. The first is the written request, the same bytes as FrameRequest's first
  // worked example; the second is the good reply, framed by FC and FE.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, TraceKind::Written);
  EXPECT_EQ(seen[0].second, (Bytes{0xFB, 0x00, 0x00, 0x10, 0x00, 0x2F, 0xFD}));
  EXPECT_EQ(seen[1].first, TraceKind::ReplyGood);
  EXPECT_EQ(seen[1].second.front(), 0xFC);
  EXPECT_EQ(seen[1].second.back(), 0xFE);
}
