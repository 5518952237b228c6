// SPDX-License-Identifier: Apache-2.0
#include "ReaderFixture.h"

using namespace zat;
using namespace zat::testing;
using Bytes = std::vector<std::uint8_t>;
using Outcome = TConfigActions::OpenOutcome;

namespace {

// Returns the record bytes from..to with both ends included, so slice(cfg, 54, 115) gives 115 - 54
// + 1 = 62 bytes; the bounds are not checked, so callers must stay inside the record.
Bytes slice(const TReaderConfig& cfg, int from, int to) {
  return Bytes(cfg.Bytes.begin() + from, cfg.Bytes.begin() + to + 1);
}

// Copies a fixed-size array into a vector so that EXPECT_EQ can compare it with a slice, because
// both sides must have the same type.
template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}

}  // namespace

// A good open sends one configuration request and then two identification requests. The reader's
// 62-byte block lands at record offsets 54..115, and the editor is loaded from that record, all
// without any message box.
TEST_F(ReaderTest, OpeningFindsTheReader) {
  ASSERT_EQ(actions.OpenReader(0), Outcome::Opened);
  // The order is part of the contract: configuration first, then identification twice; reordering
  // the requests in OpenReader breaks this check.
  EXPECT_EQ(commandsSent(), (Bytes{cmd::GetConfig, cmd::GetIdent, cmd::GetIdent}));
  EXPECT_TRUE(actions.ComPortOpened);
  EXPECT_TRUE(actions.ReadReaderResult);
  EXPECT_TRUE(actions.actGetCommonConfigUpdate());
  EXPECT_EQ(view.portStates, std::vector<bool>{true});
  EXPECT_EQ(view.results, (std::vector<int>{0, 0}));
  ASSERT_FALSE(view.idents.empty());
  EXPECT_EQ(view.idents.back(), "ZAT-10 virtual S/N 0721-23-12345");
  // Record offset 54 is block index 0, so the whole 62-byte block returned by the reader must
  // appear at 54..115.
  EXPECT_EQ(slice(actions.ReaderCfg, 54, 115), bytes(reader().Config()));
  EXPECT_EQ(editor.Value("sedReaderAdress"), 5);  // the virtual reader's field configuration
  EXPECT_TRUE(messages.shown.empty());
}

// Each case injects one fault and opens through actOpenPortExecute. It then checks that the port,
// the flag and the update check all end closed with exactly one message. Finally it clears the
// fault and proves that a plain OpenReader succeeds again, so no case leaks its fault into the
// next.
TEST_F(ReaderTest, OpeningFailures) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Outcome outcome;
  } cases[] = {
      {"no reader answers", [&] { reader().DropReplies(1000); }, Outcome::ReaderNotFound},
      {"configuration read, identification lost", [&] { reader().DropReplies(1, 1); }, Outcome::ReaderNotFound},
      {"second identification lost", [&] { reader().DropReplies(1, 2); }, Outcome::ReaderNotFound},
      {"identification of 11 bytes", [&] { reader().OverrideReply(cmd::GetIdent, Bytes(11, 0x31)); },
       Outcome::ReaderNotFound},
      {"adapter unplugged", [&] { rig.bus.Unplug(0); }, Outcome::InterfaceFailed},
  };
  // A short read timeout keeps the cases with dropped replies from waiting long on every lost
  // answer.
  link.SetReadTimeout(50);
  for (const auto& c : cases) {
    c.arrange();
    // The view and the messages are cleared for each case, because the previous case's reopen and
    // close would otherwise still sit in them.
    view = RecordingView{};
    messages.shown.clear();
    actions.actOpenPortExecute(0);
    EXPECT_FALSE(link.Opened()) << c.what;
    EXPECT_FALSE(actions.ComPortOpened) << c.what;
    EXPECT_FALSE(actions.actGetCommonConfigUpdate()) << c.what;
    EXPECT_EQ(view.results.back(), 0) << c.what;  // the closing's code, not the failure's
    EXPECT_EQ(view.portStates.back(), false) << c.what;
    EXPECT_EQ(messages.shown, std::vector<std::string>{"Reader not found on current port!"}) << c.what;
    // Both kinds of fault are undone in every round; Replug is called even when this case did not
    // unplug anything.
    reader().ClearFaults();
    rig.bus.Replug(0);
    EXPECT_EQ(actions.OpenReader(0), Outcome::Opened) << "after " << c.what;
    // Closing leaves the port shut, which the next case's open attempt expects.
    actions.actClosePortExecute();
  }
}

