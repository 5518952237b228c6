// SPDX-License-Identifier: Apache-2.0
#include "StationFixture.h"
#include "reader/ReaderCommands.h"

using namespace zat;
using namespace zat::testing;

namespace {

constexpr std::size_t AddressOffsetInBlock = 98 - ConfigOffset;

std::string Firmware(const std::string& name, std::size_t size) {
  const auto path = (std::filesystem::path(::testing::TempDir()) / name).string();
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  putFile(path, bytes);
  return path;
}

class StationModes : public StationTest, public ::testing::WithParamInterface<StationTest::Mode> {};

}  // namespace

// Each reader gets the next address and the template's fields, keeps its name and the bytes no
// field describes, and is logged; whether it comes with its own adapter or on the line of one.
TEST_P(StationModes, ReadersGetAddressesInTurnAndAreLogged) {
  mode = GetParam();
  const auto first = MakeReader(101, "door A"), second = MakeReader(102, "door B"), third = MakeReader(103, "gate");
  // A byte of the block that no field describes, different on one reader.
  auto cfg = second->Config();
  cfg[77 - ConfigOffset] = 0x5A;
  second->SetConfig(cfg);
  for (const auto& r : {first, second, third}) Queue(r);
  tpl.fields = {"KeyWaitTime", "ReaderAddress"};

  EXPECT_EQ(RunAll(), TStation::End::Stopped);

  const std::vector<std::shared_ptr<sim::VirtualReader>> readers{first, second, third};
  const char* names[] = {"door A", "door B", "gate"};
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const auto& r = *readers[i];
    EXPECT_EQ(FieldOf(r, "ReaderAddress"), 7 + static_cast<int>(i));
    EXPECT_EQ(FieldOf(r, "KeyWaitTime"), 17);
    // Not among the fields the station may change: the reader's own value stays.
    EXPECT_EQ(FieldOf(r, "BeeperTime"), FieldOf(sim::VirtualReader(), "BeeperTime"));
    TReaderConfig c;
    c.StoreConfig(r.Config());
    EXPECT_EQ(c.ReaderName(), names[i]);
    EXPECT_EQ(lines[i], (std::vector<std::string>{"2026-12-13T06:00:00Z", "LNK-U01 (050-10-012349)", SerialOf(r),
                                                  names[i], "", std::to_string(7 + i), "done", ""}));
  }
  EXPECT_EQ(second->Config()[77 - ConfigOffset], 0x5A);
  EXPECT_EQ(station.DoneCount(), 3);
  EXPECT_EQ(station.FailedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Station, StationModes, ::testing::Values(StationTest::Mode::Adapter, StationTest::Mode::Line));

TEST_F(StationTest, EveryFieldOfTheTemplateWhenNoneAreNamed) {
  const auto r = MakeReader(5);
  Queue(r);
  RunAll();
  EXPECT_EQ(FieldOf(*r, "KeyWaitTime"), 17);
  EXPECT_EQ(FieldOf(*r, "BeeperTime"), 23);
  EXPECT_EQ(FieldOf(*r, "ReaderAddress"), 7);
}

// An earlier run's log on the same file: its addresses are not given again and its readers count
// as done; a reader seen twice is skipped unless the station is told to configure it again, and
// then it keeps the address it was given.
TEST_F(StationTest, ReadersAndAddressesOfTheLogAreKnown) {
  struct Case {
    bool again;
    std::vector<std::string> results;
    std::vector<int> addresses;  // the readers' own addresses afterwards
  } cases[] = {
      {false, {"done", "skipped", "done", "skipped"}, {7, 5, 9}},
      {true, {"done", "done", "done", "done"}, {7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.again ? "again" : "once");
    std::filesystem::remove(log);
    const auto a = MakeReader(1), b = MakeReader(2), d = MakeReader(3);
    putFile(log, std::string(StationLogHeader) + "\n2026-12-01T10:00:00Z,X," + SerialOf(*b) +
                     ",old,,8,done,\n2026-12-01T10:01:00Z,X,09-0-00099,old,,,failed,\"no reply, at all\"\n");
    TStation s(link, view);
    s.Pause = [this](int) { Operate(); };
    s.Timestamp = [] { return std::string("T"); };
    tpl.again = c.again;
    // a: new; b: in the old log with address 8; d: new; a again.
    for (const auto& r : {a, b, d, a}) Queue(r);
    present = nullptr;
    view = StationRecorder{};
    ASSERT_TRUE(s.Prepare(tpl, log).empty());
    // The operator stops the station it works with.
    s.Pause = [&](int) {
      if (waiting.empty() && !present && view.Last() == TStationState::Waiting) s.Stop();
      else Operate();
    };
    s.Run();
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 6u);
    std::vector<std::string> results;
    for (std::size_t i = 2; i < lines.size(); ++i) results.push_back(lines[i][6]);
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(
        (std::vector<int>{FieldOf(*a, "ReaderAddress"), FieldOf(*b, "ReaderAddress"), FieldOf(*d, "ReaderAddress")}),
        c.addresses);
    if (!c.again) { EXPECT_EQ(lines[3][7], "done before in this run (address 8)"); }
  }
}