// Closing clears ComPortOpened but keeps ReadReaderResult. actGetCommonConfigUpdate still turns
// false, so the update check needs an open port as well as a good read.
TEST_F(ReaderTest, ClosingKeepsTheIdentAndTheReadResult) {
  Connect();
  actions.actClosePortExecute();
  EXPECT_FALSE(actions.ComPortOpened);
  EXPECT_TRUE(actions.ReadReaderResult);
  EXPECT_FALSE(actions.actGetCommonConfigUpdate());
  EXPECT_TRUE(view.idents.empty());
  EXPECT_EQ(view.results, std::vector<int>{0});
}

// When the first request times out, the view gets only ResultTimeout and no further command is
// sent. The record bytes stay identical, and ReadReaderResult is cleared, which in turn turns the
// update check off.
TEST_F(ReaderTest, ReadFailingAtTheFirstRequestChangesNothing) {
  Connect();
  link.SetReadTimeout(50);
  const auto before = actions.ReaderCfg;
  reader().DropReplies(1);
  actions.actGetCommonConfigExecute();
  EXPECT_EQ(view.results, std::vector<int>{ResultTimeout});
  EXPECT_EQ(actions.ReaderCfg.Bytes, before.Bytes);
  EXPECT_FALSE(actions.ReadReaderResult);
  EXPECT_FALSE(actions.actGetCommonConfigUpdate());
  EXPECT_EQ(commandsSent(), Bytes{cmd::GetConfig});
}

// The configuration reply is stored as soon as it arrives, even though the identification that
// follows is lost. Bytes 54..115 take the new block while bytes 0..11 keep the old identification.
TEST_F(ReaderTest, ReadFailingAtTheSecondRequestKeepsTheNewBlockBesideTheOldIdent) {
  Connect();
  link.SetReadTimeout(50);
  const auto before = actions.ReaderCfg;
  auto config = reader().Config();
  config[29] = 7;  // record byte 83: last bit
  reader().SetConfig(config);
  // An identification with only byte 3 set differs from the current one, so if it had been stored,
  // bytes 0..11 would have changed.
  std::array<std::uint8_t, 12> ident{};
  ident[3] = 0x42;
  reader().SetIdent(ident);
  reader().DropReplies(1, 1);
  actions.actGetCommonConfigExecute();
  EXPECT_EQ(view.results, (std::vector<int>{ResultOk, ResultTimeout}));
  // The new block holds 7 at index 29 (record byte 83), yet the editor below still shows 31, so a
  // read that fails halfway does not reload the editor.
  EXPECT_EQ(slice(actions.ReaderCfg, 54, 115), bytes(config));
  EXPECT_EQ(slice(actions.ReaderCfg, 0, 11), slice(before, 0, 11));
  EXPECT_EQ(editor.Value("sedLastBit"), 31);  // still the previous values
  EXPECT_TRUE(view.idents.empty());
  EXPECT_FALSE(actions.actGetCommonConfigUpdate());
}

// A production read replaces all 120 record bytes and sets ReadReaderResult, so a write may follow
// with no common read. That write is SetConfig followed by GetConfig for verification.
TEST_F(ReaderTest, ProductionReadReplacesTheWholeRecordAndEnablesWrite) {
  Connect();
  actions.actGetProductionConfigExecute();
  EXPECT_EQ(bytes(actions.ReaderCfg.Bytes), bytes(reader().Production()));
  EXPECT_TRUE(actions.ReadReaderResult);
  EXPECT_EQ(view.idents.size(), 1u);
  actions.actSetCommonConfigExecute();
  EXPECT_EQ(commandsSent(), (Bytes{cmd::GetProduction, cmd::SetConfig, cmd::GetConfig}));
  // The production configuration as edited: the virtual reader's factory block.
  EXPECT_EQ(reader().Config(), reader().Defaults());
}

// Setting the flag directly skips Connect, so no read has happened. The write must stop at the
// message box and send nothing to the reader.
TEST_F(ReaderTest, WriteNeedsARead) {
  actions.ComPortOpened = true;
  actions.actSetCommonConfigExecute();
  EXPECT_EQ(messages.shown, std::vector<std::string>{"No read reader data before - try to read..."});
  EXPECT_TRUE(reader().Requests().empty());
}

// Out-of-range bytes are normalised by the editor before the write. Parity 5 becomes 1, rotate
// 0xF1 becomes 0x01, bit 0 of record byte 105 is cleared, first bit 99 is clamped to 58, and the
// fixed byte 110 is restored to 0xA5.
TEST_F(ReaderTest, WriteAfterReadSendsTheBlockAsReadNormalised) {
  auto config = reader().Config();
  // Block index is record offset minus 54, so parity at record byte 84 is block index 30.
  config[84 - 54] = 5;       // parity flag stored as 5
  config[88 - 54] = 0xF1;    // rotate bits with unknown bits set
  config[105 - 54] |= 0x01;  // card type bit 8
  config[82 - 54] = 99;      // first bit beyond its limit
  config[110 - 54] = 0;      // fixed value lost
  reader().SetConfig(config);
  Connect();
  actions.actSetCommonConfigExecute();
  // The write, then the read-back that verifies it.
  EXPECT_EQ(commandsSent(), (Bytes{cmd::SetConfig, cmd::GetConfig}));
  EXPECT_EQ(view.results, (std::vector<int>{ResultOk, ResultOk}));
  auto expect = config;
  expect[84 - 54] = 1;
  expect[88 - 54] = 0x01;
  expect[105 - 54] &= 0xFE;
  expect[82 - 54] = 58;
  expect[110 - 54] = 0xA5;
  EXPECT_EQ(reader().Config(), expect);
  EXPECT_TRUE(actions.ReadReaderResult);
  // The shared packet holds the request: length 62 and the image.
  EXPECT_EQ(actions.ReaderPacket.Length(), 62);
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), actions.ReaderPacket.Data().begin()));
}

// Address 77 lands at block index 98 - 54 = 44. Speed item 2 fills block 45..48, which is record
// 99..102. ReadCotag sets bit 0x20 of record byte 105.
TEST_F(ReaderTest, EditedValuesReachTheReader) {
  Connect();
  editor.SetValue("sedReaderAdress", 77);
  editor.SetValue("rgrCommSpeed", 2);
  editor.SetChecked("cbxReadCotag", true);
  actions.actSetCommonConfigExecute();
  const auto cfg = reader().Config();
  EXPECT_EQ(cfg[98 - 54], 77);
  EXPECT_EQ(Bytes(cfg.begin() + 45, cfg.begin() + 49), (Bytes{0x00, 0x96, 0x00, 0x00}));  // 38400
  EXPECT_EQ(cfg[105 - 54] & 0x20, 0x20);
}

// Each round makes the virtual reader keep some block offsets, changes the address, toggles
// ReadCotag and flips bit 0x40 of the unnamed record byte 77, then writes. The report names what
// the read-back shows was not taken. With verification off, only SetConfig is sent, notTaken stays
// empty and verified is false.
TEST_F(ReaderTest, WriteIsReadBackAndWhatDidNotTakeIsNamed) {
  struct Case {
    const char* what;
    std::vector<std::size_t> kept;  // block offsets the reader keeps
    bool verify;
    Bytes commands;
    std::vector<std::string> notTaken;
    bool verified;
  } cases[] = {
      {"taken", {}, true, {cmd::SetConfig, cmd::GetConfig}, {}, true},
      {"address and a bit of the card types kept",
       {98 - 54, 105 - 54},
       true,
       {cmd::SetConfig, cmd::GetConfig},
       {"ReaderAddress", "CardTypes.ReadCotag"},
       false},
      {"a reserved byte kept", {77 - 54}, true, {cmd::SetConfig, cmd::GetConfig}, {"byte 77"}, false},
      {"not verified", {98 - 54}, false, {cmd::SetConfig}, {}, false},
  };
  for (const auto& c : cases) {
    reader().ClearFaults();
    Connect();
    reader().KeepConfigBytes(c.kept);
    actions.VerifyWrites = c.verify;
    // 5 becomes 6 and 120 becomes 120 % 100 + 1 = 21. No value in 1..120 maps to itself, and every
    // result stays within 1..120.
    const int address = editor.Value("sedReaderAdress") % 100 + 1;  // a change in every round
    editor.SetValue("sedReaderAdress", address);
    editor.SetChecked("cbxReadCotag", !editor.Checked("cbxReadCotag"));
    // Record byte 77 is block index 23, the offset that the "a reserved byte kept" case asks the
    // reader to keep.
    actions.ReaderCfg.Bytes[77] ^= 0x40;  // a byte no field describes, as another program left it
    actions.actSetCommonConfigExecute();
    EXPECT_EQ(commandsSent(), c.commands) << c.what;
    ASSERT_EQ(view.reports.size(), 1u) << c.what;
    const TActionReport& r = view.reports[0];
    EXPECT_EQ(r.action, TActionReport::Action::Write) << c.what;
    EXPECT_EQ(r.code, ResultOk) << c.what;
    EXPECT_EQ(r.notTaken, c.notTaken) << c.what;
    EXPECT_EQ(r.verified, c.verified) << c.what;
    // In the unverified round Ok() is true while verified is false, so here Ok() follows notTaken
    // and the code rather than verification.
    EXPECT_EQ(r.Ok(), c.notTaken.empty()) << c.what;
    EXPECT_EQ(r.reader, "ZAT-10 virtual S/N 0721-23-12345") << c.what;
    // The editor keeps the user's values whatever the reader kept.
    EXPECT_EQ(editor.Value("sedReaderAdress"), address) << c.what;
    actions.actClosePortExecute();
  }
}