// A failure at any step ends that unit with its reason and whether the address went out; the
// next reader is configured as if nothing happened.
TEST_F(StationTest, AFailingStepIsLoggedAndTheNextReaderIsDone) {
  using R = sim::VirtualReader;
  struct Case {
    const char* step;
    bool firmware;
    std::function<void(R&)> fault;
    const char* reason;      // the start of the log's reason
    const char* addressOut;  // the address column of the failed unit
    int nextAddress;         // the good reader's address
  } cases[] = {
      {"identification", false,
       [](R& r) {
         r.OverrideReply(cmd::GetIdent, {1, 2, 3, 4, 5});
       },
       "identification: the reply has 5 bytes, not 12", "", 7},
      {"firmware name", true, [](R& r) { r.SetBootStartStatus(0x41); },
       "firmware: the start request failed: the reader answered status 0x41; nothing was sent", "", 7},
      {"firmware block", true, [](R& r) { r.FailBootBlock(1, sim::BootBadBlockSize); },
       "firmware: block 1 failed: the reader answered status 0x43; 1 blocks were sent", "", 7},
      {"firmware finish", true, [](R& r) { r.SetBootFinishStatus(0x44); },
       "firmware: every block was sent but the finish request failed", "", 7},
      // Replies before the one dropped: the identification (and with firmware its five requests).
      {"reading", false, [](R& r) { r.DropReplies(1, 1); }, "reading the configuration: ", "", 7},
      {"reading after firmware", true, [](R& r) { r.DropReplies(1, 7); }, "reading the configuration: ", "", 7},
      {"writing", false, [](R& r) { r.DropReplies(1, 2); }, "writing the configuration: ", "7", 8},
      {"read back", false, [](R& r) { r.DropReplies(1, 3); }, "verifying: the configuration could not be read back",
       "7", 8},
      {"verify", false, [](R& r) { r.KeepConfigBytes({AddressOffsetInBlock}); },
       "verifying: the reader did not take ReaderAddress", "7", 8},
  };
  const auto fw = Firmware("station.kfw", 1300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    std::filesystem::remove(log);
    view = StationRecorder{};
    TStation s(link, view);
    s.Timestamp = [] { return std::string("T"); };
    auto bad = MakeReader(10), good = MakeReader(11);
    c.fault(*bad);
    Queue(bad);
    Queue(good);
    present = nullptr;
    s.Pause = [&](int) {
      if (waiting.empty() && !present && view.Last() == TStationState::Waiting) s.Stop();
      else Operate();
    };
    tpl.firmware = c.firmware ? fw : std::string();
    const auto errors = s.Prepare(tpl, log);
    ASSERT_TRUE(errors.empty()) << errors.front();
    s.Run();

    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][6], "failed");
    EXPECT_EQ(lines[0][7].rfind(c.reason, 0), 0u) << lines[0][7];
    EXPECT_EQ(lines[0][5], c.addressOut);
    EXPECT_EQ(lines[0][4], c.firmware ? "station.kfw" : "");
    EXPECT_EQ(lines[1][6], "done") << lines[1][7];
    EXPECT_EQ(lines[1][5], std::to_string(c.nextAddress));
    EXPECT_EQ(FieldOf(*good, "ReaderAddress"), c.nextAddress);
    if (c.firmware) {
      EXPECT_EQ(good->Firmware().image.size(), 1300u);
      EXPECT_TRUE(good->Firmware().applicationStarted);
    }
    EXPECT_EQ(s.FailedCount(), 1);
    EXPECT_EQ(s.DoneCount(), 1);
  }
}