// The write is answered but the read-back is not. The one report then carries the read-back's
// ResultTimeout as its code, with verified and Ok() both false.
TEST_F(ReaderTest, ReadBackThatFailsIsTheWritesError) {
  Connect();
  link.SetReadTimeout(50);
  reader().DropReplies(1, 1);  // the write is answered, the read-back is not
  actions.actSetCommonConfigExecute();
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].code, ResultTimeout);
  EXPECT_FALSE(view.reports[0].verified);
  EXPECT_FALSE(view.reports[0].Ok());
}

// A reset is followed by a fresh configuration and identification read, which gives three zero
// results and a second ident shown. It produces a single Reset report that is marked verified by
// that read.
TEST_F(ReaderTest, ResetToDefaultReadsAgainAndShowsTwice) {
  Connect();
  actions.actResetToDefaultConfigExecute();
  EXPECT_EQ(commandsSent(), (Bytes{cmd::ResetConfig, cmd::GetConfig, cmd::GetIdent}));
  EXPECT_EQ(view.results, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(view.idents.size(), 2u);
  EXPECT_EQ(slice(actions.ReaderCfg, 54, 115), bytes(reader().Defaults()));
  EXPECT_TRUE(actions.ReadReaderResult);
  // One report, for the reset, with the read that followed it.
  ASSERT_EQ(view.reports.size(), 1u);
  EXPECT_EQ(view.reports[0].action, TActionReport::Action::Reset);
  EXPECT_TRUE(view.reports[0].verified);
}

// The reset and the configuration reply both arrive, so the factory block is stored and the editor
// is reloaded, replacing the edited address 99 with 1. The identification is lost, so
// ReadReaderResult ends false and only one ident is shown.
TEST_F(ReaderTest, ResetWhoseReadFailsStillReloadsTheEditor) {
  Connect();
  link.SetReadTimeout(50);
  editor.SetValue("sedReaderAdress", 99);  // an edit the reload throws away
  reader().DropReplies(1, 2);              // reset and configuration answered, identification lost
  actions.actResetToDefaultConfigExecute();
  EXPECT_EQ(view.results, (std::vector<int>{0, 0, ResultTimeout}));
  EXPECT_FALSE(actions.ReadReaderResult);
  EXPECT_EQ(view.idents.size(), 1u);
  EXPECT_EQ(editor.Value("sedReaderAdress"), 1);  // the factory block now in the record
}

// If the reset command itself gets no reply, nothing else is sent, nothing is reloaded and no
// ident is shown.
TEST_F(ReaderTest, ResetRefusedStops) {
  Connect();
  link.SetReadTimeout(50);
  reader().DropReplies(1);
  actions.actResetToDefaultConfigExecute();
  EXPECT_EQ(view.results, std::vector<int>{ResultTimeout});
  EXPECT_EQ(commandsSent(), Bytes{cmd::ResetConfig});
  EXPECT_FALSE(actions.ReadReaderResult);
  EXPECT_TRUE(view.idents.empty());
}

// actWriteCriptoKeyExecute only copies the 16 key bytes into the shared packet; the reader
// receives no request.
TEST_F(ReaderTest, ResetKeyOnlyPreparesThePacket) {
  Connect();
  actions.actWriteCriptoKeyExecute();
  EXPECT_EQ(actions.ReaderPacket.Length(), 16);
  EXPECT_TRUE(std::equal(CriptoKey.begin(), CriptoKey.end(), actions.ReaderPacket.Data().begin()));
  EXPECT_TRUE(reader().Requests().empty());
}

// A 10-byte reply still copies 62 packet bytes, so record bytes 64..115 take whatever the packet
// held. That is why packet byte 61, planted beforehand, reaches record byte 54 + 61 = 115.
TEST_F(ReaderTest, RepliesOfTheWrongLengthAreCopiedByTheFixedCounts) {
  Connect();
  // Leave a trace in the packet beyond the short reply: it is copied all the same.
  actions.ReaderPacket.Data()[61] = 0x77;
  reader().OverrideReply(cmd::GetConfig, Bytes(10, 0x42));
  actions.actGetCommonConfigExecute();
  EXPECT_TRUE(actions.ReadReaderResult);
  EXPECT_EQ(slice(actions.ReaderCfg, 54, 63), Bytes(10, 0x42));
  EXPECT_EQ(actions.ReaderCfg.Bytes[115], 0x77);
  // A reply longer than expected: only the fixed 62 bytes reach the record.
  Bytes longer(300, 0x24);
  reader().OverrideReply(cmd::GetConfig, longer);
  actions.actGetCommonConfigExecute();
  EXPECT_EQ(slice(actions.ReaderCfg, 54, 115), Bytes(62, 0x24));
  // Only 62 of the 300 reply bytes are stored, so byte 116, just past the block, is expected to
  // remain 0.
  EXPECT_EQ(actions.ReaderCfg.Bytes[116], 0);
}