// Stopped in the middle of a unit: the unit is logged as stopped, saying what the reader was left
// with, and nothing more is sent to it.
TEST_F(StationTest, StopInTheMiddleOfAUnit) {
  auto atState = [](std::string_view text) {
    return [text](TStationState s, const std::string& t) { return s == TStationState::Working && t.ends_with(text); };
  };
  struct Case {
    const char* when;
    bool firmware;
    std::function<bool(TStationState, const std::string&)> stopAtState;
    int stopAtBlock;  // 0: not during the upload
    const char* reason;
  } cases[] = {
      {"before reading", false, atState("identification"), 0,
       "stopped by the operator at reading the configuration; nothing was changed on the reader"},
      {"during the upload",
       true,
       {},
       2,
       "stopped by the operator at the firmware upload; the firmware upload was broken off; the reader is left in its "
       "bootloader"},
      {"after the upload", true, atState(": reading"), 0,
       "stopped by the operator at reading the configuration; the firmware was uploaded; the configuration was not "
       "written"},
      {"before writing", false, atState("writing address 7"), 0,
       "stopped by the operator at writing the configuration; nothing was changed on the reader"},
  };
  const auto fw = Firmware("stop.kfw", 2048);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    std::filesystem::remove(log);
    view = StationRecorder{};
    TStation s(link, view);
    s.Timestamp = [] { return std::string("T"); };
    s.Pause = [&](int) { Operate(); };
    auto r = MakeReader(20);
    const auto before = r->Config();
    Queue(r);
    Queue(MakeReader(21));  // never reached
    present = nullptr;
    bool armed = false;
    view.onState = [&](TStationState st, const std::string& t) {
      if (c.stopAtState && c.stopAtState(st, t)) armed = true, s.Stop();
    };
    view.onFirmware = [&](int sent) {
      if (sent == c.stopAtBlock) armed = true, s.Stop();
    };
    tpl.firmware = c.firmware ? fw : std::string();
    ASSERT_TRUE(s.Prepare(tpl, log).empty());
    EXPECT_EQ(s.Run(), TStation::End::Stopped);
    EXPECT_TRUE(armed);
    const auto lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][6], "stopped");
    EXPECT_EQ(lines[0][7], c.reason);
    EXPECT_EQ(lines[0][5], "");
    EXPECT_EQ(r->Config(), before);
    if (c.firmware) {
      // Broken off after its second block, or sent whole.
      EXPECT_EQ(r->Firmware().image.size(), c.stopAtBlock ? 2 * 512u : 2048u);
      EXPECT_EQ(r->Firmware().finished, c.stopAtBlock == 0);
    }
    EXPECT_EQ(s.FailedCount(), 1);
    waiting.clear();
  }
}

TEST_F(StationTest, CountEndsTheRunAfterThatManyDone) {
  for (int i = 0; i < 4; ++i) Queue(MakeReader(30 + i));
  EXPECT_EQ(RunAll(2), TStation::End::Count);
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_EQ(station.DoneCount(), 2);
  EXPECT_EQ(view.states.back().first, TStationState::Stopped);
}

// Listing opens every FTDI device there is, taking one of another kind from its serial driver for
// that moment: waiting with no adapter there, the station must not list at every look. An adapter
// plugged in is still found at the next look, by the change in the number of USB devices.
TEST_F(StationTest, WaitingLeavesOtherAdaptersAloneAndFindsOursAtOnce) {
  const int other = rig.bus.AddAdapter({0x0403, 0x6001, "FT-OTHER"}, nullptr);
  int looks = 0;
  int openedAt = 0;
  station.Pause = [&](int) {
    ++looks;
    if (link.Opened()) {
      openedAt = looks;
      station.Stop();
    } else if (looks == 100) {
      rig.bus.SetReader(0, MakeReader(50));
      rig.bus.Replug(0);
    }
  };
  ASSERT_TRUE(Prepare().empty());
  station.Run();
  EXPECT_EQ(openedAt, 101);
  // Once at the start and once every 25 looks, not 100 times.
  EXPECT_LE(rig.bus.OpenCount(other), 6);
  EXPECT_GE(rig.bus.OpenCount(other), 4);
}

TEST_F(StationTest, TheRunEndsWhenNoAddressIsLeft) {
  tpl.addressStart = 119;
  for (int i = 0; i < 4; ++i) Queue(MakeReader(40 + i));
  EXPECT_EQ(RunAll(), TStation::End::NoAddressLeft);
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0][5], "119");
  EXPECT_EQ(lines[1][5], "120");
  EXPECT_EQ(lines[2][6], "failed");
  EXPECT_EQ(lines[2][7], "no RS-485 address left from 119");
}

TEST_F(StationTest, PrepareNamesWhatCannotBeUsed) {
  struct Case {
    const char* what;
    std::function<void(TStationTemplate&, std::string&)> change;
    const char* error;
  } cases[] = {
      {"unknown field",
       [](TStationTemplate& t, std::string&) {
         t.fields = {"KeyWaitTime", "Colour"};
       },
       "no field named Colour"},
      {"address", [](TStationTemplate& t, std::string&) { t.addressStart = 121; },
       "the first address 121 is outside 1..120"},
      {"firmware", [](TStationTemplate& t, std::string&) { t.firmware = "/nonexistent/a.kfw"; },
       "cannot open the firmware file /nonexistent/a.kfw"},
      {"log", [](TStationTemplate&, std::string& l) { putFile(l, "name,value\n"); }, "is not a station log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(log);
    TStationTemplate t = tpl;
    c.change(t, log);
    TStation s(link, view);
    const auto errors = s.Prepare(t, log);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    // A run that cannot start leaves no new log behind.
    if (std::string_view(c.what) != "log") { EXPECT_FALSE(std::filesystem::exists(log)); }
  }
}
